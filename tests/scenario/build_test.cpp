// Build mode played in the yard as a player would: props pressed on the bar, placed where the
// camera looks and used; a reload; a creation saved in one run and loaded in the next; the preview
// and its panel drawn in a real window.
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

const std::string kBuild = "--mode Build";
// Press the first prop (the trampoline) and place it where the camera looks as the mode starts.
const std::string kPlaceTrampoline = "0.5 click PropButton0\n1.2 click BuildConfirmButton\n";
const std::string kWalkOn = "1.6 axis Vertical 1\n";

// The first trampoline jump or bomb also earns an achievement, whose popup freezes the game for two
// seconds: the runs that use props start with them earned.
const nlohmann::json kFirstAchievementsEarned = {
    {"AchievementStatusKey10", 1}, {"AchievementStatusKey20", 1}, {"AchievementStatusKey30", 1}};

const nlohmann::json& Placed(const YardRun& r) { return r.report["build"]["placed"]; }
double At(const nlohmann::json& prop, int axis) { return prop["position"][axis].get<double>(); }

TEST(BuildScenario, AFirstPropPreviewLandsOnTheGroundBeforeThePlayerAndAPlacedTrampolineBounces) {
  test::TempDir dir;
  YardRun preview = Yard(dir, 1.0, "0.5 click PropButton0\n", kBuild);
  ExpectCleanRun(preview);
  const nlohmann::json& build = preview.report["build"];
  EXPECT_EQ(build["previewOut"], true);
  EXPECT_TRUE(Placed(preview).empty());
  ASSERT_TRUE(build["preview"].is_object()) << build.dump();
  EXPECT_EQ(build["preview"]["template"], "Trampoline");
  const nlohmann::json& player = preview.report["player"]["position"];
  EXPECT_NEAR(At(build["preview"], 1), 0, 0.1);  // on the ground
  EXPECT_NEAR(At(build["preview"], 0), player[0].get<double>(), 0.5);
  double ahead = At(build["preview"], 2) - player[2].get<double>();
  EXPECT_GT(ahead, 3);
  EXPECT_LT(ahead, 12);

  test::SeedStore(dir, kFirstAchievementsEarned);
  YardRun bounced = Yard(dir, 6, kPlaceTrampoline + kWalkOn, kBuild);
  ExpectCleanRun(bounced);
  EXPECT_EQ(bounced.report["build"]["previewOut"], false);
  ASSERT_EQ(Placed(bounced).size(), 1u);
  EXPECT_EQ(Placed(bounced)[0]["template"], "Trampoline");
  EXPECT_EQ(bounced.report["stats"]["trampolinesJumped"], 1);
  EXPECT_EQ(bounced.report["ragdoll"]["state"], "ragdolled");
  EXPECT_GT(bounced.report["player"]["position"][1].get<double>(), 10);  // thrown high
  EXPECT_EQ(bounced.report["audio"]["played"]["jump"], 1);
}

TEST(BuildScenario, APlacedBombThrowsTheCharacterAndAReloadTakesEveryPlacedPropAway) {
  test::TempDir dir;
  test::SeedStore(dir, kFirstAchievementsEarned);
  const std::string bomb = "0.5 click PropButton1\n1.2 click BuildConfirmButton\n";
  YardRun blown = Yard(dir, 6, bomb + kWalkOn, kBuild);
  ExpectCleanRun(blown);
  ASSERT_EQ(Placed(blown).size(), 1u);
  EXPECT_EQ(Placed(blown)[0]["template"], "Bomb");
  EXPECT_EQ(blown.report["stats"]["bombsExploded"], 1);
  EXPECT_EQ(blown.report["ragdoll"]["state"], "ragdolled");
  EXPECT_EQ(blown.report["audio"]["played"]["explosion"], 1);

  // Two props placed (the second turned twice), then the yard restarted from the pause panel.
  const std::string two = bomb +
                          "1.6 click PropButton7\n"
                          "2.0 click BuildRotateRightButton\n"
                          "2.3 click BuildRotateRightButton\n"
                          "2.8 click BuildConfirmButton\n";
  YardRun placed = Yard(dir, 3.2, two, kBuild);
  ExpectCleanRun(placed);
  ASSERT_EQ(Placed(placed).size(), 2u);
  EXPECT_EQ(Placed(placed)[1]["template"], "Wall");
  EXPECT_NEAR(Placed(placed)[1]["rotation"][1].get<double>(), 30, 0.01);
  YardRun reloaded = Yard(dir, 5, two + "3.2 click PauseButton\n3.8 click ReloadButton\n", kBuild);
  ExpectCleanRun(reloaded);
  EXPECT_TRUE(Placed(reloaded).empty());
  EXPECT_EQ(reloaded.report["objects"], Yard(dir, 1, "", kBuild).report["objects"]);
}

