// Mounts and looks in the real yard, played as a player would with the HUD: buying a mount with
// stored coins, riding it with the stick, the limp fall and the stand-up, getting off, the purchase
// in the next run, the --ride flag, mounting from inside a cannon, and the character's looks by
// completed missions; and pictures of the selection screen and of a ridden mount.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/render/image.h"
#include "platform/store/store.h"
#include "screen_image.h"
#include "virtual_display.h"
#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

// Values in the saves of dir/data before the game first starts there.
void Seed(const test::TempDir& dir, const std::vector<std::pair<const char*, int>>& values) {
  PrefStore store;
  ASSERT_TRUE(store.Open(dir.File("data") + "/prefs.sqlite"));
  for (auto& [key, v] : values) store.SetInt(key, v);
}

double Flat(const nlohmann::json& a, const nlohmann::json& b) {
  return std::hypot(a[0].get<double>() - b[0].get<double>(), a[2].get<double>() - b[2].get<double>());
}

// Open the selection, buy the horse (500 coins), confirm again to ride, hold the stick forward, let
// go; jump (H) to drop the mount limp, stand it up (Y), get off with the HUD button.
const char* kRide =
    "0.5 click MountsButton\n"
    "1.0 click MountConfirmButton\n"
    "1.5 click MountConfirmButton\n"
    "3.0 axis Vertical 1\n"
    "6.0 axis Vertical 0\n"
    "7.0 tap H\n"
    "11.0 tap Y\n"
    "14.0 click UnmountButton\n";

TEST(MountsScenario, BuyAMountRideItDropItLimpStandItUpAndGetOff) {
  struct Stage {
    double seconds;
    const char* what;
  };
  // Each stage replays the script from a fresh install with 500 coins (runs are deterministic).
  auto run = [](double seconds) {
    test::TempDir dir;
    Seed(dir, {{"moneyKey", 500}});
    YardRun r = Yard(dir, seconds, kRide);
    r.report["store"] = test::Store(dir);
    return r;
  };

  YardRun seated = run(2.9);
  ExpectCleanRun(seated);
  ASSERT_TRUE(seated.report["mount"].is_object()) << seated.report["mount"].dump();
  EXPECT_EQ(seated.report["mount"]["name"], "Horse");
  EXPECT_EQ(seated.report["mount"]["isMounted"], true);
  EXPECT_EQ(seated.report["coins"], 0);
  EXPECT_EQ(seated.report["store"]["purchasableLockedKey1"], 0);
  EXPECT_EQ(seated.report["store"]["moneyKey"], 0);
  EXPECT_EQ(seated.report["timeScale"], 1);
  EXPECT_EQ(seated.report["ragdoll"]["state"], "ragdolled");
  auto start = seated.report["mount"]["position"];

  YardRun walked = run(6.5);
  ExpectCleanRun(walked);
  EXPECT_GT(Flat(walked.report["mount"]["position"], start), 4) << "the mount walks under the stick";
  // The rider sits on it: the limp body is carried along at the seat.
  EXPECT_LT(Flat(walked.report["player"]["position"], walked.report["mount"]["position"]), 0.6);
  EXPECT_GT(walked.report["player"]["position"][1].get<double>(),
            walked.report["mount"]["position"][1].get<double>() + 1);

  YardRun limp = run(10.5);
  ExpectCleanRun(limp);
  EXPECT_EQ(limp.report["mount"]["isRagdolled"], true);
  EXPECT_EQ(limp.report["mount"]["isMounted"], true);
  EXPECT_EQ(limp.report["buttons"]["stand"], true) << "the rider has come down with the mount";

  YardRun up = run(13.5);
  ExpectCleanRun(up);
  EXPECT_EQ(up.report["mount"]["isRagdolled"], false);
  EXPECT_EQ(up.report["mount"]["isMounted"], true);
  EXPECT_EQ(up.report["playerState"], "Ragdoll") << "only the mount stood up";
  EXPECT_LT(Flat(up.report["player"]["position"], up.report["mount"]["position"]), 0.6);

  YardRun off = run(15);
  ExpectCleanRun(off);
  EXPECT_TRUE(off.report["mount"].is_null());
  EXPECT_EQ(off.report["ragdoll"]["state"], "ragdolled");
}

