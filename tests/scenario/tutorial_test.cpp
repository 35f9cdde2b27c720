// The tutorial as a new player plays it in the yard: walking, looking, jumping, blowing up, standing
// up, walking to the cannon, getting in and firing, each step waiting for the player.
#include <gtest/gtest.h>

#include "yard_run.h"

namespace ty {
namespace {

// Each line does what the step before it asked for; the jump and the explosion take the character
// high up, so standing up waits for the landing. Where it lands varies by a metre or so; the walk
// from there ends well inside the cannon's zone (6 m deep), not on its edge.
const char* kTutorialPlay =
    "0.5 axis Vertical 1\n"
    "0.8 axis Vertical 0\n"
    "1.0 look 200 0\n"
    "1.6 look -200 0\n"
    "2.2 look 0 0\n"
    "2.5 click JumpButton\n"
    "3.2 click ExplodeButton\n"
    "10.5 click StandButton\n"
    "12.0 axis Vertical 1\n"
    "16.5 axis Vertical 0\n"
    "17.0 click GetInButton\n"
    "17.5 axis Vertical -1\n"
    "17.8 axis Vertical 0\n"
    "18.1 tap Mouse0\n";

TEST(TutorialScenario, PlayedThroughToItsLastStep) {
  test::TempDir dir;
  // The first step waits on the stick, drawn above the darkened screen, and nothing else moves it on.
  test::YardRun start = test::Yard(dir, 1.5, "0.5 tap H\n", "--mode Tutorial");
  test::ExpectCleanRun(start);
  EXPECT_EQ(start.report["tutorial"]["step"], 0) << start.report["tutorial"].dump();
  EXPECT_EQ(start.report["tutorial"]["overlay"], true);

  // In the cannon, waiting for the shot: a step on no control, so no darkening.
  test::YardRun loaded = test::Yard(dir, 17.7, kTutorialPlay, "--mode Tutorial");
  test::ExpectCleanRun(loaded);
  EXPECT_EQ(loaded.report["tutorial"]["step"], 7) << loaded.report["tutorial"].dump();
  EXPECT_EQ(loaded.report["tutorial"]["overlay"], false);
  EXPECT_EQ(loaded.report["propInUse"], "Cannon0");

  // Fired, flown and landed: the last step is done and the tutorial stays on it.
  test::YardRun done = test::Yard(dir, 35.5, kTutorialPlay, "--mode Tutorial");
  test::ExpectCleanRun(done);
  EXPECT_EQ(done.report["tutorial"]["step"], 8) << done.report["tutorial"].dump();
  EXPECT_EQ(done.report["tutorial"]["done"], true);
  EXPECT_EQ(done.report["tutorial"]["overlay"], false);
  EXPECT_GT(done.report["coins"].get<int>(), 0) << "the flight is paid";

  // Other modes have no tutorial.
  test::YardRun sandbox = test::Yard(dir, 0.5);
  test::ExpectCleanRun(sandbox);
  EXPECT_FALSE(sandbox.report.contains("tutorial"));
}

}  // namespace
}  // namespace ty
