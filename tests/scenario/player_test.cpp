// The player character in the real play scene, headless with scripted keys, as a player would see it.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

// Plays short headless runs of the yard, each given a length in seconds, a key script and
// sometimes extra flags, and checks the report left at the end. A report shows only the final
// moment, so following a change over time means repeating the same script with a longer length,
// which relies on runs being deterministic. Runs given the same TempDir also share its stored
// values.
TEST(PlayerScenario, JumpGoesLimpAndTheStandButtonShowsOnceItLies) {
  test::TempDir dir;
  YardRun flying = Yard(dir, 1.5, "0.5 tap H\n");
  ExpectCleanRun(flying);
  EXPECT_EQ(flying.report["ragdoll"]["state"], "ragdolled");
  EXPECT_EQ(flying.report["ragdoll"]["isLyingDown"], false);
  EXPECT_EQ(flying.report["buttons"]["stand"], false);
  EXPECT_EQ(flying.report["buttons"]["jump"], false);
  EXPECT_EQ(flying.report["playerState"], "Standing");  // a jump is not a fall of the player

  // The tap at 0.5 s is 6.5 s old here, short of the 10 s, so a jump button that shows can't come
  // from the wait running out.
  YardRun landed = Yard(dir, 7, "0.5 tap H\n");
  ExpectCleanRun(landed);
  EXPECT_EQ(landed.report["ragdoll"]["isLyingDown"], true);
  EXPECT_EQ(landed.report["buttons"]["stand"], true);
  EXPECT_EQ(landed.report["buttons"]["jump"], true);  // the landing gives the jump back before its 10 s
}

// A touch screen has no Space: HOP shows while the character is on its own feet and hops it like
// the key; it is gone while the body is limp.
TEST(PlayerScenario, TheHopButtonHopsTheCharacterOnItsFeet) {
  test::TempDir dir;
  YardRun standing = Yard(dir, 1.0);
  ExpectCleanRun(standing);
  EXPECT_EQ(standing.report["buttons"]["hop"], true);
  EXPECT_TRUE(standing.report["ui"]["covered"].empty()) << standing.report["ui"]["covered"].dump();
  for (const char* hop : {"1.0 tap Space\n", "1.0 click HopButton\n"}) {
    SCOPED_TRACE(hop);
    YardRun up = Yard(dir, 1.25, hop);
    ExpectCleanRun(up);
    EXPECT_EQ(up.report["player"]["grounded"], false);
    EXPECT_GT(up.report["player"]["position"][1].get<double>(), standing.report["player"]["position"][1].get<double>() + 0.1);
  }
  YardRun limp = Yard(dir, 1.5, "0.5 tap H\n");
  ExpectCleanRun(limp);
  EXPECT_EQ(limp.report["buttons"]["hop"], false);
}

TEST(PlayerScenario, StandKeyBlendsBackToAnimatedNoSoonerThanTheFade) {
  test::TempDir dir;
  const std::string script = "0.5 tap H\n7.0 tap Y\n";
  YardRun blending = Yard(dir, 7.5, script);
  ExpectCleanRun(blending);
  EXPECT_EQ(blending.report["ragdoll"]["state"], "blendToAnim");
  EXPECT_EQ(blending.report["buttons"]["stand"], false);

  // The key goes down at 7.0 s, so the run before ends 0.5 s into the blend and this one 0.7 s
  // after the key: the fade has to end between the two.
  YardRun standing = Yard(dir, 7.7, script);
  ExpectCleanRun(standing);
  EXPECT_EQ(standing.report["ragdoll"]["state"], "animated");
  EXPECT_EQ(standing.report["playerState"], "Standing");

  YardRun walking = Yard(dir, 8.5, script);
  ExpectCleanRun(walking);
  EXPECT_EQ(walking.report["player"]["grounded"], true);  // the controller has the body back
}

TEST(PlayerScenario, StandKeyInTheAirDoesNothing) {
  test::TempDir dir;
  // The first test finds this same jump not yet lying at 1.5 s, the moment Y is pressed here.
  YardRun r = Yard(dir, 2, "0.5 tap H\n1.5 tap Y\n");
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["ragdoll"]["state"], "ragdolled");
}

TEST(PlayerScenario, ExplodeKeyThrowsTheBodyAndHidesTheButton) {
  test::TempDir dir;
  // Ends 0.3 s after the key, while the body is still up and particles are still alive.
  YardRun r = Yard(dir, 1.3, "1.0 tap P\n");
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["ragdoll"]["state"], "ragdolled");
  EXPECT_EQ(r.report["buttons"]["explode"], false);
  EXPECT_EQ(r.report["audio"]["played"]["explosion"], 1);
  EXPECT_EQ(r.report["audio"]["played"]["comic"], 1);
  EXPECT_GT(r.report["render"]["particles"].get<int>(), 0);
  EXPECT_GT(r.report["player"]["position"][1].get<double>(), 0.5);
}

TEST(PlayerScenario, EveryModeStartsWithTheGameGravity) {
  for (const char* mode : {"Sandbox", "Build", "Action", "Tutorial"}) {
    SCOPED_TRACE(mode);
    test::TempDir dir;
    YardRun r = Yard(dir, 0.2, "", std::string("--mode ") + mode);
    ExpectCleanRun(r);
    EXPECT_EQ(r.report["mode"], mode);
    ASSERT_TRUE(r.report["gravity"].is_array());
    EXPECT_NEAR(r.report["gravity"][0].get<double>(), 0, 1e-6);
    EXPECT_NEAR(r.report["gravity"][1].get<double>(), -4.2, 1e-5);
    EXPECT_NEAR(r.report["gravity"][2].get<double>(), 0, 1e-6);
  }
}

TEST(PlayerScenario, StoredValuesOutliveTheRun) {
  test::TempDir dir;
  auto store = [&] { return test::Store(dir); };
  ExpectCleanRun(Yard(dir, 0.2));
  EXPECT_EQ(store()["firstGameKey"], 0);  // the first game has been played
  // This run starts from the 0 the first one stored and must not set it back.
  ExpectCleanRun(Yard(dir, 0.2));
  EXPECT_EQ(store()["firstGameKey"], 0);
}

}  // namespace
}  // namespace ty
