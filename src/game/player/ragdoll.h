#pragma once
// The character's ragdoll: turns the animated humanoid into limp physics bodies and blends it back
// into the get-up animation, plus the game's own limp behaviours (jump, explosion, steering, landing).
//
//   animated --ActivateRagdoll--> ragdolled --StandUp--> blendToAnim --(0.05 s hold, 0.5 s fade)--> animated
//
// While limp every tagged bone is driven by its own body, the hips hang under a container object
// outside the character and the invisible root follows them each physics step. Standing up holds the
// fallen pose for a moment while the root is moved under the body and turned along it, then fades
// linearly into the get-up clip chosen by which way the hips face.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/character/third_person_controller.h"
#include "platform/core/gameobject.h"
#include "platform/physics/physics.h"

namespace ty {

class Animator;
class AudioSource;
class GameEvent;
class Player;
class ThirdPersonCamera;

enum class RagdollState : int { animated = 0, ragdolled = 1, blendToAnim = 2 };

// A bone's world pose as the limp body left it.
struct BodyPart {
  Ref<Transform> transform;
  Vec3 storedPosition{0};
  Quat storedRotation{1, 0, 0, 0};
};

class vRagdoll : public Component, public RagdollImpactReceiver {
  TY_OBJECT(vRagdoll)
 public:
  // ---- level content ----
  bool removePhysicsAfterDie = false;
  bool disableColliders = false;  // kept for the content; the game does not read it
  Ref<AudioSource> collisionSource;
  std::shared_ptr<AudioClip> collisionClip, assPlodeClip, fartAudioClip, jumpClip;
  std::vector<std::string> ignoreTags{"Weapon", "Ignore Ragdoll", "Untagged"};
  Ref<Rigidbody> spine, upperLegRight, upperLegLeft, lowerSpine;
  Ref<GameObject> assPlodeParticle;
  Ref<ThirdPersonCamera> characterCamera;
  bool inVehicle = false;
  bool inGun = false;
  bool canStand = true;
  Vec3 directionVertical{0};
  Ref<GameEvent> ragdollFallEvent;

  // ---- found on the first frame ----
  Ref<ThirdPersonController> iChar;
  Ref<Animator> animator;
  Ref<Transform> characterChest, characterHips;

  // ---- state ----
  bool isActive = false;
  bool inStabilize = false;
  bool updateBehaviour = false;
  Ref<Player> player;
  std::vector<Ref<Collider>> ragdollColliders;
  std::vector<Ref<Rigidbody>> ragdollRigidbodies;
  RagdollState state = RagdollState::animated;
  float ragdollToAnimationBlendTime = 0.5f;
  float animationToGetUpTransitionTime = 0.05f;
  float ragdollingEndTime = -100;
  Vec3 ragdolledHipPosition{0}, ragdolledHeadPosition{0}, ragdolledFeetPosition{0};
  std::vector<BodyPart> bodyParts;
  Ref<Transform> hipsParent;
  bool inApplyDamage = false;
  bool canJump = true;
  bool inputEnabled = true;
  Ref<GameObject> _ragdollContainer;
  bool isLyingDown = false;
  bool isHanging = false;  // held by the hand on a swing pole; cleared on release

  // `ragdolled`: limp or still blending back. Setting it runs the transitions.
  bool Ragdolled() const { return state != RagdollState::animated; }
  void SetRagdolled(bool value);

  // ---- operations ----
  void ActivateRagdoll() { ActivateRagdoll(nullptr); }
  void ActivateRagdoll(const Damage* damage);
  void StandUp(float time);
  void ApplyDamage(const Damage& damage);
  void ResetDamage() { inApplyDamage = false; }
  void SetYVelocity(float y);
  void ResetAngularVelocity();
  void ResetVelocity();
  void TemporarilyDisableColliders(float time);
  void EnableColliders();
  void DisableControlsForOneFrame();
  void DisableAndEnableJump(float delay);
  void ParentTo(GameObject* object);
  void Jump();
  void Explode();

  // The share of the fallen pose at game time `now` while blending back (1 held, 0 animated).
  float BlendAmountAt(float now) const;
  // The animator state the get-up starts with for hips whose forward is `hipsForward`.
  static const char* GetUpStateFor(Vec3 hipsForward);

  // The ragdoll bodies (untagged or ignored bones left out) and colliders, listed on first use.
  std::vector<Rigidbody*> RagdollBodies();
  std::vector<Collider*> RagdollColliders();
  // Whether `rb` is one of RagdollBodies, asked without building the list.
  bool IsRagdollBody(const Rigidbody* rb);

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

  bool ReceivesImpacts() const override { return isActive; }
  void OnRagdollImpact(const RagdollImpact& impact) override;

 private:
  Sequence RagdollStabilizer(float delay);
  Sequence ResetControllerAfter(float time);
  Sequence EnableInputAfter(float time);
  Sequence EnableStandAfter(float delay);
  void BlendUpdate();
  void PlaceRootUnderBody();
  void Steer();
  bool OverGround() const;
  void FrameForCamera();
  void StripPhysics();
  bool Alive() const;
  bool Ignored(const std::string& tag) const;
  Transform* Bone(int humanBone) const;
  void FillListsIfEmpty();
};

}  // namespace ty

TY_ENUM(ty::RagdollState, animated, ragdolled, blendToAnim)
