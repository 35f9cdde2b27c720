#include "game/props/moving_objects.h"

#include <cmath>

#include "platform/core/log.h"

namespace ty {

TY_REGISTER(MovingBall) {
  t.Base<Component>();
  t.Field("moveAxis", &MovingBall::moveAxis);
  t.Field("distanceToTravel", &MovingBall::distanceToTravel);
  t.Field("movementDuration", &MovingBall::movementDuration);
}

Vec3 MovingBall::TargetFor(Vec3 from, Vec3 axis, float distance) {
  return axis * distance + from * glm::abs(Vec3(1) - axis);
}

void MovingBall::Start() {
  defaultPosition = transform()->LocalPosition();
  targetPosition = TargetFor(defaultPosition, moveAxis, distanceToTravel);
  if (!(movementDuration > 0) || !std::isfinite(movementDuration)) {
    // An endless loop of zero-length legs would never let time pass.
    Log::Error("{}: MovingBall movementDuration {} is not a positive time; it stays put", gameObject()->Path(),
               movementDuration);
    return;
  }
  motion_ = Tween::Sequence();
  motion_.Insert(0, Tween::LocalMove(transform(), targetPosition, movementDuration))
      .Insert(movementDuration, Tween::LocalMove(transform(), defaultPosition, movementDuration))
      .SetLoops(-1)
      .SetTarget(transform());
}

}  // namespace ty
