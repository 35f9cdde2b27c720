// An Action run walked over the finish line: the result panel opens and counts up to the run's result.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

TEST(FinishScenario, WalkingOverTheFinishLineOpensTheResultWithTheRunsReward) {
  test::TempDir dir;
  YardRun r = Yard(dir, 7.5, "0.3 axis Vertical 1\n", "--mode Action --spawn finish");
  ExpectCleanRun(r);
  const nlohmann::json& panel = r.report["finishPanel"];
  ASSERT_TRUE(panel.is_object()) << r.report.dump();
  EXPECT_TRUE(panel["shown"].get<bool>());
  EXPECT_GT(panel["time"].get<double>(), 0);
  EXPECT_GT(panel["reward"].get<double>(), 0);
  EXPECT_EQ(panel["reward"].get<double>(), r.report["coins"].get<double>());  // paid in full
  // The finish comes about 4.4 s in; 2.45 s on, every line has counted up and both buttons are on.
  EXPECT_EQ(panel["scoreText"], "Score " + std::to_string(panel["score"].get<int>()));
  EXPECT_EQ(panel["rewardText"], "Reward " + std::to_string(panel["reward"].get<int>()));
  EXPECT_EQ(panel["timeText"].get<std::string>().rfind("Time 0:0", 0), 0u) << panel["timeText"];
  EXPECT_TRUE(panel["mainMenuButton"].get<bool>());
  EXPECT_TRUE(panel["nextLevelButton"].get<bool>());
}

// The result ends play: the on-screen controls leave with the character's controls, so walking on,
// jumping (H) and exploding (P) under the panel change nothing; only its two buttons lead on.
TEST(FinishScenario, TheResultTakesTheControlsAwayAndTheKeysDoNothingUnderIt) {
  const std::string walk = "0.3 axis Vertical 1\n";  // held all the way: the walk goes on pressing
  test::TempDir dir;
  YardRun opened = Yard(dir, 5.5, walk, "--mode Action --spawn finish");
  ExpectCleanRun(opened);
  ASSERT_TRUE(opened.report["finishPanel"]["shown"].get<bool>());
  EXPECT_EQ(opened.report["controls"], false);
  for (const char* button : {"stand", "jump", "explode", "getIn"}) EXPECT_EQ(opened.report["buttons"][button], false);

  YardRun later = Yard(dir, 8, walk + "6.0 tap H\n6.5 tap P\n7.0 tap Y\n", "--mode Action --spawn finish");
  ExpectCleanRun(later);
  EXPECT_EQ(later.report["ragdoll"]["state"], "animated");
  EXPECT_EQ(later.report["playerState"], "Standing");
  const auto& at = opened.report["player"]["position"];
  const auto& now = later.report["player"]["position"];
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(now[i].get<double>(), at[i].get<double>(), 0.05) << i;
  EXPECT_EQ(later.report["audio"]["played"].value("jump", 0), 0);
}

}  // namespace
}  // namespace ty
