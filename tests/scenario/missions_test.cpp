// Missions, achievements and the statistics played in the real yard: headless, scripted, with the
// saves of one run read by the next.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

// Get in with E once the cannon is ready (1 s), raise the barrel, fire with the pointer.
const char* kCannonShot =
    "1.5 tap E\n"
    "2.0 axis Vertical -1\n"
    "2.3 axis Vertical 0\n"
    "2.6 tap Mouse0\n";

// The runs share one data directory and their order matters: the first finds no saves and shows
// mission 0, the flight moves progress to 1, and the later runs read what the flight stored.
TEST(MissionsScenario, ACannonFlightCompletesTheFirstSandboxMissionAndTheNextRunStartsThere) {
  test::TempDir dir;
  YardRun first = Yard(dir, 1, "", "--spawn cannon");
  ExpectCleanRun(first);
  EXPECT_EQ(first.report["mission"],
            nlohmann::json({{"mode", "Sandbox"}, {"index", 0}, {"description", "Score 100 in one flight"}}));

  // The shot goes off at 2.6 s, so a 20 s run leaves over 17 s for the flight to end and be
  // scored.
  YardRun flown = Yard(dir, 20, kCannonShot, "--spawn cannon");
  ExpectCleanRun(flown);
  EXPECT_EQ(flown.report["mission"]["index"], 1);
  EXPECT_EQ(flown.report["mission"]["description"], "Bounce on a trampoline");
  nlohmann::json store = test::Store(dir);
  EXPECT_EQ(store["missionProgressKeySandbox"], 1);
  // Has to be checked before the Action run below: at this point only Sandbox runs have touched
  // the saves, so a key here would mean one mode's progress leaks into the other's.
  EXPECT_FALSE(store.contains("missionProgressKeyAction"));

  YardRun again = Yard(dir, 1);
  ExpectCleanRun(again);
  EXPECT_EQ(again.report["mission"]["index"], 1);
  // Same saves, other mode: Sandbox stands at 1 while Action still begins at 0.
  YardRun action = Yard(dir, 1, "", "--mode Action");
  ExpectCleanRun(action);
  EXPECT_EQ(action.report["mission"],
            nlohmann::json({{"mode", "Action"}, {"index", 0}, {"description", "Cross the finish line"}}));
}

TEST(MissionsScenario, FiringACannonThroughAHoopCompletesTheOrderedMission) {
  test::TempDir dir;
  // Indexes count from 0, so a stored 8 makes the ninth mission current without playing the eight
  // before it.
  test::SeedStore(dir, {{"missionProgressKeySandbox", 8}});
  YardRun r = Yard(dir, 20, kCannonShot, "--spawn cannon");
  ExpectCleanRun(r);
  // Cannon, then a hoop before the landing resets it: done, and the next is current.
  EXPECT_EQ(r.report["mission"]["index"], 9) << r.report["mission"].dump();
  EXPECT_EQ(test::Store(dir)["missionProgressKeySandbox"], 9);
}

TEST(MissionsScenario, ThePropsRaiseTheirOwnChannels) {
  // One row per prop. The seeded index makes that prop's mission current, so a single completion
  // must move it on by exactly one: the trampoline row seeds 1 and expects 2.
  struct Case {
    int current;  // the Sandbox mission that is current before the run
    const char* spawn;
    const char* script;
    double seconds;
  };
  const char* walkIn = "0.3 axis Vertical 1\n1.7 axis Vertical 0\n";
  for (Case c : {Case{1, "trampoline", walkIn, 3}, Case{3, "wind", walkIn, 4},
                 Case{4, "pole", "0.3 axis Vertical 1\n1.6 axis Vertical 0\n", 4}}) {
    SCOPED_TRACE(c.spawn);
    // A fresh directory per row keeps one prop's progress and statistics out of the next.
    test::TempDir dir;
    test::SeedStore(dir, {{"missionProgressKeySandbox", c.current}});
    YardRun r = Yard(dir, c.seconds, c.script, std::string("--spawn ") + c.spawn);
    ExpectCleanRun(r);
    EXPECT_EQ(r.report["mission"]["index"], c.current + 1) << r.report["mission"].dump();
  }
}

