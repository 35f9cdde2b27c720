// The yard's answers to play, as a player meets them: a cannon flight called out from hoop to landing,
// a landing's dust, sound and shake, a blast's flash, fireball, smoke and debris, a goal's confetti
// and cheer, an item picked up, the camera-shake setting, and Action mode's run time and finish
// marker. None of them changes a score or a reward (the other scenarios hold those).
#include <gtest/gtest.h>

#include <string>

#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::kCannonShot;
using test::Yard;
using test::YardRun;

bool Has(const nlohmann::json& list, const std::string& text) {
  for (auto& t : list)
    if (t == text) return true;
  return false;
}

int Active(const YardRun& r, const char* what) { return r.report["effects"]["active"][what].get<int>(); }

// What the callouts share the screen with: nothing of theirs may be listed as overlapping.
void ExpectCalloutsOverlapNothing(const YardRun& r) {
  for (auto& pair : r.report["ui"]["overlaps"])
    for (auto& name : pair) EXPECT_EQ(name.get<std::string>().rfind("Callout", 0), std::string::npos) << pair.dump();
}

TEST(FeedbackScenario, ACannonFlightIsCalledOutFromTheHoopToItsLandingWhichBurstsSoundsAndShakes) {
  test::TempDir dir;
  YardRun r = Yard(dir, 20, kCannonShot, "--spawn cannon");
  ExpectCleanRun(r);
  const nlohmann::json& said = r.report["callouts"];
  EXPECT_TRUE(Has(said, "Hoop!")) << said.dump();
  EXPECT_TRUE(Has(said, "Mission Complete!")) << said.dump();  // the first mission: a hoop before landing
  int coins = r.report["coins"].get<int>();
  ASSERT_GT(coins, 0);
  EXPECT_TRUE(Has(said, "+" + std::to_string(coins))) << "the landing's score, as paid: " << said.dump();
  EXPECT_EQ(said.back(), "+" + std::to_string(coins)) << "the landing comes last";

  const nlohmann::json& fx = r.report["effects"];
  EXPECT_GE(fx["played"]["impacts"].get<int>(), 1);
  EXPECT_GT(fx["peakShake"].get<double>(), 0.05);
  EXPECT_LE(fx["peakShake"].get<double>(), 1.0);
  int knocks = 0;
  for (auto& [clip, n] : r.report["audio"]["played"].items())
    if (clip.rfind("impact_", 0) == 0) knocks += n.get<int>();
  EXPECT_GE(knocks, 1) << r.report["audio"]["played"].dump();

  // Just after the landing (the same flight, from fresh saves): its burst and its callouts on screen,
  // over nothing else shown.
  double landed = fx["lastAt"]["impact"].get<double>();
  test::TempDir again;
  YardRun after = Yard(again, landed + 0.3, kCannonShot, "--spawn cannon");
  ExpectCleanRun(after);
  EXPECT_GE(Active(after, "bursts"), 1);
  EXPECT_GE(Active(after, "callouts"), 1);
  ExpectCalloutsOverlapNothing(after);
  EXPECT_TRUE(after.report["ui"]["covered"].empty()) << after.report["ui"]["covered"].dump();
}

// BOOM at one second: the flash and fireball at once, the smoke lingering some seconds, the debris gone
// after some more; the bomb's pooled explosion plays the same.
TEST(FeedbackScenario, ABlastFlashesBurnsSmokesAndFlingsDebrisThatClearsAway) {
  test::TempDir dir;
  const char* boom = "1.0 tap P\n";
  YardRun now = Yard(dir, 1.1, boom);
  ExpectCleanRun(now);
  EXPECT_EQ(Active(now, "flashes"), 1);
  EXPECT_GE(Active(now, "bursts"), 2);
  EXPECT_GT(Active(now, "smoke"), 0);
  EXPECT_GT(Active(now, "debris"), 0);
  EXPECT_LE(Active(now, "debris"), 28) << "a pool of a few dozen pieces";
  EXPECT_GT(now.report["effects"]["shake"].get<double>(), 0.1);
  EXPECT_EQ(now.report["effects"]["played"]["explosions"], 1);

  YardRun later = Yard(dir, 4, boom);
  EXPECT_EQ(Active(later, "flashes"), 0);
  EXPECT_GT(Active(later, "smoke"), 0) << "the smoke lingers a few seconds";
  YardRun gone = Yard(dir, 10, boom);
  EXPECT_EQ(Active(gone, "smoke"), 0);
  EXPECT_EQ(Active(gone, "debris"), 0);

  YardRun bomb = Yard(dir, 2, "0.3 axis Vertical 1\n1.7 axis Vertical 0\n", "--spawn bomb");
  ExpectCleanRun(bomb);
  EXPECT_EQ(bomb.report["effects"]["played"]["explosions"], 1);
}

