/*
 * Counts what the player does, compares the counts with the goals and plays a popup for each goal
 * reached. AchievementSystem adds to the counters in AchievementsData, then completes and saves
 * the achievements that are due and hands them to AchievementUnlockedPanel, which keeps them in a
 * row and plays them in turn from one sequence. Loading and saving both go through DataManager and
 * do nothing without that service. Start has to load before the first save, since SaveData
 * overwrites all four stored counters. The popup holds the time scale at 0 until its row is empty.
 */
#include "game/progress/achievement_system.h"

#include <algorithm>
#include <climits>

#include "game/audio/audio_managers.h"
#include "game/data/data_manager.h"
#include "game/ui/ui_system_manager.h"
#include "platform/ads/ads.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/tween/tween.h"

namespace ty {

// isComplete is not registered with the other fields: its value comes from the store through
// LoadData.
TY_REGISTER(Achievement) {
  t.Base<DataAsset>();
  t.Field("achievementName", &Achievement::achievementName);
  t.Field("achievementID", &Achievement::achievementID);
  t.Field("type", &Achievement::type);
  t.Field("goal", &Achievement::goal);
}

TY_REGISTER(AchievementsData) {
  t.Base<DataAsset>();
  t.Field("distanceTravelled", &AchievementsData::distanceTravelled);
  t.Field("trampolinesJumped", &AchievementsData::trampolinesJumped);
  t.Field("bombsExploded", &AchievementsData::bombsExploded);
  t.Field("carsExploded", &AchievementsData::carsExploded);
  t.Method("LoadData", &AchievementsData::LoadData);
}

TY_REGISTER(AchievementUnlockedPanel) {
  t.Base<Component>();
  t.Field("stars", &AchievementUnlockedPanel::stars);
  t.Field("achievementNameText", &AchievementUnlockedPanel::achievementNameText);
  t.Field("successClip", &AchievementUnlockedPanel::successClip);
}

TY_REGISTER(AchievementSystem) {
  t.Base<Component>();
  t.Field("achievements", &AchievementSystem::achievements);
  t.Field("achievementsData", &AchievementSystem::achievementsData);
  t.Field("achievementUnlockedPanel", &AchievementSystem::achievementUnlockedPanel);
  t.Method("SaveStatistics", &AchievementSystem::SaveStatistics);
}

// ---- achievement ----

void Achievement::LoadData() {
  // Just achievementID is passed to the data manager, so two achievements sharing an ID would read
  // and write the same status.
  if (DataManager* dm = Services::Get<DataManager>()) {
    isComplete = dm->AchievementStatus(achievementID);
    dm->ExpectAchievement(achievementID);
  }
}

void Achievement::SaveData() const {
  if (DataManager* dm = Services::Get<DataManager>()) dm->SaveAchievement(achievementID, isComplete);
}

// ---- statistics ----

int32_t AchievementsData::GetStatus(AchievementType type) const {
  switch (type) {
    case AchievementType::DistanceTravelled: return distanceTravelled;
    case AchievementType::CarsExploded: return carsExploded;
    case AchievementType::BombsExploded: return bombsExploded;
    case AchievementType::TrampolinesJumped: return trampolinesJumped;
  }
  // AddAchievementScore turns other types away before CheckForCompletion runs, so this 0 is not
  // compared with a goal there. A new statistic needs a case here as well as in
  // AddAchievementScore, LoadData and SaveData.
  return 0;
}

void AchievementsData::LoadData() {
  DataManager* dm = Services::Get<DataManager>();
  if (!dm) return;
  distanceTravelled = dm->WalkedDistance();
  trampolinesJumped = dm->TrampolinesJumped();
  bombsExploded = dm->BombsExploded();
  carsExploded = dm->CarsExploded();
}

void AchievementsData::SaveData() const {
  DataManager* dm = Services::Get<DataManager>();
  if (!dm) return;
  dm->SetWalkedDistance(distanceTravelled);
  dm->SetTrampolinesJumped(trampolinesJumped);
  dm->SetBombsExploded(bombsExploded);
  dm->SetCarsExploded(carsExploded);
}

// ---- popup ----

namespace {
// The element's name as the UI manager takes it, made once rather than at each show and hide.
const std::string kPanelElement = AchievementUnlockedPanel::kElementName;
}  // namespace

void AchievementUnlockedPanel::Awake() {
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    r["achievementPopup"] = {{"shown", Playing()},
                             {"name", achievementNameText ? achievementNameText->text : std::string()},
                             {"played", played_}};
  });
}

