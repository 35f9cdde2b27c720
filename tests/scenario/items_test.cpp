// Items played in the yard as a player would: walking into the rifle's pickup, the inventory screen
// pressed with scripted clicks, the rifle's recoil, dropping, a reload, and the open inventory drawn
// in a real window.
#include <gtest/gtest.h>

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

nlohmann::json Names(std::initializer_list<const char*> names) {
  nlohmann::json a = nlohmann::json::array();
  for (const char* n : names) a.push_back(n);
  return a;
}
double Z(const YardRun& r) { return r.report["player"]["position"][2].get<double>(); }

// From the spawn a few metres before the rifle's pickup: walk into it, open the inventory, press its
// entry and Use, close the inventory.
const char* kTakeTheRifle =
    "0.3 axis Vertical 1\n"
    "1.8 axis Vertical 0\n"
    "2.5 click InventoryButton\n"
    "3.3 click InventoryEntry0\n"
    "3.9 click UseButton\n"
    "4.5 click InventoryCloseButton\n";

TEST(ItemsScenario, TheRiflesPickupGoesIntoTheHandAndHoldingFireKicksTheLimpCharacterBackwards) {
  test::TempDir dir;
  YardRun armed = Yard(dir, 5.4, kTakeTheRifle, "--spawn pickup");
  ExpectCleanRun(armed);
  EXPECT_EQ(armed.report["inventory"], Names({}));
  EXPECT_EQ(armed.report["equipment"]["RightHand"], "rifle");
  EXPECT_EQ(armed.report["pickups"], Names({"jetpack", "propeller"}));
  EXPECT_EQ(armed.report["audio"]["played"]["pickup"], 1);
  EXPECT_EQ(armed.report["audio"]["played"]["equip"], 1);
  EXPECT_EQ(armed.report["ads"]["bannersShown"], 1);  // the inventory's top banner, hidden on close
  EXPECT_EQ(armed.report["ads"]["bannersHidden"], 1);
  EXPECT_EQ(armed.report["ragdoll"]["state"], "animated");
  EXPECT_EQ(armed.report["rifleShots"], 0);

  // The same run, then fire held for 2.5 s: shots at 0, 1 and 2 s. The first shot's rifle points
  // the way the character walked (+Z), so its recoil throws the character back (a metre); the later
  // ones kick the limp body wherever the rifle points as it lies.
  const std::string hold = std::string(kTakeTheRifle) + "5.5 down Mouse0\n8.0 up Mouse0\n";
  YardRun kicked = Yard(dir, 6.3, hold, "--spawn pickup");
  ExpectCleanRun(kicked);
  EXPECT_EQ(kicked.report["rifleShots"], 1);
  EXPECT_EQ(kicked.report["ragdoll"]["state"], "ragdolled");
  EXPECT_LT(Z(kicked) - Z(armed), -0.5);
  YardRun fired = Yard(dir, 9, hold, "--spawn pickup");
  ExpectCleanRun(fired);
  EXPECT_EQ(fired.report["rifleShots"], 3);
  EXPECT_EQ(fired.report["audio"]["played"]["rifle_shot"], 3);
  EXPECT_EQ(fired.report["ragdoll"]["state"], "ragdolled");
}

// With the rifle in hand, a press of fire while a prop holds the character is the prop's: in the car
// nothing fires and the character gets out beside it on its feet; in a cannon the press fires the
// cannon and not the rifle.
TEST(ItemsScenario, TheRifleDoesNotFireWhileAPropHoldsTheCharacter) {
  const std::string armed =
      "0.5 click InventoryButton\n"
      "1.2 click InventoryEntry0\n"
      "1.8 click UseButton\n"
      "2.4 click InventoryCloseButton\n"
      "3.0 tap E\n";
  struct Case {
    const char* spawn;
    const char* script;
  };
  for (Case c : {Case{"hovercar", "4.0 tap Mouse0\n5.0 tap E\n"}, Case{"cannon", "4.5 tap Mouse0\n"}}) {
    SCOPED_TRACE(c.spawn);
    test::TempDir dir;
    YardRun r = Yard(dir, 6, armed + c.script, std::string("--give rifle --spawn ") + c.spawn);
    ExpectCleanRun(r);
    EXPECT_EQ(r.report["equipment"]["RightHand"], "rifle");
    EXPECT_EQ(r.report["rifleShots"], 0);
    EXPECT_EQ(r.report["propInUse"], nullptr);
    if (std::string(c.spawn) == "hovercar") {
      EXPECT_EQ(r.report["ragdoll"]["state"], "animated");
      const nlohmann::json& at = r.report["player"]["position"];
      const nlohmann::json& car = r.report["car"]["position"];
      EXPECT_LT(std::hypot(at[0].get<double>() - car[0].get<double>(), at[2].get<double>() - car[2].get<double>()), 4)
          << "beside the car";
    } else {
      EXPECT_GT(r.report["player"]["position"][1].get<double>(), 3) << "fired from the cannon";
    }
  }
}

