#pragma once
// Points for time spent flying after a throw: 3 points every 0.06 s of game time (50 a second) from
// 0.2 s after the first throw until the ragdoll lands; each further throw in the same flight raises
// the combo. On landing the points are paid into the coins one to one, the flight's score and throw
// count are raised on two channels, and the panel hides 2 s later.
//
//   idle --StartCalculation (+0.2 s)--> scoring --StopCalculation--> idle
#include <cstdint>
#include <string_view>

#include "game/shared/scoring.h"
#include "game/ui/panel.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class GameEvent;

// The panel with the running score.
class AirScorePanel : public Panel {
  TY_OBJECT(AirScorePanel)
 public:
  Ref<ui::Text> scoreText;
  ui::Text* ScoreText() const { return scoreText.Get(); }
};

// A scene service (Services, the last to wake).
class AirScoreSystem : public Component, public AirScore {
  TY_OBJECT(AirScoreSystem)
 public:
  Ref<AirScorePanel> scorePanel;
  Ref<GameEvent> finishedEvent;  // Score = the flight's points
  Ref<GameEvent> comboEvent;     // Score = the flight's throw count
  SequenceHandle calculatorSequence;
  int32_t airScore = 0;
  int32_t comboScore = 0;
  bool paused = false;

  // A prop has just thrown the player (also during a flight: that is a combo).
  void StartCalculation() override;
  // The flight has ended; nothing happens while no flight is being scored.
  void StopCalculation() override;
  void Pause() override { paused = true; }
  void Continue() override { paused = false; }
  bool Scoring() const { return calculatorSequence.Running(); }

  void Awake() override;

 private:
  void StartCalculationWithDelay();
  Sequence AirScoreCalculator();
  Sequence EndSequence();
  void CallOut(size_t length, std::string_view icon = {});
  SequenceHandle hideSequence_;
  char word_[32] = {};
};

}  // namespace ty
