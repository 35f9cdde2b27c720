// The yard's props played as a player would: headless, started at a named spawn point, scripted keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

double Y(const YardRun& r) { return r.report["player"]["position"][1].get<double>(); }
double Z(const YardRun& r) { return r.report["player"]["position"][2].get<double>(); }
int Stat(const YardRun& r, const char* name) { return r.report["stats"][name].get<int>(); }

using test::kCannonShot;

TEST(PropsScenario, CannonFiresTheCharacterAcrossTheYardAndTheFlightIsPaidInCoins) {
  test::TempDir dir;
  YardRun loaded = Yard(dir, 2.5, kCannonShot, "--spawn cannon");
  ExpectCleanRun(loaded);
  EXPECT_EQ(loaded.report["propInUse"], "Cannon0");
  EXPECT_EQ(loaded.report["buttons"]["stand"], false);

  YardRun flying = Yard(dir, 6, kCannonShot, "--spawn cannon");
  ExpectCleanRun(flying);
  EXPECT_TRUE(flying.report["propInUse"].is_null());
  EXPECT_EQ(flying.report["ragdoll"]["state"], "ragdolled");
  EXPECT_GT(Y(flying), 10);
  int pointsSoFar = flying.report["airScore"].get<int>();
  EXPECT_GT(pointsSoFar, 100);
  EXPECT_EQ(flying.report["coins"], 0);

  // Runs are deterministic: the same shot, on to the landing.
  YardRun landed = Yard(dir, 20, kCannonShot, "--spawn cannon");
  ExpectCleanRun(landed);
  EXPECT_EQ(landed.report["ragdoll"]["isLyingDown"], true);
  EXPECT_FALSE(landed.report["airScoring"].get<bool>());
  EXPECT_EQ(landed.report["airScore"], 0);
  int coins = landed.report["coins"].get<int>();
  EXPECT_GT(coins, pointsSoFar);
  EXPECT_GT(Z(landed) - 24, 80);  // far along the barrel's heading
  EXPECT_EQ(test::Store(dir)["moneyKey"], coins);

  // The scenery far to the north was off at the cannon and is on where the character came down.
  auto off = [](const YardRun& r, const char* group) {
    for (auto& g : r.report["streamedOff"])
      if (g == group) return true;
    return false;
  };
  EXPECT_TRUE(off(loaded, "SceneryNorth"));
  EXPECT_FALSE(off(landed, "SceneryNorth"));
  EXPECT_TRUE(off(landed, "ScenerySouth"));
  // The flight comes down in the first cannon's landing zone, streamed in only once it is near.
  EXPECT_TRUE(off(loaded, "LandingNorth"));
  EXPECT_FALSE(off(landed, "LandingNorth"));
  for (const char* far : {"LandingEast", "FarEast", "FarWest"}) EXPECT_TRUE(off(landed, far)) << far;
  for (const char* zone : {"LandingNorth", "LandingNorthEast", "LandingEast", "FarNorth", "FarEast", "FarWest"})
    EXPECT_TRUE(off(loaded, zone)) << zone;
}

// Climbing out without a shot: E, or on a touch screen the GET OUT button the loaded cannon shows
// (and hides again once the character is out, or fired).
TEST(PropsScenario, CannonGetOutWithEOrItsButtonPutsTheCharacterBesideIt) {
  test::TempDir dir;
  YardRun loaded = Yard(dir, 2.0, "1.5 tap E\n", "--spawn cannon");
  ExpectCleanRun(loaded);
  EXPECT_EQ(loaded.report["buttons"]["getOut"], true);
  for (const char* out : {"2.5 tap E\n", "2.5 click GetOutButton\n"}) {
    SCOPED_TRACE(out);
    YardRun r = Yard(dir, 3.5, std::string("1.5 tap E\n") + out, "--spawn cannon");
    ExpectCleanRun(r);
    EXPECT_TRUE(r.report["propInUse"].is_null());
    EXPECT_EQ(r.report["buttons"]["getOut"], false);
    EXPECT_EQ(r.report["ragdoll"]["state"], "animated");
    EXPECT_EQ(r.report["player"]["grounded"], true);
    EXPECT_EQ(r.report["coins"], 0);
  }
  YardRun fired = Yard(dir, 3.5, kCannonShot, "--spawn cannon");
  ExpectCleanRun(fired);
  EXPECT_EQ(fired.report["buttons"]["getOut"], false);
}

