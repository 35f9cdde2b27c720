// From the main menu into a play scene and back, headless, as a player would click through it.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "test_util.h"

namespace ty {
namespace {

nlohmann::json RunMenuScript(const test::TempDir& dir, const std::string& script, int frames) {
  std::string reportPath = dir.File("report.json");
  std::remove(reportPath.c_str());
  std::string scriptPath = dir.Write("script.txt", script);
  std::string cmd = std::string(TY_BINARY) + " --headless --fixed-dt 0.02 --frames " + std::to_string(frames) +
                    " --data-dir " + dir.File("data") + " --script " + scriptPath + " --report " + reportPath + " 2>&1";
  std::string out;
  int code = test::RunCommand(cmd, &out);
  EXPECT_EQ(code, 0) << out;
  std::ifstream in(reportPath);
  nlohmann::json r = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
  EXPECT_TRUE(r.is_object()) << out;
  return r;
}

TEST(ScenarioMenu, ActionButtonStartsTheYardInActionModeAndPausingAsksForAnInterstitial) {
  test::TempDir dir;
  nlohmann::json menu = RunMenuScript(dir, "", 30);
  EXPECT_EQ(menu["scene"], 0);
  EXPECT_TRUE(menu["errors"].empty()) << menu["errors"].dump();

  nlohmann::json played = RunMenuScript(dir, "0.5 click ActionButton\n3 click PauseButton\n", 200);
  EXPECT_EQ(played["scene"], 1);
  EXPECT_EQ(played["mode"], "Action");
  EXPECT_EQ(played["ads"]["interstitialsAsked"], menu["ads"]["interstitialsAsked"].get<int>() + 1);
  EXPECT_EQ(played["ads"]["interstitials"], 0) << "none in the first two minutes of play";
  EXPECT_TRUE(played["errors"].empty()) << played["errors"].dump();

  nlohmann::json back =
      RunMenuScript(dir, "0.5 click ActionButton\n3 click PauseButton\n4.5 click MainMenuButton\n", 300);
  EXPECT_EQ(back["scene"], 0);
  EXPECT_GT(back["ads"]["bannersHidden"].get<int>(), played["ads"]["bannersHidden"].get<int>());
  EXPECT_GE(back["ads"]["bannersShown"].get<int>(), 1);  // the pause panel's top banner
  EXPECT_TRUE(back["errors"].empty()) << back["errors"].dump();
}

// The title screen: the product name as its title, the coin balance, and buttons that feel like the
// yard's (a click sound and a press pop before the mode's level loads).
TEST(ScenarioMenu, TheTitleScreenShowsTheProductNameAndItsButtonsClickLikeTheYards) {
  test::TempDir dir;
  nlohmann::json quit = RunMenuScript(dir, "0.5 click QuitButton\n", 100);  // the run ends at the click
  EXPECT_TRUE(quit["errors"].empty()) << quit["errors"].dump();
  EXPECT_EQ(quit["scene"], 0);
  EXPECT_EQ(quit["title"], "Tumbleyard");
  EXPECT_EQ(quit["audio"]["played"].value("click", 0), 1);
  EXPECT_GE(quit["tweens"].get<int>(), 1);  // the press pop
  nlohmann::json played = RunMenuScript(dir, "0.5 click ActionButton\n", 200);
  EXPECT_EQ(played["scene"], 1);
  EXPECT_EQ(played["mode"], "Action");
  EXPECT_EQ(played["audio"]["played"].value("click", 0), 1);
}

TEST(ScenarioMenu, TheFirstRunPanelAppearsOnTheFirstStartOnly) {
  test::TempDir dir;
  // Closing it is possible only while it is shown.
  std::string script = "1 click StartupSettingsCloseButton\n";
  std::string reportPath = dir.File("report.json");
  auto run = [&] {
    std::string cmd = std::string(TY_BINARY) + " --headless --frames 90 --data-dir " + dir.File("data") + " --script " +
                      dir.Write("s.txt", script) + " --report " + reportPath + " 2>&1";
    std::string out;
    test::RunCommand(cmd, &out);
    std::ifstream in(reportPath);
    return nlohmann::json::parse(in, nullptr, false);
  };
  nlohmann::json first = run();
  EXPECT_TRUE(first["errors"].empty()) << first["errors"].dump();
  nlohmann::json second = run();
  ASSERT_EQ(second["errors"].size(), 1u) << second["errors"].dump();
  EXPECT_NE(second["errors"][0].get<std::string>().find("StartupSettingsCloseButton"), std::string::npos);
}

}  // namespace
}  // namespace ty
