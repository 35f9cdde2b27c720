#pragma once
// The rope swing (key M): the character jumps, hangs still in the air, ties its right hand to a rope
// from high above and is flung forward limp, swinging from the hand until it lets go (LET GO or Y)
// and falls, or stands up again.
//
//   idle --M--> settingUp (jump, wait its clip, freeze, wait its clip) --rope tied, flung--> onRope
//   onRope --LET GO / Y, standing up--> idle;  onRope --M--> settingUp again from wherever it hangs
#include "game/player/player_data.h"
#include "game/skills/skill_button.h"
#include "platform/core/gameobject.h"
#include "platform/physics/joints.h"
#include "platform/physics/physics.h"

namespace ty {

class Animator;
class GameEvent;
class Player;
class Rope;

class SwingSkill : public Component, public ISkill {
  TY_OBJECT(SwingSkill)
 public:
  static constexpr float kAnchorHeight = 200;  // an absolute height, not an offset
  static constexpr float kJumpAcceleration = 1500;
  static constexpr float kFlingSpeed = 100;

  Ref<Rope> rope;
  Ref<RagdollSettings> swingingRagdollSettings;
  float maxLinearLimit = 24;  // for opening the hand's limit gradually; the swing keeps the rope taut
  Ref<Animator> animator;
  Ref<Rigidbody> rigidbody;
  Ref<Rigidbody> handRigidbody;
  Ref<ConfigurableJoint> handConfigurableJoint;
  Ref<Player> player;
  bool inUse = false;
  Ref<GameEvent> swingEvent;  // raised when the rope is tied (missions)

  // The rope's anchor for a character at `position`: straight above it at the anchor height.
  static Vec3 AnchorFor(Vec3 position) { return Vec3(position.x, kAnchorHeight, position.z); }

  // Starts a swing unless one is being set up (or a prop or a mount holds the player).
  void UseSkill() override;
  // Lets go of the rope: the hand is tied back at the wrist and the line goes; the limp body falls.
  void LetGo();
  bool OnRope() const { return onRope_; }
  const char* State() const { return inUse ? "settingUp" : onRope_ ? "onRope" : "idle"; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  Sequence StartSwingSequence();
  // The length of the clip layer 0 plays; during a fade, of the one it fades into when `incoming`.
  float ClipLength(bool incoming) const;
  void SetLetGoShown(bool shown);
  bool Limp() const;
  Ref<Rigidbody> wrist_;  // what the hand's rope joint held before a rope took it
  bool onRope_ = false;
  bool frozen_ = false;  // the set-up made the main body kinematic
};

}  // namespace ty
