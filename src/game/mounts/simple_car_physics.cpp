/*
 * Turns four one-way axis readings into forces on a hovering rigid body. Update stores the axes
 * each frame, and FixedUpdate applies them at the physics rate after a ray has measured the ground
 * distance for the lift. Without the body looked up in Awake, FixedUpdate does nothing.
 */
#include "game/mounts/simple_car_physics.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty {

TY_REGISTER(SimpleCarPhysics) {
  t.Base<Component>();
  t.Field("speed", &SimpleCarPhysics::speed);
  t.Field("turnSpeed", &SimpleCarPhysics::turnSpeed);
  t.Field("hoverForce", &SimpleCarPhysics::hoverForce);
  t.Field("hoverHeight", &SimpleCarPhysics::hoverHeight);
}

void SimpleCarPhysics::Awake() {
  carRigidbody = Ref<Rigidbody>(GetComponent<Rigidbody>());
  if (!carRigidbody) Log::Error("{}: the car has no rigid body to drive", gameObject()->Path());
}

float SimpleCarPhysics::HoverAcceleration(float distance) const {
  // The negated comparisons make a NaN height or distance give no lift as well, and a zero height
  // never reaches the division. With the defaults, 1.75 above ground gives (3.5 - 1.75) / 3.5 * 65
  // = 32.5.
  if (!(hoverHeight > 0) || !(distance < hoverHeight)) return 0;
  return (hoverHeight - distance) / hoverHeight * hoverForce;
}

void SimpleCarPhysics::Update() {
  InputState& in = Input();
  forwardInput = in.GetAxis("Forward");
  backInput = in.GetAxis("Back");
  rightInput = in.GetAxis("Right");
  leftInput = in.GetAxis("Left");
}

void SimpleCarPhysics::OnDisable() { forwardInput = backInput = rightInput = leftInput = 0; }

void SimpleCarPhysics::FixedUpdate() {
  Rigidbody* rb = carRigidbody.Get();
  if (!rb) return;
  RaycastHit hit;
  // The ray follows the car's own down axis but the push goes along world up, so a tilted car is
  // not shoved sideways by its lift.
  if (Physics::Raycast(transform()->Position(), -transform()->Up(), hit, hoverHeight))
    rb->AddForce(vec3::up * HoverAcceleration(hit.distance), ForceMode::Acceleration);
  rb->AddRelativeForce(Vec3(0, 0, speed * forwardInput), ForceMode::Force);
  rb->AddRelativeForce(Vec3(0, 0, -speed * backInput), ForceMode::Force);
  rb->AddRelativeTorque(Vec3(0, turnSpeed * rightInput, 0), ForceMode::Force);
  rb->AddRelativeTorque(Vec3(0, -turnSpeed * leftInput, 0), ForceMode::Force);
}

}  // namespace ty
