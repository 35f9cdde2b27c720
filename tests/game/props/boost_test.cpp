// The throw boost as the HUD offers it: the boost button opens the boost panel (the game stands
// still, a banner at the top), a video watched to the end boosts every throw for two minutes of game
// time while the button counts down; a declined video changes nothing.
#include <gtest/gtest.h>

#include "game/services/ads_manager.h"
#include "game/services/boost.h"
#include "game/services/rewarded_ads_manager.h"
#include "game/ui/panel.h"
#include "game/ui/ui_system_manager.h"
#include "platform/scene/content.h"
#include "platform/store/store_system.h"
#include "platform/ui/ui_system.h"
#include "test_util.h"

namespace ty {
namespace {

// The boost's corner of a play scene: its services, the HUD button and the panel, wired as in a level.
constexpr const char* kBoostCorner = R"({"scene": "BoostCorner", "objects": [
  {"id": "managers", "name": "Managers", "components": [
    {"type": "AdsManager"}, {"type": "RewardedAdsManager"},
    {"type": "Boost", "fields": {"boostButton": "#hudBoostButton", "boostButtonText": "#hudBoostButtonLabel"}}]},
  {"id": "hud", "name": "HUD", "components": [
    {"type": "Canvas", "fields": {"sortOrder": 10}},
    {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}],
   "children": [
    {"name": "UISystemManager", "components": [
      {"type": "AudioSource", "fields": {"playOnAwake": false}}, {"type": "UISystemManager"}]},
    {"name": "PanelsManager", "components": [{"type": "PanelsManager"}]},
    {"id": "hudBoostButton", "name": "BoostButton", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [1, 1], "anchorMax": [1, 1],
                                           "anchoredPosition": [-90, -240], "sizeDelta": [120, 120]}},
      {"type": "Image", "fields": {"sprite": "Knob", "color": [1, 1, 1, 0.7]}},
      {"type": "Button", "fields": {"onClick": [{"target": "#hudBoostPanel", "method": "ShowPanel"}]}},
      {"type": "UIButton", "fields": {"clickClip": "@sounds/click.wav"}}],
     "children": [
      {"id": "hudBoostButtonLabel", "name": "Label", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
        {"type": "Text", "fields": {"text": "Boost", "fontSize": 32, "alignment": "MiddleCenter", "bold": true,
                                    "raycastTarget": false}}]}]},
    {"id": "hudBoostPanel", "name": "BoostPanel", "components": [
      {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
      {"type": "Image", "fields": {"color": [0, 0, 0, 0.6]}},
      {"type": "UIElement", "fields": {"elementName": "BoostPanel"}},
      {"type": "BoostPanel"}],
     "children": [
      {"name": "WatchButton", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
                                             "anchoredPosition": [0, 100], "sizeDelta": [520, 130]}},
        {"type": "Image", "fields": {"sprite": "Panel", "type": "Sliced"}},
        {"type": "Button", "fields": {"onClick": [{"target": "#managers", "method": "WatchVideo"},
                                                  {"target": "#hudBoostPanel", "method": "HidePanel"}]}},
        {"type": "UIButton", "fields": {"clickClip": "@sounds/click.wav"}}]},
      {"name": "CloseButton", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
                                             "anchoredPosition": [0, -60], "sizeDelta": [520, 130]}},
        {"type": "Image", "fields": {"sprite": "Panel", "type": "Sliced"}},
        {"type": "Button", "fields": {"onClick": [{"target": "#hudBoostPanel", "method": "HidePanel"}]}},
        {"type": "UIButton", "fields": {"clickClip": "@sounds/click.wav"}}]}]}
  ]}
]})";

constexpr double kStep = 0.02;

struct BoostServiceTest : test::EngineFixture {
  test::TempDir dir;
  ads::AdsService* service = nullptr;
  Boost* boost = nullptr;
  BoostPanel* panel = nullptr;
  ui::Button* button = nullptr;
  ui::Text* caption = nullptr;

