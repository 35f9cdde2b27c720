#pragma once
// Slow motion: one press of its skill button slows the whole game to 0.65 for five seconds of real
// time, then the button recharges for a minute of real time, its image filling from empty to full.
// The end of the effect is a delayed call in game time (5 x 0.65 = 3.25 s), so it comes even if
// something else changed the time scale meanwhile. SloMoButton is a plain on/off switch of slow time.
//
//   ready --press--> slowed (0.65, filling) --5 s real--> recharging (1, filling) --60 s real--> ready
#include <memory>

#include "game/skills/skill_button.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/events.h"

namespace ty {

class AudioSource;

class SlowMotionButton : public SkillButton {
  TY_OBJECT(SlowMotionButton)
 public:
  float slowMotionTimeScale = 0.65f;
  float effectDuration = 5;     // real seconds
  float timeToReactivate = 60;  // real seconds
  ContentEvent startEvent;
  ContentEvent stopEvent;

  ContentEvent& StartEvent() { return startEvent; }
  ContentEvent& StopEvent() { return stopEvent; }

  void UseSkill() override;
  void ResetTimeScale();
  // The recharge: the image fills over `duration` real seconds and the button is enabled when full.
  SequenceHandle Countdown(float duration);
  // The effect is on: its end is still to come.
  bool Active() const { return resetCall_.Running(); }

  void Awake() override;

 private:
  Sequence CountdownSequence(float duration);
  void SetFill(float amount);
  SequenceHandle resetCall_;
  SequenceHandle countdown_;
};

// The effect's sounds on the button's own audio source: the start clip from its 1-second mark, the
// stop clip from its beginning.
class SlowMotionAudio : public Component {
  TY_OBJECT(SlowMotionAudio)
 public:
  Ref<AudioSource> audioSource;  // the object's own, found on the first frame
  std::shared_ptr<AudioClip> startClip, stopClip;
  Ref<SlowMotionButton> slowMotionButton;

  virtual void Initialize();
  virtual void StartAudio();
  virtual void StopAudio();

  void Start() override;
};

class SloMoButton : public Component {
  TY_OBJECT(SloMoButton)
 public:
  static constexpr float kSlowTimeScale = 0.6f;
  bool slomo = false;

  // Slow time on (0.6) or back to 1; no timer, no events.
  void ToggleSlowMotion();
};

// Marks the slow-motion sound's object; no behaviour of its own.
class SlowMotionSound : public Component {
  TY_OBJECT(SlowMotionSound)
};

}  // namespace ty
