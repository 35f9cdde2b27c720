// The engines and the hovering car played in the yard: the jetpack and the propeller equipped through
// the inventory screen and throttled with L, the car driven from its pad and left again, and the
// jetpack's flight drawn in a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "screen_image.h"
#include "virtual_display.h"
#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

// The given engine onto the back through the inventory screen, then the throttle held from 3 s to 6 s.
const char* kFly =
    "0.5 click InventoryButton\n"
    "1.2 click InventoryEntry0\n"
    "1.8 click UseButton\n"
    "2.4 click InventoryCloseButton\n"
    "3.0 down L\n"
    "6.0 up L\n";

double Coord(const nlohmann::json& position, int axis) { return position[axis].get<double>(); }

TEST(EnginesScenario, TheJetpackCarriesTheCharacterHighUpAndLetsItComeDownAgain) {
  test::TempDir dir;
  YardRun up = Yard(dir, 6, kFly, "--give jetpack");
  ExpectCleanRun(up);
  EXPECT_EQ(up.report["equipment"]["Spine"], "jetpack");
  EXPECT_EQ(
      up.report["engine"],
      (nlohmann::json{{"name", "Jetpack"}, {"onThrottle", true}, {"inputEnabled", true}, {"controlShown", true}}));
  EXPECT_EQ(up.report["ragdoll"]["state"], "ragdolled");
  EXPECT_GT(Coord(up.report["player"]["position"], 1), 6) << "well above the ground after three seconds";
  EXPECT_EQ(up.report["audio"]["played"]["jetpack_ignition"], 1);
  EXPECT_EQ(up.report["audio"]["played"]["jetpack_thrust"], 1);
  EXPECT_FALSE(up.report["audio"]["played"].contains("jetpack_off"));

  YardRun down = Yard(dir, 14, kFly, "--give jetpack");
  ExpectCleanRun(down);
  EXPECT_EQ(down.report["engine"]["onThrottle"], false);
  EXPECT_LT(Coord(down.report["player"]["position"], 1), 1) << "back on the ground";
  EXPECT_EQ(down.report["audio"]["played"]["jetpack_off"], 1);
  EXPECT_EQ(down.report["audio"]["played"]["jetpack_ignition"], 1);
  // It came down hard, but with the engine idle: a crash then cuts nothing.
  EXPECT_GE(down.report["crashes"].get<int>(), 1);
  EXPECT_EQ(down.report["engine"]["inputEnabled"], true);
}

// The throttle opened again a moment before the falling character hits the ground (it lands about
// 10.3 s in) cannot stop the fall in time: the crash cuts the engine, and the key held on does
// nothing for three seconds, then drives the character on again.
TEST(EnginesScenario, AHardLandingWithTheThrottleOpenCutsTheEngineForThreeSeconds) {
  // Each run a first start: a later one opens with an advert, which would move the landing.
  test::TempDir dir, dir2;
  const std::string script = std::string(kFly) + "10.15 down L\n";
  YardRun cut = Yard(dir, 12, script, "--give jetpack");
  ExpectCleanRun(cut);
  EXPECT_EQ(cut.report["crashes"], 1);
  EXPECT_EQ(cut.report["engine"]["inputEnabled"], false);
  EXPECT_EQ(cut.report["engine"]["onThrottle"], false);
  EXPECT_LT(Coord(cut.report["player"]["position"], 1), 1) << "lying where it fell";

  YardRun again = Yard(dir2, 15, script, "--give jetpack");
  ExpectCleanRun(again);
  EXPECT_EQ(again.report["engine"]["inputEnabled"], true);
  EXPECT_EQ(again.report["engine"]["onThrottle"], true);
  // Lying as it fell, the stiff body is pushed along its spine, over the ground if it lies flat.
  const nlohmann::json &from = cut.report["player"]["position"], &to = again.report["player"]["position"];
  EXPECT_GT(std::hypot(Coord(to, 0) - Coord(from, 0), Coord(to, 1) - Coord(from, 1), Coord(to, 2) - Coord(from, 2)), 2)
      << "under way again";
}

TEST(EnginesScenario, ThePropellerPushesTheCharacterSideways) {
  test::TempDir dir;
  YardRun r = Yard(dir, 7, kFly, "--give propeller");
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["engine"]["name"], "Propeller");
  EXPECT_EQ(r.report["engine"]["onThrottle"], false);
  const nlohmann::json& at = r.report["player"]["position"];
  // The character starts at the origin facing north: its left is west.
  EXPECT_LT(Coord(at, 0), -10);
  EXPECT_LT(std::abs(Coord(at, 2)), 4);
  EXPECT_EQ(r.report["audio"]["played"]["propeller_loop"], 1);
}

