// The skills played in the yard: the rope swing on M and slow motion on N, headless and scripted.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "virtual_display.h"
#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

double Coord(const YardRun& r, int i) { return r.report["player"]["position"][i].get<double>(); }

// M jumps, hangs still in the air (each wait is the 0.8 s jump: the first sees it fade in, the second
// sees it give way to the fall), ties the right hand to a rope from straight above at height 200 and
// flings the character forward limp: it swings away from under the anchor.
TEST(SkillsScenario, TheSwingHangsTheCharacterOnARopeFromHighAboveAndFlingsItForward) {
  const std::string press = "1 tap M\n";
  struct Sample {
    double at;
    const char* swing;
    bool rope;
  };
  nlohmann::json tiedAt;
  double tiedDistance = 0;
  for (Sample s : {Sample{2.5, "settingUp", false}, Sample{2.8, "onRope", true}, Sample{4, "onRope", true},
                   Sample{5.5, "onRope", true}}) {
    test::TempDir dir;  // each run its own first start
    YardRun r = Yard(dir, s.at, press);
    ExpectCleanRun(r);
    SCOPED_TRACE(s.at);
    EXPECT_EQ(r.report["skills"]["swing"], s.swing);
    EXPECT_EQ(r.report["rope"]["enabled"], s.rope);
    if (!s.rope) {
      EXPECT_EQ(r.report["ragdoll"]["state"], "animated");
      EXPECT_GT(Coord(r, 1), 10) << "up in the air";
      continue;
    }
    EXPECT_EQ(r.report["ragdoll"]["state"], "ragdolled");
    const nlohmann::json& to = r.report["rope"]["to"];
    const nlohmann::json& hand = r.report["rope"]["from"];
    double reach = std::hypot(hand[0].get<double>() - Coord(r, 0), hand[1].get<double>() - Coord(r, 1),
                              hand[2].get<double>() - Coord(r, 2));
    EXPECT_LT(reach, 1.5) << "the body hangs from the hand, not apart from it";
    EXPECT_EQ(to[1], 200);
    double distance = std::hypot(Coord(r, 0) - to[0].get<double>(), Coord(r, 2) - to[2].get<double>());
    if (tiedAt.is_null()) {
      tiedAt = to;
      tiedDistance = distance;
      EXPECT_LT(std::hypot(to[0].get<double>(), to[2].get<double>()), 1) << "straight above the start";
    } else {
      EXPECT_EQ(to, tiedAt) << "the anchor stays where it was tied";
      EXPECT_GT(distance, tiedDistance + 5) << "flung forward, swinging out from under the anchor";
    }
  }
}

// On the rope LET GO shows (STAND does not: hanging is not lying); it, or Y, frees the hand and the
// limp body falls to the ground, where STAND shows and stands it up as after any fall.
TEST(SkillsScenario, LettingGoOfTheRopeDropsTheCharacterToStandUpAgain) {
  test::TempDir dir;
  YardRun hanging = Yard(dir, 4, "1 tap M\n", "--screen 2532x1170");  // a phone held sideways
  ExpectCleanRun(hanging);
  ASSERT_EQ(hanging.report["skills"]["swing"], "onRope");
  EXPECT_EQ(hanging.report["buttons"]["letGo"], true);
  EXPECT_EQ(hanging.report["buttons"]["stand"], false);
  EXPECT_FALSE(hanging.report["ui"]["covered"].contains("LetGoButton")) << hanging.report["ui"]["covered"].dump();
  EXPECT_TRUE(hanging.report["ui"]["overlaps"].empty()) << hanging.report["ui"]["overlaps"].dump();
  EXPECT_GT(Coord(hanging, 1), 10) << "high up on the rope";
  for (const char* letGo : {"5 tap Y\n", "5 click LetGoButton\n"}) {
    SCOPED_TRACE(letGo);
    test::TempDir run, again;  // each a first start: a second one would walk far enough for Stroller's popup
    YardRun down = Yard(run, 10, std::string("1 tap M\n") + letGo);
    ExpectCleanRun(down);
    EXPECT_EQ(down.report["skills"]["swing"], "idle");
    EXPECT_EQ(down.report["rope"]["enabled"], false);
    EXPECT_EQ(down.report["buttons"]["letGo"], false);
    EXPECT_LT(Coord(down, 1), 1) << "fallen to the ground";
    EXPECT_EQ(down.report["ragdoll"]["state"], "ragdolled");
    EXPECT_EQ(down.report["buttons"]["stand"], true);
    YardRun up = Yard(again, 13, std::string("1 tap M\n") + letGo + "10.5 tap Y\n");
    ExpectCleanRun(up);
    EXPECT_EQ(up.report["ragdoll"]["state"], "animated");
    EXPECT_EQ(up.report["buttons"]["stand"], false);
  }
}

