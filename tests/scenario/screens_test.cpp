// What a player sees, in a real window under a virtual X server: the title screen, the in-game
// controls, the pause panel and the tutorial's highlighted control are drawn (the screenshots stay in a temporary
// folder). Every run answers the first-start consent form first, and each picture is checked for something it must show
// that the form would cover.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "http_server.h"
#include "platform/render/image.h"
#include "screen_image.h"
#include "test_util.h"
#include "virtual_display.h"

namespace ty {
namespace {

using test::ColourCount;

// The share of pixels in the box (fractions of the picture) for which `match` holds.
double Share(const Image& img, double x0, double y0, double x1, double y1,
             const std::function<bool(int, int, int)>& match) {
  int hits = 0, all = 0;
  for (int y = int(y0 * img.height); y < int(y1 * img.height); y += 2)
    for (int x = int(x0 * img.width); x < int(x1 * img.width); x += 2) {
      const uint8_t* p = img.Pixel(x, y);
      hits += match(p[0], p[1], p[2]);
      ++all;
    }
  return all ? double(hits) / all : 0;
}

// The coin icon's gold face (the coin display sits in the top left corner of the menu and the yard).
bool Gold(int r, int g, int b) { return r > 225 && g > 170 && g < 235 && b < 110; }
bool Bright(int r, int g, int b) { return r > 215 && g > 215 && b > 215; }

TEST(ScreensScenario, TitleScreenControlsAndPausePanelAreDrawnOnceTheConsentIsAnswered) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  const std::string consent = "0.3 click AdConsentYes\n";
  struct Shot {
    const char* name;
    std::string args;
    std::string script;
    int frames;
    std::function<void(const Image&)> check;
  };
  const Shot shots[] = {
      {"menu", "--scene 0", consent + "0.8 click StartupSettingsCloseButton\n", 40,
       [](const Image& img) {
         EXPECT_GT(Share(img, 0, 0, 0.2, 0.15, Gold), 0.02) << "the coin balance";
         EXPECT_GT(Share(img, 0.2, 0.05, 0.8, 0.25, Gold), 0.05) << "the title";
       }},
      {"controls", "--scene 1", consent, 40,
       [](const Image& img) { EXPECT_GT(Share(img, 0, 0, 0.2, 0.15, Gold), 0.02) << "the coin balance"; }},
      // Pausing asks for an interstitial; it can be closed after 3 s.
      {"pause", "--scene 1", consent + "1.0 click PauseButton\n4.5 click AdCloseButton\n", 110,
       [](const Image& img) {
         EXPECT_GT(Share(img, 0.37, 0.35, 0.63, 0.75, Bright), 0.3) << "the pause panel's buttons";
         EXPECT_LT(Share(img, 0, 0, 0.2, 0.15, Gold), 0.01) << "the yard behind the panel is dimmed";
       }},
      // The tutorial's first step: the yard darkened, the stick drawn above the darkening.
      {"tutorial", "--scene 1 --mode Tutorial", consent, 40,
       [](const Image& img) {
         EXPECT_GT(Share(img, 0.06, 0.62, 0.21, 0.9, Bright), 0.05) << "the stick";
         EXPECT_LT(Share(img, 0.37, 0.02, 0.5, 0.3, [](int, int, int b) { return b > 150; }), 0.05)
             << "the sky is darkened";
       }},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    std::string png = dir.File(std::string(s.name) + ".png");
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) + " " + s.args +
                      " --frames " + std::to_string(s.frames) + " --fixed-dt 0.05 --data-dir " +
                      dir.File(std::string("data-") + s.name) + " --screenshot " + png + " --script " +
                      dir.Write(std::string(s.name) + ".txt", s.script);
    std::string out;
    ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
    Image img;
    std::string err;
    ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
    EXPECT_GE(img.width, 640);
    EXPECT_GT(ColourCount(img), 12u) << "the frame looks blank";
    s.check(img);
  }
}

// The yard's house ad draws the picture the promotion server sent beside the coin balance, with its line
// of text.
TEST(ScreensScenario, TheHouseAdDrawsThePromotionServersPicture) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::HttpServer server;
  nlohmann::json doc = {{"IsEnabled", "true"},
                        {"IconUrl", server.Url("/icon.png")},
                        {"Id", "com.other.game"},
                        {"Text", "Try Rocketyard!"}};
  server.Serve("/tallowby/data.json", doc.dump(), 200, "application/json");
  server.Serve("/icon.png", test::PngBytes(64, 64, 255, 0, 255), 200, "image/png");
  test::TempDir dir;
  std::string png = dir.File("house_ad.png");
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 TY_PROMOTION_HOST=" + server.Host() + " " +
                    std::string(TY_BINARY) + " --scene 1 --frames 40 --fixed-dt 0.05 --data-dir " + dir.File("data") +
                    " --screenshot " + png + " --script " + dir.Write("s.txt", "0.3 click AdConsentYes\n");
  std::string out;
  ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  Image img;
  std::string err;
  ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
  auto magenta = [](int r, int g, int b) { return r > 220 && g < 40 && b > 220; };
  EXPECT_GT(Share(img, 0.23, 0.02, 0.29, 0.11, magenta), 0.1) << "the downloaded icon beside the coin balance";
  EXPECT_LT(Share(img, 0, 0.3, 1, 1, magenta), 0.001) << "only where the house ad is";
}

// A level that cannot be read, asked for on the command line of a windowed game: the player is taken back
// to the main menu, which says so.
TEST(ScreensScenario, AnUnreadableLevelTakesThePlayerBackToTheMenuWithAMessage) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  // The real content, but with a yard that is cut off halfway.
  namespace fs = std::filesystem;
  fs::path content = dir.path / "content";
  fs::create_directories(content / "scenes");
  for (const auto& e : fs::directory_iterator(TY_CONTENT_DIR))
    if (e.path().filename() != "scenes") fs::create_symlink(e.path(), content / e.path().filename());
  for (const auto& e : fs::directory_iterator(fs::path(TY_CONTENT_DIR) / "scenes"))
    if (e.path().filename() != "yard.json") fs::create_symlink(e.path(), content / "scenes" / e.path().filename());
  dir.Write("content/scenes/yard.json", R"({"scene": "Yard", "objects": [{"name": "Ground", )");
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 TY_CONTENT=" + content.string() + " " +
                    std::string(TY_BINARY) + " --scene 1 --frames 20 --fixed-dt 0.05 --data-dir " + dir.File("data") +
                    " --report " + dir.File("report.json");
  std::string out;
  ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  std::ifstream in(dir.File("report.json"));
  nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(r.is_object()) << out;
  EXPECT_EQ(r["scene"], 0);
  EXPECT_EQ(r["message"], "The level could not be loaded.");
}

}  // namespace
}  // namespace ty