TEST(MissionsScenario, CrossingTheFinishLineCompletesTheFirstActionMission) {
  test::TempDir dir;
  YardRun r = Yard(dir, 7.5, "0.3 axis Vertical 1\n", "--mode Action --spawn finish");
  ExpectCleanRun(r);
  EXPECT_TRUE(r.report["finishPanel"]["shown"].get<bool>());
  EXPECT_EQ(r.report["mission"]["index"], 1);
  EXPECT_EQ(test::Store(dir)["missionProgressKeyAction"], 1);
}

// The stored index counts from 0 but the title counts from 1, so a seeded 2 reads "Mission 3".
TEST(MissionsScenario, TheMissionsButtonOpensThePanelWhichFreezesTheGameUntilClosed) {
  test::TempDir dir;
  test::SeedStore(dir, {{"missionProgressKeySandbox", 2}});
  // The run ends with the panel still open, which is why the time scale is expected to be 0 here
  // and 1 in the run that closes it.
  YardRun open = Yard(dir, 2, "1.0 click MissionsButton\n");
  ExpectCleanRun(open);
  EXPECT_EQ(open.report["missionPanel"],
            nlohmann::json({{"shown", true}, {"title", "Mission 3"}, {"description", "Fly through a hoop"}}));
  EXPECT_EQ(open.report["timeScale"], 0);
  EXPECT_EQ(open.report["ads"]["bannersShown"], 1);

  YardRun closed = Yard(dir, 3, "1.0 click MissionsButton\n2.0 click MissionCloseButton\n");
  ExpectCleanRun(closed);
  EXPECT_FALSE(closed.report["missionPanel"]["shown"].get<bool>());
  EXPECT_EQ(closed.report["timeScale"], 1);
  // Frozen for a second of the three.
  EXPECT_NEAR(closed.report["time"].get<double>(), 2.0, 0.1);
}

TEST(AchievementsScenario, WalkingFarEnoughCompletesTheFirstDistanceAchievementAndItsPopupPlays) {
  test::TempDir dir;
  test::SeedStore(dir, {{"WalkedDistanceKey", 80}});  // 80 m walked in earlier sessions
  // Sideways across the open yard: 20 m in about ten seconds, then 1.9 s of popup.
  YardRun walking = Yard(dir, 13, "0.3 axis Horizontal 1\n");
  ExpectCleanRun(walking);
  // The seeded 80 counts towards the total: 80 plus the 20 m walked here reaches 100, which
  // neither part does alone.
  EXPECT_GE(walking.report["stats"]["distanceTravelled"].get<int>(), 100);
  EXPECT_EQ(walking.report["achievements"], nlohmann::json::array({"Stroller"}));
  nlohmann::json store = test::Store(dir);
  EXPECT_EQ(store["AchievementStatusKey0"], 1);
  EXPECT_EQ(walking.report["achievementPopup"]["name"], "Stroller");
  EXPECT_EQ(walking.report["achievementPopup"]["played"], 1);
  // Played once but no longer shown: the popup has run its course before the run ends, so the run
  // must stay long enough for both the walk and the popup.
  EXPECT_FALSE(walking.report["achievementPopup"]["shown"].get<bool>());
  EXPECT_EQ(walking.report["timeScale"], 1);
  EXPECT_EQ(store["WalkedDistanceKey"], walking.report["stats"]["distanceTravelled"]) << "saved at the quit";
}

TEST(AchievementsScenario, StatisticsAndAchievementsAreStillThereAfterQuittingAndStartingAgain) {
  test::TempDir dir;
  YardRun jumped = Yard(dir, 5, "0.3 axis Vertical 1\n1.7 axis Vertical 0\n", "--spawn trampoline");
  ExpectCleanRun(jumped);
  EXPECT_EQ(jumped.report["stats"]["trampolinesJumped"], 1);
  EXPECT_EQ(jumped.report["achievements"], nlohmann::json::array({"Boing"}));
  EXPECT_EQ(jumped.report["achievementPopup"]["played"], 1);
  // Quit long before the first 30-second save.
  YardRun later = Yard(dir, 1);
  // This run has no input, so the jump and the achievement it reports can come only from the
  // saves.
  ExpectCleanRun(later);
  EXPECT_EQ(later.report["stats"]["trampolinesJumped"], 1);
  EXPECT_EQ(later.report["achievements"], nlohmann::json::array({"Boing"}));
  // The count is per run: an achievement restored from the saves must not play its popup again.
  EXPECT_EQ(later.report["achievementPopup"]["played"], 0);
}

}  // namespace
}  // namespace ty
