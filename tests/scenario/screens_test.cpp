// What a player sees, in a real window under a virtual X server: the menu, the in-game controls and
// the pause panel are drawn (the screenshots stay in a temporary folder).
#include <gtest/gtest.h>

#include <set>

#include "platform/render/image.h"
#include "test_util.h"
#include "virtual_display.h"

namespace ty {
namespace {

// Distinct colours in a coarse sample of the picture; a blank or single-colour frame has one or two.
size_t ColourCount(const Image& img) {
  std::set<uint32_t> seen;
  for (int y = 0; y < img.height; y += 8)
    for (int x = 0; x < img.width; x += 8) {
      const uint8_t* p = img.Pixel(x, y);
      seen.insert(uint32_t(p[0] >> 3) << 10 | uint32_t(p[1] >> 3) << 5 | uint32_t(p[2] >> 3));
    }
  return seen.size();
}

TEST(ScreensScenario, MenuControlsAndPausePanelAreDrawn) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  struct Shot {
    const char* name;
    std::string args;
    std::string script;
  };
  const Shot shots[] = {
      {"menu", "--scene 0", ""},
      {"controls", "--scene 1", ""},
      {"pause", "--scene 1", "0.5 click PauseButton\n"},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    std::string png = dir.File(std::string(s.name) + ".png");
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) + " " + s.args +
                      " --frames 40 --fixed-dt 0.05 --data-dir " + dir.File("data") + " --screenshot " + png;
    if (!s.script.empty()) cmd += " --script " + dir.Write(std::string(s.name) + ".txt", s.script);
    std::string out;
    ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
    Image img;
    std::string err;
    ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
    EXPECT_GE(img.width, 640);
    EXPECT_GT(ColourCount(img), 12u) << "the frame looks blank";
  }
}

}  // namespace
}  // namespace ty
