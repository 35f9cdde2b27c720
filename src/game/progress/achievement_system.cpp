#include "game/progress/achievement_system.h"

#include "game/data/data_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty {

Ref<AchievementSystem> AchievementSystem::instance;

TY_REGISTER(AchievementsData) {
  t.Base<DataAsset>();
  t.Field("distanceTravelled", &AchievementsData::distanceTravelled);
  t.Field("trampolinesJumped", &AchievementsData::trampolinesJumped);
  t.Field("bombsExploded", &AchievementsData::bombsExploded);
  t.Field("carsExploded", &AchievementsData::carsExploded);
  t.Method("LoadData", &AchievementsData::LoadData);
}

TY_REGISTER(AchievementSystem) {
  t.Base<Component>();
  t.Field("achievementsData", &AchievementSystem::achievementsData);
  t.Method("SaveStatistics", &AchievementSystem::SaveStatistics);
}

int32_t AchievementsData::GetStatus(AchievementType type) const {
  switch (type) {
    case AchievementType::DistanceTravelled: return distanceTravelled;
    case AchievementType::CarsExploded: return carsExploded;
    case AchievementType::BombsExploded: return bombsExploded;
    case AchievementType::TrampolinesJumped: return trampolinesJumped;
  }
  return 0;
}

void AchievementsData::LoadData() {
  DataManager* dm = DataManager::Instance();
  if (!dm) return;
  distanceTravelled = dm->WalkedDistance();
  trampolinesJumped = dm->TrampolinesJumped();
  bombsExploded = dm->BombsExploded();
  carsExploded = dm->CarsExploded();
}

void AchievementsData::SaveData() const {
  DataManager* dm = DataManager::Instance();
  if (!dm) return;
  dm->SetWalkedDistance(distanceTravelled);
  dm->SetTrampolinesJumped(trampolinesJumped);
  dm->SetBombsExploded(bombsExploded);
  dm->SetCarsExploded(carsExploded);
}

void AchievementSystem::Awake() {
  instance = Ref<AchievementSystem>(this);
  if (!achievementsData) Log::Error("{}: AchievementSystem has no achievementsData", gameObject()->Path());
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    if (instance.Get() != this) return;
    if (AchievementsData* d = achievementsData.Get())
      r["stats"] = {{"distanceTravelled", d->distanceTravelled},
                    {"trampolinesJumped", d->trampolinesJumped},
                    {"bombsExploded", d->bombsExploded},
                    {"carsExploded", d->carsExploded}};
  });
}

void AchievementSystem::Start() {
  if (AchievementsData* d = achievementsData.Get()) d->LoadData();
  InvokeRepeating("SaveStatistics", 30.f, 30.f);
}

void AchievementSystem::SaveStatistics() {
  if (AchievementsData* d = achievementsData.Get()) d->SaveData();
}

void AchievementSystem::AddAchievementScore(AchievementType type, int32_t value) {
  AchievementsData* d = achievementsData.Get();
  if (!d) return;
  switch (type) {
    case AchievementType::DistanceTravelled: d->distanceTravelled += value; break;
    case AchievementType::CarsExploded: ++d->carsExploded; break;
    case AchievementType::BombsExploded: ++d->bombsExploded; break;
    case AchievementType::TrampolinesJumped: ++d->trampolinesJumped; break;
  }
  // Achievement goals and their popup are checked here once achievements exist.
}

}  // namespace ty
