#pragma once
// The rifle's behaviour, on the weapon's template: holding the fire key throws the character into
// ragdoll and kicks the limp body with the recoil at a fixed rate. There are no bullets, no hits and
// no damage; the rifle is a way of flying.
//
// A burst starts on a press of the fire key (the first shot in that frame) and lasts until the key
// goes up. A new burst can start no sooner than one shot interval after the last one started, however
// short that was, and no press fires until the rifle has found the character (0.2 s after its first
// frame). The shots wait in game time: a paused game fires nothing, slow motion spaces them out.
#include <memory>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/core/gameobject.h"
#include "platform/core/input.h"
#include "platform/physics/physics.h"
#include "platform/render/particle_system.h"

namespace ty {

class Player;

class AssaultRiffle : public Component {
  TY_OBJECT(AssaultRiffle)
 public:
  static constexpr KeyCode kFireKey = KeyCode::Mouse0;  // an on-screen fire button maps to it too
  static constexpr float kShotVolume = 0.5f;
  static constexpr float kFindCharacterDelay = 0.2f;

  // ---- level content ----
  Ref<ParticleSystem> muzzleFlash;
  std::shared_ptr<AudioClip> shootClip;
  float fireRatePerSecond = 1;
  float recoilPower = 100;  // the impulse along the rifle's forward axis (out of its stock)

  // ---- state ----
  SequenceHandle shootingSequence;
  Ref<Rigidbody> recoilRigidbody;  // the nearest body up from the rifle (the hand's, when held)
  Ref<Player> player;
  float timeElapsed = 0;  // since the last burst started

  void GetCharacterComponents();
  // The first rigid body on `trans` or one of its parents.
  static Rigidbody* GetRecoilRigidbody(Transform* trans);

  void Start() override;
  void Update() override;

 private:
  Sequence Shooting();
  void Shoot();
};

}  // namespace ty
