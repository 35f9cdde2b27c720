// The simulated advertising and consent services, as the game drives them headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ads/ads.h"
#include "platform/store/store_system.h"
#include "test_util.h"

namespace ty::ads {
namespace {

// Forty-eight hexadecimal digits with letters in both cases, so the tests that use it also show
// that upper case is accepted.
const std::string kKey = "0123456789abcdefABCDEF0123456789abcdef0123456789";

// Writes down callbacks in the order they arrive. Being a Component as well as a listener, it can
// be passed both as the owner and as the receiver.
struct Recorder : Component, RewardedVideoListener, ConsentInfoUpdateListener {
  std::vector<std::string> calls;
  // Reports Component's type, so Recorder and structs derived from it need no TY_REGISTER entry of
  // their own.
  const TypeInfo& Type() const override { return Component::StaticType(); }
  void onRewardedVideoLoaded(bool) override { calls.push_back("loaded"); }
  void onRewardedVideoFailedToLoad() override { calls.push_back("failedToLoad"); }
  void onRewardedVideoShowFailed() override { calls.push_back("showFailed"); }
  void onRewardedVideoShown() override { calls.push_back("shown"); }
  void onRewardedVideoFinished(double, std::string) override { calls.push_back("finished"); }
  void onRewardedVideoClosed(bool finished) override { calls.push_back(finished ? "closed:1" : "closed:0"); }
  void onRewardedVideoExpired() override { calls.push_back("expired"); }
  void onRewardedVideoClicked() override { calls.push_back("clicked"); }
  void onConsentInfoUpdated(Consent) override { calls.push_back("consentUpdated"); }
  void onFailedToUpdateConsentInfo(std::string) override { calls.push_back("consentFailed"); }
};

struct AdsServiceTest : test::EngineFixture {
  AdsService* ads = nullptr;
  Recorder* rec = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    // Play seconds and the consent answer live in the saves, so leftovers from another test would
    // change the pacing and the consent results.
    Prefs().DeleteAll();
    ads = &AdsService::Of(engine);
    // An empty value means that no answer is configured, which differs from a configured refusal.
    ads->headlessConsent.reset();
    ads->headlessRewardedFinishes = true;
    rec = scene->CreateObject("Listener")->AddComponent<Recorder>();
  }
};

TEST(AdsAppKey, OnlyFortyEightHexCharactersAreValid) {
  struct Case {
    std::string key;
    bool valid;
  } cases[] = {{kKey, true},
               {std::string(48, 'f'), true},
               {std::string(47, 'a'), false},
               {std::string(49, 'a'), false},
               {std::string(47, 'a') + "g", false},
               {std::string(47, 'a') + " ", false},
               {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidAppKey(c.key), c.valid) << c.key;
}

TEST(AdsAppKey, ABadKeyIsReportedWithoutItsValue) {
  Log::ClearErrors();
  // The length is right on purpose, so the letters alone cause the rejection.
  const std::string bad = "secretsecretsecretsecretsecretsecretsecretsecret";  // 48, not hexadecimal
  setenv("TY_ADS_APP_KEY", bad.c_str(), 1);
  EXPECT_EQ(AppKey(), "");
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_EQ(Log::Errors()[0].find("secret"), std::string::npos) << Log::Errors()[0];
  // The variable is read again on a later call, so changing it takes effect at once. A bad value
  // yields an empty key; only an unset variable falls back to the asset.
  setenv("TY_ADS_APP_KEY", kKey.c_str(), 1);
  EXPECT_EQ(AppKey(), kKey);
  unsetenv("TY_ADS_APP_KEY");
  EXPECT_TRUE(IsValidAppKey(AppKey()));  // the settings asset's key
  Log::ClearErrors();
}

TEST_F(AdsServiceTest, RequestsBeforeStartAreDroppedAndNothingStartsWithABadKey) {
  EXPECT_FALSE(ads->Show(AdType::Interstitial));
  EXPECT_FALSE(ads->Show(AdType::BannerTop));
  EXPECT_FALSE(ads->Initialize("not a key", AdType::All, Consent{}));
  EXPECT_FALSE(ads->IsInitialized(AdType::Interstitial));
  EXPECT_EQ(ads->counts.interstitials, 0);
  EXPECT_EQ(ads->counts.bannersShown, 0);
}

TEST_F(AdsServiceTest, InterstitialsAndBannersAreCountedAndOneHideHidesEitherPosition) {
  ASSERT_TRUE(ads->Initialize(kKey, AdType::All, Consent{}));
  // Without this the first ask would fall in the opening 120 seconds and be refused.
  ads->interstitialFreeSeconds = 0;  // no pacing here
  EXPECT_TRUE(ads->Show(AdType::Interstitial));
  EXPECT_TRUE(ads->Show(AdType::BannerTop));
  EXPECT_EQ(ads->BannerPosition(), AdType::BannerTop);
  ads->Hide(AdType::Banner);
  EXPECT_FALSE(ads->BannerVisible());
  EXPECT_TRUE(ads->Show(AdType::BannerBottom));
  ads->Hide(AdType::Banner);
  EXPECT_FALSE(ads->BannerVisible());
  nlohmann::json r;
  ads->Report(r);
  EXPECT_EQ(r["ads"]["interstitialsAsked"], 1);
  EXPECT_EQ(r["ads"]["interstitials"], 1);
  EXPECT_EQ(r["ads"]["bannersShown"], 2);
  EXPECT_EQ(r["ads"]["bannersHidden"], 2);
}

// The settings' pacing: none in the first 120 s of play since the installation (counted across runs
// in the saves), then at least 60 s between two. Every ask is counted; one that shows holds the
// game's time until it closes (headless: after its 3 s), and the time scale is as it was after.
TEST_F(AdsServiceTest, InterstitialsArePacedAndHoldTheGameWhileTheyShow) {
  EXPECT_EQ(ads->interstitialFreeSeconds, 120);
  EXPECT_EQ(ads->secondsBetweenInterstitials, 60);
  ASSERT_TRUE(ads->Initialize(kKey, AdType::All, Consent{}));
  const double dt = 0.1;
  // Takes a total of play seconds, not a duration, and rounds to whole frames because 0.1 has no
  // exact binary form. From 100, playTo(121) runs 21 / 0.1 = 210 frames.
  auto playTo = [&](double seconds) { Frames(int((seconds - ads->PlaySeconds()) / dt + 0.5), dt); };
  playTo(100);
  EXPECT_FALSE(ads->Show(AdType::Interstitial)) << "too soon after the installation";
  // The saved value may trail the played time by up to one ten-second step, hence 90 and not 100.
  EXPECT_GE(Prefs().GetInt("AdsPlaySeconds", 0), 90) << "kept every ten seconds of play";
  playTo(121);
  Time::SetTimeScale(0.5f);
  double before = engine.clock.time;
  EXPECT_TRUE(ads->Show(AdType::Interstitial));
  EXPECT_TRUE(ads->InterstitialShowing());
  EXPECT_EQ(Time::TimeScale(), 0);
  // 2.9 s stops just short of the advert's 3 s; the 0.3 s that follow carry it past the end.
  RunFor(2.9, dt);
  EXPECT_EQ(engine.clock.time, before) << "the game stands still beneath it";
  RunFor(0.3, dt);
  EXPECT_FALSE(ads->InterstitialShowing());
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.5f) << "as it was";
  before = engine.clock.time;
  RunFor(1, dt);
  EXPECT_NEAR(engine.clock.time - before, 0.5, 1e-4) << "and goes on at it";
  Time::SetTimeScale(1);
  // The last advert opened at about 121, so 170 is some 49 s later and 182 some 61 s, either side
  // of the 60 s gap.
  playTo(170);
  EXPECT_FALSE(ads->Show(AdType::Interstitial)) << "within a minute of the last";
  playTo(182);
  EXPECT_TRUE(ads->Show(AdType::Interstitial));
  // Asked at 100, 121, 170 and 182; shown at 121 and 182.
  EXPECT_EQ(ads->counts.interstitialsAsked, 4);
  EXPECT_EQ(ads->counts.interstitials, 2);

  // A scene change keeps the seconds played (a later run goes on from them) and closes the advert.
  engine.SetScene(std::make_unique<Scene>("next"));
  // The last ten-second mark was 180, so 181 or more proves that the scene change itself saves the
  // seconds.
  EXPECT_GE(Prefs().GetInt("AdsPlaySeconds", 0), 181);
  EXPECT_FALSE(ads->InterstitialShowing()) << "closed with its scene";
  EXPECT_EQ(Time::TimeScale(), 1);
}

TEST_F(AdsServiceTest, RewardedVideoReportsFinishedOnlyWhenWatchedToTheEnd) {
  ads->SetRewardedVideoListener(rec, rec);
  ads->Initialize(kKey, AdType::All, Consent{});
  // Lets calls caused by initialising arrive, so that clearing the list leaves just those of the
  // video.
  Frames(1);
  rec->calls.clear();
  ads->Show(AdType::RewardedVideo);
  EXPECT_TRUE(rec->calls.empty());  // outcomes arrive in a later frame
  Frames(1);
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"shown", "finished", "closed:1"}));

  ads->headlessRewardedFinishes = false;
  rec->calls.clear();
  ads->Show(AdType::RewardedVideo);
  Frames(1);
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"shown", "closed:0"}));
  EXPECT_EQ(ads->counts.rewardedStarted, 2);
  EXPECT_EQ(ads->counts.rewardedFinished, 1);
}

