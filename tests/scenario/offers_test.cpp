// The offers and questions as a player meets them: the coins button, asked with the yes/no dialog,
// paid only for a video watched to the end, then resting with the time left on its caption; the
// rating prompt after a stretch of play; the menu's own consent question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "http_server.h"
#include "testkit/pictures.h"
#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

constexpr const char* kAskAndWatch = "1.0 click GetCoinsButton\n1.6 click ConsentDialogYesButton\n";

TEST(OffersScenario, TheCoinsButtonPaysForAWatchedVideoAndRests) {
  test::TempDir dir;
  YardRun r = Yard(dir, 4, kAskAndWatch);
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["coins"], 10000);
  EXPECT_EQ(r.report["ads"]["rewardedFinished"], 1);
  EXPECT_EQ(r.report["coinsButton"]["active"], false);
  // Paid at about 2 s: 300 s of rest, counted down once a second.
  EXPECT_NEAR(r.report["coinsButton"]["secondsLeft"].get<double>(), 298, 1);
  EXPECT_EQ(test::Store(dir)["moneyKey"], 10000);

  // The rest is not kept: the next start offers the video again (and pays again).
  YardRun again = Yard(dir, 4, kAskAndWatch);
  ExpectCleanRun(again);
  EXPECT_EQ(again.report["coins"], 20000);
}

TEST(OffersScenario, NoCoinsWithoutAWatchedVideoAndTheButtonStaysActive) {
  struct Case {
    const char* name;
    const char* script;
    const char* rewarded;  // TY_ADS_REWARDED
  };
  for (Case c : {Case{"no", "1.0 click GetCoinsButton\n1.6 click ConsentDialogNoButton\n", "finish"},
                 Case{"closed early", kAskAndWatch, "close"}}) {
    SCOPED_TRACE(c.name);
    setenv("TY_ADS_REWARDED", c.rewarded, 1);
    test::TempDir dir;
    YardRun r = Yard(dir, 4, c.script);
    unsetenv("TY_ADS_REWARDED");
    ExpectCleanRun(r);
    EXPECT_EQ(r.report["coins"], 0);
    EXPECT_EQ(r.report["coinsButton"]["active"], true);
    EXPECT_EQ(r.report["coinsButton"]["secondsLeft"], 0);
  }
}

TEST(OffersScenario, AfterNineMinutesOfPlayTheGameStopsToAskForARatingAndNeverAsksAgain) {
  test::TempDir dir;
  YardRun asked = Yard(dir, 541, "", "", 0.25);
  ExpectCleanRun(asked);
  EXPECT_EQ(asked.report["timeScale"], 0);

  YardRun never = Yard(dir, 542, "541.2 click NeverRateButton\n", "", 0.25);
  ExpectCleanRun(never);
  EXPECT_EQ(never.report["timeScale"], 1);
  EXPECT_EQ(test::Store(dir)["askForRating"], 0);
}