// A loaded cannon holds the hidden character: jump and explode have no buttons and their keys do
// nothing, and climbing out leaves the character standing at the get-out point.
TEST(PropsScenario, JumpAndExplodeDoNothingInACannonAndGettingOutStandsThePlayerBesideIt) {
  test::TempDir dir;
  const std::string keys = "1.5 tap E\n2.2 tap H\n2.4 tap P\n";
  YardRun loaded = Yard(dir, 2.8, keys, "--spawn cannon");
  ExpectCleanRun(loaded);
  EXPECT_EQ(loaded.report["propInUse"], "Cannon0");
  EXPECT_EQ(loaded.report["ragdoll"]["state"], "animated");
  for (const char* button : {"stand", "jump", "explode", "getIn"}) EXPECT_EQ(loaded.report["buttons"][button], false);

  YardRun out = Yard(dir, 4.5, keys + "3.0 tap E\n", "--spawn cannon");
  ExpectCleanRun(out);
  EXPECT_TRUE(out.report["propInUse"].is_null());
  EXPECT_EQ(out.report["ragdoll"]["state"], "animated");
  EXPECT_EQ(out.report["player"]["grounded"], true);
  const auto& at = out.report["player"]["position"];
  EXPECT_NEAR(at[0].get<double>(), -5.5, 0.3);  // Cannon0's get-out point, on the ground
  EXPECT_NEAR(at[1].get<double>(), 0, 0.1);
  EXPECT_NEAR(at[2].get<double>(), 24, 0.3);
  EXPECT_EQ(out.report["buttons"]["jump"], true);
  EXPECT_EQ(out.report["buttons"]["explode"], true);
  EXPECT_EQ(out.report["audio"]["played"].value("jump", 0), 0);
}

// The figure in the barrel is dressed in the character's own look, a chosen one too.
TEST(PropsScenario, TheCannonsFigureWearsThePlayersLook) {
  test::TempDir dir;
  test::SeedStore(dir, {{"currentCharacterKeySandbox", 2}});
  YardRun r = Yard(dir, 2.0, "1.5 tap E\n", "--spawn cannon");
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["skin"], 2);
  const nlohmann::json& cannon = r.report["cannons"]["Cannon0"];
  ASSERT_TRUE(cannon.is_object()) << r.report.dump();
  EXPECT_EQ(cannon["loaded"], true);
  EXPECT_EQ(cannon["placeholderWearsPlayersLook"], true);
}

// The rifle in the hand goes out of sight with the character into the barrel and comes back with it.
TEST(PropsScenario, TheCannonHidesWhatTheCharacterCarriesUntilItGetsOut) {
  test::TempDir dir;
  const std::string script =
      "0.3 click InventoryButton\n"
      "1.1 click InventoryEntry0\n"
      "1.7 click UseButton\n"
      "2.3 click InventoryCloseButton\n"
      "3.0 tap E\n"
      "4.5 tap E\n";
  YardRun armed = Yard(dir, 2.8, script, "--spawn cannon --give rifle");
  ExpectCleanRun(armed);
  EXPECT_EQ(armed.report["equipment"]["RightHand"], "rifle");
  const int drawn = armed.report["equipmentDrawn"].get<int>();
  EXPECT_GT(drawn, 0);
  YardRun loaded = Yard(dir, 4.0, script, "--spawn cannon --give rifle");
  ExpectCleanRun(loaded);
  EXPECT_EQ(loaded.report["propInUse"], "Cannon0");
  EXPECT_EQ(loaded.report["equipmentDrawn"], 0);
  YardRun out = Yard(dir, 5.2, script, "--spawn cannon --give rifle");
  ExpectCleanRun(out);
  EXPECT_TRUE(out.report["propInUse"].is_null());
  EXPECT_EQ(out.report["equipmentDrawn"], drawn);
}

