#pragma once
// The Action run's result panel. Placeholder until the result-panel step: it keeps what it was given.
#include "game/ui/panel.h"

namespace ty {

class FinishPanel : public Panel {
  TY_OBJECT(FinishPanel)
 public:
  void SetData(float time, float score, float reward) {
    shownTime = time;
    shownScore = score;
    shownReward = reward;
  }
  float shownTime = 0, shownScore = 0, shownReward = 0;
  bool shown = false;
  void ShowPanel() override { shown = true; }
};

}  // namespace ty
