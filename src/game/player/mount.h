#pragma once
// Riding. A mount is spawned at the player's feet and takes the limp character: its hips and lower
// legs are pulled onto the seat and the two foot rests within 0.7 s, then held there by joints, and
// from then on the mount's own controller and input carry it while the rider is dragged along. The
// mount can fall limp itself (its own ragdoll) and stand up again; dismounting destroys it.
//
//   seating (three 0.7 s moves, parts kinematic) -> riding (parts jointed) <-> mount limp -> destroyed
#include <vector>

#include "platform/core/gameobject.h"
#include "platform/physics/joints.h"
#include "platform/physics/physics.h"

namespace ty {

class Animator;
class GameEvent;
class Player;
class ThirdPersonController;
class ThirdPersonInput;
class UIButton;

// The mount's own limp body: every rigid body and capsule collider below the mount except its main
// body and capsule. Limp, the skeleton falls free in the world and the mount's object follows it.
class MountRagdoll : public Component {
  TY_OBJECT(MountRagdoll)
 public:
  Ref<Transform> rootBone;  // level content: the root of the skeleton
  std::vector<Ref<Rigidbody>> ragdollRigidbodies;
  std::vector<Ref<Collider>> ragdollColliders;
  Ref<CapsuleCollider> collider;  // the main capsule
  Ref<Rigidbody> rigidbody;       // the main body
  Ref<Animator> animator;
  bool isRagdolled = false;

  // true: limp bones with colliders, the main capsule off and the main body held; false: the reverse.
  void SetRagdollState(bool state);
  void ActivateRagdoll();
  void StandUp();

  void Start() override;
  void Update() override;
  // A skeleton that fell free of the mount goes with it.
  void OnDestroy() override;

 private:
  // The lists, taken once (on the first frame, or earlier if the mount falls limp before it).
  void Collect();
  bool collected_ = false;
};

class Mount : public Component {
  TY_OBJECT(Mount)
 public:
  static constexpr float kSeatingTime = 0.7f;

  // ---- level content ----
  Ref<Transform> sitPoint, leftFootPoint, rightFootPoint;  // each carries a rigid body
  Ref<GameEvent> mountMountedEvent, mountUnmountedEvent;

  // ---- set by MountPlayer ----
  Ref<Rigidbody> leftLegRigidbody, rightLegRigidbody, hipsRigidbody;
  Ref<ThirdPersonController> controller;
  Ref<ThirdPersonInput> input;
  Ref<MountRagdoll> ragdoll;
  std::vector<Ref<Joint>> activeJoints;
  bool isMounted = false;

  // Takes the player: out of any prop, limp, the camera's "Mounted" state, the rider's parts moved
  // onto the seat and foot rests, the player's own input off.
  virtual void MountPlayer(Player* player);
  // Lets go of the rider (who stays limp), gives the player back its input and camera, destroys the mount.
  virtual void UnmountPlayer(Player* player);
  virtual void ActivateRagdoll();
  // The mount itself is never pushed.
  virtual void AddRagdollForce(Vec3 force, ForceMode forceMode) {}
  virtual void StandUp();

  // Moves `part` (held kinematic) onto `targetPoint` over `duration` seconds of game time, then joints
  // it there and lets the mount's controller go.
  Sequence MoveRagdollPartSequence(Rigidbody* part, Transform* targetPoint, float duration, float delay);
  // A character joint on `t`'s object, held to `connectedRigidbody` (none: to the world).
  void LockWithJoint(Transform* t, Rigidbody* connectedRigidbody);

  void Awake() override;

 private:
  void Lookup();
  // Parts a running move holds kinematic: let go as they are if the rider leaves mid-seating.
  std::vector<Ref<Rigidbody>> moving_;
};

// The on-screen dismount button: shown while the player rides, hidden otherwise.
class UnmountButton : public Component {
  TY_OBJECT(UnmountButton)
 public:
  Ref<Player> player;
  Ref<GameEvent> mountMountedEvent, mountUnmountedEvent;
  Ref<UIButton> button;  // none: the one on this object

  void Unmount();

  void Awake() override;
  void Start() override;
};

}  // namespace ty
