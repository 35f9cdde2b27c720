// The yard's look, as drawn in a real window under a virtual X server (the consent form answered
// first): the character's face turned to the camera, the sun low in the sky over it, grass with its
// patches underfoot; and in the content, mounts built to read as a horse, an ostrich and a rhino and a
// character whose every look has touches of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "screen_image.h"
#include "test_util.h"
#include "virtual_display.h"

namespace ty {
namespace {

double Share(const Image& img, double x0, double y0, double x1, double y1,
             const std::function<bool(int, int, int)>& match) {
  return test::Share(img, x0, y0, x1, y1, match, 1);
}

Image Shot(const test::TempDir& dir, const std::string& name, const std::string& script, int frames) {
  std::string png = dir.File(name + ".png");
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                    " --scene 1 --fixed-dt 0.05 --frames " + std::to_string(frames) + " --data-dir " +
                    dir.File("data-" + name) + " --screenshot " + png + " --script " +
                    dir.Write(name + ".txt", "0.3 click AdConsentYes\n" + script);
  std::string out;
  EXPECT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  Image img;
  std::string err;
  EXPECT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
  return img;
}

// Turned round to face the character (half a turn of the view): eyes with dark pupils and a red smile
// on its head in the middle of the picture, and the sun's white disc low in the sky to the left.
TEST(LookScenario, TheCharacterFacesTheCameraWithAFaceUnderTheSun) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  Image img = Shot(dir, "face", "0.4 look 600 0\n1.4 look 0 0\n", 40);
  ASSERT_GT(img.width, 0);
  auto head = [&](const std::function<bool(int, int, int)>& m) { return Share(img, 0.47, 0.43, 0.53, 0.53, m); };
  // The face is on the shaded side (the sun is behind the character): its colours are dimmed.
  EXPECT_GT(head([](int r, int g, int b) {
              return std::max({r, g, b}) < 55 && std::abs(r - b) < 15;
            }),
            0.002)
      << "pupils";
  EXPECT_GT(head([](int r, int g, int b) { return std::min({r, g, b}) > 150; }), 0.002) << "the whites of the eyes";
  EXPECT_GT(head([](int r, int g, int b) { return r > 90 && r > g + 50 && r > b + 50; }), 0.001) << "the mouth";
  EXPECT_GT(Share(img, 0.1, 0, 0.2, 0.08, [](int r, int g, int b) { return r > 245 && g > 240 && b > 215; }), 0.2)
      << "the sun";
}

// The ground: grass laid over the yard with broad lighter and darker patches, not one flat green.
TEST(LookScenario, TheGroundIsGrassWithPatchesNotOneFlatColour) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  Image img = Shot(dir, "ground", "", 30);
  ASSERT_GT(img.width, 0);
  // Below the horizon, right of the character and left of the buttons.
  auto green = [](int r, int g, int b) { return g > r + 20 && g > b + 30; };
  EXPECT_GT(Share(img, 0.55, 0.75, 0.8, 1, green), 0.9) << "grass";
  EXPECT_GT(test::ColourCount(img, int(0.55 * img.width), int(0.75 * img.height), int(0.8 * img.width), img.height, 3),
            25u)
      << "shades of grass, not one flat colour";
}

// Object names under a template's root, all the way down.
std::set<std::string> Parts(const std::string& file) {
  std::ifstream in(std::string(TY_CONTENT_DIR) + "/" + file);
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  std::set<std::string> out;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& o) {
    if (o.contains("name")) out.insert(o["name"].get<std::string>());
    if (o.contains("children"))
      for (auto& c : o["children"]) walk(c);
  };
  if (doc.contains("object")) walk(doc["object"]);
  return out;
}

TEST(LookScenario, MountsReadAsAHorseAnOstrichAndARhino) {
  struct Case {
    const char* file;
    std::vector<const char*> parts;
  };
  const std::vector<const char*> beast = {"Head",
                                          "Neck",
                                          "LeftEyeMesh",
                                          "RightEyeMesh",
                                          "FrontLeftLowerLeg",
                                          "FrontRightLowerLeg",
                                          "RearLeftLowerLeg",
                                          "RearRightLowerLeg",
                                          "Tail"};
  for (const Case& c :
       {Case{"templates/mounts/horse.json", {"ManeMesh", "MuzzleMesh", "LeftEarMesh", "TailHairMesh"}},
        Case{"templates/mounts/ostrich.json",
             {"Head", "Neck", "Beak", "LeftEyeMesh", "LeftLowerLeg", "RightLowerLeg", "LeftWing", "Tail", "RuffMesh"}},
        Case{"templates/mounts/rhino.json", {"Horn", "SmallHorn", "SnoutMesh", "HumpMesh", "LeftEar"}}}) {
    std::set<std::string> parts = Parts(c.file);
    std::vector<const char*> want = c.parts;
    if (std::string(c.file).find("ostrich") == std::string::npos) want.insert(want.end(), beast.begin(), beast.end());
    for (const char* p : want) EXPECT_TRUE(parts.count(p)) << c.file << " has no " << p;
  }
}

// Every look wears the face; each has touches of its own on top.
TEST(LookScenario, EveryLookHasTheFaceAndTouchesOfItsOwn) {
  const char* face[] = {"LeftEyeMesh",   "RightEyeMesh", "LeftPupilMesh", "LeftBrowMesh",
                        "RightBrowMesh", "MouthMesh",    "NoseMesh"};
  std::set<std::string> character = Parts("templates/player.json");
  for (const char* p : face) EXPECT_TRUE(character.count(p)) << "the character has no " << p;
  struct Look {
    const char* file;
    std::vector<const char*> touches;
  };
  for (const Look& l : {Look{"templates/skins/classic.json", {"HairMesh"}},
                        Look{"templates/skins/cowboy.json", {"HatBrimMesh", "MoustacheMesh", "ScarfMesh"}},
                        Look{"templates/skins/astronaut.json", {"HelmetMesh", "LifePackMesh"}},
                        Look{"templates/skins/ninja.json", {"EyeSlitMesh", "HeadbandMesh"}},
                        Look{"templates/skins/robot.json", {"VisorMesh", "AntennaMesh", "LeftBoltMesh"}}}) {
    std::set<std::string> parts = Parts(l.file);
    for (const char* p : face) EXPECT_TRUE(parts.count(p)) << l.file << " has no " << p;
    for (const char* p : l.touches) EXPECT_TRUE(parts.count(p)) << l.file << " has no " << p;
  }
}

}  // namespace
}  // namespace ty