// Ordinary traffic drives on the road beside the exploding cars: a car knocks the character over
// (limp, but it has not fallen as a player) and nothing explodes.
TEST(PropsScenario, TrafficKnocksTheCharacterOverWithoutExploding) {
  test::TempDir dir;
  YardRun r = Yard(dir, 2.5, "", "--spawn traffic");
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["ragdoll"]["state"], "ragdolled");
  EXPECT_EQ(r.report["playerState"], "Standing");
  EXPECT_EQ(Stat(r, "carsExploded"), 0);
  EXPECT_TRUE(r.report["heldOff"].empty());
}

TEST(PropsScenario, SwingPoleCatchesTheCharacterAndLetsGoOnThePointer) {
  test::TempDir dir;
  const std::string walk = "0.3 axis Vertical 1\n1.6 axis Vertical 0\n";
  YardRun hanging = Yard(dir, 4, walk, "--spawn pole");
  ExpectCleanRun(hanging);
  EXPECT_EQ(hanging.report["propInUse"], "SwingPole0");
  EXPECT_GT(Y(hanging), 2.5);  // held up by the hand at the grip
  EXPECT_EQ(hanging.report["airScore"], 0);

  YardRun released = Yard(dir, 5, walk + "4.0 tap Mouse0\n", "--spawn pole");
  ExpectCleanRun(released);
  EXPECT_TRUE(released.report["propInUse"].is_null());
  EXPECT_EQ(released.report["ragdoll"]["state"], "ragdolled");
}

const char* kWalkIn = "0.3 axis Vertical 1\n1.7 axis Vertical 0\n";

// The first trampoline jump, bomb or car also earns an achievement, whose popup freezes the game
// for two seconds: these runs start with them earned.
const nlohmann::json kFirstAchievementsEarned = {
    {"AchievementStatusKey10", 1}, {"AchievementStatusKey20", 1}, {"AchievementStatusKey30", 1}};

TEST(PropsScenario, WalkingOntoATrampolineBouncesTheCharacterUpOnce) {
  test::TempDir dir;
  test::SeedStore(dir, kFirstAchievementsEarned);
  YardRun r = Yard(dir, 3, kWalkIn, "--spawn trampoline");
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["ragdoll"]["state"], "ragdolled");
  EXPECT_GT(Y(r), 15);
  EXPECT_EQ(Stat(r, "trampolinesJumped"), 1);  // the limp body falling back does not bounce again
  EXPECT_TRUE(r.report["airScoring"].get<bool>());
}

TEST(PropsScenario, WindMachineLiftsTheCharacterWhileItIsInTheStream) {
  test::TempDir dir;
  YardRun r = Yard(dir, 4, kWalkIn, "--spawn wind");
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["ragdoll"]["state"], "ragdolled");
  EXPECT_GT(Y(r), 3);
}

TEST(PropsScenario, BombThrowsTheCharacterAndComesBackAfterFiftyFiveSeconds) {
  test::TempDir dir;
  test::SeedStore(dir, kFirstAchievementsEarned);
  YardRun thrown = Yard(dir, 3, kWalkIn, "--spawn bomb");
  ExpectCleanRun(thrown);
  EXPECT_EQ(thrown.report["ragdoll"]["state"], "ragdolled");
  EXPECT_GT(Y(thrown), 5);
  EXPECT_EQ(Stat(thrown, "bombsExploded"), 1);
  EXPECT_EQ(Stat(thrown, "carsExploded"), 0);
  EXPECT_EQ(thrown.report["heldOff"], nlohmann::json::array({"Bomb0"}));
  EXPECT_EQ(thrown.report["audio"]["played"]["explosion"], 1);

  // 55 s of game time after the blast (at about 1.5 s) it is back; just before, it is still away.
  YardRun away = Yard(dir, 55.5, kWalkIn, "--spawn bomb", 0.1);
  ExpectCleanRun(away);
  EXPECT_EQ(away.report["heldOff"], nlohmann::json::array({"Bomb0"}));
  YardRun back = Yard(dir, 58, kWalkIn, "--spawn bomb", 0.1);
  ExpectCleanRun(back);
  EXPECT_TRUE(back.report["heldOff"].empty());
}