// The pause asks for an interstitial. On a fresh installation none shows (the first two minutes of
// play are free of them); after ten minutes of play one shows, and the game stands still beneath it
// for its 3 s, CONTINUE pressed meanwhile or not, then goes on as before; the next ask within the
// minute shows none. From 30 m up a free fall lands after about 3.6 s of game time.
TEST(OffersScenario, AnInterstitialHoldsTheGameStillAndTheServicePacesThem) {
  const std::string pause = "1.0 tap Escape\n1.5 tap Escape\n";
  test::TempDir fresh;
  YardRun early = Yard(fresh, 5, pause, "--spawn sky");
  ExpectCleanRun(early);
  EXPECT_EQ(early.report["ads"]["interstitialsAsked"], 1);
  EXPECT_EQ(early.report["ads"]["interstitials"], 0);
  EXPECT_NEAR(early.report["time"].get<double>(), 4.5, 0.05) << "only the pause panel stood still";
  EXPECT_LT(early.report["player"]["position"][1].get<double>(), 1) << "landed";
  int played = test::Store(fresh)["AdsPlaySeconds"].get<int>();
  EXPECT_GE(played, 4);  // the seconds of play are kept for the next start
  EXPECT_LE(played, 5);

  // Each run the first start of the yard on saves with ten minutes of play (a later start would ask
  // for one more as the yard loads, before the service has started).
  auto played10 = [](const std::string& script, double seconds) {
    test::TempDir dir;
    test::SeedStore(dir, {{"AdsPlaySeconds", 600}});
    return Yard(dir, seconds, script, "--spawn sky");
  };
  YardRun held = played10(pause, 3.5);
  ExpectCleanRun(held);
  EXPECT_EQ(held.report["ads"]["interstitialsAsked"], 1);
  EXPECT_EQ(held.report["ads"]["interstitials"], 1);
  EXPECT_EQ(held.report["timeScale"], 0);
  EXPECT_NEAR(held.report["time"].get<double>(), 1.0, 0.05) << "still since the pause";
  EXPECT_GT(held.report["player"]["position"][1].get<double>(), 20) << "hanging in the fall";

  YardRun after = played10(pause + "7.0 tap Escape\n7.5 tap Escape\n", 8.5);
  ExpectCleanRun(after);
  EXPECT_EQ(after.report["ads"]["interstitialsAsked"], 2);
  EXPECT_EQ(after.report["ads"]["interstitials"], 1) << "the second ask came within the minute";
  EXPECT_EQ(after.report["timeScale"], 1);
  EXPECT_NEAR(after.report["time"].get<double>(), 1.0 + 3.0 + 1.0, 0.06) << "on again once it closed at 4 s";
  EXPECT_LT(after.report["player"]["position"][1].get<double>(), 1) << "landed once the game went on";
}

// The main menu headless for `frames` frames of 0.02 s with a script; saves in dir/data.
YardRun Menu(const test::TempDir& dir, int frames, const std::string& script) {
  YardRun r;
  std::string report = dir.File("report.json");
  std::remove(report.c_str());
  r.code = test::RunCommand(std::string(TY_BINARY) + " --headless --fixed-dt 0.02 --frames " + std::to_string(frames) +
                                " --data-dir " + dir.File("data") + " --report " + report + " --script " +
                                dir.Write("script.txt", script) + " 2>&1",
                            &r.out);
  std::ifstream in(report);
  if (in) r.report = nlohmann::json::parse(in, nullptr, false);
  return r;
}

TEST(OffersScenario, ThePrivacyAnswerIsStoredAnnouncedAndRestartsTheAdverts) {
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accept" : "decline");
    test::TempDir dir;
    YardRun r = Menu(dir, 150,
                     std::string("1.0 click PrivacyButton\n2.0 click ") +
                         (accept ? "GpdrAcceptButton" : "GpdrDeclineButton") + "\n");
    ExpectCleanRun(r);
    // Started once with the first-start outcome, once more with the player's answer.
    EXPECT_EQ(r.report["ads"]["initializations"], 2);
    EXPECT_EQ(r.report["ads"]["consent"], accept ? "personalized" : "nonPersonalized");
    nlohmann::json store = test::Store(dir);
    EXPECT_EQ(store["gpdrConsentAskedKey"], 1);
    EXPECT_EQ(store["gpdrConsentResultKey"], accept ? 1 : 0);
  }
}

// A promotion server on 127.0.0.1 that the game is pointed at, with the store's host beside it.
struct Promotion {
  test::HttpServer server;
  Promotion() {
    nlohmann::json doc = {{"IsEnabled", "true"},
                          {"IconUrl", server.Url("/icon.png")},
                          {"InterstitialSpriteUrl", server.Url("/full.png")},
                          {"Id", "com.other.game"},
                          {"Text", "Try Rocketyard!"}};
    server.Serve("/tallowby/data.json", doc.dump(), 200, "application/json");
    server.Serve("/icon.png", test::PngBytes(96, 96), 200, "image/png");
    server.Serve("/full.png", test::PngBytes(320, 180), 200, "image/png");
    setenv("TY_PROMOTION_HOST", server.Host().c_str(), 1);
    setenv("TY_STORE_HOST", "store.test:8443", 1);
  }
  ~Promotion() {
    unsetenv("TY_PROMOTION_HOST");
    unsetenv("TY_STORE_HOST");
  }
};