// A placed solid prop is a buildable surface too: the next preview stops on the wall in the way, not on
// the ground behind it.
TEST(BuildScenario, TheNextPreviewLandsOnAPlacedWallInTheWay) {
  test::TempDir dir;
  YardRun r = Yard(dir, 2.2, "0.5 click PropButton7\n1.2 click BuildConfirmButton\n1.6 click PropButton0\n", kBuild);
  ExpectCleanRun(r);
  ASSERT_EQ(Placed(r).size(), 1u);
  EXPECT_EQ(Placed(r)[0]["template"], "Wall");
  const nlohmann::json& preview = r.report["build"]["preview"];
  ASSERT_TRUE(preview.is_object()) << r.report["build"].dump();
  EXPECT_LT(At(preview, 2), At(Placed(r)[0], 2) - 0.1);  // on the wall's near face
  EXPECT_GT(At(preview, 1), At(Placed(r)[0], 1) + 0.02);
}

// A wind machine as its template comes, placed from the bar, lifts the character walking into it.
TEST(BuildScenario, APlacedWindMachineLiftsTheCharacter) {
  test::TempDir dir;
  // Walking stops once inside the stream: a held walk steers the limp body out of it.
  YardRun lifted =
      Yard(dir, 6, "0.5 click PropButton2\n1.2 click BuildConfirmButton\n" + kWalkOn + "4.6 axis Vertical 0\n", kBuild);
  ExpectCleanRun(lifted);
  ASSERT_EQ(Placed(lifted).size(), 1u);
  EXPECT_EQ(Placed(lifted)[0]["template"], "WindMachine");
  EXPECT_EQ(lifted.report["ragdoll"]["state"], "ragdolled");
  EXPECT_GT(lifted.report["player"]["position"][1].get<double>(), 3);
}

TEST(BuildScenario, ASavedCreationIsLoadedInTheNextRunWhereItStood) {
  test::TempDir dir;
  // A trampoline ahead, then a few steps to the right and a ramp where the camera looks then.
  const std::string build = kPlaceTrampoline +
                            "1.5 axis Horizontal 1\n"
                            "2.5 axis Horizontal 0\n"
                            "3.0 click PropButton5\n"
                            "3.5 click BuildConfirmButton\n"
                            "4.0 click SaveCreationButton\n";
  YardRun saved = Yard(dir, 4.5, build, kBuild);
  ExpectCleanRun(saved);
  ASSERT_EQ(Placed(saved).size(), 2u);
  EXPECT_EQ(saved.report["build"]["message"], "Creation saved: 2 props");
  EXPECT_GT(std::abs(At(Placed(saved)[1], 0) - At(Placed(saved)[0], 0)), 1);  // two places

  YardRun loaded = Yard(dir, 1.5, "0.5 click LoadCreationButton\n", kBuild);
  ExpectCleanRun(loaded);
  EXPECT_EQ(loaded.report["build"]["message"], "Creation loaded: 2 props");
  ASSERT_EQ(Placed(loaded).size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Placed(loaded)[i]["template"], Placed(saved)[i]["template"]);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(At(Placed(loaded)[i], axis), At(Placed(saved)[i], axis), 1e-3);
      EXPECT_NEAR(Placed(loaded)[i]["rotation"][axis].get<double>(), Placed(saved)[i]["rotation"][axis].get<double>(),
                  1e-3);
    }
  }
  // The loaded trampoline works like a placed one.
  YardRun used = Yard(dir, 6, "0.5 click LoadCreationButton\n" + kWalkOn, kBuild);
  ExpectCleanRun(used);
  EXPECT_EQ(used.report["stats"]["trampolinesJumped"], 1);
}

