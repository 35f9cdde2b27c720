// Walking in the yard as a player would: the stick held forward moves the character, the camera follows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "test_util.h"
#include "yard_run.h"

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

// A ramp of the yard as the game builds it: where a walker meets it (its raised low end, or where its
// top comes out of the ground), the flat way up and how far that runs, and how high its top gets.
struct Ramp {
  std::string path;
  bool active = true;
  Vec3 foot{0}, start{0};  // start: where its walk begins
  Vec3 up{0};
  float run = 0, top = 0, edge = 0;  // edge: how high the low end stands above the ground (0 or less: none)
};

std::vector<Ramp> YardRamps() {
  Engine engine;
  std::vector<std::string> errors;
  auto scene = LoadSceneFile("scenes/yard.json", -1, &errors);
  EXPECT_TRUE(scene && errors.empty());
  std::vector<Ramp> out;
  if (!scene) return out;
  for (auto& go : scene->Objects()) {
    const std::string& name = go->Name();
    BoxCollider* box = go->GetComponent<BoxCollider>();
    if (name.size() < 4 || name.compare(name.size() - 4, 4, "Ramp") != 0 || !box || box->IsTrigger()) continue;
    Transform* t = go->transform();
    // The middles of the top face's two ends.
    Vec3 a = t->TransformPoint(box->Center() + box->Size() * Vec3(0, 0.5f, -0.5f));
    Vec3 b = t->TransformPoint(box->Center() + box->Size() * Vec3(0, 0.5f, 0.5f));
    if (a.y > b.y) std::swap(a, b);
    Ramp r;
    r.path = go->Path();
    r.active = go->ActiveInHierarchy();
    r.edge = a.y;
    r.foot = a.y >= 0 ? a : a + (b - a) * (-a.y / (b.y - a.y));
    r.foot.y = 0;
    r.up = Normalized(Vec3(b.x - r.foot.x, 0, b.z - r.foot.z));
    r.run = Magnitude(Vec3(b.x - r.foot.x, 0, b.z - r.foot.z));
    r.top = b.y;
    // A ramp the yard shows only once something switches it on (the one behind the pressure plate) is
    // walked to from what switches it: its parent's place.
    r.start = r.active || !t->Parent() ? r.foot - r.up * 1.5f : t->Parent()->Position();
    r.start.y = 0;
    out.push_back(r);
  }
  return out;
}

// Every ramp of the yard is walked up from its low end: the raised end of the one before the start
// (27 cm) and of the scenery's, and the ones whose top comes out of the ground.
TEST(WalkScenario, EveryRampOfTheYardIsWalkedUpFromItsLowEnd) {
  std::vector<Ramp> ramps = YardRamps();
  ASSERT_GE(ramps.size(), 20u);
  bool raisedEnd = false;
  for (const Ramp& r : ramps) {
    SCOPED_TRACE(r.path + " from " + std::to_string(r.start.x) + "," + std::to_string(r.start.z));
    raisedEnd = raisedEnd || r.edge > 0.25f;
    // Stop about two thirds of the way up.
    const float walk = Magnitude(r.foot - r.start) + r.run * 0.65f;
    const float heading = std::atan2(r.up.x, r.up.z) * 57.29578f;
    test::TempDir dir;
    test::YardRun run = test::Yard(
        dir, 0.3 + walk / 2.2 + 1.0, "0.3 axis Vertical 1\n" + std::to_string(0.3 + walk / 2.2) + " axis Vertical 0\n",
        "--spawn-at " + std::to_string(r.start.x) + ",0," + std::to_string(r.start.z) + "," + std::to_string(heading));
    test::ExpectCleanRun(run);
    const nlohmann::json& at = run.report["player"]["position"];
    EXPECT_GT(at[1].get<double>(), 0.45 * r.top) << at.dump();
    EXPECT_EQ(run.report["ragdoll"]["state"], "animated");
  }
  EXPECT_TRUE(raisedEnd) << "the ramp before the start stands on a raised end";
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

// A script's axis reads -1..1 like every input device: a tumbling body steered with a million goes
// where one steered with 1 goes, not hundreds of kilometres out.
TEST(WalkScenario, AScriptedAxisIsBoundedLikeAStick) {
  test::TempDir dir;
  auto steered = RunYard(dir, "0 axis Vertical 1\n0.5 tap H\n", 200);
  auto thrown = RunYard(dir, "0 axis Vertical 1000000\n0.5 tap H\n", 200);
  ASSERT_TRUE(steered.contains("player") && thrown.contains("player"));
  EXPECT_LT(Dist(steered["player"]["position"], thrown["player"]["position"]), 0.5)
      << steered["player"]["position"] << " " << thrown["player"]["position"];
}

}  // namespace
}  // namespace ty
