/*
 * Steers a rigid body from stored input and keeps the health and ragdoll state around it. Input
 * and jump requests are only recorded; FixedUpdate checks the ground, blends the velocity toward
 * the wanted one and then resolves a jump or a step up, and Update passes the outcome to the
 * animator. The ground check has to come before the steering, because acceleration, jumping and
 * stepping up depend on isGrounded. Hard collisions become Damage and go through TakeDamage, while
 * CollisionReporter passes a limb's contacts to the nearest receiver up the hierarchy.
 */
#include "platform/character/third_person_controller.h"

#include <cmath>

#include "platform/character/animator.h"
#include "platform/character/third_person_camera.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

namespace {
Vec3 Flat(Vec3 v) { return Vec3(v.x, 0, v.z); }
}  // namespace

void ThirdPersonController::Awake() {
  rb_ = Ref<Rigidbody>(GetComponent<Rigidbody>());
  capsule_ = Ref<CapsuleCollider>(GetComponent<CapsuleCollider>());
  if (!rb_) Log::Error("{}: the character controller needs a Rigidbody on its object", gameObject()->Path());
  if (!std::isfinite(maxHealth) || maxHealth <= 0) maxHealth = 100;
  // A currentHealth set before Awake does not survive it: the character starts with full health.
  currentHealth = maxHealth;
}

void ThirdPersonController::Start() { CheckGround(); }

Animator* ThirdPersonController::Anim() const {
  if (animator) return animator.Get();
  return gameObject() ? GetComponent<Animator>() : nullptr;
}

bool ThirdPersonController::MovementLocked() const {
  if (lockMovement) return true;
  Animator* a = Anim();
  // A disabled animator does not lock movement, so the state it stopped in cannot hold the
  // character still.
  return a && a->IsActiveAndEnabled() && a->GetCurrentAnimatorStateInfo().IsTag("LockMovement");
}

float ThirdPersonController::HorizontalSpeed() const {
  if (!rb_ || ragdolled) return 0;
  return Magnitude(Flat(rb_->Velocity()));
}

Vec3 ThirdPersonController::MoveDirection() const {
  // A NaN axis would pass through the arithmetic into the body's velocity, so anything not finite
  // counts as no input.
  Vec3 in(std::isfinite(input.x) ? Clamp(input.x, -1, 1) : 0.f, 0,
          std::isfinite(input.z) ? Clamp(input.z, -1, 1) : 0.f);
  Vec3 fwd = vec3::forward, right = vec3::right;
  ThirdPersonCamera* cam = Services::Find<ThirdPersonCamera>();
  if (cameraRelative && cam) {
    fwd = Normalized(Flat(cam->Forward()));
    right = Normalized(Flat(cam->Right()));
    // Looking straight down or up: the camera's up gives the flat forward.
    if (SqrMagnitude(fwd) < 1e-6f) fwd = Normalized(Flat(cam->transform()->Up()));
    // The order of the operands matters: up (0,1,0) crossed with forward (0,0,1) gives right
    // (1,0,0); swapped, left and right would be mirrored.
    if (SqrMagnitude(right) < 1e-6f) right = glm::cross(vec3::up, fwd);
  }
  Vec3 dir = fwd * in.z + right * in.x;
  float m = Magnitude(dir);
  // Only longer vectors are shortened: input (1,0,1) has length 1.41 and becomes about 0.71 on
  // each axis, while a half push of 0.5 stays 0.5 and so asks for half speed.
  return m > 1 ? dir / m : dir;
}