// The preview stands ahead of the character where the camera shows it, however far down the camera
// looks and however close a wall behind the character pulls it in: never under the character or
// behind it, and clear of it where the camera shows that far.
TEST(BuildScenario, APreviewStandsAheadOfTheCharacterInViewWhateverThePitchAndDistance) {
  struct Case {
    const char* what;
    const char* spawn;
    double lookDown;  // seconds of looking down
  };
  const char* kBackToThePlatform = "--spawn-at -9.5,0,14,90";  // the yard's platform right behind
  for (Case c : {Case{"as the mode starts", "", 0}, Case{"looking down", "", 0.5}, Case{"looking straight down", "", 2},
                 Case{"pulled in", kBackToThePlatform, 0}, Case{"pulled in, looking down", kBackToThePlatform, 0.5},
                 Case{"pulled in, looking straight down", kBackToThePlatform, 2}}) {
    for (const char* prop : {"PropButton0", "PropButton5"}) {  // the trampoline, the long ramp
      SCOPED_TRACE(std::string(c.what) + ", " + prop);
      test::TempDir dir;
      YardRun r =
          Yard(dir, 3, "0.1 look 0 200\n" + std::to_string(0.1 + c.lookDown) + " look 0 0\n2.5 click " + prop + "\n",
               kBuild + " " + c.spawn);
      ExpectCleanRun(r);
      const nlohmann::json& preview = r.report["build"]["preview"];
      ASSERT_TRUE(preview.is_object()) << r.report["build"].dump();
      const nlohmann::json& player = r.report["player"]["position"];
      const nlohmann::json& camera = r.report["camera"]["position"];
      // The camera stands behind the character: the way from it to the character is ahead.
      double fx = player[0].get<double>() - camera[0].get<double>();
      double fz = player[2].get<double>() - camera[2].get<double>();
      double len = std::hypot(fx, fz);
      ASSERT_GT(len, 0.1);
      double dx = At(preview, 0) - player[0].get<double>(), dz = At(preview, 2) - player[2].get<double>();
      double ahead = (dx * fx + dz * fz) / len, aside = (dx * fz - dz * fx) / len;
      EXPECT_GE(ahead, 1.19) << preview.dump();
      EXPECT_LT(std::abs(aside), 0.2) << preview.dump();
      const nlohmann::json& screen = preview["screen"];
      EXPECT_GT(screen[2].get<double>(), 0) << "in front of the camera";
      for (int axis = 0; axis < 2; ++axis) {
        EXPECT_GT(screen[axis].get<double>(), 0.05) << screen.dump();
        EXPECT_LT(screen[axis].get<double>(), 0.95) << screen.dump();
      }
      if (c.lookDown == 0) {
        EXPECT_GT(ahead, 3) << "clear of the character";
      }
    }
  }
}

// The Build camera's view of what is placed: the middle of the screen shows the prop placed where the
// camera looked, the top the sky.
const std::string kTapThePlacedWall =
    "0.5 click PropButton7\n1.2 click BuildConfirmButton\n1.5 point 0.5 0.5\n1.6 tap Mouse0\n";