void AchievementUnlockedPanel::ShowPanel(Achievement* a) {
  if (!a) return;
  // Queued before the check, so an achievement completing during a popup is picked up by the loop
  // in UnlockSequence. When one score completes two, the first call starts the sequence and the
  // second just adds to the row.
  waiting_.emplace_back(a);
  if (Playing()) return;  // it follows the one on screen
  if (UISystemManager* ui = Services::Get<UISystemManager>(this)) ui->ShowUiElement(kPanelElement);
  // ShowOne has not run yet, so this early return leaves the game unfrozen. The row is emptied and
  // these popups are not played later, but AchievementComplete has already saved the achievements.
  if (!gameObject()->ActiveInHierarchy()) {
    Log::Error("{}: the achievement popup is not shown (no \"{}\" element registered)", gameObject()->Path(),
               kElementName);
    waiting_.clear();
    return;
  }
  unlockSequence_ = StartSequence(UnlockSequence());
}

// Runs for each popup in the row, so it first clears what the last one left: the stars go off
// again before UnlockSequence turns them on one by one.
void AchievementUnlockedPanel::ShowOne(Achievement* a) {
  achievement = Ref<Achievement>(a);
  Time::SetTimeScale(0);
  if (successClip) {
    if (AllAudioManager* audio = Services::Get<AllAudioManager>(this)) audio->PlayClip(successClip, 0.5f);
  }
  for (auto& s : stars)
    if (GameObject* star = s.Get()) star->SetActive(false);
  if (ui::Text* t = achievementNameText.Get()) t->SetText(a->AchievementName());
}

Sequence AchievementUnlockedPanel::UnlockSequence() {
  // The panel can be destroyed during a wait, so self is tested after each one before a member is
  // touched.
  Ref<AchievementUnlockedPanel> self(this);
  while (self && !waiting_.empty()) {
    Ref<Achievement> next = waiting_.front();
    waiting_.pop_front();
    if (!next) continue;
    ShowOne(next.Get());
    // ShowOne has set the time scale to 0, so a wait in game time would not end here. With three
    // stars a popup takes 0.5 + 3 * 0.3 + 0.5 = 1.9 s.
    co_await WaitRealSeconds{kOpenWait};
    if (!self) co_return;
    // By index: the row may change while the stars pop in (a changed list is read afresh).
    for (size_t i = 0; i < stars.size(); ++i) {
      if (GameObject* star = stars[i].Get()) {
        star->SetActive(true);
        star->transform()->SetLocalScale(Vec3(1.5f));
        // Real clock: the game is frozen while the stars pop in.
        Tween::Scale(star->transform(), 1.f, kStarGrow).SetUpdate(true);
      }
      // An empty star slot still takes its step. A star grows for 0.18 s, so it is done before the
      // next one appears at 0.3 s.
      co_await WaitRealSeconds{kStarStep};
      if (!self) co_return;
    }
    co_await WaitRealSeconds{kCloseWait};
    if (!self) co_return;
    ++played_;
  }
  // Reached once the row is empty, including popups added while earlier ones played. Nothing waits
  // from here on, so the panel is hidden and time resumes in the same pass.
  if (UISystemManager* ui = Services::Get<UISystemManager>(this)) ui->HideUiElement(kPanelElement);
  if (Engine* e = Engine::Current()) {
    // Asked for every popup; the service drops it before it has started, or paces it out.
    ads::AdsService::Of(*e).Show(ads::AdType::Interstitial);
  }
  Time::SetTimeScale(1);
}

// ---- system ----