void ThirdPersonController::CheckGround() {
  isGrounded = false;
  groundNormal = vec3::up;
  // A miss reads as farther than any hit can: with groundDistance 0.25 a hit gives at most 0.25
  // and a miss 1.25.
  groundDistanceNow = groundDistance + 1;
  if (ragdolled || !transform()) return;
  float r = std::max(groundCheckRadius, 0.01f);
  // The sphere starts well above the feet so that sloped ground does not already touch it there
  // (a cast does not see what it starts in).
  const float lift = 0.15f;
  // The transform's position is taken as the feet. With r 0.25 the centre starts 0.4 above them
  // and the sphere's lowest point 0.15 above; a cast of 0.15 + 0.25 then reaches 0.25 below the
  // feet.
  Vec3 origin = transform()->Position() + vec3::up * (r + lift);
  RaycastHit hit;
  if (!Physics::SphereCast(origin, r, vec3::down, hit, lift + groundDistance, groundLayers)) return;
  groundDistanceNow = std::max(0.f, hit.distance - lift);
  groundNormal = hit.normal;
  // The distance and normal found stay stored although ground this steep does not count as ground.
  if (Angle(hit.normal, vec3::up) > slopeLimit) return;
  // Right after a jump the feet are still near the ground; they count again once falling.
  if (jumpGrace_ > 0) return;
  isGrounded = true;
  isJumping = false;
}

bool ThirdPersonController::StepUp(Vec3 dir) {
  Rigidbody* rb = rb_.Get();
  CapsuleCollider* capsule = capsule_.Get();
  if (!rb || !capsule || !(stepHeight > 0)) return false;
  const float r = capsule->Radius(), tall = capsule->Height();
  const Vec3 feet = rb->Position();
  // A face in the way just above the feet: lower edges the round bottom of the body rides over by itself.
  const float low = 0.05f, skin = 0.01f;
  RaycastHit face;
  // The ray starts at the body's axis, so it sees a face up to 0.1 beyond the capsule's side.
  if (!Physics::Raycast(feet + vec3::up * low, dir, face, r + 0.1f, groundLayers)) return false;
  if (Angle(face.normal, vec3::up) <= slopeLimit) return false;        // a slope to walk up, not an edge
  if (face.rigidbody && !face.rigidbody->IsKinematic()) return false;  // what moves is pushed, not climbed
  // The top of the edge, looked for from above the highest step, just past the face.
  const float past = 0.05f;
  Vec3 above = face.point + dir * past;
  // With stepHeight 0.3 the ray runs from 0.35 down to 0.05 above the feet. A kerb of 0.2 gives a
  // rise of 0.2; a top at 0.32 is hit too, but the rise check below turns it down.
  above.y = feet.y + stepHeight + low;
  RaycastHit top;
  if (!Physics::Raycast(above, vec3::down, top, stepHeight, groundLayers)) return false;
  const float rise = top.point.y - feet.y;
  if (rise <= low * 0.5f || rise > stepHeight || Angle(top.normal, vec3::up) > slopeLimit) return false;
  // Standing on the top, the body's axis just past the face; the body above its round bottom must fit there.
  float toFace = glm::dot(Vec3(face.point.x - feet.x, 0, face.point.z - feet.z), dir);
  Vec3 to = feet + dir * (std::max(toFace, 0.f) + past) + vec3::up * (rise + skin);
  // Height of the capsule's lowest point relative to the body's origin, which need not be zero.
  const float bottom = capsule->Center().y - tall * 0.5f;
  // Spheres stacked one radius apart stand in for the capsule. With r 0.3 and height 1.8 their
  // centres are 0.6, 0.9, 1.2 and 1.5 above the bottom; the small tolerance keeps rounding from
  // dropping the last. The lowest reaches down to 0.33, so the step itself does not block it.
  for (float h = r * 2; h <= tall - r + 1e-3f; h += r)
    if (Physics::CheckSphere(to + vec3::up * (bottom + h), r * 0.9f, groundLayers, QueryTriggerInteraction::Ignore))
      return false;
  rb->SetPosition(to);
  return true;
}

void ThirdPersonController::Jump() {
  if (ragdolled || !Enabled()) return;
  // The next physics step uses the request up or drops it, so a press in the air is not kept for
  // the landing.
  jumpRequested_ = true;
}

