#pragma once
// The rating prompt: after showAfterSeconds of unpaused play in a scene it stops the game and asks the
// player to rate it in the app store, to be asked later (the count starts again) or never again.
#include "game/ui/panel.h"
#include "platform/core/gameobject.h"

namespace ty {

// The prompt's panel; its buttons call the manager's answers.
class RatePanel : public Panel {
  TY_OBJECT(RatePanel)
};

class RateManager : public Component {
  TY_OBJECT(RateManager)
 public:
  static constexpr const char* kStorePage = "market://details?id=";

  Ref<RatePanel> ratePanel;
  int showAfterSeconds = 540;
  SequenceHandle timerSequence;

  void Start() override;
  // Time runs again, never asked again, and the store page opens; the prompt stays open.
  void Rate();
  // Time runs again, the prompt closes and the count starts again from 0.
  void RateLater();
  // Time runs again, the prompt closes and is never shown again.
  void NeverRate();

  // Seconds of play counted towards the prompt (the run report shows them).
  int Counted() const { return counter_; }

 private:
  Sequence Timer();
  int counter_ = 0;
};

}  // namespace ty
