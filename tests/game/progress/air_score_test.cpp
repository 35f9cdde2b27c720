// The air score over real UI: counting, combos, payment on landing, the panel hiding 2 s later.
#include "game/progress/air_score_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "../ui/ui_fixture.h"
#include "game/data/data_manager.h"
#include "game/shared/game_events.h"
#include "game/ui/notifications.h"

namespace ty {
namespace {

// Wires the score system to its panel, its two channels and a notification panel, and records the
// score that each channel carries when raised.
struct AirScoreTest : test::GameUIFixture {
  AmountChangeEvent coins;
  GpdrConsentChangedEvent consent;
  GameEvent finished, combo;
  std::vector<int> finishedScores, comboScores;
  DataManager* dm = nullptr;
  AirScoreSystem* air = nullptr;
  AirScorePanel* panel = nullptr;
  ui::Text* scoreText = nullptr;
  ui::Text* notificationText = nullptr;

  void SetUp() override {
    GameUIFixture::SetUp();
    dm = scene->CreateObject("Data")->AddComponent<DataManager>();
    dm->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    dm->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
    auto* notePanel = MakePanel<NotificationPanel>("Notification");
    notificationText = notePanel->gameObject()->AddComponent<ui::Text>();
    notePanel->notificationText = Ref<ui::Text>(notificationText);
    auto* notes = scene->CreateObject("Notes")->AddComponent<NotificationSystem>();
    notes->notificationPanel = Ref<NotificationPanel>(notePanel);
    panel = MakePanel<AirScorePanel>("AirScorePanel");
    scoreText = panel->gameObject()->AddComponent<ui::Text>();
    panel->scoreText = Ref<ui::Text>(scoreText);
    air = scene->CreateObject("AirScore")->AddComponent<AirScoreSystem>();
    air->scorePanel = Ref<AirScorePanel>(panel);
    air->finishedEvent = Ref<GameEvent>(&finished);
    air->comboEvent = Ref<GameEvent>(&combo);
    // The scores are copied during the raise, since a channel holds only its latest score; the
    // vectors also show how often each channel was raised.
    finished.Event().AddListener(air, [this](GameEvent* e) { finishedScores.push_back(e->Score()); });
    combo.Event().AddListener(air, [this](GameEvent* e) { comboScores.push_back(e->Score()); });
    Frames(1, 0.01);
  }
  bool PanelShown() const { return !panel->GetComponent<UIElement>()->IsHidden(); }
  // Steps of 0.01 s are fine enough to place a check shortly before or after the 0.2 s start and
  // the 2 s hide.
  void Seconds(double s) { RunFor(s, 0.01); }
};

// Follows one flight from throw to hidden panel. The count starts at about 0.2 s, so by the check
// at 1.25 s it has run for some 1.05 s: 3 + 52 points or so, inside the tolerance of 6 around 53.
TEST_F(AirScoreTest, OneThrowThenLandingPaysThePointsWithoutACombo) {
  air->StartCalculation();
  Seconds(0.1);
  EXPECT_FALSE(air->Scoring());  // counting starts 0.2 s after the throw
  Seconds(0.15);
  ASSERT_TRUE(air->Scoring());
  EXPECT_TRUE(PanelShown());
  Seconds(1.0);
  // 50 points per second of game time, the first 3 at once.
  EXPECT_NEAR(air->airScore, 3 + 50 * 1.0, 6);
  EXPECT_EQ(scoreText->text, "Score: " + std::to_string(air->airScore));
  // Taken before landing, because StopCalculation sets airScore back to 0.
  int points = air->airScore;
  air->StopCalculation();
  EXPECT_EQ(dm->Money(), points);
  EXPECT_EQ(finishedScores, std::vector<int>{points});
  // The combo channel is raised for a single throw too, with 1; only the notification is left out.
  EXPECT_EQ(comboScores, std::vector<int>{1});
  EXPECT_EQ(notificationText->text, "");
  EXPECT_EQ(air->airScore, 0);
  EXPECT_EQ(air->comboScore, 0);
  Seconds(1.9);
  EXPECT_TRUE(PanelShown());
  Seconds(0.2);
  EXPECT_FALSE(PanelShown());
}

// The second throw comes while the count is running, so it raises the combo to 2 and leaves the
// points to go on growing.
TEST_F(AirScoreTest, SecondThrowInAFlightIsACombo) {
  air->StartCalculation();
  Seconds(0.5);
  int before = air->airScore;
  air->StartCalculation();
  EXPECT_EQ(notificationText->text, "Combo x2");
  Seconds(0.3);
  EXPECT_GT(air->airScore, before);  // not restarted from 0
  air->StopCalculation();
  EXPECT_EQ(comboScores, std::vector<int>{2});
}

TEST_F(AirScoreTest, LandingBeforeTheCountStartsDoesNothing) {
  dm->SetMoney(10);
  air->StartCalculation();
  Seconds(0.1);
  air->StopCalculation();
  EXPECT_EQ(dm->Money(), 10);
  EXPECT_TRUE(finishedScores.empty());
  // Such a landing leaves the throw counted as well, so the combo stays at 1 instead of going back
  // to 0.
  EXPECT_EQ(air->comboScore, 1);
  Seconds(0.15);
  EXPECT_TRUE(air->Scoring());  // the delayed start still comes
}

// The landing at 1.0 s sets the hide for 3.0 s. The throw at 2.8 s starts counting at about the
// same moment, and the check comes at 3.05 s.
TEST_F(AirScoreTest, ThrowSoonAfterLandingKeepsThePanelUpAndStartsAFreshFlight) {
  air->StartCalculation();
  Seconds(1.0);
  air->StopCalculation();
  Seconds(1.8);
  air->StartCalculation();
  EXPECT_EQ(air->comboScore, 1);
  Seconds(0.25);  // its delayed start comes before the hide at 2 s, and cancels it
  ASSERT_TRUE(air->Scoring());
  // A fresh count has had about 0.05 s: 3 points at once plus 2 or 3 more. Points carried over
  // from the first flight would be far above 9.
  EXPECT_LE(air->airScore, 9);
  Seconds(1.0);
  EXPECT_TRUE(PanelShown());
}

TEST_F(AirScoreTest, PausedCountHoldsAndNothingMovesAtTimeScaleZero) {
  air->StartCalculation();
  Seconds(0.5);
  air->Pause();
  int held = air->airScore;
  Seconds(0.5);
  EXPECT_EQ(air->airScore, held);
  EXPECT_EQ(scoreText->text, "Score: " + std::to_string(held));
  air->Continue();
  Seconds(0.3);
  EXPECT_GT(air->airScore, held);
  air->StopCalculation();

  // The 0.2 s delay runs on game time: a full second at scale 0 does not use it up, and 0.25 s at
  // scale 1 does.
  Time::SetTimeScale(0);
  air->StartCalculation();
  Seconds(1.0);
  EXPECT_FALSE(air->Scoring());
  Time::SetTimeScale(1);
  Seconds(0.25);
  EXPECT_TRUE(air->Scoring());
}

// With no throw before it, a landing must neither pay, raise the finished channel nor bring up the
// panel.
TEST_F(AirScoreTest, StopWhileIdleChangesNothing) {
  dm->SetMoney(5);
  air->StopCalculation();
  EXPECT_EQ(dm->Money(), 5);
  EXPECT_TRUE(finishedScores.empty());
  EXPECT_FALSE(PanelShown());
}

}  // namespace
}  // namespace ty
