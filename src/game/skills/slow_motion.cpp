/*
 * Runs the slow-motion skill, its sounds and a separate slow-time switch. A press raises the start
 * event, slows time and starts two timers together: a delayed call that restores the time scale
 * and raises the stop event, and a countdown that fills the image and enables the button again.
 * The audio component listens to those two events. The time scale is global, so the skill and the
 * switch overwrite each other's value.
 */
#include "game/skills/slow_motion.h"

#include <algorithm>

#include "game/shared/sequence_handler.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(SlowMotionButton) {
  t.Base<SkillButton>();
  t.Field("slowMotionTimeScale", &SlowMotionButton::slowMotionTimeScale);
  t.Field("effectDuration", &SlowMotionButton::effectDuration);
  t.Field("timeToReactivate", &SlowMotionButton::timeToReactivate);
  t.Field("startEvent", &SlowMotionButton::startEvent);
  t.Field("stopEvent", &SlowMotionButton::stopEvent);
  t.Method("UseSkill", &SlowMotionButton::UseSkill);
  t.Method("ResetTimeScale", &SlowMotionButton::ResetTimeScale);
}

TY_REGISTER(SlowMotionAudio) {
  t.Base<Component>();
  t.Field("startClip", &SlowMotionAudio::startClip);
  t.Field("stopClip", &SlowMotionAudio::stopClip);
  t.Method("StartAudio", &SlowMotionAudio::StartAudio);
  t.Method("StopAudio", &SlowMotionAudio::StopAudio);
}

TY_REGISTER(SloMoButton) {
  t.Base<Component>();
  t.Field("slomo", &SloMoButton::slomo);
  t.Method("ToggleSlowMotion", &SloMoButton::ToggleSlowMotion);
}

TY_REGISTER(SlowMotionSound) { t.Base<Component>(); }

// ---- SlowMotionButton ----------------------------------------------------------------------------

void SlowMotionButton::Awake() {
  Engine::Get().AddReport(this, [b = this](nlohmann::json& r) {
    ui::Image* image = b->skillImage.Get();
    r["skills"]["slowMotion"] = {{"active", b->Active()}, {"fill", image ? image->fillAmount : 1.f}};
  });
}

// Called directly by its bound name this skips the skillEnabled check, so a call during the
// recharge starts the effect and both timers afresh.
void SlowMotionButton::UseSkill() {
  startEvent.Invoke();
  SetFill(0);
  Time::SetTimeScale(slowMotionTimeScale);
  StopAllSequences();
  resetCall_.Stop();
  // The countdown usually runs on the scene's host, where StopAllSequences on this button does not
  // reach it; left running, it would enable the button too early.
  countdown_.Stop();
  resetCall_ = After(effectDuration * slowMotionTimeScale, &SlowMotionButton::ResetTimeScale);
  // Counted from the press, not from the end of the effect: with 5 and 60 the button is ready
  // about 55 real seconds after time is back to normal.
  countdown_ = Countdown(timeToReactivate);
  skillEnabled = false;
}

void SlowMotionButton::ResetTimeScale() {
  stopEvent.Invoke();
  Time::SetTimeScale(1);
}

SequenceHandle SlowMotionButton::Countdown(float duration) {
  // On the scene's host, so that a hidden button still comes back ready.
  Component* host = Services::Find<SequenceHandler>();
  return (host ? host : this)->StartSequence(CountdownSequence(duration));
}

Sequence SlowMotionButton::CountdownSequence(float duration) {
  Ref<SlowMotionButton> self(this);  // the button may go while the host runs on
  float elapsed = 0;
  const float startAmount = 0, target = 1;
  skillEnabled = false;
  while (true) {
    if (!self) co_return;
    // Tested before the division below, so a duration of zero finishes at once. For 60 seconds, 15
    // elapsed gives a fill of 0.25.
    if (!(elapsed < duration)) {
      SetFill(target);
      skillEnabled = true;
      co_return;
    }
    elapsed += Time::UnscaledDeltaTime();
    SetFill(startAmount + (target - startAmount) * std::clamp(elapsed / duration, 0.f, 1.f));
    co_await NextFrame{};
  }
}

void SlowMotionButton::SetFill(float amount) {
  if (ui::Image* image = skillImage.Get()) image->fillAmount = amount;
}

// ---- SlowMotionAudio -----------------------------------------------------------------------------

void SlowMotionAudio::Start() {
  audioSource = Ref<AudioSource>(GetComponent<AudioSource>());
  Initialize();
}

void SlowMotionAudio::Initialize() {
  slowMotionButton = Ref<SlowMotionButton>(GetComponent<SlowMotionButton>());
  SlowMotionButton* b = slowMotionButton.Get();
  if (!b) {
    Log::Error("{}: SlowMotionAudio belongs beside a SlowMotionButton", gameObject()->Path());
    return;
  }
  // Through a lambda the call stays virtual, so a subclass's StartAudio is the one heard.
  b->StartEvent().AddListener(this, [this] { StartAudio(); });
  b->StopEvent().AddListener(this, [this] { StopAudio(); });
}

void SlowMotionAudio::StartAudio() {
  AudioSource* s = audioSource.Get();
  if (!s) return;
  s->SetClip(startClip);
  s->SetTime(1);
  s->Play();
}

void SlowMotionAudio::StopAudio() {
  AudioSource* s = audioSource.Get();
  if (!s) return;
  s->SetClip(stopClip);
  s->SetTime(0);
  s->Play();
}

// ---- SloMoButton ---------------------------------------------------------------------------------

void SloMoButton::ToggleSlowMotion() {
  // The flag still holds the state before the press: false sets 0.6, true sets 1, and only then
  // does it flip.
  Time::SetTimeScale(slomo ? 1.f : kSlowTimeScale);
  slomo = !slomo;
}

}  // namespace ty
