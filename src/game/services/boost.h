#pragma once
// The scene's throw boost, earned with a rewarded video: for boostTime seconds of game time every
// trampoline and explosion throw, the wind machine and the jump push boostPercentage harder.
// The first boost to wake is the scene's service (Services); later ones do not replace a live one.
#include <string>

#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"
#include "platform/ui/widgets.h"

namespace ty {

class Boost : public Component {
  TY_OBJECT(Boost)
 public:
  static constexpr const char* BUTTON_TEXT = "Boost";
  Ref<ui::Button> boostButton;
  Ref<ui::Text> boostButtonText;
  int boostTime = 120;
  float boostPercentage = 25;
  float boostMultiplier = 1;

  // The scene's current multiplier; 1 (and an error line: every play scene has a boost) without one.
  static float Multiplier();

  // Shows a rewarded video; a video watched to the end starts the boost.
  void WatchVideo();
  void ApplyBoostCallback();

  void Awake() override;

 private:
  // One boost at a time; its handle tells a running boost from an idle one.
  SequenceHandle boostSequence;
  Sequence BoostSequence();
  // Idle again: multiplier 1, button interactable, caption "Boost".
  void EndBoost();
  // Switched off mid-boost: back to idle rather than stuck at the boosted multiplier.
  void OnDisable() override;
};

}  // namespace ty