  void SetUp() override {
    test::EngineFixture::SetUp();
    Prefs().DeleteAll();
    ui::UISystem::Of(engine);
    service = &ads::AdsService::Of(engine);
    service->headlessConsent.reset();
    service->headlessRewardedFinishes = true;
    std::vector<std::string> errors;
    auto corner = LoadSceneFile(dir.Write("boost.json", kBoostCorner), 1, &errors);
    ASSERT_TRUE(corner && errors.empty()) << (errors.empty() ? "unreadable" : errors[0]);
    engine.SetScene(std::move(corner));
    scene = engine.ActiveScene();
    for (auto& o : scene->Objects()) {
      if (auto* b = o->GetComponent<Boost>()) boost = b;
      if (auto* p = o->GetComponent<BoostPanel>()) panel = p;
    }
    ASSERT_TRUE(boost && panel);
    button = boost->boostButton.Get();
    caption = boost->boostButtonText.Get();
    ASSERT_TRUE(button && caption);
    Frames(3, kStep);  // the advertising service started, the panel registered and hidden
    ASSERT_EQ(Services::Find<Boost>(), boost);
  }
  void Seconds(double s) { Frames(int(s / kStep + 0.5), kStep); }
  void Click(const char* name) {
    ASSERT_TRUE(ui::UISystem::Of(engine).Click(name)) << name;
    Seconds(0.5);  // pressed, released, the panel slid
  }
  // Through the HUD: open the panel, watch, the panel closes; the video's answer arrives a frame or
  // two later. `started` is the game time at which the boost began (or none came).
  double started = -1;
  void WatchThroughThePanel() {
    Click("BoostButton");
    EXPECT_EQ(Time::TimeScale(), 0);
    EXPECT_EQ(service->BannerPosition(), 16);
    ASSERT_TRUE(ui::UISystem::Of(engine).Click("WatchButton"));
    for (int i = 0; i < 25 && boost->boostMultiplier == 1; ++i) Frames(1, kStep);
    started = Time::Now();
    EXPECT_EQ(Time::TimeScale(), 1);
    EXPECT_FALSE(service->BannerVisible());
  }
  bool Idle() const {
    return boost->boostMultiplier == 1 && button->interactable && caption->text == Boost::BUTTON_TEXT;
  }
};

TEST_F(BoostServiceTest, AWatchedVideoBoostsForTwoMinutesOfGameTimeCountingDown) {
  WatchThroughThePanel();
  ASSERT_FLOAT_EQ(boost->boostMultiplier, 1.25f);
  EXPECT_FALSE(button->interactable);
  EXPECT_EQ(caption->text, "1:59");

  // Every caption shown, and the game time at which the button came back.
  std::vector<std::string> captions{caption->text};
  double idleAt = -1;
  bool lockedWhileCounting = true;
  auto follow = [&](double seconds) {
    for (int i = 0; i < int(seconds / kStep + 0.5); ++i) {
      Frames(1, kStep);
      if (caption->text != captions.back()) captions.push_back(caption->text);
      if (caption->text != Boost::BUTTON_TEXT)
        lockedWhileCounting &= boost->boostMultiplier == 1.25f && !button->interactable;
      else if (idleAt < 0) idleAt = Time::Now();
    }
  };
  follow(60);
  // Paused halfway (the boost panel freezes the game): nothing moves for as long as it is open.
  panel->ShowPanel();
  std::string frozen = caption->text;
  float pausedAt = Time::Now();
  follow(30);
  EXPECT_EQ(caption->text, frozen);
  EXPECT_EQ(Time::Now(), pausedAt);
  panel->HidePanel();
  EXPECT_EQ(Time::TimeScale(), 1);
  follow(65);

  EXPECT_TRUE(lockedWhileCounting);
  EXPECT_TRUE(Idle());
  // 120 s of game time; each one-second wait may end up to a frame late.
  EXPECT_GE(idleAt - started, 120 - 1e-3);
  EXPECT_LE(idleAt - started, 120 + 121 * kStep);
  ASSERT_EQ(captions.size(), 121u);  // 1:59 .. 0:00, then the idle caption
  EXPECT_EQ(captions[1], "1:58");
  EXPECT_EQ(captions[59], "1:00");
  EXPECT_EQ(captions[60], "0:59");
  EXPECT_EQ(captions[119], "0:00");
  EXPECT_EQ(captions[120], "Boost");
  EXPECT_TRUE(Log::Errors().empty()) << Log::Errors()[0];
}

