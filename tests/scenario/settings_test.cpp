// The settings screen as a player uses it: opened from the pause panel, changed, closed, and applied
// again when the next run starts (in another scene), plus its picture under a virtual X server.
#include <gtest/gtest.h>

#include <set>

#include "platform/render/image.h"
#include "screen_image.h"
#include "virtual_display.h"
#include "yard_run.h"

namespace ty {
namespace {

// The background music streams in a loop at the music volume (32 s long; no run here is that long).
void ExpectMusicPlaying(const nlohmann::json& r, double volume) {
  const nlohmann::json& streams = r["audio"]["streams"];
  ASSERT_EQ(streams.size(), 1u) << r["audio"].dump();
  EXPECT_EQ(streams[0]["clip"], "music");
  EXPECT_EQ(streams[0]["loop"], true);
  EXPECT_NEAR(streams[0]["volume"].get<double>(), volume, 1e-3);
  EXPECT_GT(streams[0]["time"].get<double>(), 0.2);
  EXPECT_LT(streams[0]["time"].get<double>(), 5);
}

void ExpectChangedSettings(const nlohmann::json& r) {
  const nlohmann::json& s = r["settings"];
  EXPECT_EQ(s["quality"], 3) << s.dump();
  EXPECT_EQ(s["frameRate"], 90);
  EXPECT_NEAR(s["farClip"].get<double>(), 750, 0.01);  // the slider's middle: 880 - 130
  EXPECT_NEAR(s["musicVolume"].get<double>(), 0.083, 1e-4);
  ExpectMusicPlaying(r, 0.083);
  EXPECT_EQ(s["effects"], true);
  EXPECT_EQ(s["antiAliasing"], true);
  // The renderer itself runs with them.
  EXPECT_EQ(r["render"]["quality"], "Ultra");
  EXPECT_EQ(r["render"]["targetFrameRate"], 90);
  EXPECT_EQ(r["render"]["shadowMapSize"], 4096);
  EXPECT_EQ(r["render"]["postProcessing"], true);
  EXPECT_EQ(r["render"]["antiAliasing"], true);
}

TEST(SettingsScenario, ChangedInOneRunAndAppliedInTheNext) {
  test::TempDir dir;
  test::YardRun fresh = test::Yard(dir, 1);
  test::ExpectCleanRun(fresh);
  const nlohmann::json& s = fresh.report["settings"];
  EXPECT_EQ(s["quality"], 1) << s.dump();
  EXPECT_EQ(s["frameRate"], 60);
  EXPECT_NEAR(s["farClip"].get<double>(), 880, 1e-3);
  EXPECT_NEAR(s["musicVolume"].get<double>(), 0.166, 1e-4);
  ExpectMusicPlaying(fresh.report, 0.166);
  EXPECT_EQ(s["effects"], false);
  EXPECT_EQ(s["antiAliasingInteractable"], false);

  // Paused, then the settings from the pause panel: time stands still while they are open.
  const std::string open =
      "0.5 click PauseButton\n"
      "1.0 click SettingsButton\n"
      "1.6 click GraphicsDropdown\n"
      "1.8 click \"Item 3: Ultra\"\n"
      "2.0 click FpsCapDropdown\n"
      "2.2 click \"Item 2: 90 FPS\"\n"
      "2.4 click ViewDistanceSlider\n"
      "2.6 click EffectsToggle\n"
      "2.8 click AntiAliasingToggle\n"
      "3.0 click MusicSlider\n";
  test::YardRun changing = test::Yard(dir, 3.5, open);
  test::ExpectCleanRun(changing);
  EXPECT_EQ(changing.report["settings"]["open"], true);
  EXPECT_EQ(changing.report["timeScale"], 0);
  ExpectChangedSettings(changing.report);

  // The next start of the yard has them from the saves; closing the screen goes back to the pause
  // panel it was opened from, the game still standing still, and CONTINUE to the game.
  const std::string reopen = "0.5 click PauseButton\n1.0 click SettingsButton\n1.6 click SettingsCloseButton\n";
  test::YardRun closed = test::Yard(dir, 2.5, reopen);
  test::ExpectCleanRun(closed);
  EXPECT_EQ(closed.report["settings"]["open"], false);
  EXPECT_EQ(closed.report["timeScale"], 0);
  auto shown = [](const test::YardRun& r, const char* name) {
    for (auto& n : r.report["shown"])
      if (n == name) return true;
    return false;
  };
  EXPECT_TRUE(shown(closed, "PausePanel")) << closed.report["shown"].dump();
  EXPECT_FALSE(shown(closed, "SettingsPanel"));
  EXPECT_EQ(closed.report["ads"]["bannerPosition"], 16) << "the pause panel's top banner again";
  ExpectChangedSettings(closed.report);
  test::YardRun playing = test::Yard(dir, 3.5, reopen + "2.6 click ContinueButton\n");
  test::ExpectCleanRun(playing);
  EXPECT_EQ(playing.report["timeScale"], 1);
  EXPECT_FALSE(shown(playing, "PausePanel"));
  nlohmann::json store = test::Store(dir);
  EXPECT_EQ(store["FpsCapIndexKey"], 2);
  EXPECT_EQ(store["GraphicsKey"], 3);

  // And in the main menu.
  test::YardRun menu = test::Yard(dir, 0.5, "", "--scene 0");
  test::ExpectCleanRun(menu);
  EXPECT_EQ(menu.report["scene"], 0);
  ExpectChangedSettings(menu.report);
}

// The first start's graphics question picks the quality level the settings screen then shows.
TEST(SettingsScenario, TheFirstStartsGraphicsChoiceIsTheQualityLevel) {
  test::TempDir dir;
  test::YardRun menu = test::Yard(dir, 1.5, "0.8 click StartupQualityHighButton\n", "--scene 0");
  test::ExpectCleanRun(menu);
  EXPECT_EQ(menu.report["settings"]["quality"], 2);
  EXPECT_EQ(menu.report["render"]["shadowMapSize"], 2048);
  EXPECT_EQ(test::Store(dir)["GraphicsKey"], 2);
}

using test::ColourCount;

// The sliders' gold fill, in the middle of the screen.
int GoldInTheMiddle(const Image& img) {
  int n = 0;
  for (int y = img.height / 4; y < img.height * 3 / 4; ++y)
    for (int x = img.width / 4; x < img.width * 3 / 4; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      n += p[0] > 225 && p[1] > 175 && p[1] < 225 && p[2] < 100;
    }
  return n;
}

TEST(ScreensScenario, SettingsScreenIsDrawn) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  std::string png = dir.File("settings.png");
  // A first start: the consent question comes first, then the menu's settings.
  std::string script = dir.Write("script.txt", "0.3 click AdConsentYes\n0.6 click SettingsButton\n");
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                    " --scene 0 --frames 30 --fixed-dt 0.05 --data-dir " + dir.File("data") + " --screenshot " + png +
                    " --script " + script;
  std::string out;
  ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  Image img;
  std::string err;
  ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
  EXPECT_GT(ColourCount(img), 12u) << "the frame looks blank";
  EXPECT_GT(GoldInTheMiddle(img), 5000) << "no sliders on screen";
}

}  // namespace
}  // namespace ty
