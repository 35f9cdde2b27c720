// The questions put to the player: the yes/no dialog, the coins button that asks with it before a
// rewarded video, and the rating prompt after a stretch of play.
#include <gtest/gtest.h>

#include "game/data/data_manager.h"
#include "game/services/ads_manager.h"
#include "game/services/rewarded_ads_manager.h"
#include "game/shared/sequence_handler.h"
#include "game/ui/consent_dialog.h"
#include "game/ui/get_coins_button.h"
#include "game/ui/rate_manager.h"
#include "platform/ads/ads.h"
#include "platform/core/application.h"
#include "platform/net/url.h"
#include "platform/store/store_system.h"
#include "ui_fixture.h"

namespace ty {
namespace {

constexpr const char* kCoin = "<sprite=\"DollarIcon\" index=0>";

// The events are fixture members because the managers hold only Refs to them. Tests act by
// pressing the dialog's buttons and then read the money or the dialog's state.
struct PromptsTest : test::GameUIFixture {
  GpdrConsentChangedEvent consent;
  AmountChangeEvent coins;
  DataManager* dm = nullptr;
  ConsentDialogPanel* dialog = nullptr;
  ads::AdsService* ads = nullptr;
  // Read in SetUp, so a derived fixture has to change it in its constructor; googletest runs that
  // before SetUp.
  bool startAdverts = true;