TEST(ItemsScenario, ADroppedItemIsGoneAfterAReloadAndAnEquippedOneIsNotRestored) {
  test::TempDir dir;
  // Given three items: use the rifle, drop the propeller, reload from the pause panel, then put the
  // jetpack (the only entry left) on the back.
  const std::string script =
      "0.5 click InventoryButton\n"
      "1.2 click InventoryEntry0\n"
      "1.8 click UseButton\n"
      "2.4 click InventoryEntry1\n"
      "3.0 click DropButton\n"
      "3.6 click InventoryCloseButton\n"
      "4.2 click PauseButton\n"
      "4.8 click ReloadButton\n";
  YardRun reloaded = Yard(dir, 7, script, "--give rifle,jetpack,propeller");
  ExpectCleanRun(reloaded);
  EXPECT_EQ(reloaded.report["inventory"], Names({"jetpack"}));
  EXPECT_EQ(reloaded.report["equipment"]["RightHand"], nullptr);
  EXPECT_EQ(reloaded.report["pickups"], Names({"rifle", "jetpack", "propeller"}));  // all back in the yard

  YardRun engine = Yard(dir, 10,
                        script +
                            "7.0 click InventoryButton\n"
                            "7.7 click InventoryEntry0\n"
                            "8.3 click UseButton\n",
                        "--give rifle,jetpack,propeller");
  ExpectCleanRun(engine);
  EXPECT_EQ(engine.report["inventory"], Names({}));
  EXPECT_EQ(engine.report["equipment"]["Spine"], "jetpack");

  YardRun unknown = Yard(dir, 0.5, "", "--give rifle,sword");
  ASSERT_EQ(unknown.code, 0) << unknown.out;
  EXPECT_EQ(unknown.report["inventory"], Names({"rifle"}));
  ASSERT_EQ(unknown.report["errors"].size(), 1u);
  EXPECT_NE(unknown.report["errors"][0].get<std::string>().find("--give \"sword\""), std::string::npos);
}

using test::ColourCount;

TEST(ItemsScenario, TheOpenInventoryWithAnUnfoldedMenuIsDrawn) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  std::string png = dir.File("inventory.png");
  // The first start asks for advertising consent over everything: answered first.
  std::string script = dir.Write("inventory.txt",
                                 "0.3 click AdConsentYes\n"
                                 "0.8 click InventoryButton\n"
                                 "1.6 click InventoryEntry0\n");
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                    " --scene 1 --frames 50 --fixed-dt 0.05 --give rifle,jetpack,propeller --data-dir " +
                    dir.File("data") + " --script " + script + " --screenshot " + png;
  std::string out;
  ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  Image img;
  std::string err;
  ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
  ASSERT_GE(img.width, 640);
  EXPECT_GT(ColourCount(img, 0, 0, img.width, img.height, 4), 12u) << "the frame looks blank";
  // The inventory window fills the middle of the screen with its dark panel, the icons on light
  // entries in its upper half and the green Use button below the first one.
  const uint8_t* centre = img.Pixel(img.width * 5 / 8, img.height * 17 / 20);
  EXPECT_LT(int(centre[0]) + centre[1] + centre[2], 200) << "no dark inventory window";
  int greens = 0;
  for (int y = img.height / 3; y < img.height * 2 / 3; y += 2)
    for (int x = img.width / 4; x < img.width / 2; x += 2) {
      const uint8_t* p = img.Pixel(x, y);
      greens += p[1] > 180 && p[0] < 140 && p[2] < 140;
    }
  EXPECT_GT(greens, 200) << "no unfolded menu with its Use button";
  EXPECT_GT(ColourCount(img, img.width / 4, img.height / 5, img.width * 3 / 4, img.height / 2, 4), 20u)
      << "no item icons in the grid";
}

}  // namespace
}  // namespace ty
