// Walking in the yard as a player would: the stick held forward moves the character, the camera follows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "test_util.h"

namespace ty {
namespace {

nlohmann::json RunYard(const test::TempDir& dir, const std::string& script, int frames) {
  // Both paths are fixed within the directory, so a second run in the same directory reuses these
  // files and the data folder.
  std::string scriptPath = dir.Write("walk.txt", script);
  std::string report = dir.File("walk.json");
  std::string cmd = std::string(TY_BINARY) + " --headless --scene 1 --fixed-dt 0.0166666667 --frames " +
                    std::to_string(frames) + " --data-dir " + dir.File("data") + " --report " + report + " --script " +
                    scriptPath + " 2>&1";
  std::string out;
  // A non-zero exit marks the test failed but does not stop it here, so the report is still read.
  EXPECT_EQ(test::RunCommand(cmd, &out), 0) << out;
  std::ifstream in(report);
  // With exceptions off, a missing or malformed report gives a discarded value, on which
  // contains() is false, so the caller's ASSERT ends the test.
  return nlohmann::json::parse(in, nullptr, false);
}

double Dist(const nlohmann::json& a, const nlohmann::json& b) {
  double s = 0;
  for (int i = 0; i < 3; ++i) s += std::pow(a[i].get<double>() - b[i].get<double>(), 2);
  return std::sqrt(s);
}

TEST(WalkScenario, HoldingForwardForThreeSecondsWalksFiveMetresAndTheCameraFollows) {
  test::TempDir dir;
  // The baseline: 200 frames of 1/60 s are about 3.33 s, so the walking run goes on for about 0.33
  // s after the stick is released at 3 s.
  auto still = RunYard(dir, "# stand still\n", 200);
  auto walked = RunYard(dir, "0 axis Vertical 1\n3 axis Vertical 0\n", 200);
  ASSERT_TRUE(still.contains("player") && walked.contains("player"));
  EXPECT_TRUE(walked["player"]["grounded"].get<bool>());
  double moved = Dist(still["player"]["position"], walked["player"]["position"]);
  EXPECT_GE(moved, 5.0);
  ASSERT_TRUE(walked.contains("camera"));
  double camMoved = Dist(still["camera"]["position"], walked["camera"]["position"]);
  EXPECT_GE(camMoved, 4.0);
  // Moving far enough is not following, so the final gap between camera and player is bounded too.
  EXPECT_LT(Dist(walked["camera"]["position"], walked["player"]["position"]), 10.0);
  EXPECT_TRUE(walked["errors"].empty()) << walked["errors"].dump();
}

}  // namespace
}  // namespace ty
