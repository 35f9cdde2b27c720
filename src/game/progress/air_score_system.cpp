#include "game/progress/air_score_system.h"

#include <fmt/format.h>

#include "game/data/data_manager.h"
#include "game/progress/game_events.h"
#include "game/ui/notifications.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/graphic.h"

namespace ty {

Ref<AirScoreSystem> AirScoreSystem::instance;

struct AirScoreSystemRegistration {
  static void Register(TypeBuilder<AirScoreSystem>& t) {
    t.Base<Component>();
    t.Field("scorePanel", &AirScoreSystem::scorePanel);
    t.Field("finishedEvent", &AirScoreSystem::finishedEvent);
    t.Field("comboEvent", &AirScoreSystem::comboEvent);
    t.Method("StartCalculation", &AirScoreSystem::StartCalculation);
    t.Method("StopCalculation", &AirScoreSystem::StopCalculation);
    t.Method("Pause", &AirScoreSystem::Pause);
    t.Method("Continue", &AirScoreSystem::Continue);
    t.Method("StartCalculationWithDelay", &AirScoreSystem::StartCalculationWithDelay);
  }
};

TY_REGISTER(AirScoreSystem) { AirScoreSystemRegistration::Register(t); }

TY_REGISTER(AirScorePanel) {
  t.Base<Panel>();
  t.Field("scoreText", &AirScorePanel::scoreText);
}

void AirScoreSystem::Awake() {
  instance = Ref<AirScoreSystem>(this);
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    if (instance.Get() != this) return;
    r["airScore"] = airScore;
    r["comboScore"] = comboScore;
    r["airScoring"] = Scoring();
  });
}

void AirScoreSystem::StartCalculation() {
  ++comboScore;
  if (comboScore >= 2) {
    if (NotificationSystem::instance)
      NotificationSystem::instance->ShowNotification(fmt::format("Combo x{}", comboScore), 1.f, true);
    else Log::Error("NotificationSystem.instance: no notification system has woken");
  }
  // Each throw schedules its own delayed start; only the first one of a flight starts counting.
  Invoke("StartCalculationWithDelay", 0.2f);
}

void AirScoreSystem::StartCalculationWithDelay() {
  if (calculatorSequence.Running()) return;
  StopAllSequences();  // a pending hide of the panel is cancelled: it stays up
  calculatorSequence = StartSequence(AirScoreCalculator());
  if (scorePanel) scorePanel->ShowPanel();
}

Sequence AirScoreSystem::AirScoreCalculator() {
  for (;;) {
    if (!paused) airScore += 3;
    if (scorePanel)
      if (ui::Text* t = scorePanel->ScoreText()) t->SetText(fmt::format("Score: {}", airScore));
    co_await WaitSeconds(0.06f);
  }
}

void AirScoreSystem::StopCalculation() {
  if (!calculatorSequence.Running()) return;
  if (GameEvent* e = finishedEvent.Get()) {
    e->SetScore(airScore);
    e->InvokeEvent();
  }
  if (GameEvent* e = comboEvent.Get()) {
    e->SetScore(comboScore);
    e->InvokeEvent();
  }
  calculatorSequence.Stop();
  calculatorSequence = {};
  if (DataManager* dm = DataManager::Instance()) dm->AddMoney(airScore);
  airScore = 0;
  comboScore = 0;
  StartSequence(EndSequence());
}

Sequence AirScoreSystem::EndSequence() {
  co_await WaitSeconds(2.f);
  if (scorePanel) scorePanel->HidePanel();
}

}  // namespace ty