TEST(OffersScenario, TheHouseAdsFillFromThePromotionServerAndOpenTheStorePage) {
  Promotion promotion;
  test::TempDir dir;
  // The yard's icon with its line of text; pressing it opens the promoted app's store page. The
  // fetch runs on the real clock while a headless run races through game time, so the presses come
  // late enough for a loaded machine to have answered.
  YardRun yard = Yard(dir, 8, "7.0 click HouseAd\n");
  ExpectCleanRun(yard);
  EXPECT_EQ(yard.report["houseAd"]["state"], "filled");
  EXPECT_EQ(yard.report["houseAd"]["text"], "Try Rocketyard!");
  EXPECT_NE(yard.out.find("Would open https://store.test:8443/store/apps/details?id=com.other.game"), std::string::npos)
      << yard.out;
  EXPECT_EQ(promotion.server.Hits("/icon.png"), 1);

  // The menu's full-screen form comes with its close button.
  YardRun menu = Menu(dir, 450, "8.0 click HouseAdCloseButton\n");
  ExpectCleanRun(menu);
  EXPECT_EQ(menu.report["houseAd"]["state"], "filled");
  EXPECT_EQ(promotion.server.Hits("/full.png"), 1);
}

// What a hostile promotion server sends costs the yard neither its frames nor its memory: the picture is
// refused where it was fetched and the house ad stays hidden; a text of 60,000 characters shows as a line.
TEST(OffersScenario, AHostileHouseAdLeavesTheYardPlayingAsBefore) {
  struct Case {
    const char* name;
    std::string icon;
    std::string text;
    const char* state;
    const char* logged;
  };
  for (const Case& c : {
           Case{"many scans", test::ManyScanJpeg(2048, 230000), "Try Rocketyard!", "content",
                "House ad: no picture (picture of more than 100 scans)"},
           Case{"bomb", test::PngBomb(16, 16, uint64_t(2) << 30), "Try Rocketyard!", "content",
                "House ad: no picture (picture with more image data than its 16 x 16 pixels need)"},
           Case{"long text", test::PngBytes(96, 96), std::string(60000, 'W'), "filled", ""},
       }) {
    SCOPED_TRACE(c.name);
    Promotion promotion;
    nlohmann::json doc = {{"IsEnabled", "true"},
                          {"IconUrl", promotion.server.Url("/icon.png")},
                          {"Id", "com.other.game"},
                          {"Text", c.text}};
    promotion.server.Serve("/tallowby/data.json", doc.dump(), 200, "application/json");
    promotion.server.Serve("/icon.png", c.icon);
    test::TempDir dir;
    // Long enough in game time for the fetch, on the real clock, to have been answered and refused.
    YardRun r = Yard(dir, 20, kAskAndWatch);
    ExpectCleanRun(r);
    EXPECT_EQ(promotion.server.Hits("/icon.png"), 1);
    EXPECT_EQ(r.report["houseAd"]["state"], c.state);
    EXPECT_NE(r.out.find(c.logged), std::string::npos) << r.out;
    EXPECT_EQ(r.report["houseAd"]["text"], c.state == std::string("filled") ? std::string(200, 'W') : "");
    EXPECT_EQ(r.report["coins"], 10000);  // and play went on
  }
}

TEST(OffersScenario, WithoutAPromotionServerTheHouseAdStaysHiddenAndPlayGoesOn) {
  test::SilentServer silent;
  setenv("TY_PROMOTION_HOST", silent.Host().c_str(), 1);
  test::TempDir dir;
  YardRun r = Yard(dir, 4, kAskAndWatch);
  unsetenv("TY_PROMOTION_HOST");
  ExpectCleanRun(r);
  EXPECT_EQ(r.report["houseAd"]["state"], "content");
  EXPECT_EQ(r.report["coins"], 10000);
}

}  // namespace
}  // namespace ty
