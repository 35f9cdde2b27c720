// The yard's pause screen as a player uses it: the pause button (or Escape) freezes the game, the
// continue button resumes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "test_util.h"
#include "yard_run.h"

namespace ty {
namespace {

nlohmann::json PlayYard(const test::TempDir& dir, const std::string& script) {
  std::string scriptPath = dir.Write("ui.txt", script);
  std::string report = dir.File("ui.json");
  std::remove(report.c_str());
  std::string cmd = std::string(TY_BINARY) + " --headless --scene 1 --fixed-dt 0.02 --frames 150 --data-dir " +
                    dir.File("data") + " --report " + report + " --script " + scriptPath + " 2>&1";
  std::string out;
  EXPECT_EQ(test::RunCommand(cmd, &out), 0) << out;
  std::ifstream in(report);
  return nlohmann::json::parse(in, nullptr, false);
}

TEST(UIScenario, PauseButtonFreezesTheGameAndContinueResumesIt) {
  struct Case {
    const char* script;
    double timeScale;
  };
  for (Case c : {Case{"0.5 click PauseButton\n", 0}, Case{"0.5 tap Escape\n", 0},
                 Case{"0.5 click PauseButton\n1.5 click ContinueButton\n", 1}}) {
    SCOPED_TRACE(c.script);
    test::TempDir dir;
    auto r = PlayYard(dir, c.script);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["timeScale"].get<double>(), c.timeScale);
    EXPECT_TRUE(r["errors"].empty()) << r["errors"].dump();
  }
}

// Restart on the pause panel reloads the yard: the panel's top banner goes with it.
TEST(UIScenario, RestartFromThePausePanelLeavesNoBanner) {
  test::TempDir dir;
  auto paused = PlayYard(dir, "0.5 click PauseButton\n");
  ASSERT_TRUE(paused.is_object());
  EXPECT_EQ(paused["ads"]["bannerPosition"], 16);
  auto restarted = PlayYard(dir, "0.5 click PauseButton\n1.0 click ReloadButton\n");
  ASSERT_TRUE(restarted.is_object());
  EXPECT_EQ(restarted["ads"]["bannerPosition"], 0);
  EXPECT_EQ(restarted["timeScale"].get<double>(), 1);
  EXPECT_TRUE(restarted["errors"].empty()) << restarted["errors"].dump();
}

// A screen that holds the game still keeps it still through Escape: the key opens no pause panel over
// it, so a CONTINUE (or a second Escape) cannot set the game running under that screen.
TEST(UIScenario, EscapeLeavesAnotherScreenHoldingTheGameStill) {
  struct Case {
    const char* screen;
    const char* open;
    const char* element;  // shown while open ("" for the looks, which switch the HUD off instead)
  };
  for (Case c :
       {Case{"missions", "0.5 click MissionsButton\n", "MissionPanel"},
        Case{"mounts", "0.5 click MountsButton\n", "MountSelectionPanel"},
        Case{"looks", "0.5 click CustomizeButton\n", ""}, Case{"boost", "0.5 click BoostButton\n", "BoostPanel"},
        Case{"settings", "0.3 click PauseButton\n0.6 click SettingsButton\n", "SettingsPanel"}}) {
    SCOPED_TRACE(c.screen);
    test::TempDir dir;
    test::YardRun r = test::Yard(dir, 3, std::string(c.open) + "1.2 tap Escape\n2.0 tap Escape\n");
    test::ExpectCleanRun(r);
    EXPECT_EQ(r.report["timeScale"].get<double>(), 0);
    EXPECT_LT(r.report["time"].get<double>(), 0.7);
    const nlohmann::json& shown = r.report["shown"];
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "PausePanel"), shown.end()) << shown.dump();
    if (*c.element) {
      EXPECT_NE(std::find(shown.begin(), shown.end(), c.element), shown.end()) << shown.dump();
    }
  }
}

// The notification shown and hidden again and again slides in and out each time (its slides reuse
// the manager's tasks): a failed purchase shows "Not Enough" for a second; shown again after its
// slide-out, again while shown, and again during its slide-out, which then does not switch it off.
TEST(UIScenario, ANotificationShowsAndHidesEveryTime) {
  const char* script =
      "0.5 click MountsButton\n"
      "1.0 click MountConfirmButton\n"
      "2.6 click MountConfirmButton\n"
      "3.0 click MountConfirmButton\n"
      "4.1 click MountConfirmButton\n";
  struct Stage {
    double seconds;
    bool shown;
  };
  for (Stage s : {Stage{1.5, true}, Stage{2.5, false}, Stage{2.9, true}, Stage{3.9, true}, Stage{4.6, true},
                  Stage{5.7, false}}) {
    SCOPED_TRACE(s.seconds);
    test::TempDir dir;
    test::YardRun r = test::Yard(dir, s.seconds, script);
    test::ExpectCleanRun(r);
    const nlohmann::json& shown = r.report["shown"];
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "NotificationPanel") != shown.end(), s.shown) << shown.dump();
  }
}

// Keys pressed while the pause panel holds the game still do nothing, then or after CONTINUE: the
// character neither jumps nor blows up, nor climbs into the cannon it stands by.
TEST(UIScenario, KeysPressedUnderThePausePanelDoNothing) {
  test::TempDir dir;
  test::YardRun r = test::Yard(dir, 3,
                               "1.5 click PauseButton\n1.8 tap H\n1.9 tap P\n2.0 tap E\n2.1 tap Space\n"
                               "2.4 click ContinueButton\n",
                               "--spawn cannon");
  test::ExpectCleanRun(r);
  EXPECT_EQ(r.report["timeScale"].get<double>(), 1);
  EXPECT_EQ(r.report["ragdoll"]["state"], "animated");
  EXPECT_EQ(r.report["propInUse"], nullptr);
  EXPECT_TRUE(r.report["player"]["grounded"].get<bool>());
}

// Every mode's HUD leaves each of its controls pressable: nothing drawn above one covers it (Build's
// Save and Load once sat over the SLO-MO switch), in Build also with a preview and its buttons out.
TEST(UIScenario, NoControlIsCoveredInAnyMode) {
  struct Case {
    const char* mode;
    const char* script;
  };
  for (Case c :
       {Case{"Sandbox", ""}, Case{"Action", ""}, Case{"Build", ""}, Case{"Build", "2.8 click PropButton8\n"}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.script);
    test::TempDir dir;
    test::YardRun r = test::Yard(dir, 4, c.script, std::string("--mode ") + c.mode);
    test::ExpectCleanRun(r);
    EXPECT_TRUE(r.report["ui"]["covered"].empty()) << r.report["ui"]["covered"].dump();
  }
}

}  // namespace
}  // namespace ty