void ThirdPersonController::FixedUpdate() {
  if (ragdolled || !rb_) {
    jumpRequested_ = false;
    // A velocity remembered from before the pause would look like a huge loss to friction when
    // locomotion resumes.
    lastSent_ = Vec3(0);
    return;
  }
  Rigidbody* rb = rb_.Get();
  float dt = Time::FixedDeltaTime();
  if (jumpGrace_ > 0) jumpGrace_ -= dt;
  CheckGround();
  if (rb->IsKinematic()) {
    // Held by someone else (a prop, a skill): no locomotion.
    jumpRequested_ = false;
    lastSent_ = Vec3(0);
    return;
  }

  bool locked = MovementLocked();
  Vec3 dir = locked ? Vec3(0) : MoveDirection();
  float speed = isSprinting ? runSpeed : moveSpeed;
  Vec3 v = rb->Velocity();
  if (!IsFinite(v)) v = Vec3(0);
  Vec3 flat = Flat(v);
  Vec3 want = dir * speed;
  // Without input the ground brakes the body, because the wanted velocity is zero, while in the
  // air the rate is zero and it keeps its momentum.
  float rate = isGrounded ? acceleration : (SqrMagnitude(dir) > 1e-4f ? airControl : 0.f);
  // At 10 per second and a step of 0.02 s a fifth of the gap closes each step: from rest toward
  // 2.2 the speed goes 0.44, then 0.79. The clamp stops a long step from overshooting.
  flat += (want - flat) * Clamp01(rate * dt);
  // Ground friction takes some of the velocity set for a step back within it. What the last step
  // lost along the way it was sent is added again, so the body keeps the speed it is asked for.
  Vec3 send = flat;
  float sentSpeed = Magnitude(lastSent_);
  if (isGrounded && SqrMagnitude(want) > 1e-4f && sentSpeed > 1e-3f) {
    float lost = glm::dot(lastSent_ - Flat(v), lastSent_ / sentSpeed);
    // Sent 2.2 and measured 2.0 gives a loss of 0.2 to add back. The cap matters against a wall,
    // where the whole speed is lost each step; a push from behind gives a negative loss and adds
    // nothing.
    lost = Clamp(lost, 0.f, std::min(0.25f, 0.5f * speed));
    if (SqrMagnitude(flat) > 1e-6f) send += Normalized(flat) * lost;
  }
  lastSent_ = send;

  float vy = v.y;
  if (jumpRequested_ && isGrounded && !locked) {
    float g = std::abs(Physics::Gravity().y);
    // Launch speed that just reaches jumpHeight, from v² = 2gh: with gravity 9.81 and height 1.2
    // it is about 4.85 m/s. The floors keep the root real.
    vy = std::sqrt(2 * std::max(g, 0.01f) * std::max(jumpHeight, 0.f));
    // Cleared here so that the step up below is skipped on the step that jumps.
    isGrounded = false;
    isJumping = true;
    jumpGrace_ = 0.2f;
    // Kept until Update finds an active animator, since physics steps and frames do not run in
    // pairs.
    jumpTrigger_ = true;
    onJump.Raise();
  }
  jumpRequested_ = false;
  // Downward speed is dropped after a step up, or it would press the body into the edge it was
  // just put on.
  if (isGrounded && !isJumping && SqrMagnitude(dir) > 0.01f && StepUp(Normalized(dir))) vy = std::max(vy, 0.f);
  rb->SetVelocity(Vec3(send.x, vy, send.z));

  if (SqrMagnitude(dir) > 0.01f) {
    Quat want = LookRotation(Normalized(dir));
    rb->MoveRotation(RotateTowards(transform()->Rotation(), want, rotationSpeed * dt));
  }
}

void ThirdPersonController::Update() {
  Animator* a = Anim();
  if (!a || !a->IsActiveAndEnabled()) return;
  a->SetFloat("Speed", HorizontalSpeed());
  // EnableRagdoll clears isGrounded, so without the second test the animator would be told that a
  // limp character is in the air.
  a->SetBool("Grounded", isGrounded || ragdolled);
  if (jumpTrigger_) {
    a->SetTrigger("Jump");
    jumpTrigger_ = false;
  }
}

