#pragma once
// The game's feel on a platform button: a click sound, a short press pop, an optional endless pulse,
// and navigation between UI elements by name, by default once the pop has finished. Everything runs
// on the real clock, so buttons work while the game is paused.
#include <memory>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/core/events.h"
#include "platform/core/gameobject.h"
#include "platform/tween/tween.h"
#include "platform/ui/widgets.h"

namespace ty {

class UIButton : public Component {
  TY_OBJECT(UIButton)
 public:
  static constexpr float kPopStep = 0.08f;  // three scale steps: 0.24 s in all

  std::shared_ptr<AudioClip> clickClip;
  Ref<ui::Button> origin;
  bool animate = true;
  std::string elementToShow;
  std::string elementToHide;
  bool waitForAnimationToFinish = true;
  bool animateOnEnable = true;
  bool loopAnimation = false;
  bool toggle = false;
  ContentEvent postAnimationEvent;
  bool toggleState = false;

  ui::Button* ButtonWidget() const { return origin.Get(); }
  ContentEvent& PostAnimationEvent() { return postAnimationEvent; }

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

  void OnClick();
  void Animate() { Pop(); }
  void Animate(bool navigate);
  void Navigate();
  void Audio();
  // Navigates after `delay` seconds of real time.
  SequenceHandle DelayedAction(float delay);
  // Calls the operation `functionName` on every component of this object that has one, after
  // `delay` seconds of real time (at once for 0); for names that come from the level content. A name
  // none of them has is an error line at once, not a silent nothing when the time comes.
  void InvokeRealTime(const std::string& functionName, float delay);

 private:
  TweenSequence Pop();
  void StartPulse();
  Sequence DelayedActionSequence(float delay);
  Sequence InvokeRealTimeSequence(std::string functionName, float delay);
  void CallOnThisObject(const std::string& functionName);
  TweenSequence pulse_;
};

}  // namespace ty
