// What lies where on the screen: every mode's HUD, each screen and each message on its own, at the
// shapes of screen the game is played on, with nothing drawn over or under anything else that is
// not meant to lie there (the run report's ui.overlaps), and what the player must see in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "http_server.h"
#include "yard_run.h"

namespace ty {
namespace {

// A phone held sideways (2532 x 1170, the browser build's phone) and a 4:3 tablet: the screen lays
// itself out widest and lowest on the one, narrowest and tallest on the other, and a desktop window
// (1280 x 720, 16:9) lies between them in both, so it is checked only as each mode starts.
const std::vector<const char*> kScreens = {"2532x1170", "2048x1536"};
const std::vector<const char*> kAllScreens = {"1280x720", "2532x1170", "2048x1536"};

struct Shown {
  const char* what;
  double seconds;
  std::string script;
  std::string flags;
  const char* element = "";  // a screen element that must be on show then
  double dt = 0.02;
};

// Each case at each shape of screen: a clean run with no overlaps (and whatever `also` checks).
void ExpectEachLiesClear(std::initializer_list<Shown> cases, const std::vector<const char*>& screens = kScreens,
                         const std::function<void(const nlohmann::json&)>& also = nullptr) {
  for (const Shown& c : cases)
    for (const char* screen : screens) {
      SCOPED_TRACE(std::string(c.what) + " at " + screen);
      test::TempDir dir;
      test::YardRun r = test::Yard(dir, c.seconds, c.script, c.flags + " --screen " + screen, c.dt);
      test::ExpectCleanRun(r);
      EXPECT_TRUE(r.report["ui"]["overlaps"].empty()) << r.report["ui"]["overlaps"].dump();
      const nlohmann::json& shown = r.report["shown"];
      if (*c.element) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.element), shown.end()) << shown.dump();
      }
      if (also) also(r.report);
    }
}

// The HUD of each mode as it starts, and with each control and counter that comes and goes: STAND
// after a fall, the air score in flight, GET IN by a cannon, GET OFF on a mount, FLY with an engine,
// the goal counter by the pitch (it drew over Looks), GET OUT in the car, LET GO on the rope, and
// Build's preview and a selected prop with their buttons. Build's Save and Load once sat over SWING and SLOW on a
// phone, and its prop bar under STAND on a tablet.
TEST(LayoutScenario, EveryModesHudLiesClear) {
  ExpectEachLiesClear({{"Sandbox", 2, "", "--mode Sandbox"},
                       {"Build", 3, "", "--mode Build"},
                       {"Action", 2, "", "--mode Action"},
                       {"Tutorial", 2, "", "--mode Tutorial"}},
                      kAllScreens);
  ExpectEachLiesClear({
      {"lying", 9, "0.5 tap H\n", ""},
      {"lying in Build", 9, "0.5 tap H\n", "--mode Build"},
      {"flying", 6, test::kCannonShot, "--spawn cannon", "AirScorePanel"},
      {"by a cannon", 2, "", "--spawn cannon"},
      {"in a cannon", 2.5, "1.5 tap E\n", "--spawn cannon"},
      {"riding", 2, "", "--ride Horse"},
      {"riding in Build", 3, "", "--ride Horse --mode Build"},
      {"with an engine", 3.5,
       "0.5 click InventoryButton\n1.2 click InventoryEntry0\n1.8 click UseButton\n2.4 click InventoryCloseButton\n",
       "--give jetpack"},
      {"by the pitch", 2, "", "--spawn football"},
      {"by the pitch in Build", 3, "", "--spawn football --mode Build"},
      {"driving", 3, "1.0 tap E\n", "--spawn hovercar"},
      {"on the rope", 4, "1 tap M\n", ""},
      {"on the rope in Build", 4, "1 tap M\n", "--mode Build"},
      {"a preview out", 4, "2.8 click PropButton8\n", "--mode Build", "BuildConfirmationPanel"},
      {"a prop selected", 2, "0.5 click PropButton7\n1.2 click BuildConfirmButton\n1.5 point 0.5 0.5\n1.6 tap Mouse0\n",
       "--mode Build", "BuildSelectionPanel"},
  });
}

