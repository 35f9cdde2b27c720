#pragma once
// Obstacles that keep moving by themselves, the collider that knocks the player over, and the rope
// line the swing skill hangs the character on.
#include <array>

#include "platform/core/gameobject.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/tween/tween.h"

namespace ty {

class GameEvent;
class Joint;
class Player;

// Slides back and forth along one local axis, endlessly: from where it starts to the local coordinate
// `distanceToTravel` on that axis (an absolute coordinate, not an offset) and back, each leg taking
// `movementDuration` seconds of game time.
class MovingBall : public Component {
  TY_OBJECT(MovingBall)
 public:
  Vec3 moveAxis{0, 0, 1};  // a unit axis, local
  float distanceToTravel = 0;
  float movementDuration = 1;
  Vec3 defaultPosition{0};
  Vec3 targetPosition{0};

  // The far end for a start `from`: the start with its coordinate on `axis` replaced by `distance`.
  static Vec3 TargetFor(Vec3 from, Vec3 axis, float distance);

  void Start() override;
  void OnDestroy() override { motion_.Kill(); }

 private:
  TweenSequence motion_;
};

// Swings endlessly between two local rotations (Euler degrees), each leg eased by the curve: first
// to `targetPosition`, then back to `startingRotation`. Each leg turns the short way round, so the
// two ends lie less than 180 degrees apart.
class SwingingBall : public Component {
  TY_OBJECT(SwingingBall)
 public:
  Vec3 startingRotation{0};
  Vec3 targetPosition{0};  // a rotation, despite the name
  float swingDuration = 1;
  AnimationCurve animationCurve;

  void Start() override;
  void OnDestroy() override { motion_.Kill(); }

 private:
  TweenSequence motion_;
};

// Turns about a local axis at a steady speed, on game time or (ignoreTimeScale) on real time, so
// that it keeps turning through pauses and slow motion.
class Rotate : public Component {
  TY_OBJECT(Rotate)
 public:
  Vec3 rotationAxis{0, 1, 0};
  float rotationSpeed = 20;  // degrees per second
  bool ignoreTimeScale = false;

  void Update() override;
};

// Drops the player into the limp ragdoll when anything of the character touches it.
class MovingObjectInteraction : public Component {
  TY_OBJECT(MovingObjectInteraction)
 public:
  Ref<Player> player;         // found on the first frame
  Ref<GameEvent> knockEvent;  // raised when it knocks a standing character over (missions)

  void Start() override;
  void OnCollisionEnter(const Collision& c) override;
};

// A rope drawn from a moving point (the character's hand) to a fixed one, with the body it hangs
// from moved to that fixed point.
class Rope : public Component {
  TY_OBJECT(Rope)
 public:
  Ref<LineRenderer> rope;
  Ref<Rigidbody> anchor;
  std::array<Vec3, 2> positions{Vec3(0), Vec3(0)};
  Ref<Transform> from;
  Vec3 to{0};
  bool ropeEnabled = false;

  // Moves the anchor body to `to`, ties `joint` (if any) to it, and draws the line from `from` to `to`
  // from now on.
  void SetRope(Transform* from, Vec3 to, Joint* joint);
  // Stops drawing (both points at zero). A tied joint stays tied.
  void CancelRope();

  void Awake() override;
  // After the animation and the physics have placed the hand.
  void LateUpdate() override;

 private:
  void Draw();
};

}  // namespace ty