// One second of real time of a free fall from rest covers 0.65 x 0.65 of the distance in slow
// motion (0.65 of the time at 0.65 of the speed reached).
TEST(SkillsScenario, SlowMotionSlowsAFallingBodyToAboutTwoFifthsOfItsDrop) {
  double drop[2];
  for (int slow = 0; slow < 2; ++slow) {
    test::TempDir dir;
    YardRun start = Yard(dir, 0.02, "", "--spawn sky");
    YardRun r = Yard(dir, 1.02, slow ? "0 tap N\n" : "", "--spawn sky");
    ExpectCleanRun(r);
    EXPECT_EQ(r.report["skills"]["slowMotion"]["active"], slow == 1);
    EXPECT_FLOAT_EQ(r.report["timeScale"].get<float>(), slow ? 0.65f : 1.f);
    drop[slow] = Coord(start, 1) - Coord(r, 1);
    EXPECT_GT(drop[slow], 0.5) << slow;
  }
  EXPECT_NEAR(drop[1] / drop[0], 0.65 * 0.65, 0.05) << drop[1] << " m against " << drop[0] << " m";
}

// The button's fill shows the recharge: half full half a minute after the press, full and usable
// again after a minute, and slow motion itself long over.
TEST(SkillsScenario, TheSlowMotionButtonRechargesOverAMinuteOfRealTime) {
  struct Sample {
    double at;
    double fill;
    bool active;
  };
  for (Sample s : {Sample{3, 2.0 / 60, true}, Sample{31, 0.5, false}, Sample{61.5, 1, false}}) {
    test::TempDir dir;
    YardRun r = Yard(dir, s.at, "1 tap N\n", "", 0.05);
    ExpectCleanRun(r);
    EXPECT_EQ(r.report["skills"]["slowMotion"]["active"], s.active) << s.at;
    EXPECT_NEAR(r.report["skills"]["slowMotion"]["fill"].get<double>(), s.fill, 0.01) << s.at;
    EXPECT_FLOAT_EQ(r.report["timeScale"].get<float>(), s.active ? 0.65f : 1.f) << s.at;
  }
}

// The rope's brown line.
bool RopeBrown(const uint8_t* p) {
  int r = p[0], g = p[1], b = p[2];
  return r > 110 && r < 190 && g > 65 && g < 130 && b > 25 && b < 90 && r - g > 25 && g - b > 15;
}

// In a real window, just after the rope is tied: the character hangs on the line that goes up out
// of the top of the picture.
TEST(SkillsScenario, TheCharacterOnTheRopeIsDrawn) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  std::string png = dir.File("rope.png");
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                    " --scene 1 --frames 60 --fixed-dt 0.05 --data-dir " + dir.File("data") + " --screenshot " + png +
                    " --report " + dir.File("report.json") + " --script " +
                    dir.Write("rope.txt", "0.3 click AdConsentYes\n1 tap M\n");
  std::string out;
  ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  Image img;
  std::string err;
  ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
  std::set<uint32_t> colours;
  int rope = 0, all = 0;
  for (int y = 0; y < img.height; y += 2)
    for (int x = 0; x < img.width; x += 2) {
      const uint8_t* p = img.Pixel(x, y);
      if (x % 8 == 0 && y % 8 == 0) colours.insert(uint32_t(p[0] >> 3) << 10 | uint32_t(p[1] >> 3) << 5 | p[2] >> 3);
      if (y < img.height * 45 / 100 && x > img.width * 35 / 100 && x < img.width * 70 / 100) {
        rope += RopeBrown(p);
        ++all;
      }
    }
  EXPECT_GT(colours.size(), 12u) << "the frame looks blank";
  EXPECT_GT(double(rope) / all, 0.005) << "the rope up from the character";
}

}  // namespace
}  // namespace ty