TEST_F(BoostServiceTest, ADeclinedVideoLeavesItIdleARunningBoostAsksForNoVideoAndARewardRestartsIt) {
  service->headlessRewardedFinishes = false;
  WatchThroughThePanel();
  Seconds(1);
  EXPECT_TRUE(Idle());

  // Closing the panel without watching changes nothing either.
  Click("BoostButton");
  EXPECT_EQ(Time::TimeScale(), 0);
  Click("CloseButton");
  EXPECT_EQ(Time::TimeScale(), 1);
  EXPECT_TRUE(Idle());

  service->headlessRewardedFinishes = true;
  boost->WatchVideo();
  Seconds(0.5);
  ASSERT_FLOAT_EQ(boost->boostMultiplier, 1.25f);
  int videos = service->counts.rewardedStarted;
  boost->WatchVideo();  // the locked button, called from code
  Seconds(1);
  EXPECT_EQ(service->counts.rewardedStarted, videos);
  EXPECT_EQ(caption->text, "1:58");  // the running boost goes on undisturbed

  // A reward arriving during a boost starts the full time again on one clock.
  boost->ApplyBoostCallback();
  std::vector<std::string> captions{caption->text};
  for (int i = 0; i < int(4.5 / kStep); ++i) {
    Frames(1, kStep);
    if (caption->text != captions.back()) captions.push_back(caption->text);
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"1:59", "1:58", "1:57", "1:56", "1:55"}));
  EXPECT_TRUE(Log::Errors().empty()) << Log::Errors()[0];
}

TEST_F(BoostServiceTest, TheFirstLiveBoostIsTheScenesAndTheOnlyOneReported) {
  auto* second = scene->CreateObject("SecondBoost")->AddComponent<Boost>();
  EXPECT_EQ(Services::Find<Boost>(), boost);
  boost->ApplyBoostCallback();
  second->ApplyBoostCallback();
  second->boostMultiplier = 3;
  EXPECT_FLOAT_EQ(engine.BuildReport()["boostMultiplier"].get<float>(), 1.25f);

  Destroy(boost);
  Frames(1, kStep);
  EXPECT_FALSE(Services::Find<Boost>());  // the destroyed one counts as none ...
  EXPECT_FALSE(engine.BuildReport().contains("boostMultiplier"));
  auto* third = scene->CreateObject("ThirdBoost")->AddComponent<Boost>();
  EXPECT_EQ(Services::Find<Boost>(), third);  // ... so the next to wake takes its place
  EXPECT_FLOAT_EQ(engine.BuildReport()["boostMultiplier"].get<float>(), 1.f);

  // A video finished after its boost was destroyed pays into nothing.
  third->WatchVideo();
  Destroy(third);
  Seconds(0.5);
  EXPECT_FALSE(Services::Find<Boost>());
}

TEST_F(BoostServiceTest, ThePanelPausesWithoutAnAdvertisingManagerToo) {
  Destroy(Services::Find<AdsManager>());
  Frames(1, kStep);
  Log::ClearErrors();
  panel->ShowPanel();
  EXPECT_EQ(Time::TimeScale(), 0);
  panel->HidePanel();
  EXPECT_EQ(Time::TimeScale(), 1);
  EXPECT_TRUE(Log::Errors().empty()) << Log::Errors()[0];
}

}  // namespace
}  // namespace ty
