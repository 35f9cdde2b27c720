// The lifetime statistics: what each count adds, loading them on the first frame, saving them every
// 30 s of game time and showing them in the run report.
#include <gtest/gtest.h>

#include "game/data/data_manager.h"
#include "game/progress/achievement_system.h"
#include "platform/store/store_system.h"
#include "test_util.h"

namespace ty {
namespace {

struct AchievementSystemTest : test::EngineFixture {
  AchievementsData data;
  AmountChangeEvent coins;
  DataManager* dm = nullptr;
  AchievementSystem* system = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    GameObject* go = scene->CreateObject("Achievements");
    go->SetActive(false);
    dm = go->AddComponent<DataManager>();
    dm->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    system = go->AddComponent<AchievementSystem>();
    system->achievementsData = Ref<AchievementsData>(&data);
  }
  void Wake() {
    system->gameObject()->SetActive(true);
    Frames(1);
  }
};

TEST_F(AchievementSystemTest, CountsGrowByOneWhateverTheValueAndDistanceByTheValue) {
  Wake();
  struct Case {
    AchievementType type;
    int32_t value;
    int32_t distance, cars, bombs, trampolines;  // after the call
  };
  for (Case c :
       {Case{AchievementType::TrampolinesJumped, 0, 0, 0, 0, 1},
        Case{AchievementType::TrampolinesJumped, 7, 0, 0, 0, 2}, Case{AchievementType::CarsExploded, 0, 0, 1, 0, 2},
        Case{AchievementType::BombsExploded, -3, 0, 1, 1, 2}, Case{AchievementType::DistanceTravelled, 20, 20, 1, 1, 2},
        Case{AchievementType::DistanceTravelled, 20, 40, 1, 1, 2}, Case{AchievementType(9), 5, 40, 1, 1, 2}}) {
    system->AddAchievementScore(c.type, c.value);
    EXPECT_EQ(data.distanceTravelled, c.distance) << int(c.type) << " " << c.value;
    EXPECT_EQ(data.carsExploded, c.cars) << int(c.type);
    EXPECT_EQ(data.bombsExploded, c.bombs) << int(c.type);
    EXPECT_EQ(data.trampolinesJumped, c.trampolines) << int(c.type);
  }
  EXPECT_EQ(data.GetStatus(AchievementType::DistanceTravelled), 40);
  EXPECT_EQ(data.GetStatus(AchievementType::CarsExploded), 1);
  EXPECT_EQ(data.GetStatus(AchievementType(7)), 0);
}

TEST_F(AchievementSystemTest, LoadsOnTheFirstFrameAndSavesEveryThirtySecondsOfGameTime) {
  dm->SetWalkedDistance(100);
  dm->SetTrampolinesJumped(4);
  dm->SetBombsExploded(3);
  dm->SetCarsExploded(2);
  data.carsExploded = 99;  // left over in memory from an earlier scene: the store wins
  Wake();
  EXPECT_EQ(data.distanceTravelled, 100);
  EXPECT_EQ(data.trampolinesJumped, 4);
  EXPECT_EQ(data.bombsExploded, 3);
  EXPECT_EQ(data.carsExploded, 2);

  system->AddAchievementScore(AchievementType::CarsExploded, 0);
  system->AddAchievementScore(AchievementType::DistanceTravelled, 20);
  RunFor(29.5);
  EXPECT_EQ(dm->CarsExploded(), 2) << "not saved before 30 s";
  Time::SetTimeScale(0);
  RunFor(5);
  EXPECT_EQ(dm->CarsExploded(), 2) << "game time stands still while paused";
  Time::SetTimeScale(1);
  RunFor(1);
  EXPECT_EQ(dm->CarsExploded(), 3);
  EXPECT_EQ(dm->WalkedDistance(), 120);

  system->AddAchievementScore(AchievementType::BombsExploded, 0);
  RunFor(29);
  EXPECT_EQ(dm->BombsExploded(), 3);
  RunFor(1);
  EXPECT_EQ(dm->BombsExploded(), 4);
}

TEST_F(AchievementSystemTest, CountsSinceTheLastSaveAreKeptWhenTheSceneGoes) {
  Wake();
  RunFor(31);  // one save behind us
  system->AddAchievementScore(AchievementType::TrampolinesJumped, 0);
  system->AddAchievementScore(AchievementType::DistanceTravelled, 20);
  RunFor(10);
  EXPECT_EQ(dm->TrampolinesJumped(), 0);
  // A reload or a quit tears the scene down: the counts go to the store with it.
  engine.SetScene(std::make_unique<Scene>("reloaded"));
  EXPECT_EQ(Prefs().GetInt("trampolinesJumpedKey", -1), 1);
  EXPECT_EQ(Prefs().GetInt("WalkedDistanceKey", -1), 20);
}

TEST_F(AchievementSystemTest, ASystemThatNeverLoadedWritesNothingBack) {
  dm->SetCarsExploded(7);
  data.carsExploded = 99;  // whatever an earlier scene left in the shared asset
  Wake();
  Destroy(system);  // gone in the frame it woke, before its first frame
  engine.SetScene(std::make_unique<Scene>("next"));
  EXPECT_EQ(Prefs().GetInt("carsExplodedKey", -1), 7);
}

TEST_F(AchievementSystemTest, RunReportShowsTheStatisticsOfTheCurrentSystem) {
  Wake();
  system->AddAchievementScore(AchievementType::TrampolinesJumped, 0);
  system->AddAchievementScore(AchievementType::DistanceTravelled, 20);
  nlohmann::json r = engine.BuildReport();
  ASSERT_TRUE(r.contains("stats")) << r.dump();
  EXPECT_EQ(
      r["stats"],
      nlohmann::json({{"distanceTravelled", 20}, {"trampolinesJumped", 1}, {"bombsExploded", 0}, {"carsExploded", 0}}));
  Destroy(system->gameObject());
  Frames(1);
  EXPECT_FALSE(engine.BuildReport().contains("stats"));
}

}  // namespace
}  // namespace ty