TEST(FeedbackScenario, CameraShakeIsASettingKeptInTheSaves) {
  test::TempDir dir;
  YardRun on = Yard(dir, 1.2, "1.0 tap P\n");
  ExpectCleanRun(on);
  EXPECT_EQ(on.report["settings"]["cameraShake"], true) << "on for a fresh installation";
  EXPECT_GT(on.report["effects"]["peakShake"].get<double>(), 0.1);

  // Switched off on the menu's settings screen: stored, and the next yard does not shake.
  std::string out;
  std::string cmd = std::string(TY_BINARY) + " --headless --scene 0 --frames 40 --fixed-dt 0.05 --data-dir " +
                    dir.File("data") + " --script " +
                    dir.Write("menu.txt", "0.3 click SettingsButton\n1.0 click CameraShakeToggle\n");
  ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  EXPECT_EQ(test::Store(dir)["cameraShakeKey"], 0);
  YardRun off = Yard(dir, 1.2, "1.0 tap P\n");
  ExpectCleanRun(off);
  EXPECT_EQ(off.report["settings"]["cameraShake"], false);
  EXPECT_EQ(off.report["effects"]["peakShake"].get<double>(), 0);
  EXPECT_EQ(off.report["effects"]["shake"].get<double>(), 0);
  EXPECT_EQ(off.report["effects"]["played"]["explosions"], 1) << "the blast itself still plays";
}

TEST(FeedbackScenario, AGoalIsCalledOutWithConfettiAndACheerAndAnItemPickedUpByItsName) {
  test::TempDir dir;
  YardRun goal = Yard(dir, 8, "0 axis Vertical 1\n", "--spawn football");
  ExpectCleanRun(goal);
  ASSERT_EQ(goal.report["goals"], 1);
  EXPECT_TRUE(Has(goal.report["callouts"], "GOAL!")) << goal.report["callouts"].dump();
  EXPECT_EQ(goal.report["effects"]["played"]["celebrations"], 1);
  EXPECT_EQ(goal.report["audio"]["played"].value("cheer", 0), 1);

  test::TempDir other;
  YardRun pickup = Yard(other, 3, "0.3 axis Vertical 1\n1.8 axis Vertical 0\n", "--spawn pickup");
  ExpectCleanRun(pickup);
  EXPECT_TRUE(Has(pickup.report["callouts"], "Rifle")) << pickup.report["callouts"].dump();
}

// The wind machine throws the body again and again before it lands: each throw after the first is
// called out as the combo it makes, in order ("Combo x2", "Combo x3", ...), several on screen at
// once, stacked over nothing else shown and none over another.
TEST(FeedbackScenario, ThrowsInOneFlightAreCalledOutAsCombosStackedApart) {
  test::TempDir dir;
  YardRun r = Yard(dir, 4, "0.3 axis Vertical 1\n1.7 axis Vertical 0\n", "--spawn wind");
  ExpectCleanRun(r);
  const nlohmann::json& said = r.report["callouts"];
  int combo = r.report["comboScore"].get<int>();
  ASSERT_GE(combo, 3);
  ASSERT_EQ(said.size(), size_t(combo - 1)) << said.dump();
  for (int i = 0; i + 1 < combo; ++i) EXPECT_EQ(said[size_t(i)], "Combo x" + std::to_string(i + 2));
  EXPECT_GE(Active(r, "callouts"), 2);
  ExpectCalloutsOverlapNothing(r);
}

