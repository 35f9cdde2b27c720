// The answers to play as they are drawn, in a real window under a virtual X server: a blast's
// fireball and smoke, the dust of a crash, a callout with its confetti. Each moment is found by a
// headless run of the same script first (its report says when the effect played), then the windowed
// run stops just after it; every run answers the first-start consent form first.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "platform/render/image.h"
#include "screen_image.h"
#include "virtual_display.h"
#include "yard_run.h"

namespace ty {
namespace {

constexpr double kDt = 0.05;
const std::string kConsent = "0.3 click AdConsentYes\n";

using test::Share;

bool Flame(int r, int g, int b) { return r > 200 && g > 70 && g < 190 && b < 90; }
bool Smoke(int r, int g, int b) {
  return r < 120 && g < 120 && b < 120 && std::abs(r - g) < 25 && std::abs(g - b) < 25;
}
// Dust over the grass: a dull olive brown, neither the grass's green nor skin, wood or sand.
bool Dust(int r, int g, int b) {
  return r >= 100 && r <= 185 && g - r >= -10 && g - r <= 35 && r - b >= 22 && r - b <= 75 && g - b >= 15;
}
bool Gold(int r, int g, int b) { return r > 220 && g > 170 && g < 235 && b < 110; }

struct Shots : ::testing::Test {
  test::VirtualDisplay display;
  test::TempDir dir;
  void SetUp() override {
    std::string why;
    if (!display.Start(&why)) GTEST_SKIP() << why;
  }
  // When `kind` last played in a headless run of the script (fresh saves), in seconds.
  double When(const std::string& script, const std::string& flags, const char* kind, double seconds) {
    test::TempDir probe;
    test::YardRun r = test::Yard(probe, seconds, script, flags, kDt);
    EXPECT_EQ(r.code, 0) << r.out;
    const nlohmann::json& at = r.report["effects"]["lastAt"][kind];
    EXPECT_TRUE(at.is_number()) << kind << " never played: " << r.report["effects"].dump();
    return at.is_number() ? at.get<double>() : seconds;
  }
  // The windowed picture `seconds` into a run of the script (fresh saves).
  Image Shot(const std::string& name, const std::string& script, const std::string& flags, double seconds) {
    std::string png = dir.File(name + ".png");
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                      " --scene 1 --fixed-dt " + std::to_string(kDt) + " --frames " +
                      std::to_string(int(std::ceil(seconds / kDt))) + " --data-dir " + dir.File("data-" + name) +
                      " --screenshot " + png + " --script " + dir.Write(name + ".txt", script) + " " + flags;
    std::string out;
    EXPECT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
    Image img;
    std::string err;
    EXPECT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
    if (img.width > 0) {
      EXPECT_GT(test::ColourCount(img), 12u) << name << ": the frame looks blank";
    }
    return img;
  }
};

// BOOM: the fireball's flame and the smoke in it, a third of a second on; long after, neither.
TEST_F(Shots, ABlastsFireballAndSmokeAreDrawn) {
  const std::string script = kConsent + "1.0 tap P\n";
  double blast = When(script, "", "explosion", 2);
  Image now = Shot("blast", script, "", blast + 0.35);
  Image later = Shot("after-blast", script, "", blast + 8);
  ASSERT_GT(now.width, 0);
  ASSERT_GT(later.width, 0);
  double flame = Share(now, 0.2, 0.3, 0.8, 1, Flame), smoke = Share(now, 0.2, 0.3, 0.8, 1, Smoke);
  EXPECT_GT(flame, 0.02) << "the fireball";
  EXPECT_GT(smoke, 0.003) << "the smoke";
  EXPECT_LT(Share(later, 0.2, 0.3, 0.8, 1, Flame), flame / 5) << "burnt out";
}

// The BOOM throws the character high; where it comes down, a puff of dust rises, and settles.
TEST_F(Shots, DustRisesWhereTheBodyCrashes) {
  const std::string script = kConsent + "1.0 tap P\n";
  double crash = When(script, "", "impact", 8);
  Image now = Shot("crash", script, "", crash + 0.15);
  Image settled = Shot("settled", script, "", crash + 2.5);
  ASSERT_GT(now.width, 0);
  ASSERT_GT(settled.width, 0);
  double dust = Share(now, 0.3, 0.5, 0.7, 1, Dust);
  EXPECT_GT(dust, 0.02) << "the dust of the crash";
  EXPECT_GT(dust, Share(settled, 0.3, 0.5, 0.7, 1, Dust) * 3) << "it settles";
}

// A ball walked into the goal: "GOAL!" in gold over the pitch, amid confetti.
TEST_F(Shots, AGoalIsCalledOutInGoldAmidConfetti) {
  const std::string script = kConsent + "0.3 axis Vertical 1\n";
  double goal = When(script, "--spawn football", "callout", 8);
  Image img = Shot("goal", script, "--spawn football", goal + 0.3);
  ASSERT_GT(img.width, 0);
  EXPECT_GT(Share(img, 0.25, 0.2, 0.75, 0.8, Gold), 0.004) << "the callout's words";
  auto confetti = [](int r, int g, int b) { return (r > 200 && g < 90 && b < 90) || (b > 200 && r < 90 && g < 170); };
  EXPECT_GT(Share(img, 0.25, 0.2, 0.75, 0.8, confetti), 0.003) << "the confetti";
}

}  // namespace
}  // namespace ty