// A mount that has fallen over goes as wholly as one standing: its skeleton, loose in the world while
// it lies, leaves with it, whether the player gets off or buys and rides another.
TEST(MountsScenario, AFallenMountLeavesNothingBehind) {
  struct Case {
    const char* how;
    const char* leave;
    const char* rides;  // after leaving
  };
  for (Case c : {Case{"get off", "9.0 click UnmountButton\n", nullptr},
                 Case{"ride another", "9.0 click MountsButton\n9.4 click MountNextButton\n9.8 click MountConfirmButton\n"
                                      "10.2 click MountConfirmButton\n",
                      "Ostrich"}}) {
    SCOPED_TRACE(c.how);
    int objects[2];
    for (int fell = 0; fell < 2; ++fell) {
      test::TempDir dir;
      Seed(dir, {{"moneyKey", 1500}});
      YardRun r = Yard(dir, 11, std::string(fell ? "7.0 tap H\n" : "") + c.leave, "--ride Horse");
      ExpectCleanRun(r);
      if (c.rides) EXPECT_EQ(r.report["mount"]["name"], c.rides);
      else EXPECT_TRUE(r.report["mount"].is_null());
      objects[fell] = r.report["objects"].get<int>();
    }
    EXPECT_EQ(objects[1], objects[0]) << "bones left of the fallen horse";
  }
}

TEST(MountsScenario, APurchaseIsThereInTheNextRunAndTooFewCoinsBuyNothing) {
  test::TempDir dir;
  Seed(dir, {{"moneyKey", 700}});
  const char* buy = "0.5 click MountsButton\n1.0 click MountConfirmButton\n1.5 click MountCloseButton\n";
  YardRun first = Yard(dir, 2, buy);
  ExpectCleanRun(first);
  EXPECT_EQ(first.report["coins"], 200);
  EXPECT_TRUE(first.report["mount"].is_null());

  // Owned now: the same button rides at once, and no coins go.
  YardRun second = Yard(dir, 2, "0.5 click MountsButton\n1.0 click MountConfirmButton\n");
  ExpectCleanRun(second);
  EXPECT_EQ(second.report["mount"]["name"], "Horse");
  EXPECT_EQ(second.report["coins"], 200);

  // 200 coins do not buy the ostrich (1500): nothing changes.
  const char* dear = "0.5 click MountsButton\n0.8 click MountNextButton\n1.2 click MountConfirmButton\n";
  YardRun poor = Yard(dir, 2, dear);
  ExpectCleanRun(poor);
  EXPECT_TRUE(poor.report["mount"].is_null());
  EXPECT_EQ(poor.report["coins"], 200);
  nlohmann::json store = test::Store(dir);
  EXPECT_FALSE(store.contains("purchasableLockedKey2"));
  EXPECT_EQ(store["purchasableLockedKey1"], 0);
}

TEST(MountsScenario, TheRideFlagSpawnsTheMountForThisRunOnly) {
  test::TempDir dir;
  YardRun ride = Yard(dir, 2, "", "--ride ostrich");
  ExpectCleanRun(ride);
  EXPECT_EQ(ride.report["mount"]["name"], "Ostrich");
  EXPECT_EQ(ride.report["mount"]["isMounted"], true);
  EXPECT_FALSE(test::Store(dir).contains("purchasableLockedKey2"));
  YardRun after = Yard(dir, 1);
  ExpectCleanRun(after);
  EXPECT_TRUE(after.report["mount"].is_null());

  YardRun unknown = Yard(dir, 1, "", "--ride unicorn");
  ASSERT_EQ(unknown.code, 0) << unknown.out;
  EXPECT_TRUE(unknown.report["mount"].is_null());
  ASSERT_EQ(unknown.report["errors"].size(), 1u) << unknown.report["errors"].dump();
  EXPECT_NE(unknown.report["errors"][0].get<std::string>().find("Horse, Ostrich, Rhino"), std::string::npos);
}