// The promotion's icon and line of text lie beside the coin balance, clear of the buttons, and step
// aside with the rest of the HUD for the mount stand and the looks.
TEST(LayoutScenario, TheHouseAdLiesClear) {
  test::HttpServer server;
  nlohmann::json doc = {{"IsEnabled", "true"},
                        {"IconUrl", server.Url("/icon.png")},
                        {"Id", "com.other.game"},
                        {"Text", "Try Rocketyard, the other game!"}};
  server.Serve("/tallowby/data.json", doc.dump(), 200, "application/json");
  server.Serve("/icon.png", test::PngBytes(96, 96), 200, "image/png");
  setenv("TY_PROMOTION_HOST", server.Host().c_str(), 1);
  // The fetch runs on the real clock while a headless run races through game time: the screens open
  // late in the run.
  ExpectEachLiesClear(
      {
          {"in play", 10, "", ""},
          {"under the mount stand", 10, "8 click MountsButton\n", ""},
          {"under the looks", 10, "8 click CustomizeButton\n", ""},
      },
      kScreens, [](const nlohmann::json& r) { EXPECT_EQ(r["houseAd"]["state"], "filled"); });
  unsetenv("TY_PROMOTION_HOST");
}

// Each screen over the HUD. The mount stand's and the looks' bars are backdrops: the HUD (with Build's
// Save, Load and prop bar) steps aside for them instead of showing through; the other screens dim what
// lies below them.
TEST(LayoutScenario, EachScreenLiesClear) {
  ExpectEachLiesClear({
      {"pause", 1.5, "0.5 click PauseButton\n", "", "PausePanel"},
      {"settings", 2, "0.3 click PauseButton\n0.9 click SettingsButton\n", "", "SettingsPanel"},
      {"missions", 1.5, "0.5 click MissionsButton\n", "--mode Build", "MissionPanel"},
      {"mount stand", 1.5, "0.5 click MountsButton\n", "", "MountSelectionPanel"},
      {"mount stand in Build", 1.5, "0.5 click MountsButton\n", "--mode Build", "MountSelectionPanel"},
      {"looks", 1.5, "0.5 click CustomizeButton\n", ""},
      {"looks in Build", 1.5, "0.5 click CustomizeButton\n", "--mode Build"},
      {"boost", 1.5, "0.5 click BoostButton\n", "", "BoostPanel"},
      {"inventory", 2.2, "0.5 click InventoryButton\n1.2 click InventoryEntry0\n", "--give rifle,jetpack,propeller",
       "InventoryPanel"},
      {"coins question", 1.6, "0.5 click GetCoinsButton\n", "", "ConsentDialogPanel"},
      {"achievement", 2.8, "0.3 axis Vertical 1\n1.7 axis Vertical 0\n", "--spawn trampoline",
       "AchievementUnlockedPanel"},
      {"finish", 9, "0.3 axis Vertical 1\n", "--mode Action --spawn finish", "FinishPanel"},
      {"rating", 542, "", "", "RatePanel", 0.25},
      {"main menu", 2, "0.8 click StartupSettingsCloseButton\n", "--scene 0"},
      {"main menu's first start", 2, "", "--scene 0", "StartupSettingsPanel"},
      {"main menu's settings", 3, "0.8 click StartupSettingsCloseButton\n1.5 click SettingsButton\n", "--scene 0",
       "SettingsPanel"},
      {"main menu's privacy", 3, "0.8 click StartupSettingsCloseButton\n1.5 click PrivacyButton\n", "--scene 0",
       "GpdrConsentPanel"},
  });
}

// Each message on its own: "Mission Complete!" and "Creation saved" (both once under the coins
// button), "Not Enough" on the mount stand (once under its top bar), and each of the tutorial's
// instructions.
TEST(LayoutScenario, EachMessageLiesClear) {
  const std::string tutorial =
      "0.5 axis Vertical 1\n0.8 axis Vertical 0\n1.0 look 200 0\n1.6 look -200 0\n2.2 look 0 0\n"
      "2.5 click JumpButton\n3.2 click ExplodeButton\n10.5 click StandButton\n12.0 axis Vertical 1\n"
      "16.5 axis Vertical 0\n17.0 click GetInButton\n17.5 axis Vertical -1\n17.8 axis Vertical 0\n18.1 tap Mouse0\n";
  ExpectEachLiesClear({
      {"Mission Complete!", 16.5, test::kCannonShot, "--spawn cannon", "NotificationPanel"},
      {"Creation saved", 1.5, "0.8 click SaveCreationButton\n", "--mode Build", "NotificationPanel"},
      {"Not Enough", 1.6, "0.5 click MountsButton\n1.0 click MountConfirmButton\n", "", "NotificationPanel"},
      {"walk", 0.4, tutorial, "--mode Tutorial", "MessagePanel"},
      {"look", 1.5, tutorial, "--mode Tutorial", "MessagePanel"},
      {"JUMP", 2.4, tutorial, "--mode Tutorial", "MessagePanel"},
      {"BOOM", 3.0, tutorial, "--mode Tutorial", "MessagePanel"},
      {"STAND", 10.2, tutorial, "--mode Tutorial", "MessagePanel"},
      {"to the cannon", 11.5, tutorial, "--mode Tutorial", "MessagePanel"},
      {"GET IN", 16.9, tutorial, "--mode Tutorial", "MessagePanel"},
      {"aim and fire", 17.4, tutorial, "--mode Tutorial", "MessagePanel"},
      {"land", 20, tutorial, "--mode Tutorial", "MessagePanel"},
  });
}

