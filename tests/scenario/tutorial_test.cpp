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

// A step on a control darkens everything but that control (and the step's message): the HUD's
// buttons, the balance's neighbours and the other controls lie under the darkening and take no press
// (they stayed lit above it). The darkening waits for its control: none while STAND is hidden in
// flight, none while the pause panel holds the game still. The message lies clear of the control it
// asks for, of the yellow ring and of the character.
TEST(TutorialScenario, TheDarkeningLeavesOnlyTheAskedForControlLit) {
  struct Stage {
    const char* what;
    double seconds;
    std::string script;
    int step;
    bool dark;
    const char* lit;  // the control asked for, drawn above the darkening
  };
  const Stage stages[] = {
      {"walk", 0.4, kTutorialPlay, 0, true, "Stick"},
      {"walk, paused", 1.0, "0.4 tap Escape\n", 0, false, ""},
      {"JUMP", 2.4, kTutorialPlay, 2, true, "JumpButton"},
      {"STAND, in flight", 6.0, kTutorialPlay, 4, false, ""},
      {"STAND, landed", 10.2, kTutorialPlay, 4, true, "StandButton"},
      {"GET IN", 16.9, kTutorialPlay, 6, true, "GetInButton"},
  };
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.what);
    test::TempDir dir;
    test::YardRun r = test::Yard(dir, s.seconds, s.script, "--mode Tutorial");
    test::ExpectCleanRun(r);
    const nlohmann::json& ui = r.report["ui"];
    EXPECT_EQ(r.report["tutorial"]["step"], s.step);
    EXPECT_EQ(r.report["tutorial"]["overlay"], s.dark);
    EXPECT_TRUE(ui["overlaps"].empty()) << ui["overlaps"].dump();
    for (const char* control : {"PauseButton", "MissionsButton", "GetCoinsButton", "BoostButton", "InventoryButton",
                                "MountsButton", "CustomizeButton", "SwingButton", "SloMoButton", "Stick"}) {
      bool lit = std::string(control) == s.lit;
      EXPECT_EQ(ui["covered"].value(control, "") == "DarkPanel", s.dark && !lit) << control << ui["covered"].dump();
    }
    if (*s.lit) {
      EXPECT_FALSE(ui["covered"].contains(s.lit)) << ui["covered"].dump();
    }
    for (auto& [thing, over] : ui["behind"].items())
      EXPECT_EQ(over.get<std::string>().rfind("Message", 0), std::string::npos) << thing << " under " << over;
  }
}

}  // namespace
}  // namespace ty
