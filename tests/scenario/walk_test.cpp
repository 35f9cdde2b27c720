// Walking in the yard as a player would: the stick held forward moves the character, the camera follows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "test_util.h"
#include "yard_run.h"

namespace ty {
namespace {

nlohmann::json RunYard(const test::TempDir& dir, const std::string& script, int frames) {
  std::string scriptPath = dir.Write("walk.txt", script);
  std::string report = dir.File("walk.json");
  std::string cmd = std::string(TY_BINARY) + " --headless --scene 1 --fixed-dt 0.0166666667 --frames " +
                    std::to_string(frames) + " --data-dir " + dir.File("data") + " --report " + report + " --script " +
                    scriptPath + " 2>&1";
  std::string out;
  EXPECT_EQ(test::RunCommand(cmd, &out), 0) << out;
  std::ifstream in(report);
  return nlohmann::json::parse(in, nullptr, false);
}

double Dist(const nlohmann::json& a, const nlohmann::json& b) {
  double s = 0;
  for (int i = 0; i < 3; ++i) s += std::pow(a[i].get<double>() - b[i].get<double>(), 2);
  return std::sqrt(s);
}

TEST(WalkScenario, HoldingForwardForThreeSecondsWalksFiveMetresAndTheCameraFollows) {
  test::TempDir dir;
  auto still = RunYard(dir, "# stand still\n", 200);
  auto walked = RunYard(dir, "0 axis Vertical 1\n3 axis Vertical 0\n", 200);
  ASSERT_TRUE(still.contains("player") && walked.contains("player"));
  EXPECT_TRUE(walked["player"]["grounded"].get<bool>());
  double moved = Dist(still["player"]["position"], walked["player"]["position"]);
  EXPECT_GE(moved, 5.0);
  ASSERT_TRUE(walked.contains("camera"));
  double camMoved = Dist(still["camera"]["position"], walked["camera"]["position"]);
  EXPECT_GE(camMoved, 4.0);
  EXPECT_LT(Dist(walked["camera"]["position"], walked["player"]["position"]), 10.0);
  EXPECT_TRUE(walked["errors"].empty()) << walked["errors"].dump();
}

// A key held in a script walks the character as the same key on the keyboard does: W A S D and the
// arrows each move it their way (the camera starts behind it, looking north).
TEST(WalkScenario, ScriptedMovementKeysWalkTheCharacterAsTheKeyboardDoes) {
  struct Case {
    const char* key;
    double east, north;  // the way it should go
  };
  for (Case c : {Case{"W", 0, 1}, Case{"S", 0, -1}, Case{"A", -1, 0}, Case{"D", 1, 0}, Case{"UpArrow", 0, 1},
                 Case{"DownArrow", 0, -1}, Case{"LeftArrow", -1, 0}, Case{"RightArrow", 1, 0}}) {
    SCOPED_TRACE(c.key);
    test::TempDir dir;
    test::YardRun r = test::Yard(dir, 2.5, std::string("0.2 down ") + c.key + "\n1.7 up " + c.key + "\n");
    test::ExpectCleanRun(r);
    const nlohmann::json& at = r.report["player"]["position"];
    double east = at[0].get<double>(), north = at[2].get<double>();
    EXPECT_GT(east * c.east + north * c.north, 2.0) << at.dump();  // about 1.5 s of walking
    EXPECT_LT(std::abs(east * c.north - north * c.east), 0.5) << at.dump();
  }
}

// The car reads the movement axes the keyboard drives ("Forward" among them): a scripted W drives it.
TEST(WalkScenario, AScriptedWDrivesTheHoverCar) {
  test::TempDir dir;
  test::YardRun r = test::Yard(dir, 6, "1.5 tap E\n2.0 down W\n", "--spawn hovercar");
  test::ExpectCleanRun(r);
  EXPECT_EQ(r.report["car"]["driven"], true);
  EXPECT_GT(r.report["car"]["speed"].get<double>(), 5);
}

}  // namespace
}  // namespace ty