// The rifle, the jetpack and the propeller lie in view at the start, none behind a control (they
// lay behind SWING and SLOW), and so does the character.
TEST(LayoutScenario, TheStartsPickupsLieInView) {
  for (const char* screen : kAllScreens) {
    SCOPED_TRACE(screen);
    test::TempDir dir;
    test::YardRun r = test::Yard(dir, 1, "", std::string("--screen ") + screen);
    test::ExpectCleanRun(r);
    EXPECT_TRUE(r.report["ui"]["behind"].empty()) << r.report["ui"]["behind"].dump();
    EXPECT_EQ(r.report["pickups"].size(), 3u) << r.report["pickups"].dump();
  }
}

// The coins button's question ends on "?", after spaces: the line breaks before the word it closes,
// never before the question mark alone (the report's ui.lines holds each text laid out on more
// than one line).
TEST(LayoutScenario, TheCoinsQuestionStartsNoLineWithClosingPunctuation) {
  test::TempDir dir;
  test::YardRun r = test::Yard(dir, 1.6, "0.5 click GetCoinsButton\n");
  test::ExpectCleanRun(r);
  const nlohmann::json& lines = r.report["ui"]["lines"]["DialogText"];
  ASSERT_GE(lines.size(), 2u) << r.report["ui"]["lines"].dump();
  for (const auto& line : lines) {
    std::string text = line.get<std::string>();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::string(".,;:!?)").find(text.front()), std::string::npos) << lines.dump();
  }
  EXPECT_NE(lines.back().get<std::string>().find("DollarIcon"), std::string::npos) << lines.dump();
}

// The report's render.size is the drawable's size in pixels: the one the screen was laid out for.
TEST(LayoutScenario, TheReportGivesTheDrawablesSize) {
  for (const char* screen : kAllScreens) {
    SCOPED_TRACE(screen);
    test::TempDir dir;
    test::YardRun r = test::Yard(dir, 0.2, "", std::string("--screen ") + screen);
    test::ExpectCleanRun(r);
    int w = 0, h = 0;
    std::sscanf(screen, "%dx%d", &w, &h);
    EXPECT_EQ(r.report["render"]["size"], nlohmann::json::array({w, h}));
  }
}

// A phone with a notch on the left and a gesture bar below: every control of each mode's HUD lies
// inside the safe area, and still clear of every other.
TEST(LayoutScenario, TheControlsKeepClearOfAPhonesNotchAndGestureBar) {
  const std::string notch = " --safe-area 132,0,90,63";
  ExpectEachLiesClear({{"Sandbox", 2, "", "--mode Sandbox" + notch},
                       {"Build", 3, "", "--mode Build" + notch},
                       {"Action", 2, "", "--mode Action" + notch},
                       {"Tutorial", 2, "", "--mode Tutorial" + notch},
                       {"driving", 3, "1.0 tap E\n", "--spawn hovercar" + notch},
                       {"in a cannon", 2.5, "1.5 tap E\n", "--spawn cannon" + notch}},
                      {"2532x1170"}, [](const nlohmann::json& report) {
                        EXPECT_EQ(report["ui"]["area"], nlohmann::json::array({132, 0, 2310, 1107}));
                        ASSERT_FALSE(report["ui"]["controls"].empty());
                        for (auto& [name, rect] : report["ui"]["controls"].items()) {
                          float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
                          EXPECT_TRUE(x >= 131 && y >= -1 && x + w <= 2443 && y + h <= 1108) << name << " at " << rect.dump();
                        }
                      });
}

}  // namespace
}  // namespace ty
