// Walked distance: sampled once a second of game time, reported in steps of 20 m.
#include "game/progress/walk_distance_calculator.h"

#include <gtest/gtest.h>

#include "game/progress/achievement_system.h"
#include "test_util.h"

namespace ty {
namespace {

struct WalkDistanceTest : test::EngineFixture {
  AchievementsData data;
  GameObject* walker = nullptr;
  WalkDistanceCalculator* calc = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    scene->CreateObject("Achievements")->AddComponent<AchievementSystem>()->achievementsData =
        Ref<AchievementsData>(&data);
    walker = scene->CreateObject("Walker");
    calc = walker->AddComponent<WalkDistanceCalculator>();
    // Put where the scene's set-up places it in its first frame: not walked.
    walker->transform()->SetPosition(Vec3(500, 0, 0));
    Frames(2, 0.05);
  }
  // Each second of game time: moved by `d` along x, then the next sample.
  void Second(float d) {
    walker->transform()->Translate(Vec3(d, 0, 0));
    Frames(20, 0.05);
  }
};

TEST_F(WalkDistanceTest, ReportsTwentyAndDropsTheRest) {
  EXPECT_EQ(data.distanceTravelled, 0);
  Second(27);
  EXPECT_EQ(data.distanceTravelled, 20);
  EXPECT_FLOAT_EQ(calc->distanceTraveled, 0);  // the other 7 are forgotten
  Second(12);
  EXPECT_EQ(data.distanceTravelled, 20);
  Second(12);
  EXPECT_EQ(data.distanceTravelled, 40);
  EXPECT_FLOAT_EQ(calc->distanceTraveled, 0);
}

TEST_F(WalkDistanceTest, FallsCountAndAPathBackWithinTheSecondDoesNot) {
  walker->transform()->Translate(Vec3(0, 15, 0));
  Frames(10, 0.05);
  walker->transform()->Translate(Vec3(0, -15, 0));
  Frames(10, 0.05);
  EXPECT_FLOAT_EQ(calc->distanceTraveled, 0);
  Second(0);
  walker->transform()->Translate(Vec3(0, -12, 0));
  Frames(20, 0.05);
  EXPECT_NEAR(calc->distanceTraveled, 12, 1e-4);
}

TEST_F(WalkDistanceTest, SwitchedOffAndOnMeasuresAnewAndKeepsWhatWasNotReported) {
  Second(12);
  walker->SetActive(false);
  walker->transform()->Translate(Vec3(300, 0, 0));  // carried away while off (inside a cannon)
  Frames(40, 0.05);
  walker->SetActive(true);
  Frames(2, 0.05);
  EXPECT_NEAR(calc->distanceTraveled, 12, 1e-4);
  Second(9);
  EXPECT_EQ(data.distanceTravelled, 20);
}

TEST_F(WalkDistanceTest, NothingCountsWhileTheGameIsFrozen) {
  Time::SetTimeScale(0);
  Second(50);
  Second(50);
  EXPECT_EQ(data.distanceTravelled, 0);
  Time::SetTimeScale(1);
  Frames(20, 0.05);
  EXPECT_EQ(data.distanceTravelled, 20);
}

}  // namespace
}  // namespace ty