TEST(BuildScenario, ATapSelectsAPlacedPropAndMoveTurnAndDeleteActOnIt) {
  test::TempDir dir;
  YardRun picked = Yard(dir, 2.0, kTapThePlacedWall, kBuild);
  ExpectCleanRun(picked);
  ASSERT_EQ(Placed(picked).size(), 1u);
  const nlohmann::json& selected = picked.report["build"]["selected"];
  ASSERT_TRUE(selected.is_object()) << picked.report["build"].dump();
  EXPECT_EQ(selected["template"], "Wall");
  EXPECT_EQ(selected["outlined"], true);
  // The selection's panel (MOVE, TURN, DELETE) is up, not the placement's.
  std::set<std::string> shown(picked.report["shown"].begin(), picked.report["shown"].end());
  EXPECT_TRUE(shown.count("BuildSelectionPanel"));
  EXPECT_FALSE(shown.count("BuildConfirmationPanel"));

  // A tap on the sky lets it go.
  YardRun let = Yard(dir, 2.3, kTapThePlacedWall + "1.9 point 0.5 0.05\n2.0 tap Mouse0\n", kBuild);
  ExpectCleanRun(let);
  EXPECT_EQ(let.report["build"]["selected"], nullptr);
  EXPECT_EQ(std::count(let.report["shown"].begin(), let.report["shown"].end(), "BuildSelectionPanel"), 0);

  // TURN twice: 30 degrees, in place.
  YardRun turned = Yard(dir, 2.5, kTapThePlacedWall + "1.9 click TurnButton\n2.2 click TurnButton\n", kBuild);
  ExpectCleanRun(turned);
  ASSERT_EQ(Placed(turned).size(), 1u);
  EXPECT_NEAR(Placed(turned)[0]["rotation"][1].get<double>(), 30, 0.01);
  for (int axis = 0; axis < 3; axis += 2) EXPECT_NEAR(At(Placed(turned)[0], axis), At(Placed(picked)[0], axis), 1e-3);

  // MOVE: the wall is the preview again and follows the view turned right; PLACE puts it down there.
  const std::string move = kTapThePlacedWall + "1.9 click MoveButton\n2.0 look 150 0\n2.4 look 0 0\n";
  YardRun moving = Yard(dir, 2.8, move, kBuild);
  ExpectCleanRun(moving);
  EXPECT_TRUE(Placed(moving).empty());
  ASSERT_TRUE(moving.report["build"]["preview"].is_object());
  EXPECT_EQ(moving.report["build"]["preview"]["template"], "Wall");
  YardRun moved = Yard(dir, 3.2, move + "2.8 click BuildConfirmButton\n", kBuild);
  ExpectCleanRun(moved);
  ASSERT_EQ(Placed(moved).size(), 1u);
  EXPECT_GT(std::hypot(At(Placed(moved)[0], 0) - At(Placed(picked)[0], 0),
                       At(Placed(moved)[0], 2) - At(Placed(picked)[0], 2)),
            2)
      << "moved";
  EXPECT_EQ(moved.report["build"]["preview"], nullptr);
  // CANCEL instead: back where it stood.
  YardRun kept = Yard(dir, 3.2, move + "2.8 click BuildCancelButton\n", kBuild);
  ExpectCleanRun(kept);
  ASSERT_EQ(Placed(kept).size(), 1u);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(At(Placed(kept)[0], axis), At(Placed(picked)[0], axis), 1e-3);

  // DELETE: gone.
  YardRun deleted = Yard(dir, 2.3, kTapThePlacedWall + "1.9 click DeleteButton\n", kBuild);
  ExpectCleanRun(deleted);
  EXPECT_TRUE(Placed(deleted).empty());
  EXPECT_EQ(deleted.report["build"]["selected"], nullptr);
}

// MOVE, TURN and DELETE lie clear of everything else on screen, on a desktop, a phone and a tablet.
TEST(BuildScenario, TheSelectionsButtonsLieClearOfTheRestOfTheScreen) {
  for (const char* screen : {"1280x720", "2532x1170", "2048x1536"}) {
    SCOPED_TRACE(screen);
    test::TempDir dir;
    YardRun r = Yard(dir, 2.0, kTapThePlacedWall, kBuild + " --screen " + screen);
    ExpectCleanRun(r);
    ASSERT_TRUE(r.report["build"]["selected"].is_object());
    for (const nlohmann::json& pair : r.report["ui"]["overlaps"])
      for (const nlohmann::json& name : pair)
        for (const char* ours : {"BuildSelectionPanel", "MoveButton", "TurnButton", "DeleteButton"})
          EXPECT_NE(name, ours) << pair.dump();
  }
}

