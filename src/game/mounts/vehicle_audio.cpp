/*
 * Turns throttle events and body speed into engine sound. ObjectAudio::Start finds the audio
 * source before it calls Initialize, an order the propeller needs because its Initialize writes
 * the clip and loop flag into that source. The jetpack and propeller then wait for their engine's
 * start and stop events, while the car reads its rigid body in each physics step. The jetpack's
 * two sequences share one source, so starting or stopping has to cancel the other sequence before
 * it changes the clip again.
 */
#include "game/mounts/vehicle_audio.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty {

TY_REGISTER(ObjectAudio) {
  t.Base<Component>();
  t.Method("StartAudio", &ObjectAudio::StartAudio);
  t.Method("StopAudio", &ObjectAudio::StopAudio);
}

TY_REGISTER(JetpackAudio) {
  t.Base<ObjectAudio>();
  t.Field("thrustClip", &JetpackAudio::thrustClip);
  t.Field("ignitionClip", &JetpackAudio::ignitionClip);
  t.Field("offClip", &JetpackAudio::offClip);
}

TY_REGISTER(PropellerAudio) {
  t.Base<ObjectAudio>();
  t.Field("throttleClip", &PropellerAudio::throttleClip);
}

TY_REGISTER(SimpleCarAudio) {
  t.Base<Component>();
  t.Field("jetSound", &SimpleCarAudio::jetSound);
}

// ---- ObjectAudio ------------------------------------------------------------------------------

void ObjectAudio::Start() {
  audioSource = Ref<AudioSource>(GetComponent<AudioSource>());
  if (!audioSource) Log::Error("{}: the engine sound has no audio source beside it", gameObject()->Path());
  Initialize();
}

// ---- JetpackAudio -----------------------------------------------------------------------------

void JetpackAudio::Initialize() {
  jetpack = Ref<Jetpack>(GetComponent<Jetpack>());
  Jetpack* j = jetpack.Get();
  if (!j) {
    Log::Error("{}: the jetpack sound has no jetpack beside it", gameObject()->Path());
    return;
  }
  j->StartThrottleEvent().AddListener(this, [this] { StartAudio(); });
  j->StopThrottleEvent().AddListener(this, [this] { StopAudio(); });
}

void JetpackAudio::StartAudio() {
  if (startRemembered) return;
  // A shut-off still fading would cut the new ignition short.
  StopSequence(stopAudioSequence_);
  startRemembered = true;
  startAudioSequence = StartSequence(StartAudioSequence());
}

void JetpackAudio::StopAudio() {
  // A repeated stop restarts the shut-off; with two running, the earlier one would silence the
  // source halfway through the later one.
  StopSequence(stopAudioSequence_);
  if (!gameObject()->ActiveInHierarchy()) {
    // Taken off mid-run: its source fell silent with it, and the next start ignites afresh.
    StopSequence(startAudioSequence);
    startRemembered = false;
    return;
  }
  stopAudioSequence_ = StartSequence(StopAudioSequence());
}

Sequence JetpackAudio::StartAudioSequence() {
  AudioSource* src = audioSource.Get();
  if (!src) co_return;
  src->SetClip(ignitionClip);
  src->Play();
  // The wait is shorter than the clip, so thrust replaces the ignition's tail: a 4.6 s ignition
  // gives way after 2 s. Without an ignition clip the wait is zero.
  co_await WaitSeconds{ignitionClip ? ignitionClip->Length() / kIgnitionShare : 0.f};
  // Looked up again because the source may have gone during the wait.
  if (!(src = audioSource.Get())) co_return;
  src->SetClip(thrustClip);
  src->Play();
}

Sequence JetpackAudio::StopAudioSequence() {
  // Cancels a pending switch to thrust, which would otherwise replace the shut-off clip, and lets
  // the next StartAudio ignite again.
  if (startRemembered) {
    StopSequence(startAudioSequence);
    startRemembered = false;
  }
  AudioSource* src = audioSource.Get();
  if (!src) co_return;
  src->SetClip(offClip);
  src->Play();
  // Silences the source halfway through the clip: a 3 s shut-off is cut at 1.5 s.
  co_await WaitSeconds{offClip ? offClip->Length() / 2 : 0.f};
  if ((src = audioSource.Get())) src->Stop();
}

// ---- PropellerAudio ---------------------------------------------------------------------------

void PropellerAudio::Initialize() {
  propeller = Ref<Propeller>(GetComponent<Propeller>());
  if (Propeller* p = propeller.Get()) {
    p->StartThrottleEvent().AddListener(this, [this] { StartAudio(); });
    p->StopThrottleEvent().AddListener(this, [this] { StopAudio(); });
  } else {
    Log::Error("{}: the propeller sound has no propeller beside it", gameObject()->Path());
  }
  if (AudioSource* src = audioSource.Get()) {
    src->SetClip(throttleClip);
    src->SetLoop(true);
  }
}

void PropellerAudio::StartAudio() {
  if (AudioSource* src = audioSource.Get()) src->Play();
}

void PropellerAudio::StopAudio() {
  if (AudioSource* src = audioSource.Get()) src->Stop();
}

// ---- SimpleCarAudio ---------------------------------------------------------------------------

void SimpleCarAudio::Awake() { carRigidbody = Ref<Rigidbody>(GetComponent<Rigidbody>()); }

float SimpleCarAudio::PitchFor(float localForwardSpeed) {
  // Reversing sounds like driving forwards. Speed 50 gives 0.5, speed 5 gives 0.05 and is raised
  // to 0.1, speed 300 gives 3 and is capped at 2.
  float revs = std::abs(localForwardSpeed) * SpeedToRevs;
  // std::clamp would let a NaN through to the audio source, so non-finite values fall back to the
  // low pitch.
  if (!std::isfinite(revs)) return LowPitch;
  return std::clamp(revs, LowPitch, HighPitch);
}

void SimpleCarAudio::FixedUpdate() {
  Rigidbody* rb = carRigidbody.Get();
  if (!rb) return;
  myVelocity = rb->Velocity();
  // The velocity is turned into the car's own axes so that sliding sideways or falling does not
  // raise the pitch.
  Vec3 local = transform()->InverseTransformDirection(myVelocity);
  if (AudioSource* src = jetSound.Get()) src->SetPitch(PitchFor(local.z));
}

}  // namespace ty
