#pragma once
// Obstacles that keep moving by themselves.
#include "platform/core/gameobject.h"
#include "platform/tween/tween.h"

namespace ty {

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

}  // namespace ty
