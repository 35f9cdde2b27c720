#pragma once
// Measures how far its object (the player character) moves, once a second of game time, and counts
// it towards the walked-distance achievements in steps of 20 m. Distance is the straight line between
// samples in three dimensions, so falls and flights count; what lies beyond 20 in one step is dropped.
#include "platform/core/gameobject.h"
#include "platform/math/math.h"

namespace ty {

class WalkDistanceCalculator : public Component {
  TY_OBJECT(WalkDistanceCalculator)
 public:
  static constexpr float kStep = 20.f;

  float distanceTraveled = 0;  // metres not yet reported
  Vec3 lastPosition{0};

  void OnEnable() override;

 private:
  Sequence Measure();
};

}  // namespace ty
