#pragma once
// A target to aim a flight at: a board on legs (the limp body striking its face) or rings on the
// ground (the body coming down inside them). Struck within its bullseye it calls out "Bullseye!",
// anywhere else on it "Target!". It scores nothing; it tells the player where the body hit.
//
// Both sizes are in the object's own units, so that a target scaled in the level keeps its rings:
// the board's face and the ground's zone are unit discs (radius 0.5) about the object's Y axis.
#include "platform/core/gameobject.h"

namespace ty {

class Target : public Component {
  TY_OBJECT(Target)
 public:
  float radius = 0.5f;          // the outer ring
  float bullseyeRadius = 0.1f;  // the centre ring
  float cooldown = 2;           // seconds of game time before it calls out again

  // "Bullseye!", "Target!" or nothing (outside the rings) for a hit at this world point.
  const char* Judge(Vec3 point) const;

  void OnCollisionEnter(const Collision& c) override;  // the board's face
  void OnTriggerEnter(Collider& other) override;       // the zone over the rings on the ground

 private:
  void Hit(Vec3 point);
  float last_ = -1000;
};

}  // namespace ty