TEST_F(AdsServiceTest, ASecondVideoCannotStartWhileOneIsShowing) {
  ads->SetRewardedVideoListener(rec, rec);
  ads->Initialize(kKey, AdType::All, Consent{});
  EXPECT_TRUE(ads->Show(AdType::RewardedVideo));
  EXPECT_FALSE(ads->Show(AdType::RewardedVideo));
  // Lets the first video run to its close; until then a further Show is refused and not counted as
  // started.
  Frames(2);
  EXPECT_EQ(ads->counts.rewardedStarted, 1);
  EXPECT_TRUE(ads->Show(AdType::RewardedVideo));
}

TEST_F(AdsServiceTest, ConsentIsAskedOnlyUntilItHasBeenAnswered) {
  ads->RequestConsentInfoUpdate(kKey, rec, rec);
  // No frame runs in between: the decision can be read as soon as the request returns.
  EXPECT_EQ(ads->ShouldShowConsentDialog(), ShouldShow::False);  // no answer configured: no form

  ads->headlessConsent = true;
  ads->RequestConsentInfoUpdate(kKey, rec, rec);
  EXPECT_EQ(ads->ShouldShowConsentDialog(), ShouldShow::True);
  struct FormListener : ConsentFormListener {
    std::vector<std::string> calls;
    Consent closed;
    void onConsentFormLoaded() override { calls.push_back("loaded"); }
    void onConsentFormError(std::string) override { calls.push_back("error"); }
    void onConsentFormOpened() override { calls.push_back("opened"); }
    void onConsentFormClosed(Consent c) override {
      calls.push_back("closed");
      closed = c;
    }
  } fl;
  // The form reports to fl in later frames, so both locals must outlive the Frames calls below.
  ConsentForm form(*ads, rec, &fl);
  form.Load();
  Frames(1);
  ASSERT_TRUE(form.IsLoaded());
  form.ShowAsDialog();
  Frames(1);
  EXPECT_EQ(fl.calls, (std::vector<std::string>{"loaded", "opened", "closed"}));
  EXPECT_TRUE(fl.closed.Accepted());

  // headlessConsent is still set, so the change from True to False comes from the stored answer.
  ads->RequestConsentInfoUpdate(kKey, rec, rec);  // next start: answered already
  EXPECT_EQ(ads->ShouldShowConsentDialog(), ShouldShow::False);
  EXPECT_TRUE(ads->CurrentConsent().Accepted());
}

