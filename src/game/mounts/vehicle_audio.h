#pragma once
// Engine sounds, each on the object of the engine it follows and played through that object's own
// audio source. The jetpack's ignition turns into its thrust sound and ends with a shut-off; the
// propeller loops one sound while throttling; the hovering car bends its engine's pitch with its
// forward speed.
//
//   jetpack: silent -> ignition -> thrust -> shut-off -> silent
#include <memory>

#include "game/mounts/engines.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/gameobject.h"
#include "platform/physics/physics.h"

namespace ty {

class AudioSource;

class ObjectAudio : public Component {
  TY_OBJECT(ObjectAudio)
 public:
  Ref<AudioSource> audioSource;  // the object's own source, found on the first frame

  // Called once on the first frame, after the source is found.
  virtual void Initialize() {}
  virtual void StartAudio() {}
  virtual void StopAudio() {}

  void Start() override;
};

class JetpackAudio : public ObjectAudio {
  TY_OBJECT(JetpackAudio)
 public:
  std::shared_ptr<AudioClip> thrustClip, ignitionClip, offClip;
  SequenceHandle startAudioSequence;  // meaningful while startRemembered
  bool startRemembered = false;       // forgotten only by the stop sequence
  Ref<Jetpack> jetpack;

  static constexpr float kIgnitionShare = 2.3f;  // the thrust cuts in after the ignition's length / 2.3

  void Initialize() override;
  // Starts the ignition unless a start is remembered (a second start between two stops plays nothing).
  void StartAudio() override;
  void StopAudio() override;
  Sequence StartAudioSequence();
  Sequence StopAudioSequence();

 private:
  SequenceHandle stopAudioSequence_;
};

class PropellerAudio : public ObjectAudio {
  TY_OBJECT(PropellerAudio)
 public:
  std::shared_ptr<AudioClip> throttleClip;
  Ref<Propeller> propeller;

  void Initialize() override;
  void StartAudio() override;
  void StopAudio() override;
};

// On the car body: the engine sound's pitch is the forward speed x 0.01, between 0.1 and 2.
class SimpleCarAudio : public Component {
  TY_OBJECT(SimpleCarAudio)
 public:
  Ref<AudioSource> jetSound;  // level content
  static constexpr float LowPitch = 0.1f;
  static constexpr float HighPitch = 2;
  static constexpr float SpeedToRevs = 0.01f;
  Vec3 myVelocity{0};
  Ref<Rigidbody> carRigidbody;

  // The pitch for a body moving at `localForwardSpeed` along its own forward axis.
  static float PitchFor(float localForwardSpeed);

  void Awake() override;
  void FixedUpdate() override;
};

}  // namespace ty