  void SetUp() override {
    GameUIFixture::SetUp();
    Prefs().DeleteAll();
    ads = &ads::AdsService::Of(engine);
    ads->headlessConsent.reset();
    // Rewarded videos run to their end unless a test says otherwise.
    ads->headlessRewardedFinishes = true;
    GameObject* managers = scene->CreateObject("Managers");
    dm = managers->AddComponent<DataManager>();
    dm->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
    dm->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    managers->AddComponent<SequenceHandler>();
    // Without this manager no adverts are started, yet the rewarded one below still takes
    // requests, which then fail.
    if (startAdverts) managers->AddComponent<AdsManager>();
    managers->AddComponent<RewardedAdsManager>();
    dialog = MakePanel<ConsentDialogPanel>("ConsentDialogPanel");
    dialog->dialogText = Ref<ui::Text>(Label(dialog->gameObject(), "Question"));
    dialog->positiveButton = Ref<UIButton>(MakeButton(dialog->gameObject(), "Yes"));
    dialog->negativeButton = Ref<UIButton>(MakeButton(dialog->gameObject(), "No"));
    // The caption is the label that MakeButton puts under each button, so the buttons must exist
    // first.
    dialog->positiveButtonText = Ref<ui::Text>(dialog->positiveButton->GetComponentInChildren<ui::Text>());
    dialog->negativeButtonText = Ref<ui::Text>(dialog->negativeButton->GetComponentInChildren<ui::Text>());
    scene->CreateObject("Dialog")->AddComponent<ConsentDialog>()->consentDialogPanel = Ref<ConsentDialogPanel>(dialog);
    Frames(3);  // adverts started
  }
  ui::Text* Label(GameObject* parent, const char* name) {
    GameObject* go = scene->CreateObject(name, parent->transform());
    go->AddComponent<ui::RectTransform>();
    return go->AddComponent<ui::Text>();
  }
  UIButton* MakeButton(GameObject* parent, const char* name) {
    GameObject* go = scene->CreateObject(name, parent->transform());
    go->AddComponent<ui::RectTransform>();
    go->AddComponent<ui::Image>();
    go->AddComponent<ui::Button>();
    Label(go, "Label");
    return go->AddComponent<UIButton>();
  }
  // A press as the player makes it, a frame after the button appeared: the pop, then the answer.
  void Press(UIButton* b) {
    Frames(1);
    b->ButtonWidget()->Press();
    RunFor(0.5);
  }
  bool DialogShown() const { return !dialog->GetComponent<UIElement>()->IsHidden(); }
};

TEST_F(PromptsTest, EachAnswerRunsOnlyItsOwnActionOnceAndHidesTheDialog) {
  int yes = 0, no = 0;
  ConsentDialog* asker = Services::Get<ConsentDialog>();
  ASSERT_NE(asker, nullptr);
  asker->AskForConsent(
      "Sure?", "Watch", "No", [&] { ++yes; }, [&] { ++no; });
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(dialog->dialogText->text, "Sure?");
  EXPECT_EQ(dialog->positiveButtonText->text, "Watch");
  EXPECT_EQ(dialog->negativeButtonText->text, "No");
  Press(dialog->positiveButton.Get());
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(no, 0);
  EXPECT_FALSE(DialogShown());
  // Called directly, since the hidden dialog can no longer be pressed.
  dialog->ConsentAccepted();  // a late second answer: the actions are gone
  EXPECT_EQ(yes, 1);

  // A new question replaces the actions of one left unanswered; a side without one only hides.
  asker->AskForConsent(
      "First?", "A", "B", [&] { yes += 10; }, [&] { no += 10; });
  // Gives no action for "No". The amounts 1, 10 and 100 differ so that a sum would tell which
  // action ran: a leftover from the first question would make no 10 instead of 0.
  asker->AskForConsent("Second?", "A", "B", [&] { yes += 100; });
  Press(dialog->negativeButton.Get());
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(no, 0);
  EXPECT_FALSE(DialogShown());
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(PromptsTest, AnActionAskingAgainRunsToItsEndFromItsOwnCopy) {
  ConsentDialog* asker = Services::Get<ConsentDialog>();
  std::string seen;
  auto big = std::make_shared<std::string>(1000, 'x');  // state the action's closure owns
  // Asking again inside the action replaces the stored action that is just running. Reading big
  // afterwards works only if the dialog runs a copy, because the captured pointer is destroyed
  // together with the closure that holds it.
  asker->AskForConsent("Q", "Y", "N", [&, big] {
    asker->AskForConsent("Again?", "Y", "N", [] {});
    seen = *big;  // still alive though the stored action was replaced
  });
  Press(dialog->positiveButton.Get());
  EXPECT_EQ(seen.size(), 1000u);
}

struct CoinsButtonTest : PromptsTest {
  GetCoinsButton* coinsButton = nullptr;
  ui::Text* caption = nullptr;
  void SetUp() override {
    PromptsTest::SetUp();
    UIButton* b = MakeButton(canvas, "GetCoinsButton");
    caption = b->GetComponentInChildren<ui::Text>();
    // The component finds the UIButton on its own object by itself; the caption has to be given to
    // it.
    coinsButton = b->gameObject()->AddComponent<GetCoinsButton>();
    coinsButton->buttonText = Ref<ui::Text>(caption);
    Frames(1);
  }
  bool Interactable() const { return coinsButton->button->ButtonWidget()->interactable; }
};

TEST_F(CoinsButtonTest, AWatchedVideoPaysOnceThenTheButtonRestsFiveMinutesInRealTime) {
  EXPECT_EQ(caption->text, std::string("Get 10000 ") + kCoin + "o");
  Press(coinsButton->button.Get());
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(dialog->dialogText->text, std::string("Watch a short video ad to get 10000 ") + kCoin + "   ?");
  EXPECT_EQ(dialog->positiveButtonText->text, "Watch");
  EXPECT_EQ(dialog->negativeButtonText->text, "No");
  Press(dialog->positiveButton.Get());
  EXPECT_EQ(dm->Money(), 10000);
  EXPECT_FALSE(Interactable());
  EXPECT_FALSE(coinsButton->Active());
  // The rest is 300 s, and the answer's press has already run a part of a second of it. The
  // caption drops the fraction, so 299 whole seconds read 4:59.
  EXPECT_EQ(caption->text, "4:59");

  Time::SetTimeScale(0);  // a pause does not stretch the rest
  RunFor(150, 0.25);
  EXPECT_EQ(caption->text, "2:29");
  EXPECT_FLOAT_EQ(coinsButton->SecondsLeft(), 149);
  // 150 + 149.6 = 299.6 s after the first caption: it already reads 0:00, but the button must stay
  // locked until the last second is over. One more second frees it.
  RunFor(149.6, 0.25);
  EXPECT_EQ(caption->text, "0:00");
  EXPECT_FALSE(Interactable());
  RunFor(1, 0.25);
  EXPECT_TRUE(Interactable());
  EXPECT_EQ(caption->text, std::string("Get 10000 ") + kCoin + "o");
  // Still the one payment: the end of the rest pays nothing.
  EXPECT_EQ(dm->Money(), 10000);
  EXPECT_TRUE(Log::Errors().empty());
}

// The failed video is tested by CoinsWithoutAdvertsTest, since it needs a SetUp that starts no
// adverts.
TEST_F(CoinsButtonTest, NoPaymentForNoAClosedOrAFailedVideoAndTheButtonStaysActive) {
  struct Case {
    const char* name;
    std::function<void(CoinsButtonTest&)> setUp;
    bool watch;
  };
  for (const Case& c : {
           Case{"no", [](CoinsButtonTest&) {}, false},
           Case{"closed early", [](CoinsButtonTest& t) { t.ads->headlessRewardedFinishes = false; }, true},
       }) {
    SCOPED_TRACE(c.name);
    c.setUp(*this);
    Press(coinsButton->button.Get());
    Press(c.watch ? dialog->positiveButton.Get() : dialog->negativeButton.Get());
    Frames(3);
    EXPECT_EQ(dm->Money(), 0);
    EXPECT_TRUE(Interactable());
    EXPECT_FALSE(DialogShown());
    // Put back so that the next case starts from a video that finishes.
    ads->headlessRewardedFinishes = true;
  }
}

// Adverts that never started (no consent outcome yet): the video fails to show.
struct CoinsWithoutAdvertsTest : CoinsButtonTest {
  CoinsWithoutAdvertsTest() { startAdverts = false; }
};

TEST_F(CoinsWithoutAdvertsTest, AVideoThatFailsToShowPaysNothing) {
  Press(coinsButton->button.Get());
  Press(dialog->positiveButton.Get());
  Frames(3);
  // Shows that no video began at all, rather than one that was closed without pay.
  EXPECT_EQ(ads->counts.rewardedStarted, 0);
  EXPECT_EQ(dm->Money(), 0);
  EXPECT_TRUE(Interactable());
}

struct RatingTest : test::GameUIFixture {
  GpdrConsentChangedEvent consent;
  DataManager* dm = nullptr;
  RatePanel* panel = nullptr;
  RateManager* rate = nullptr;
  void SetUp() override {
    GameUIFixture::SetUp();
    Prefs().DeleteAll();
    StartScene();
  }
  // The managers and the prompt of a fresh scene.
  void StartScene() {
    // Replaces the scene the base fixture made, so its scene, canvas, ui and panels pointers are
    // all set again; MakePanel and the frames rely on them. The store is left alone, which lets an
    // answer given in one scene be seen in the next.
    engine.SetScene(std::make_unique<Scene>("yard"));
    scene = engine.ActiveScene();
    canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<ui::RectTransform>();
    canvas->AddComponent<ui::Canvas>();
    GameObject* managers = scene->CreateObject("Managers");
    ui = managers->AddComponent<UISystemManager>();
    panels = managers->AddComponent<PanelsManager>();
    dm = managers->AddComponent<DataManager>();
    dm->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
    panel = MakePanel<RatePanel>("RatePanel");
    rate = managers->AddComponent<RateManager>();
    rate->ratePanel = Ref<RatePanel>(panel);
    // The time scale outlives a scene, and a prompt left open would have it at 0, where nothing is
    // counted.
    Time::SetTimeScale(1);
  }
  bool Shown() const { return !panel->GetComponent<UIElement>()->IsHidden(); }
  void Play(double seconds) { RunFor(seconds, 0.25); }
};

TEST_F(RatingTest, TheGameStopsForThePromptAfter540SecondsOfUnpausedPlay) {
  Play(539.5);
  EXPECT_FALSE(Shown());
  Time::SetTimeScale(0);  // a minute's pause is not counted
  Play(60);
  Time::SetTimeScale(1);
  EXPECT_FALSE(Shown());
  // 539.5 s + 1 s = 540.5 s of running time; with the paused minute counted, the prompt would have
  // come before this.
  Play(1);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(Time::TimeScale(), 0.f);
  EXPECT_EQ(rate->Counted(), 540);
}

TEST_F(RatingTest, RateLaterAsksAgainAfterAnother540Seconds) {
  Play(541);
  ASSERT_TRUE(Shown());
  rate->RateLater();
  EXPECT_EQ(Time::TimeScale(), 1.f);
  EXPECT_FALSE(Shown());
  // The count starts from zero after "later". The prompt came at 540 s and stopped time, so the
  // rest of the 541 s didn't count: 539 s are too few and 2 more are enough.
  Play(539);
  EXPECT_FALSE(Shown());
  Play(2);
  EXPECT_TRUE(Shown());
  EXPECT_TRUE(dm->AskForRating());
}

TEST_F(RatingTest, NeverAndRateAreRememberedAndThePromptNeverComesBack) {
  for (bool never : {true, false}) {
    SCOPED_TRACE(never ? "never" : "rate");
    // Forgets the previous round's answer, and does so before the new scene's managers can read
    // it.
    Prefs().DeleteAll();
    StartScene();
    Play(541);
    ASSERT_TRUE(Shown());
    size_t opened = net::OpenedUrls().size();
    if (never) rate->NeverRate();
    else rate->Rate();
    EXPECT_EQ(Time::TimeScale(), 1.f);
    EXPECT_FALSE(dm->AskForRating());
    EXPECT_EQ(Shown(), !never);  // "rate" leaves the prompt open
    if (!never) {
      ASSERT_EQ(net::OpenedUrls().size(), opened + 1);
      EXPECT_EQ(net::OpenedUrls().back(), "market://details?id=" + std::string(Application::Identifier()));
    }
    StartScene();  // the next scene counts no more
    // More than twice 540 s, so a count that had merely started over would show the prompt.
    Play(1100);
    EXPECT_FALSE(Shown());
    // The stored answer stops the counting itself, not just the prompt.
    EXPECT_EQ(rate->Counted(), 0);
  }
}

}  // namespace
}  // namespace ty