TEST(MountsScenario, MountingFromInsideACannonGetsOutOfItFirst) {
  test::TempDir dir;
  Seed(dir, {{"moneyKey", 500}});
  const char* script =
      "1.5 tap E\n"
      "2.0 click MountsButton\n"
      "2.5 click MountConfirmButton\n"
      "3.0 click MountConfirmButton\n";
  YardRun loaded = Yard(dir, 1.9, script, "--spawn cannon");
  ExpectCleanRun(loaded);
  ASSERT_EQ(loaded.report["propInUse"], "Cannon0");

  test::TempDir again;
  Seed(again, {{"moneyKey", 500}});
  YardRun r = Yard(again, 5, script, "--spawn cannon");
  ExpectCleanRun(r);
  EXPECT_TRUE(r.report["propInUse"].is_null());
  EXPECT_EQ(r.report["mount"]["isMounted"], true);
  EXPECT_LT(Flat(r.report["player"]["position"], r.report["mount"]["position"]), 0.6);
  // Out of the barrel: the mount stands on the ground, not inside the cannon's base.
  EXPECT_LT(std::abs(r.report["mount"]["position"][1].get<double>()), 0.2);
}

TEST(MountsScenario, LooksOpenWithMissionsAreKeptPerModeAndAVideoWearsALockedOneForTheRun) {
  test::TempDir dir;
  Seed(dir, {{"missionProgressKeySandbox", 8}});
  YardRun chose = Yard(dir, 2,
                       "0.5 click CustomizeButton\n"
                       "1.0 click SkinNextButton\n"
                       "1.5 click CustomizeCloseButton\n");
  ExpectCleanRun(chose);
  EXPECT_EQ(chose.report["skin"], 1);
  EXPECT_EQ(chose.report["timeScale"], 1);
  EXPECT_EQ(test::Store(dir)["currentCharacterKeySandbox"], 1);

  // The next run wears it from the start; skin 2 is locked at 8 missions and closing keeps skin 1.
  YardRun locked = Yard(dir, 2.5,
                        "0.5 click CustomizeButton\n"
                        "1.0 click SkinNextButton\n"
                        "1.5 click CustomizeCloseButton\n");
  ExpectCleanRun(locked);
  EXPECT_EQ(locked.report["skin"], 1);
  EXPECT_EQ(test::Store(dir)["currentCharacterKeySandbox"], 1);

  // A video wears skin 2 for this run only.
  YardRun video = Yard(dir, 8,
                       "0.5 click CustomizeButton\n"
                       "1.0 click SkinNextButton\n"
                       "1.5 click SkinWatchAdButton\n");
  ExpectCleanRun(video);
  EXPECT_EQ(video.report["skin"], 2);
  EXPECT_EQ(video.report["ads"]["rewardedFinished"], 1);
  EXPECT_EQ(test::Store(dir)["currentCharacterKeySandbox"], 1);
  YardRun next = Yard(dir, 1);
  EXPECT_EQ(next.report["skin"], 1);

  // Each mode keeps its own: Build has none chosen.
  YardRun build = Yard(dir, 1, "", "--mode Build");
  ExpectCleanRun(build);
  EXPECT_EQ(build.report["skin"], 0);
}