void ThirdPersonController::EnableRagdoll() {
  if (ragdolled) return;
  ragdolled = true;
  input = Vec3(0);
  isSprinting = false;
  isGrounded = false;
  isJumping = false;
  jumpRequested_ = false;
  if (Rigidbody* rb = rb_.Get()) {
    // The velocity is cleared while the body is still dynamic; ResetRagdoll likewise makes it
    // dynamic before setting velocities.
    if (!rb->IsKinematic()) rb->SetVelocity(Vec3(0));
    rb->SetIsKinematic(true);
  }
  if (CapsuleCollider* c = capsule_.Get()) c->SetEnabled(false);
}

void ThirdPersonController::ResetRagdoll() {
  if (!ragdolled) return;
  ragdolled = false;
  if (CapsuleCollider* c = capsule_.Get()) c->SetEnabled(true);
  if (Rigidbody* rb = rb_.Get()) {
    rb->SetIsKinematic(false);
    rb->SetVelocity(Vec3(0));
    rb->SetAngularVelocity(Vec3(0));
  }
  // Upright again whatever the limp body did to the root.
  if (transform()) {
    // Only the heading is kept. A root facing straight up or down has none and gets the identity
    // rotation.
    Vec3 f = Flat(transform()->Forward());
    transform()->SetRotation(SqrMagnitude(f) > 1e-6f ? LookRotation(f) : QuatIdentity());
  }
  CheckGround();
}

void ThirdPersonController::TakeDamage(const Damage& damage) {
  if (!std::isfinite(damage.damageValue)) return;
  // Negative damage counts as zero and cannot heal. The signal below is raised even for zero
  // damage, so a hit can ask for a ragdoll without costing health.
  currentHealth = std::max(0.f, currentHealth - std::max(0.f, damage.damageValue));
  onReceiveDamage.Raise(damage);
  // Further hits on a dead character do not raise onDead again until AddHealth brings health above
  // zero.
  if (currentHealth <= 0 && !deadRaised_) {
    deadRaised_ = true;
    onDead.Raise();
  }
}

void ThirdPersonController::AddHealth(float value) {
  if (!std::isfinite(value)) return;
  currentHealth = Clamp(currentHealth + value, 0.f, maxHealth);
  if (currentHealth > 0) deadRaised_ = false;
}

void ThirdPersonController::OnCollisionEnter(const Collision& c) {
  if (ragdolled || impactVelocity <= 0) return;
  float speed = Magnitude(c.relativeVelocity);
  if (!(speed > impactVelocity)) return;
  Damage d;
  // Only the excess speed hurts: with impactVelocity 6 and multiplier 5, a hit at 8 m/s costs 10
  // health.
  d.damageValue = (speed - impactVelocity) * impactDamageMultiplier;
  d.activeRagdoll = true;
  d.damageType = "Impact";
  d.sender = Ref<Transform>(c.transform);
  d.receiver = Ref<Transform>(transform());
  if (!c.contacts.empty()) d.hitPosition = c.contacts.front().point;
  d.force = c.relativeVelocity;
  TakeDamage(d);
}

// ---- collision reporter -----------------------------------------------------------------------

void CollisionReporter::SetReceiver(Component* r) {
  // RagdollImpactReceiver is not a Component, so the reference is kept as a Component and cast at
  // each use. Null passes this test and clears the receiver; the next collision then searches
  // again.
  if (r && !dynamic_cast<RagdollImpactReceiver*>(r)) {
    Log::Error("{}: {} cannot receive ragdoll impacts", gameObject()->Path(), r->Type().name);
    return;
  }
  receiver_ = Ref<Component>(r);
}