TEST(EnginesScenario, TheHoverCarIsDrivenTensOfMetresAndLeftAgain) {
  test::TempDir dir;
  const std::string drive =
      "1.5 tap E\n"
      "2.0 axis Forward 1\n";
  YardRun driving = Yard(dir, 6, drive, "--spawn hovercar");
  ExpectCleanRun(driving);
  const nlohmann::json& car = driving.report["car"];
  EXPECT_EQ(car["driven"], true);
  EXPECT_EQ(driving.report["propInUse"], "HoverCar");
  EXPECT_GT(Coord(car["position"], 1), 2.5) << "hovering";
  EXPECT_LT(Coord(car["position"], 1), 4.5);
  EXPECT_GT(Coord(car["position"], 2) - 36, 30) << "driven north from its pad";
  EXPECT_GT(car["speed"].get<double>(), 5);
  // The engine's pitch rises with the forward speed (x 0.01, never under 0.1).
  EXPECT_NEAR(car["enginePitch"].get<double>(), std::max(0.1, car["speed"].get<double>() * 0.01), 0.02);
  EXPECT_GT(car["enginePitch"].get<double>(), 0.12);
  EXPECT_EQ(driving.report["audio"]["played"]["car_engine_loop"], 1);
  EXPECT_EQ(driving.report["buttons"]["getOut"], true) << "GET OUT on screen while driving";
  EXPECT_EQ(driving.report["buttons"]["getIn"], false);
  EXPECT_FALSE(driving.report["ui"]["covered"].contains("GetOutButton")) << driving.report["ui"]["covered"].dump();
  EXPECT_TRUE(driving.report["ui"]["overlaps"].empty()) << driving.report["ui"]["overlaps"].dump();

  // Out with E or with GET OUT.
  for (const char* out : {"8.0 tap E\n", "8.0 click GetOutButton\n"}) {
    SCOPED_TRACE(out);
    YardRun left = Yard(dir, 9, drive + "6.0 axis Forward 0\n" + out, "--spawn hovercar");
    ExpectCleanRun(left);
    EXPECT_EQ(left.report["car"]["driven"], false);
    EXPECT_EQ(left.report["propInUse"], nullptr);
    EXPECT_EQ(left.report["buttons"]["getOut"], false);
    const nlohmann::json& player = left.report["player"]["position"];
    const nlohmann::json& parked = left.report["car"]["position"];
    EXPECT_LT(std::hypot(Coord(player, 0) - Coord(parked, 0), Coord(player, 2) - Coord(parked, 2)), 4)
        << "beside the car";
    EXPECT_LT(Coord(player, 1), 0.5) << "on the ground";
  }
}

// Sitting in a cannon or in the car, the character cannot fly: the throttle control leaves the screen
// and comes back when it gets out.
TEST(EnginesScenario, TheThrottleControlIsAwayWhileTheCharacterSitsInACannonOrTheCar) {
  const std::string equip = std::string(kFly).substr(0, std::string(kFly).find("3.0 down L"));
  for (const char* spawn : {"cannon", "hovercar"}) {
    SCOPED_TRACE(spawn);
    test::TempDir dir;
    const std::string extra = std::string("--give jetpack --spawn ") + spawn;
    YardRun in = Yard(dir, 3.6, equip + "3.0 tap E\n", extra);
    ExpectCleanRun(in);
    EXPECT_NE(in.report["propInUse"], nullptr);
    EXPECT_EQ(in.report["engine"]["controlShown"], false);
    YardRun out = Yard(dir, 4.6, equip + "3.0 tap E\n4.0 tap E\n", extra);
    ExpectCleanRun(out);
    EXPECT_EQ(out.report["propInUse"], nullptr);
    EXPECT_EQ(out.report["engine"]["controlShown"], true);
  }
}

// The FLY control is pressed like any other on-screen button: nothing drawn above it takes the press,
// on foot, riding, or in Build mode with the prop bar and a preview's buttons up.
TEST(EnginesScenario, NothingOnScreenCoversTheThrottleControl) {
  const std::string equip = std::string(kFly).substr(0, std::string(kFly).find("3.0 down L"));
  struct Case {
    const char* extra;
    const char* script;
  };
  for (Case c : {Case{"", ""}, Case{"--ride Horse", ""}, Case{"--mode Build", "2.8 click PropButton8\n"}}) {
    SCOPED_TRACE(c.extra);
    test::TempDir dir;
    YardRun r = Yard(dir, 4, equip + c.script, std::string("--give jetpack ") + c.extra);
    ExpectCleanRun(r);
    EXPECT_EQ(r.report["engine"]["controlShown"], true);
    EXPECT_FALSE(r.report["ui"]["covered"].contains("ThrottleButton")) << r.report["ui"]["covered"].dump();
  }
}

// Pixels of the jetpack's bright orange exhaust flame in the lower middle of the picture, below the
// character the camera follows (the crates are a duller orange, the coin icon sits top left).
int FlamePixels(const Image& img) {
  int n = 0;
  for (int y = img.height / 2; y < img.height; y += 2)
    for (int x = img.width * 35 / 100; x < img.width * 60 / 100; x += 2) {
      const uint8_t* p = img.Pixel(x, y);
      n += p[0] > 240 && p[1] > 130 && p[1] < 200 && p[2] < 60;
    }
  return n;
}

using test::ColourCount;

TEST(EnginesScenario, AJetpackFlightIsDrawn) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  std::string png = dir.File("jetpack.png");
  // The first start asks for advertising consent over everything: answered first.
  std::string script = dir.Write("fly.txt", std::string("0.3 click AdConsentYes\n") + kFly);
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                    " --scene 1 --frames 100 --fixed-dt 0.05 --give jetpack --data-dir " + dir.File("data") +
                    " --script " + script + " --screenshot " + png;
  std::string out;
  ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  Image img;
  std::string err;
  ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
  ASSERT_GE(img.width, 640);
  EXPECT_GT(ColourCount(img), 12u) << "the frame looks blank";
  EXPECT_GT(FlamePixels(img), 100) << "no exhaust flame under the flying character";
}

}  // namespace
}  // namespace ty