// A prop deleted counts for Save: deleting every prop of a loaded creation and saving leaves an empty
// creation, which the next Load puts in place.
TEST(BuildScenario, SavingAfterADeleteKeepsWhatIsLeftEvenNothing) {
  test::TempDir dir;
  YardRun saved = Yard(
      dir, 2.0, kTapThePlacedWall.substr(0, kTapThePlacedWall.find("1.5")) + "1.5 click SaveCreationButton\n", kBuild);
  ExpectCleanRun(saved);
  EXPECT_EQ(saved.report["build"]["message"], "Creation saved: 1 prop");
  // Loaded, selected where it stood (the middle of the view as the mode starts), deleted, saved.
  YardRun emptied = Yard(dir, 2.0,
                         "0.5 click LoadCreationButton\n0.8 point 0.5 0.5\n0.9 tap Mouse0\n1.2 click DeleteButton\n1.5 "
                         "click SaveCreationButton\n",
                         kBuild);
  ExpectCleanRun(emptied);
  EXPECT_TRUE(Placed(emptied).empty());
  EXPECT_EQ(emptied.report["build"]["message"], "Creation saved: 0 props");
  YardRun loaded = Yard(dir, 1.0, "0.5 click LoadCreationButton\n", kBuild);
  ExpectCleanRun(loaded);
  EXPECT_EQ(loaded.report["build"]["message"], "Creation loaded: 0 props");
  EXPECT_TRUE(Placed(loaded).empty());
}

// A creation of `props` as the game writes it, into the saves of dir/data.
void WriteCreation(const test::TempDir& dir, const nlohmann::json& props) {
  dir.Write("data/creation.json",
            nlohmann::json{{"format", "tumbleyard-creation"}, {"version", 1}, {"props", props}}.dump());
}

// The bar stops where Load stops: a creation holds at most 2000 props, and a save of a full yard loads.
TEST(BuildScenario, TheBarStopsAtTheMostACreationHoldsAndSaysSo) {
  test::TempDir dir;
  nlohmann::json walls = nlohmann::json::array();
  for (int i = 0; i < 2000; ++i)  // in rows behind the start, well apart
    walls.push_back({{"template", "Wall"}, {"position", {-100 + 4 * (i % 50), 0, -140 - 4 * (i / 50)}}});
  WriteCreation(dir, walls);
  YardRun full = Yard(dir, 1.5, "0.5 click LoadCreationButton\n1.0 click PropButton0\n", kBuild);
  ExpectCleanRun(full);
  EXPECT_EQ(Placed(full).size(), 2000u);
  EXPECT_EQ(full.report["build"]["previewOut"], false);
  EXPECT_EQ(full.report["build"]["message"], "The creation is full: it holds at most 2000 props");

  YardRun saved = Yard(dir, 1.5, "0.5 click LoadCreationButton\n1.0 click SaveCreationButton\n", kBuild);
  ExpectCleanRun(saved);
  EXPECT_EQ(saved.report["build"]["message"], "Creation saved: 2000 props");
  YardRun loaded = Yard(dir, 1, "0.5 click LoadCreationButton\n", kBuild);
  ExpectCleanRun(loaded);
  EXPECT_EQ(loaded.report["build"]["message"], "Creation loaded: 2000 props");
}

