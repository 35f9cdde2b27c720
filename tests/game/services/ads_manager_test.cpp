// Adverts as the game asks for them: the consent flow at start-up, interstitials, banners and
// rewarded videos that pay only when watched to the end.
#include <gtest/gtest.h>

#include "game/data/data_manager.h"
#include "game/services/ads_manager.h"
#include "game/services/rewarded_ads_manager.h"
#include "platform/store/store_system.h"
#include "test_util.h"

namespace ty {
namespace {

// Runs the advert managers against the engine's advert service, whose headless settings stand in
// for the user's answers and whose counters record what happened. Managers do their start-up over
// the following frames, so tests run frames before they read the service. SetUp clears the stored
// preferences and sets the service to need no consent form and to let rewarded videos run to their
// end; a test changes these before the step they affect.
struct AdsManagerTest : test::EngineFixture {
  ads::AdsService* service = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    Prefs().DeleteAll();
    service = &ads::AdsService::Of(engine);
    service->headlessConsent.reset();
    service->headlessRewardedFinishes = true;
  }
  AdsManager* AddManager() { return scene->CreateObject("Ads")->AddComponent<AdsManager>(); }
};

TEST_F(AdsManagerTest, WithoutAFormTheServiceStartsOnceWithAllThreeTypesAndConfigured) {
  AddManager();
  Frames(3);
  EXPECT_TRUE(service->IsInitialized(ads::AdType::All));
  EXPECT_EQ(service->initializations, 1);
  EXPECT_FALSE(service->childDirected);
  EXPECT_FALSE(service->locationCheck);
  EXPECT_FALSE(service->tabletBanners);
  EXPECT_FALSE(service->smartBanners);
  // The next scene's manager finds everything started and does not start it again.
  AddManager();
  Frames(3);
  EXPECT_EQ(service->initializations, 1);
}

TEST_F(AdsManagerTest, AFormNeededStartsTheServiceOnlyWithTheFormsAnswer) {
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    Prefs().DeleteAll();
    // Either answer makes a form necessary, a refusal included; the reset state is the one without
    // a form.
    service->headlessConsent = answer;
    // The service lives through both passes, so the count is compared with its value at the start
    // of the pass. The second pass must add a start although the first has already made one.
    int before = service->initializations;
    AdsManager* m = AddManager();
    Frames(1);  // first frame: update requested
    EXPECT_EQ(service->initializations, before);
    Frames(1);  // update reported: form built and loading
    ASSERT_NE(m->consentForm, nullptr);
    EXPECT_EQ(service->initializations, before);
    Frames(3);  // loaded, shown, closed
    EXPECT_EQ(service->initializations, before + 1);
    EXPECT_EQ(service->CurrentConsent().Accepted(), answer);
  }
}

TEST_F(AdsManagerTest, InterstitialsAskedBeforeStartAreDroppedLaterOnesShow) {
  AdsManager* m = AddManager();
  m->ShowInterstitial();  // before its first frame: nothing started yet
  EXPECT_EQ(service->counts.interstitials, 0);
  Frames(3);
  service->interstitialFreeSeconds = 0;  // no pacing here
  m->ShowInterstitial();
  EXPECT_EQ(service->counts.interstitials, 1);
  // The early request counts as asked but is not kept for later, otherwise two would have been
  // shown by now.
  EXPECT_EQ(service->counts.interstitialsAsked, 2);
}

TEST_F(AdsManagerTest, BannersShowAtTheirPositionAndHideWherever) {
  AdsManager* m = AddManager();
  Frames(3);
  for (int position : {16, 8}) {
    m->ShowBanner(position);
    EXPECT_EQ(service->BannerPosition(), position);
    // HideBanner takes no position, so the same call has to hide the banner at either place.
    m->HideBanner();
    EXPECT_FALSE(service->BannerVisible());
  }
  EXPECT_EQ(service->counts.bannersShown, 2);
  EXPECT_EQ(service->counts.bannersHidden, 2);
}

TEST_F(AdsManagerTest, TheFirstLiveManagerStaysInstance) {
  AdsManager* first = AddManager();
  AddManager();
  EXPECT_EQ(Services::Find<AdsManager>(), first);
  Destroy(first->gameObject());
  // The frame lets the destruction finish before the third manager arrives. The lookup then gives
  // that new one, not the second, which was added while the first was alive.
  Frames(1);
  AdsManager* third = AddManager();
  EXPECT_EQ(Services::Find<AdsManager>(), third);
}

// Adds a manager and runs three frames so that the service has started before a test asks for a
// video. Money starts at 0 because the base SetUp cleared the preferences.
struct RewardedTest : AdsManagerTest {
  RewardedAdsManager* rewarded = nullptr;
  DataManager* dm = nullptr;
  void SetUp() override {
    AdsManagerTest::SetUp();
    AddManager();
    dm = scene->CreateObject("Data")->AddComponent<DataManager>();
    rewarded = scene->CreateObject("Rewarded")->AddComponent<RewardedAdsManager>();
    Frames(3);
  }
  void Pay(int coins) { dm->SetMoney(dm->Money() + coins); }
};

TEST_F(RewardedTest, AVideoClosedEarlyPaysNothingOneWatchedToTheEndPays) {
  service->headlessRewardedFinishes = false;
  rewarded->ShowRewardedAd([this] { Pay(10000); });
  Frames(2);
  EXPECT_EQ(dm->Money(), 0);
  service->headlessRewardedFinishes = true;
  // The callback of the video closed early must be gone by now: if it were still waiting, the
  // balance would reach 20000.
  rewarded->ShowRewardedAd([this] { Pay(10000); });
  Frames(2);
  EXPECT_EQ(dm->Money(), 10000);
  Frames(3);
  EXPECT_EQ(dm->Money(), 10000);  // paid once
}

TEST_F(RewardedTest, ASecondRequestBeforeTheCloseReplacesTheCallback) {
  int first = 0, second = 0;
  // Both requests come before a frame runs, so neither video has closed yet. One callback is held
  // at a time, and the later one takes its place.
  rewarded->ShowRewardedAd([&] { ++first; });
  rewarded->ShowRewardedAd([&] { ++second; });
  Frames(2);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(RewardedTest, NothingIsPaidWhenTheServiceWasNeverStarted) {
  // A fresh process whose adverts never started: the video cannot show.
  Engine fresh;
  fresh.SetScene(std::make_unique<Scene>("fresh"));
  // This engine has no AdsManager, so nothing starts its adverts; the service started by SetUp
  // belongs to the fixture's engine.
  auto* r = fresh.ActiveScene()->CreateObject("Rewarded")->AddComponent<RewardedAdsManager>();
  int paid = 0;
  r->ShowRewardedAd([&] { ++paid; });
  for (int i = 0; i < 3; ++i) fresh.Frame(1.0 / 60);
  EXPECT_EQ(paid, 0);
}

}  // namespace
}  // namespace ty