namespace {
// A counter read from a damaged store may sit at the top of its range: it stays there.
int32_t Grown(int32_t count, int32_t by) {
  // Summed in 64 bits because signed overflow of int32_t is undefined: 2147483647 + 1 gives
  // 2147483648 here, and the clamp brings it back to 2147483647.
  int64_t v = int64_t(count) + by;
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

void AchievementSystem::Awake() {
  Services::Offer(this, Services::kLastToWake);
  // Offered a second time as Statistics, so that callers can reach it knowing just the interface.
  Services::OfferAs<Statistics>(this, Services::kLastToWake);
  if (!achievementsData) Log::Error("{}: AchievementSystem has no achievementsData", gameObject()->Path());
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    // If another instance holds the service, the report is left to that one.
    if (Services::Find<AchievementSystem>() != this) return;
    if (AchievementsData* d = achievementsData.Get())
      r["stats"] = {{"distanceTravelled", d->distanceTravelled},
                    {"trampolinesJumped", d->trampolinesJumped},
                    {"bombsExploded", d->bombsExploded},
                    {"carsExploded", d->carsExploded}};
    nlohmann::json done = nlohmann::json::array();
    for (auto& a : achievements)
      if (a && a->IsComplete()) done.push_back(a->AchievementName());
    r["achievements"] = done;
  });
}

void AchievementSystem::Start() {
  // Loading does not test the goals: an achievement whose stored count already meets its goal
  // completes at the next score of its type.
  for (auto& a : achievements)
    if (a) a->LoadData();
  if (AchievementsData* d = achievementsData.Get()) {
    d->LoadData();
    loaded_ = true;
  }
  Every(kSaveInterval, kSaveInterval, &AchievementSystem::SaveStatistics);
}

// If Start has not run, loaded_ is still false and nothing is written, so the stored totals are
// not replaced by whatever the asset held.
void AchievementSystem::OnDestroy() {
  // The scene is going (reload, menu, quit): what was counted since the last save is kept too.
  if (loaded_) SaveStatistics();
}

void AchievementSystem::SaveStatistics() {
  if (AchievementsData* d = achievementsData.Get()) d->SaveData();
}

void AchievementSystem::AddAchievementScore(AchievementType type, int32_t value) {
  AchievementsData* d = achievementsData.Get();
  if (!d) return;
  switch (type) {
    case AchievementType::DistanceTravelled: d->distanceTravelled = Grown(d->distanceTravelled, value); break;
    case AchievementType::CarsExploded: d->carsExploded = Grown(d->carsExploded, 1); break;
    case AchievementType::BombsExploded: d->bombsExploded = Grown(d->bombsExploded, 1); break;
    case AchievementType::TrampolinesJumped: d->trampolinesJumped = Grown(d->trampolinesJumped, 1); break;
    default: return;
  }
  CheckForCompletion(type);
}

void AchievementSystem::CheckForCompletion(AchievementType type) {
  AchievementsData* d = achievementsData.Get();
  if (!d) return;
  // With 120 stored and 7 added the count is 127: open goals of 100 and 125 both complete in this
  // pass, one of 130 does not.
  const int32_t count = d->GetStatus(type);
  auto due = [&](const Ref<Achievement>& r) {
    const Achievement* a = r.Get();
    return a && a->Statistic() == type && count >= a->Goal() && !a->IsComplete();
  };
  if (std::none_of(achievements.begin(), achievements.end(), due)) return;
  // By index: completing one shows the panel, which may change the list (a completed one is not
  // completed again).
  for (size_t i = 0; i < achievements.size(); ++i) {
    Achievement* a = achievements[i].Get();
    if (a && a->Statistic() == type && count >= a->Goal() && !a->IsComplete()) AchievementComplete(a);
  }
}

void AchievementSystem::AchievementComplete(Achievement* a) {
  // The flag is set first so that a check made while the popup starts cannot complete it twice.
  // Saving comes before the popup, so quitting during it loses nothing; the counter itself waits
  // for the next SaveStatistics.
  a->SetIsComplete(true);
  a->SaveData();
  if (AchievementUnlockedPanel* p = achievementUnlockedPanel.Get()) p->ShowPanel(a);
  else Log::Error("{}: AchievementSystem has no achievementUnlockedPanel", gameObject()->Path());
}

}  // namespace ty