void CollisionReporter::FindReceiver() {
  // The search starts at this object and climbs, so the nearest receiver wins.
  for (Transform* t = transform(); t; t = t->Parent())
    for (auto& c : t->gameObject()->Components())
      if (dynamic_cast<RagdollImpactReceiver*>(c.get()) && !c->IsDestroyed()) {
        receiver_ = Ref<Component>(c.get());
        return;
      }
}

void CollisionReporter::Start() {
  if (!receiver_) FindReceiver();
}

void CollisionReporter::OnCollisionEnter(const Collision& c) {
  // The impact points at the caller's collision, so listeners must copy what they want to keep
  // beyond this call.
  RagdollImpact impact{&c, GetComponent<Rigidbody>(), Magnitude(c.relativeVelocity)};
  onImpact.Raise(impact);
  if (!receiver_) FindReceiver();
  auto* r = dynamic_cast<RagdollImpactReceiver*>(receiver_.Get());
  if (r && r->ReceivesImpacts()) r->OnRagdollImpact(impact);
}

// ---- report -----------------------------------------------------------------------------------

void AnimatorSystem::Report(nlohmann::json& r) {
  Engine* e = Engine::Current();
  Scene* s = e ? e->ActiveScene() : nullptr;
  if (!s) return;
  // The first tagged object that has a controller is reported and the rest are left out.
  for (GameObject* go : s->FindAllWithTag("Player")) {
    auto* cc = go->GetComponent<ThirdPersonController>();
    if (!cc) continue;
    Vec3 p = go->transform()->Position();
    r["player"]["position"] = {p.x, p.y, p.z};
    r["player"]["grounded"] = cc->IsGrounded();
    return;
  }
}

TY_REGISTER(Damage) {
  t.Field("damageValue", &Damage::damageValue);
  t.Field("activeRagdoll", &Damage::activeRagdoll);
  t.Field("damageType", &Damage::damageType);
  t.Field("sender", &Damage::sender);
  t.Field("receiver", &Damage::receiver);
  t.Field("hitPosition", &Damage::hitPosition);
  t.Field("force", &Damage::force);
}

TY_REGISTER(ThirdPersonController) {
  t.Base<Component>();
  t.Field("moveSpeed", &ThirdPersonController::moveSpeed);
  t.Field("runSpeed", &ThirdPersonController::runSpeed);
  t.Field("acceleration", &ThirdPersonController::acceleration);
  t.Field("airControl", &ThirdPersonController::airControl);
  t.Field("rotationSpeed", &ThirdPersonController::rotationSpeed);
  t.Field("jumpHeight", &ThirdPersonController::jumpHeight);
  t.FieldWith<LayerMaskField>("groundLayers", &ThirdPersonController::groundLayers);
  t.Field("groundCheckRadius", &ThirdPersonController::groundCheckRadius);
  t.Field("groundDistance", &ThirdPersonController::groundDistance);
  t.Field("slopeLimit", &ThirdPersonController::slopeLimit);
  t.Field("stepHeight", &ThirdPersonController::stepHeight);
  t.Field("cameraRelative", &ThirdPersonController::cameraRelative);
  t.Field("maxHealth", &ThirdPersonController::maxHealth);
  t.Field("currentHealth", &ThirdPersonController::currentHealth);
  t.Field("impactVelocity", &ThirdPersonController::impactVelocity);
  t.Field("impactDamageMultiplier", &ThirdPersonController::impactDamageMultiplier);
  t.Field("animator", &ThirdPersonController::animator);
  t.Method("Jump", &ThirdPersonController::Jump);
  t.Method("EnableRagdoll", &ThirdPersonController::EnableRagdoll);
  t.Method("ResetRagdoll", &ThirdPersonController::ResetRagdoll);
  t.Method("AddHealth", &ThirdPersonController::AddHealth);
}

// The receiver is not a registered field; it comes from SetReceiver or from the search up the
// hierarchy.
TY_REGISTER(CollisionReporter) { t.Base<Component>(); }

}  // namespace ty