// The looks count every mission completed in the mode, rounds of its list after the first too: a look
// opened at the end of a round stays open when the next round begins, and the last look (15) is
// reached in Sandbox, whose list has 12.
TEST(MountsScenario, AnOpenedLookStaysOpenAndEveryLookCanBeReached) {
  test::TempDir dir;
  Seed(dir, {{"missionProgressKeySandbox", 12}, {"currentCharacterKeySandbox", 3}});  // a round done, look 3 chosen
  YardRun flown = Yard(dir, 20, test::kCannonShot, "--spawn cannon");
  ExpectCleanRun(flown);
  EXPECT_EQ(flown.report["mission"]["index"], 1) << "the next round's first mission done";
  EXPECT_EQ(test::Store(dir)["missionsCompletedKeySandbox"], 13);
  YardRun kept = Yard(dir, 1.5, "0.5 click CustomizeButton\n");
  ExpectCleanRun(kept);
  EXPECT_EQ(kept.report["looks"]["open"], true);
  EXPECT_EQ(kept.report["looks"]["look"], 3);
  EXPECT_EQ(kept.report["looks"]["locked"], false) << kept.report["looks"]["status"];
  EXPECT_EQ(kept.report["skin"], 3);

  test::TempDir last;
  Seed(last, {{"missionProgressKeySandbox", 1}, {"missionsCompletedKeySandbox", 14}});
  YardRun bounced = Yard(last, 3, "0.3 axis Vertical 1\n1.7 axis Vertical 0\n", "--spawn trampoline");
  ExpectCleanRun(bounced);
  EXPECT_EQ(bounced.report["mission"]["index"], 2) << "the trampoline's mission done: 15 in all";
  YardRun chose = Yard(last, 3.3,
                       "0.5 click CustomizeButton\n"
                       "1.0 click SkinNextButton\n"
                       "1.4 click SkinNextButton\n"
                       "1.8 click SkinNextButton\n"
                       "2.2 click SkinNextButton\n"
                       "2.7 click CustomizeCloseButton\n");
  ExpectCleanRun(chose);
  EXPECT_EQ(chose.report["skin"], 4);
  EXPECT_EQ(test::Store(last)["currentCharacterKeySandbox"], 4);
}

// Pixels in a region of the picture that pass `test`.
template <class F>
int Count(const Image& img, int x0, int y0, int x1, int y1, F test) {
  int n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) n += test(img.Pixel(x, y));
  return n;
}

using test::ColourCount;

TEST(MountsScenario, TheSelectionScreenAndARiddenMountAreDrawn) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  test::TempDir dir;
  struct Shot {
    const char* name;
    std::string args, script;
  };
  // The first start asks for advertising consent over everything: answered first.
  const Shot shots[] = {
      {"selection", "", "0.3 click AdConsentYes\n0.8 click MountsButton\n"},
      {"ridden", "--ride horse", "0.3 click AdConsentYes\n1.5 axis Vertical 1\n"},
  };
  auto brown = [](const uint8_t* p) { return p[0] > 90 && p[0] < 200 && p[1] > 45 && p[1] < 120 && p[2] < 70; };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    std::string png = dir.File(std::string(s.name) + ".png");
    std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                      " --scene 1 --frames 60 --fixed-dt 0.05 " + s.args + " --data-dir " + dir.File(s.name) +
                      " --script " + dir.Write(std::string(s.name) + ".txt", s.script) + " --screenshot " + png;
    std::string out;
    ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
    Image img;
    std::string err;
    ASSERT_TRUE(LoadImageFile(png, img, &err)) << err << "\n" << out;
    ASSERT_GE(img.width, 640);
    EXPECT_GT(ColourCount(img), 12u) << "the frame looks blank";
    int w = img.width, h = img.height;
    // The horse's coat in the middle of the picture: on the stand, or under the rider.
    EXPECT_GT(Count(img, w / 3, h / 4, w * 2 / 3, h * 7 / 8, brown), 300) << "no horse to be seen";
    if (std::string(s.name) == "selection") {
      // The green confirm button with the price at the bottom, the dark bar behind it.
      auto green = [](const uint8_t* p) { return p[1] > 180 && p[0] < 140 && p[2] < 140; };
      EXPECT_GT(Count(img, w / 3, h * 4 / 5, w * 2 / 3, h, green), 500) << "no confirm button";
      const uint8_t* bar = img.Pixel(w / 20, h * 19 / 20);
      EXPECT_LT(int(bar[0]) + bar[1] + bar[2], 200) << "no bar under the buttons";
    }
  }
}

}  // namespace
}  // namespace ty
