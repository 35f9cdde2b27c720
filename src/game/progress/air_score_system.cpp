/*
 * Scores a flight: a repeating sequence adds points while the player is in the air, and
 * StopCalculation settles them on landing. StartCalculation counts the throw at once but starts
 * the sequence through a delayed call; whether calculatorSequence is running tells if a flight is
 * being scored. The panel is hidden by a sequence of its own, unless new scoring begins first.
 */
#include "game/progress/air_score_system.h"

#include <fmt/format.h>

#include "game/data/data_manager.h"
#include "game/feedback/feedback.h"
#include "game/player/player.h"
#include "game/shared/game_events.h"
#include "game/ui/notifications.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/ui/graphic.h"

namespace ty {

TY_REGISTER(AirScoreSystem) {
  t.Base<Component>();
  t.Field("scorePanel", &AirScoreSystem::scorePanel);
  t.Field("finishedEvent", &AirScoreSystem::finishedEvent);
  t.Field("comboEvent", &AirScoreSystem::comboEvent);
  t.Method("StartCalculation", &AirScoreSystem::StartCalculation);
  t.Method("StopCalculation", &AirScoreSystem::StopCalculation);
  t.Method("Pause", &AirScoreSystem::Pause);
  t.Method("Continue", &AirScoreSystem::Continue);
}

TY_REGISTER(AirScorePanel) {
  t.Base<Panel>();
  t.Field("scoreText", &AirScorePanel::scoreText);
}

void AirScoreSystem::Awake() {
  Services::Offer(this, Services::kLastToWake);
  Services::OfferAs<AirScore>(this, Services::kLastToWake);
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    if (Services::Find<AirScoreSystem>() != this) return;
    r["airScore"] = airScore;
    r["comboScore"] = comboScore;
    r["airScoring"] = Scoring();
  });
}

void AirScoreSystem::StartCalculation() {
  ++comboScore;
  if (comboScore >= 2) {
    if (NotificationSystem* n = Services::Get<NotificationSystem>(this))
      n->ShowNotification(fmt::format("Combo x{}", comboScore), 1.f, true);
    // The size from format_to_n is the length before any cut. The longest combo text, seven
    // characters and ten digits, is 17 long and fits the 31 allowed, so the view made in CallOut
    // stays inside word_.
    CallOut(fmt::format_to_n(word_, sizeof word_ - 1, "Combo x{}", comboScore).size);
  }
  // Each throw schedules its own delayed start; only the first one of a flight starts counting.
  After(0.2f, &AirScoreSystem::StartCalculationWithDelay);
}

void AirScoreSystem::StartCalculationWithDelay() {
  if (calculatorSequence.Running()) return;
  hideSequence_.Stop();  // a pending hide of the panel is cancelled: it stays up
  calculatorSequence = StartSequence(AirScoreCalculator());
  if (scorePanel) scorePanel->ShowPanel();
}

Sequence AirScoreSystem::AirScoreCalculator() {
  for (;;) {
    // A pause skips the adding but keeps the sequence running, so Scoring() stays true and
    // StopCalculation still pays out a paused flight.
    if (!paused) airScore += 3;
    if (scorePanel)
      if (ui::Text* t = scorePanel->ScoreText()) t->SetText(fmt::format("Score: {}", airScore));
    co_await WaitSeconds(0.06f);
  }
}

void AirScoreSystem::StopCalculation() {
  // The handle is cleared below, so a second call for the same landing pays nothing.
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
  if (DataManager* dm = Services::Get<DataManager>(this)) dm->AddMoney(airScore);
  CallOut(fmt::format_to_n(word_, sizeof word_ - 1, "+{}", airScore).size, "DollarIcon");
  // Cleared after the channels, the payment and the callout, which all read the totals.
  airScore = 0;
  comboScore = 0;
  // The handle is kept so that StartCalculationWithDelay can stop the hide.
  hideSequence_ = StartSequence(EndSequence());
}

// The combo or the landing's score where the body is now.
void AirScoreSystem::CallOut(size_t length, std::string_view icon) {
  Player* p = Services::Find<Player>();
  if (!p) return;
  feedback::Play(FeedbackEvent::Callout(p->BodyCentre() + vec3::up * 1.4f, std::string_view(word_, length),
                                        CalloutTone::Reward, icon));
}

Sequence AirScoreSystem::EndSequence() {
  co_await WaitSeconds(2.f);
  if (scorePanel) scorePanel->HidePanel();
}

}  // namespace ty