// Asks for a consent update for `victim`, then destroys it, within one frame.
class AskThenDestroy : public Component {
  TY_OBJECT(AskThenDestroy)
 public:
  Recorder* victim = nullptr;
  void Update() override {
    // Makes the request a one-off: victim is cleared below, and later frames return here.
    if (!victim) return;
    AdsService::Of(Engine::Get()).RequestConsentInfoUpdate(kKey, victim, victim);
    // The request's answer is still pending at this point, which is the case under test.
    Destroy(victim->gameObject());
    victim = nullptr;
  }
};

TY_REGISTER(AskThenDestroy) { t.Base<Component>(); }

TEST_F(AdsServiceTest, ListenersOfADestroyedOwnerAreNotCalled) {
  // Static because a local struct cannot use the function's ordinary locals, and because the count
  // must outlast the destroyed victim.
  static int victimCalls = 0;
  struct Victim : Recorder {
    void onConsentInfoUpdated(Consent) override { ++victimCalls; }
  };
  auto* victim = scene->CreateObject("Victim")->AddComponent<Victim>();
  auto* asker = scene->CreateObject("Asker")->AddComponent<AskThenDestroy>();
  asker->victim = victim;
  // One frame to ask and destroy, and two more in which a late callback would show up.
  Frames(3);
  EXPECT_EQ(asker->victim, nullptr);  // it asked
  EXPECT_EQ(victimCalls, 0);
}

}  // namespace
}  // namespace ty::ads
