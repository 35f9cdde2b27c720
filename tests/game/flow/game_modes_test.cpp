/*
 * Checks how a play session is scored, set up and interrupted. The pure functions for reward,
 * score and time text are tested on tables of values. The mode tests build a handler on an
 * inactive object, attach creators, choose a mode and then activate it, because the choice is made
 * on waking. The game manager tests begin with wiped preferences and count the adverts requested
 * at start, on pause and on resume.
 */
#include <gtest/gtest.h>

#include "game/data/data_manager.h"
#include "game/flow/game_modes.h"
#include "game/services/ads_manager.h"
#include "game/shared/my_utils.h"
#include "platform/store/store_system.h"
#include "test_util.h"

namespace ty {
namespace {

TEST(ActionModeTest, RewardAndScoreRoundHalvesToEven) {
  struct Case {
    float seconds;
    int reward;
    float score;
  };
  // The figures fit 10000 / seconds for the reward and 2.3 * seconds for the score. For 32 seconds
  // the reward 312.5 goes to the even 312; for the score, 5 seconds give 11.5, which goes up to
  // 12, and 15 give 34.5, which goes down to 34.
  for (Case c : {Case{40, 250, 92}, Case{32, 312, 74}, Case{5, 2000, 12}, Case{15, 667, 34}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(ActionMode::RewardFor(c.seconds), c.reward);
    EXPECT_EQ(ActionMode::ScoreFor(c.seconds), c.score);
  }
  EXPECT_EQ(ActionMode::RewardFor(0), 0);  // a run with no frame pays nothing instead of overflowing
}

TEST(MyUtilsTest, FormattedTime) {
  struct Case {
    float t;
    const char* text;
  };
  // Fractions of a second are cut off, not rounded, so 59.99 stays 0:59. Minutes do not roll over
  // into hours: 3725 = 62 * 60 + 5 gives 62:05.
  for (Case c : {Case{125.7f, "2:05"}, Case{59.99f, "0:59"}, Case{600, "10:00"}, Case{3725, "62:05"}, Case{0, "0:00"}})
    EXPECT_EQ(MyUtils::FormattedTime(c.t), c.text) << c.t;
}

struct ModesTest : test::EngineFixture {
  GameObject* handlerGo = nullptr;
  GameModeHandler* handler = nullptr;
  GameModeData modeData;
  Player* player = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    player = scene->CreateObject("Player")->AddComponent<Player>();
    handlerGo = scene->CreateObject("Modes");
    handlerGo->SetActive(false);  // configured before it wakes, as level content would be
    handler = handlerGo->AddComponent<GameModeHandler>();
    handler->modeData = Ref<GameModeData>(&modeData);
  }
};

TEST_F(ModesTest, CreatorOfTheSelectedModeSetsTheSceneUp) {
  // A second creator on the same object makes the handler really choose by mode.
  auto* sandbox = handlerGo->AddComponent<SandboxModeCreatorCreator>();
  auto* action = handlerGo->AddComponent<ActionModeCreator>();
  auto* actionMode = handlerGo->AddComponent<ActionMode>();
  action->modeProcessor = Ref<ModeProcessor>(actionMode);
  GameObject* both = scene->CreateObject("both");
  GameObject* on = scene->CreateObject("on");
  on->SetActive(false);
  // The empty third entry must be skipped without harm. The object named both is also in the
  // disable list, which is applied after this one.
  action->objectsToEnable = {Ref<GameObject>(on), Ref<GameObject>(both), Ref<GameObject>()};
  action->objectsToDisable = {Ref<GameObject>(both)};
  GameObject* spawn = scene->CreateObject("spawn");
  spawn->transform()->SetPositionAndRotation({3, 1, 4}, Euler(0, 90, 0));
  action->spawnPoint = Ref<Transform>(spawn->transform());
  RagdollSettings rs;
  action->ragdollSettings = Ref<RagdollSettings>(&rs);
  (void)sandbox;
  // The mode has to be set before the object is activated, since the handler picks its creator
  // then.
  modeData.SetValue(GameMode::Action);
  handlerGo->SetActive(true);
  Frames(2);
  EXPECT_EQ(handler->_currentModeCreator.Get(), action);
  EXPECT_TRUE(on->ActiveSelf());
  EXPECT_FALSE(both->ActiveSelf());  // listed in both: ends switched off
  EXPECT_NEAR(player->transform()->Position().x, 3, 1e-5);
  EXPECT_NEAR(player->transform()->EulerAnglesWorld().y, 90, 1e-3);
  EXPECT_EQ(player->GetRagdollSettings(), &rs);
  EXPECT_TRUE(actionMode->modeRunning);
  // The clock has already run during the two frames above, so one second is measured from here;
  // the 0.02 leaves room for uneven frame steps.
  float before = actionMode->timeElapsed;
  RunFor(1.0);
  EXPECT_NEAR(actionMode->timeElapsed - before, 1.0, 0.02);
}

TEST_F(ModesTest, UnknownModeSelectsNoCreator) {
  handlerGo->AddComponent<SandboxModeCreatorCreator>();
  // A value that matches no creator must leave the current creator empty, not fall back to the one
  // present.
  modeData.SetValue(GameMode(7));
  handlerGo->SetActive(true);
  Frames(1);
  EXPECT_FALSE(handler->_currentModeCreator);
}

struct GameManagerTest : test::EngineFixture {
  AdsManager* ads = nullptr;
  DataManager* dm = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    // The first-game flag is stored between runs, so it is wiped before the managers are created.
    Prefs().DeleteAll();
    ads = scene->CreateObject("Ads")->AddComponent<AdsManager>();
    dm = scene->CreateObject("Data")->AddComponent<DataManager>();
  }
};

TEST_F(GameManagerTest, FirstGameShowsNoInterstitialLaterOnesDo) {
  scene->CreateObject("GM")->AddComponent<GameManager>();
  Frames(1);
  EXPECT_EQ(ads->interstitialsRequested, 0);
  // Starting the first game also clears the flag, which is what makes the second manager ask for
  // an advert.
  EXPECT_FALSE(dm->FirstGame());
  scene->CreateObject("GM2")->AddComponent<GameManager>();  // the next play scene
  Frames(1);
  EXPECT_EQ(ads->interstitialsRequested, 1);
}

TEST_F(GameManagerTest, PauseAndContinueAskForAdvertsAsConfigured) {
  auto* gmGo = scene->CreateObject("GM");
  auto* gm = gmGo->AddComponent<GameManager>();
  auto* panel = scene->CreateObject("Pause")->AddComponent<PausePanel>();
  gm->pausePanel = Ref<Panel>(panel);
  Frames(1);
  // Taken after the start frame, so an advert requested at start does not disturb the counts that
  // follow.
  int base = ads->interstitialsRequested;
  gm->PauseGame();
  EXPECT_EQ(Time::TimeScale(), 0.f);
  EXPECT_EQ(ads->interstitialsRequested, base + 1);  // on pause by default
  gm->ContinueGame();
  EXPECT_EQ(Time::TimeScale(), 1.f);
  EXPECT_EQ(ads->interstitialsRequested, base + 1);  // not on resume by default
  // With the setting off, a full pause and resume adds no request, so the total stays at the one
  // from the first pause.
  ads->adOnPause = false;
  gm->PauseGame();
  gm->ContinueGame();
  EXPECT_EQ(ads->interstitialsRequested, base + 1);
}

}  // namespace
}  // namespace ty
