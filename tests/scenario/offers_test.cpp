// The offers and questions as a player meets them: the coins button, asked with the yes/no dialog,
// paid only for a video watched to the end, then resting with the time left on its caption; the
// rating prompt after a stretch of play; the menu's own consent question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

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

}  // namespace
}  // namespace ty