// Two thousand props of one kind on one spot: the first few are put back, the pile is left out with
// one error line, and the game plays on and ends as usual.
TEST(BuildScenario, APileOfPropsOnOneSpotIsLeftOutPastItsFirstFew) {
  for (const char* prop : {"Cannon", "HalfPipe", "CrateStack", "Bomb"}) {
    SCOPED_TRACE(prop);
    test::TempDir dir;
    nlohmann::json pile = nlohmann::json::array();
    for (int i = 0; i < 2000; ++i) pile.push_back({{"template", prop}, {"position", {0, 0, 30}}});
    WriteCreation(dir, pile);
    YardRun r = Yard(dir, 1.5, "0.5 click LoadCreationButton\n", kBuild);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(Placed(r).size(), 8u);
    EXPECT_EQ(r.report["build"]["message"], "Creation loaded: 8 props (1992 left out: they stood inside others)");
    ASSERT_EQ(r.report["errors"].size(), 1u) << r.report["errors"].dump();
    EXPECT_NE(r.report["errors"][0].get<std::string>().find("1992 props standing mostly inside 8 others"),
              std::string::npos);
  }
}

using test::ColourCount;
// Pixels in a box of the picture (fractions of its size) that `match`, sampled every other one.
template <class F>
int Count(const Image& img, float x0, float y0, float x1, float y1, F match) {
  int n = 0;
  for (int y = int(img.height * y0); y < int(img.height * y1); y += 2)
    for (int x = int(img.width * x0); x < int(img.width * x1); x += 2) {
      const uint8_t* p = img.Pixel(x, y);
      n += match(p[0], p[1], p[2]);
    }
  return n;
}

// Build mode in a real window for `frames` frames of 0.05 s with `script`, its last frame in `img`. The
// first start asks for advertising consent over everything: the script answers it first.
void BuildModeScreenshot(const std::string& script, int frames, Image& img) {
  test::TempDir dir;
  std::string png = dir.File("build.png");
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                    " --scene 1 --mode Build --frames " + std::to_string(frames) + " --fixed-dt 0.05 --data-dir " +
                    dir.File("data") + " --script " + dir.Write("build.txt", "0.3 click AdConsentYes\n" + script) +
                    " --screenshot " + png;
  std::string out, err;
  ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
  ASSERT_GE(img.width, 640);
}

TEST(BuildScenario, APreviewOnTheGroundIsDrawnWithTheConfirmationPanel) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  Image img;
  ASSERT_NO_FATAL_FAILURE(BuildModeScreenshot("0.8 click PropButton0\n", 40, img));
  EXPECT_GT(ColourCount(img), 12u) << "the frame looks blank";
  // The see-through blue-green preview stands on the grass in the middle of the picture.
  EXPECT_GT(Count(img, 0.4f, 0.38f, 0.6f, 0.58f, [](int r, int g, int b) { return r < 150 && g > 180 && b > 140; }),
            150)
      << "no preview in front of the player";
  // The panel's green PLACE button and red CANCEL button sit above the bar at the bottom.
  EXPECT_GT(Count(img, 0.5f, 0.6f, 0.62f, 0.71f, [](int r, int g, int b) { return r < 140 && g > 180 && b < 140; }),
            300)
      << "no PLACE button";
  EXPECT_GT(Count(img, 0.38f, 0.6f, 0.5f, 0.71f, [](int r, int g, int b) { return r > 200 && g < 140 && b < 120; }),
            300)
      << "no CANCEL button";
}

// A tapped prop is drawn outlined, with MOVE, TURN and DELETE under it.
TEST(BuildScenario, ASelectedPropIsDrawnOutlined) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  for (bool tapped : {false, true}) {
    SCOPED_TRACE(tapped ? "tapped" : "not tapped");
    Image img;
    ASSERT_NO_FATAL_FAILURE(BuildModeScreenshot(std::string("0.8 click PropButton7\n1.5 click BuildConfirmButton\n") +
                                                    (tapped ? "1.8 point 0.5 0.5\n1.9 tap Mouse0\n" : ""),
                                                50, img));
    // The outline's bright yellow lines around the red-brown wall in the middle of the view.
    int outline = Count(img, 0.3f, 0.25f, 0.7f, 0.58f,
                        [](int r, int g, int b) { return r > 220 && g > 170 && g < 235 && b < 90; });
    if (tapped) {
      EXPECT_GT(outline, 100) << "no outline";
    } else {
      EXPECT_LT(outline, 10) << "an outline without a selection";
    }
  }
}

}  // namespace
}  // namespace ty
