#pragma once
// The third-person character controller: a capsule on a rigid body that walks and runs relative to
// the camera, turns toward where it goes, jumps from the ground, keeps a health count and can hand
// itself over to a ragdoll.
//
// Each physics step it checks the ground below (a sphere cast against `groundLayers`), then steers
// the body's horizontal velocity toward input × speed and turns it toward the movement. Walking into
// an edge no higher than `stepHeight` (a kerb, the raised end of a ramp) steps up onto it. Each frame it
// tells the animator its horizontal speed ("Speed"), whether it is on the ground ("Grounded") and
// fires "Jump" when it jumps. While the animator plays a state tagged "LockMovement" (the get-up
// clips) it does not move by itself.
//
// Ragdoll mode: EnableRagdoll() switches locomotion off, the capsule collider off and makes the body
// kinematic, so the ragdoll can carry the (invisible) root along with the limp bones; ResetRagdoll()
// gives them back. The ragdoll itself is the game's own component.
#include <string>

#include "platform/core/engine.h"  // physics.h uses System without including it
#include "platform/core/events.h"
#include "platform/core/gameobject.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"

namespace ty {

class Animator;
class ThirdPersonCamera;

// Damage passed to a character. `activeRagdoll` asks a ragdoll listening on the character to go limp.
struct Damage {
  TY_STRUCT(Damage)
  float damageValue = 15;
  bool activeRagdoll = true;
  std::string damageType;
  Ref<Transform> sender;
  Ref<Transform> receiver;
  Vec3 hitPosition{0};
  Vec3 force{0};
};

class ThirdPersonController : public Component {
  TY_OBJECT(ThirdPersonController)
 public:
  // ---- level content ----
  float moveSpeed = 2.2f;     // walking, m/s
  float runSpeed = 5.0f;      // sprinting, m/s
  float acceleration = 10;    // how fast the velocity reaches the wanted one (1/s) on the ground
  float airControl = 2;       // the same in the air
  float rotationSpeed = 540;  // degrees per second toward the movement
  float jumpHeight = 1.2f;    // metres at the current gravity
  int groundLayers = ~Layers::kCharacters;
  float groundCheckRadius = 0.25f;
  float groundDistance = 0.25f;  // how far below the feet still counts as on the ground
  float slopeLimit = 50;         // steeper ground is not ground
  float stepHeight = 0;          // highest edge walked up onto, metres; 0: none
  bool cameraRelative = true;    // move relative to the third-person camera (else to the world)
  float maxHealth = 100;
  float currentHealth = 100;
  // Knocks: a collision of the capsule faster than this (m/s) sends a damage that makes the ragdoll
  // go limp. 0: off.
  float impactVelocity = 0;
  float impactDamageMultiplier = 0;  // health lost per m/s above impactVelocity
  Ref<Animator> animator;            // none: the animator on the same object

  // ---- what play makes of it (runtime only) ----
  // The way the stick or keys ask to go: x right, z forward, each -1..1 (the input component sets it).
  Vec3 MoveInput() const { return input; }
  void SetMoveInput(Vec3 move) { input = move; }
  bool IsSprinting() const { return isSprinting; }
  void SetSprinting(bool on) { isSprinting = on; }
  bool IsGrounded() const { return isGrounded; }
  bool IsJumping() const { return isJumping; }
  Vec3 GroundNormal() const { return groundNormal; }
  float GroundDistanceNow() const { return groundDistanceNow; }

  Signal<const Damage&> onReceiveDamage;
  Signal<> onDead;
  Signal<> onJump;

  // ---- operations ----
  void Jump();  // on the next step, if on the ground and free to move
  void TakeDamage(const Damage& damage);
  void AddHealth(float value);
  bool IsDead() const { return currentHealth <= 0; }
  void EnableRagdoll();
  void ResetRagdoll();
  bool IsRagdolled() const { return ragdolled; }
  // Horizontal speed of the body, m/s.
  float HorizontalSpeed() const;
  // The direction the input asks for in the world (flat, length up to 1).
  Vec3 MoveDirection() const;
  bool MovementLocked() const;
  Rigidbody* Body() const { return rb_.Get(); }
  CapsuleCollider* GetCapsule() const { return capsule_.Get(); }
  // Checks the ground now (a step does this by itself).
  void CheckGround();

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnCollisionEnter(const Collision& c) override;

 private:
  Vec3 input{0};  // x: right, z: forward, each -1..1 (the input component writes it)
  bool isSprinting = false;
  bool isGrounded = false;
  bool isJumping = false;
  bool ragdolled = false;
  bool lockMovement = false;  // set by game code to hold the character still
  Vec3 groundNormal{0, 1, 0};
  float groundDistanceNow = 0;
  Animator* Anim() const;
  // Walking on the ground toward `dir` (flat, unit) into a steep face whose top is walkable ground no
  // higher than stepHeight, with room for the body above it: puts the body on top, just past the
  // face. True when it did.
  bool StepUp(Vec3 dir);
  Ref<Rigidbody> rb_;
  Ref<CapsuleCollider> capsule_;
  bool jumpRequested_ = false;
  float jumpGrace_ = 0;
  bool deadRaised_ = false;
  bool jumpTrigger_ = false;
  Vec3 lastSent_{0};  // horizontal velocity given to the body at the last step
};

// Forwards the contacts of a ragdoll body to the ragdoll (the component that implements
// RagdollImpactReceiver, found up the hierarchy at start or set with SetReceiver).
struct RagdollImpact {
  const Collision* collision = nullptr;
  Rigidbody* body = nullptr;  // the ragdoll's body that was hit
  float impactForce = 0;      // magnitude of the relative velocity
};

class RagdollImpactReceiver {
 public:
  virtual ~RagdollImpactReceiver() = default;
  virtual bool ReceivesImpacts() const = 0;
  virtual void OnRagdollImpact(const RagdollImpact& impact) = 0;
};

class CollisionReporter : public Component {
  TY_OBJECT(CollisionReporter)
 public:
  Signal<const RagdollImpact&> onImpact;
  void SetReceiver(Component* receiverImplementingRagdollImpactReceiver);
  Component* Receiver() const { return receiver_.Get(); }
  void Start() override;
  void OnCollisionEnter(const Collision& c) override;

 private:
  void FindReceiver();
  Ref<Component> receiver_;
};

}  // namespace ty
