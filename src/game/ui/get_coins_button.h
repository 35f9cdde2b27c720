#pragma once
// A HUD button that pays coins for a rewarded video: it asks first with the yes/no dialog, pays only
// for a video watched to the end, then rests for deactivationInSeconds of real time with the time
// left on its caption. The rest is not stored: a new scene starts with the button active.
#include "game/ui/ui_button.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class GetCoinsButton : public Component {
  TY_OBJECT(GetCoinsButton)
 public:
  static constexpr const char* kCoinSprite = "<sprite=\"DollarIcon\" index=0>";

  Ref<ui::Text> buttonText;
  int reward = 10000;
  float deactivationInSeconds = 300;
  Ref<UIButton> button;
  float secondsElapsed = 0;  // not used

  void Start() override;
  void ActivateButton();
  void ButtonClicked();
  void WatchVideo();
  void RewardPlayer();
  void DeactivateButton();

  // Interactable and offering the reward.
  bool Active() const;
  // Of the rest after a payment; 0 while active.
  float SecondsLeft() const { return secondsLeft_; }

 private:
  void SetInteractable(bool on);
  void SetCaption(const std::string& text);
  static Sequence Countdown(Ref<GetCoinsButton> self, float seconds);
  SequenceHandle countdownSequence;
  float secondsLeft_ = 0;
};

}  // namespace ty
