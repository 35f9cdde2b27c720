#pragma once
// The hovering car: a rigid body held up by a ray cast straight down from its centre (the closer the
// ground, the harder the push; nothing beyond hoverHeight), driven forwards and backwards and turned
// by the four one-way axes "Forward", "Back", "Right" and "Left".
#include "platform/core/gameobject.h"
#include "platform/physics/physics.h"

namespace ty {

class SimpleCarPhysics : public Component {
  TY_OBJECT(SimpleCarPhysics)
 public:
  // ---- level content ----
  float speed = 90;          // forward/backward force
  float turnSpeed = 1000;    // turning torque
  float hoverForce = 65;     // hover acceleration at zero height
  float hoverHeight = 3.5f;  // hover ray length and target height

  // ---- state ----
  float forwardInput = 0, backInput = 0, rightInput = 0, leftInput = 0;  // the last axis readings
  Ref<Rigidbody> carRigidbody;

  // The upward acceleration over ground `distance` below the car's centre: hoverForce at 0, falling
  // linearly to nothing at hoverHeight.
  float HoverAcceleration(float distance) const;

  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  // Switched off, the car keeps no throttle from the last reading.
  void OnDisable() override;
};

}  // namespace ty
