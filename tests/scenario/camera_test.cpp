// The third-person camera in the yard: backed up against the raised platform it stays out of the
// solid and nothing stands between it and the character; after a blast (the character's BOOM, a bomb
// walked into) the whole tumbling body stays in the picture as it flies and comes down.
#include <gtest/gtest.h>

#include <string>

#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

// The same run, from fresh saves, cut at `seconds`.
YardRun Cut(double seconds, const std::string& script, const std::string& extra,
            const nlohmann::json& seeded = nlohmann::json::object()) {
  test::TempDir dir;
  if (!seeded.empty()) test::SeedStore(dir, seeded);
  return Yard(dir, seconds, script, extra);
}

// From the cannon's spawn a step aside, then back towards the camera until the character stands
// against the platform: the camera, behind it, would be inside the platform.
TEST(CameraScenario, BackedAgainstAWallTheCameraStaysOutOfItWithTheCharacterInSight) {
  const std::string script = "0.5 axis Horizontal -1\n1.9 axis Horizontal 0\n2.0 axis Vertical -1\n";
  for (double t : {3.0, 4.0, 6.0}) {
    YardRun r = Cut(t, script, "--spawn cannon");
    ExpectCleanRun(r);
    EXPECT_EQ(r.report["camera"]["inWall"], false) << t << " s: " << r.report["camera"].dump();
    EXPECT_EQ(r.report["camera"]["sightBlocked"], false) << t << " s";
  }
}

TEST(CameraScenario, AfterABlastTheWholeTumblingBodyStaysInThePicture) {
  for (double t : {1.1, 1.3, 1.6, 2.0, 3.0, 4.5}) {
    YardRun r = Cut(t, "1.0 tap P\n", "");
    ExpectCleanRun(r);
    ASSERT_EQ(r.report["ragdoll"]["state"], "ragdolled") << t;
    EXPECT_EQ(r.report["ragdoll"]["inFrame"], true) << "BOOM, " << t << " s";
  }
  // A bomb walked into throws it much harder (the first bomb's achievement already earned, so that
  // its popup does not hold the game).
  const nlohmann::json earned = {{"AchievementStatusKey20", 1}};
  for (double t : {1.9, 2.2, 2.6, 3.5, 5.0}) {
    YardRun r = Cut(t, "0.3 axis Vertical 1\n1.7 axis Vertical 0\n", "--spawn bomb", earned);
    ExpectCleanRun(r);
    ASSERT_EQ(r.report["ragdoll"]["state"], "ragdolled") << t;
    EXPECT_EQ(r.report["ragdoll"]["inFrame"], true) << "bomb, " << t << " s";
  }
}

// Build mode's camera stands farther back and higher than the others, looking down on the ground
// ahead: the preview of a prop stands well ahead of the character and well inside the picture.
TEST(CameraScenario, InBuildModeTheCameraSitsFartherBackWithThePreviewAheadInView) {
  YardRun sandbox = Cut(1.5, "", "");
  YardRun build = Cut(1.5, "0.5 click PropButton0\n", "--mode Build");
  ExpectCleanRun(build);
  double near = sandbox.report["camera"]["distance"].get<double>(),
         far = build.report["camera"]["distance"].get<double>();
  EXPECT_GE(far, near + 1.5);
  const nlohmann::json& preview = build.report["build"]["preview"];
  ASSERT_TRUE(preview.is_object()) << build.report["build"].dump();
  const nlohmann::json& screen = preview["screen"];
  EXPECT_GT(screen[2].get<double>(), 0);
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_GT(screen[axis].get<double>(), 0.2) << screen.dump();
    EXPECT_LT(screen[axis].get<double>(), 0.8) << screen.dump();
  }
  double ahead = preview["position"][2].get<double>() - build.report["player"]["position"][2].get<double>();
  EXPECT_GT(ahead, 4) << "the character looks north as Build mode starts";
}

}  // namespace
}  // namespace ty