// Dropped limp onto the north landing zone's ground target: "Bullseye!" when it comes down on the
// centre, "Target!" a few metres off it. Neither pays or counts anything (the other scenarios hold
// the coins).
TEST(FeedbackScenario, ABodyComingDownOnAGroundTargetIsCalledOutByWhereItLands) {
  const struct {
    const char* at;
    const char* word;
  } drops[] = {{"-8,3,222,0", "Bullseye!"}, {"-9,3,225,0", "Target!"}};
  for (const auto& d : drops) {
    test::TempDir dir;
    YardRun r = Yard(dir, 5, "0.5 tap H\n", std::string("--spawn-at ") + d.at);
    ExpectCleanRun(r);
    ASSERT_FALSE(r.report["callouts"].empty()) << d.at;
    EXPECT_EQ(r.report["callouts"][0], d.word) << d.at;
  }
}

// Action mode: the run's time on the HUD while it runs; an arrow to the finish once the line is out
// of sight (the view turned away from it); both gone once the line is crossed, and never in Sandbox.
TEST(FeedbackScenario, ActionModeShowsTheRunsTimeAndPointsToTheFinishWhileItIsOutOfSight) {
  test::TempDir dir;
  YardRun ahead = Yard(dir, 2.5, "", "--mode Action");
  ExpectCleanRun(ahead);
  EXPECT_EQ(ahead.report["actionTimer"]["shown"], true);
  EXPECT_EQ(ahead.report["actionTimer"]["text"], "0:02");
  EXPECT_EQ(ahead.report["finishMarker"]["shown"], false) << "the finish line is in view ahead";

  YardRun away = Yard(dir, 2.5, "0.5 look 800 0\n1.5 look 0 0\n", "--mode Action");
  ExpectCleanRun(away);
  EXPECT_EQ(away.report["finishMarker"]["shown"], true);
  EXPECT_TRUE(away.report["ui"]["overlaps"].empty()) << away.report["ui"]["overlaps"].dump();

  YardRun crossed = Yard(dir, 7.5, "0.3 axis Vertical 1\n", "--mode Action --spawn finish");
  ExpectCleanRun(crossed);
  ASSERT_EQ(crossed.report["finishPanel"]["shown"], true);
  EXPECT_EQ(crossed.report["actionTimer"]["shown"], false);
  EXPECT_EQ(crossed.report["finishMarker"]["shown"], false);

  YardRun sandbox = Yard(dir, 2.5, "0.5 look 800 0\n1.5 look 0 0\n");
  EXPECT_EQ(sandbox.report["actionTimer"]["shown"], false);
  EXPECT_EQ(sandbox.report["finishMarker"]["shown"], false);
}

// Dropped from high above with the stick held forward all the way: in the air the stick drives the
// body as it always has; once it slides over the ground the stick adds nothing past a run, so the
// slide only slows.
TEST(FeedbackScenario, SteeringALimpBodyOverTheGroundNeverPushesItPastARun) {
  // Each run from fresh saves, so that they are the same run cut at different times.
  auto run = [](double seconds, const char* script, const char* extra) {
    test::TempDir dir;
    return Yard(dir, seconds, script, extra);
  };
  const char* held = "0.5 tap H\n3.5 axis Vertical 1\n";
  YardRun air = run(6, held, "--spawn sky");
  YardRun still = run(6, "0.5 tap H\n", "--spawn sky");
  ExpectCleanRun(air);
  auto z = [](const YardRun& r) { return r.report["player"]["position"][2].get<double>(); };
  EXPECT_GT(z(air) - z(still), 10) << "steered far in the air";
  YardRun landed = run(7.2, held, "--spawn sky");
  YardRun slid = run(8, held, "--spawn sky");
  ASSERT_EQ(landed.report["ragdoll"]["isLyingDown"], true);
  double at = landed.report["ragdoll"]["speed"].get<double>(), on = slid.report["ragdoll"]["speed"].get<double>();
  EXPECT_GT(at, 20) << "it lands fast";
  EXPECT_LE(on, at) << "the stick does not speed up a slide past a run";

  // Come down from a jump and lying still, then steered over flat ground: moving, at a run at most.
  YardRun crawl = run(10, "0.5 tap H\n8.0 axis Vertical 1\n", "");
  double speed = crawl.report["ragdoll"]["speed"].get<double>();
  EXPECT_GT(speed, 1);
  EXPECT_LE(speed, 5 * 1.25);
}

}  // namespace
}  // namespace ty
