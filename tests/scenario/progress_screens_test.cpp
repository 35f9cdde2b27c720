// The mission panel and an achievement popup as a player sees them, in a real window under a virtual
// X server. Each run is a first start: the consent question is answered first (a first game shows no
// interstitial that could cover the picture).
#include <gtest/gtest.h>

#include <set>

#include "platform/render/image.h"
#include "screen_image.h"
#include "test_util.h"
#include "virtual_display.h"

namespace ty {
namespace {

using test::ColourCount;

// Pixels of the panels' gold (the mission title, the stars) in the middle of the screen, where the
// scene itself shows none.
int GoldInTheMiddle(const Image& img) {
  int n = 0;
  for (int y = img.height / 5; y < img.height * 3 / 5; ++y)
    for (int x = img.width * 3 / 10; x < img.width * 7 / 10; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      n += p[0] > 225 && p[1] > 175 && p[1] < 225 && p[2] < 100;
    }
  return n;
}

TEST(ScreensScenario, MissionPanelAndAchievementPopupAreDrawn) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  struct Shot {
    const char* name;
    std::string args;
    std::string script;
  };
  const Shot shots[] = {
      {"missions", "--frames 40", "0.3 click AdConsentYes\n1.0 click MissionsButton\n"},
      // Bounced at about 1.5 s: the first trampoline achievement's popup, its stars popping in.
      {"achievement", "--frames 52 --spawn trampoline",
       "0.2 click AdConsentYes\n0.3 axis Vertical 1\n1.7 axis Vertical 0\n"},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    test::TempDir dir;
    std::string png = dir.File(std::string(s.name) + ".png");
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                      " --scene 1 --fixed-dt 0.05 " + s.args + " --data-dir " + dir.File("data") + " --screenshot " +
                      png + " --script " + dir.Write("script.txt", s.script);
    std::string out;
    ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
    Image img;
    std::string err;
    ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
    EXPECT_GT(ColourCount(img), 12u) << "the frame looks blank";
    EXPECT_GT(GoldInTheMiddle(img), 1500) << "no mission title or stars on screen";
  }
}

}  // namespace
}  // namespace ty