TEST(PropsScenario, PassingCarExplodesAndThrowsTheCharacter) {
  test::TempDir dir;
  YardRun r = Yard(dir, 5, "", "--spawn car");
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["ragdoll"]["state"], "ragdolled");
  EXPECT_EQ(Stat(r, "carsExploded"), 1);
  EXPECT_EQ(Stat(r, "bombsExploded"), 0);
  EXPECT_EQ(r.report["heldOff"], nlohmann::json::array({"Car0"}));
}

TEST(PropsScenario, BoostFromAWatchedVideoMakesThrowsStrongerForTwoMinutes) {
  const std::string boost = "1.0 click BoostButton\n1.5 click WatchVideoButton\n";
  const std::string jump = "3.0 tap H\n";
  test::TempDir plainDir, boostDir;
  YardRun plain = Yard(plainDir, 3.8, jump);
  YardRun boosted = Yard(boostDir, 3.8, boost + jump);
  ExpectCleanRun(plain);
  ExpectCleanRun(boosted);
  EXPECT_EQ(plain.report["boostMultiplier"], 1.0);
  EXPECT_EQ(boosted.report["boostMultiplier"], 1.25);
  EXPECT_EQ(boosted.report["ads"]["rewardedFinished"], 1);
  EXPECT_GT(Y(boosted), Y(plain) + 0.5);  // the same jump, 25 % harder

  YardRun later = Yard(boostDir, 120.5, boost, "", 0.1);  // the boost began at 1.5 s
  ExpectCleanRun(later);
  EXPECT_EQ(later.report["boostMultiplier"], 1.25);
  YardRun over = Yard(boostDir, 122.5, boost, "", 0.1);
  ExpectCleanRun(over);
  EXPECT_EQ(over.report["boostMultiplier"], 1.0);
}

TEST(PropsScenario, ActionRunEndsAtTheFinishLineWithItsReward) {
  test::TempDir dir;
  YardRun sandbox = Yard(dir, 5, "0.3 axis Vertical 1\n", "--spawn finish");
  ExpectCleanRun(sandbox);
  EXPECT_EQ(sandbox.report["coins"], 0);  // the finish line is only there in Action

  test::TempDir actionDir;
  YardRun action = Yard(actionDir, 5, "0.3 axis Vertical 1\n", "--mode Action --spawn finish");
  ExpectCleanRun(action);
  EXPECT_GT(action.report["coins"].get<int>(), 0);
  EXPECT_GT(Z(action), 107);  // at the line, where the run ended and the controls left
}

TEST(PropsScenario, UnknownSpawnNameIsAnErrorAndTheModeSpawnIsUsed) {
  test::TempDir dir;
  YardRun r = Yard(dir, 0.3, "", "--spawn nowhere");
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_EQ(r.report["errors"].size(), 1u);
  EXPECT_NE(r.report["errors"][0].get<std::string>().find("cannon"), std::string::npos);
  EXPECT_NEAR(Z(r), 0, 0.1);
}

TEST(PropsScenario, WalkingOffTheEdgeOfTheWorldReloadsTheYard) {
  test::TempDir dir;
  YardRun falling = Yard(dir, 3, "0.3 axis Vertical 1\n", "--spawn edge");
  ExpectCleanRun(falling);
  EXPECT_LT(Y(falling), -1);
  YardRun reloaded = Yard(dir, 6, "0.3 axis Vertical 1\n", "--spawn edge");
  ExpectCleanRun(reloaded);
  EXPECT_NEAR(Z(reloaded), 0, 1.0);  // back at the mode's own spawn point (the launch one is used once)
  EXPECT_NEAR(Y(reloaded), 0, 0.1);

  // A limp body steered at the edge meets the world's wall and stays in the yard.
  test::TempDir limpDir;
  YardRun limp = Yard(limpDir, 6, "0.2 tap H\n0.3 axis Vertical 1\n", "--spawn edge");
  ExpectCleanRun(limp);
  EXPECT_EQ(limp.report["ragdoll"]["state"], "ragdolled");
  EXPECT_GT(Y(limp), -0.5);
  EXPECT_LT(Z(limp), 600.5);
}

}  // namespace
}  // namespace ty
