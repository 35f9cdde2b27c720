/*
 * Moves level obstacles, knocks the character limp on contact and draws the swing rope. MovingBall
 * and SwingingBall build a looping two-leg tween sequence in Start and then leave the motion to
 * it, while Rotate turns its object a little each frame. Rope works between two calls: SetRope
 * places the anchor, ties the joint and starts the drawing, LateUpdate keeps the line on the hand,
 * and CancelRope ends it.
 */
#include "game/props/moving_objects.h"

#include <cmath>

#include "game/player/player.h"
#include "game/props/prop_helpers.h"
#include "game/shared/game_events.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/physics/joints.h"

namespace ty {

TY_REGISTER(MovingBall) {
  t.Base<Component>();
  t.Field("moveAxis", &MovingBall::moveAxis);
  t.Field("distanceToTravel", &MovingBall::distanceToTravel);
  t.Field("movementDuration", &MovingBall::movementDuration);
}

TY_REGISTER(SwingingBall) {
  t.Base<Component>();
  t.Field("startingRotation", &SwingingBall::startingRotation);
  t.Field("targetPosition", &SwingingBall::targetPosition);
  t.Field("swingDuration", &SwingingBall::swingDuration);
  t.Field("animationCurve", &SwingingBall::animationCurve);
}

TY_REGISTER(Rotate) {
  t.Base<Component>();
  t.Field("rotationAxis", &Rotate::rotationAxis);
  t.Field("rotationSpeed", &Rotate::rotationSpeed);
  t.Field("ignoreTimeScale", &Rotate::ignoreTimeScale);
}

TY_REGISTER(MovingObjectInteraction) {
  t.Base<Component>();
  t.Field("knockEvent", &MovingObjectInteraction::knockEvent);
}

TY_REGISTER(Rope) {
  t.Base<Component>();
  t.Field("rope", &Rope::rope);
  t.Field("anchor", &Rope::anchor);
  t.Method("CancelRope", &Rope::CancelRope);
}

namespace {
// An endless loop of zero-length legs would never let time pass.
bool UsableLeg(const Component* c, const char* type, const char* field, float seconds) {
  // NaN fails the comparison, as zero and negative times do; infinity passes it and is caught by
  // isfinite.
  if (seconds > 0 && std::isfinite(seconds)) return true;
  Log::Error("{}: {} {} {} is not a positive time; it stays put", c->gameObject()->Path(), type, field, seconds);
  return false;
}
}  // namespace

// ---- MovingBall ----------------------------------------------------------------------------------

Vec3 MovingBall::TargetFor(Vec3 from, Vec3 axis, float distance) {
  // With axis components of 0 or 1, the second term keeps the coordinates off the axis and drops
  // the one on it. From (2, 5, 7), axis (0, 0, 1) and distance 12 give (0, 0, 12) + (2, 5, 0) =
  // (2, 5, 12).
  return axis * distance + from * glm::abs(Vec3(1) - axis);
}

void MovingBall::Start() {
  defaultPosition = transform()->LocalPosition();
  targetPosition = TargetFor(defaultPosition, moveAxis, distanceToTravel);
  if (!UsableLeg(this, "MovingBall", "movementDuration", movementDuration)) return;
  motion_ = Tween::Sequence();
  // The return leg is inserted where the first one ends: with a duration of 1.5 s the ball goes
  // out from 0 to 1.5 and back from 1.5 to 3, then the loop repeats.
  motion_.Insert(0, Tween::LocalMove(transform(), targetPosition, movementDuration))
      .Insert(movementDuration, Tween::LocalMove(transform(), defaultPosition, movementDuration))
      .SetLoops(-1)
      .SetTarget(transform());
}

// ---- SwingingBall --------------------------------------------------------------------------------

void SwingingBall::Start() {
  if (!UsableLeg(this, "SwingingBall", "swingDuration", swingDuration)) return;
  TweenHandle out = Tween::LocalRotate(transform(), targetPosition, swingDuration);
  // The way back ends at the configured rotation, not at one read from the object as MovingBall
  // does with its position.
  TweenHandle back = Tween::LocalRotate(transform(), startingRotation, swingDuration);
  // Without a curve both legs keep the tween's default easing.
  if (!animationCurve.Empty()) {
    out.SetEase(animationCurve);
    back.SetEase(animationCurve);
  }
  motion_ = Tween::Sequence();
  motion_.Insert(0, out).Insert(swingDuration, back).SetLoops(-1).SetTarget(transform());
}

// ---- Rotate --------------------------------------------------------------------------------------

void Rotate::Update() {
  if (SqrMagnitude(rotationAxis) < 1e-12f) return;  // no axis to turn about
  float dt = ignoreTimeScale ? Time::UnscaledDeltaTime() : Time::DeltaTime();
  // Multiplying on the right turns about the object's own axis as already rotated. At 20 degrees
  // per second a 0.02 s frame adds 0.4 degrees.
  transform()->SetLocalRotation(transform()->LocalRotation() * AngleAxis(rotationSpeed * dt, rotationAxis));
}

// ---- MovingObjectInteraction ---------------------------------------------------------------------

void MovingObjectInteraction::Start() { player = Ref<Player>(Services::Get<Player>(this)); }

void MovingObjectInteraction::OnCollisionEnter(const Collision& c) {
  if (!c.collider || !props::RootIsPlayer(*c.collider) || !player) return;
  vRagdoll* rd = player->Ragdoll();
  // Read before ActivateRagdoll, which can change it. Further hits on a body that is already limp
  // then raise no event.
  bool standing = rd && !rd->isActive;
  player->ActivateRagdoll(false);
  if (standing && knockEvent) knockEvent->InvokeEvent();
}

// ---- Rope ----------------------------------------------------------------------------------------

void Rope::Awake() {
  Engine::Get().AddReport(this, [p = this](nlohmann::json& r) {
    // This is the last drawn start point, so after CancelRope it reads zero while "to" keeps its
    // old value.
    const Vec3 f = p->positions[0];
    r["rope"] = {{"enabled", p->ropeEnabled}, {"from", {f.x, f.y, f.z}}, {"to", {p->to.x, p->to.y, p->to.z}}};
  });
}

void Rope::SetRope(Transform* fromTransform, Vec3 toPoint, Joint* joint) {
  from = Ref<Transform>(fromTransform);
  to = toPoint;
  if (Rigidbody* body = anchor.Get()) {
    body->transform()->SetPositionAndRotation(toPoint, QuatIdentity());
    // Speed left from earlier use would carry the anchor away from the point it was just placed
    // at.
    body->SetVelocity(Vec3(0));
    body->SetAngularVelocity(Vec3(0));
    // The joint takes its rest pose from where the bodies are now: the anchor must be there already.
    Physics::SyncTransforms();
    if (joint) joint->SetConnectedBody(body);
  } else {
    // The line is still drawn in this case, but the joint is not tied to anything here.
    Log::Error("{}: Rope has no anchor body to hang from", gameObject()->Path());
  }
  ropeEnabled = true;
  Draw();
}

void Rope::CancelRope() {
  positions = {Vec3(0), Vec3(0)};
  if (LineRenderer* line = rope.Get()) line->SetPositions({positions[0], positions[1]});
  // LateUpdate checks this flag; left set, the next Draw would overwrite the zeroed points.
  ropeEnabled = false;
}

void Rope::LateUpdate() {
  if (ropeEnabled) Draw();
}

void Rope::Draw() {
  // A hand that has gone (the character replaced) leaves the line where it was last drawn.
  if (Transform* f = from.Get()) positions[0] = f->Position();
  positions[1] = to;
  if (LineRenderer* line = rope.Get()) line->SetPositions({positions[0], positions[1]});
}

}  // namespace ty
