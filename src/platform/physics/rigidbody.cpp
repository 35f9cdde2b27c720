// Rigidbody: fields, forces and velocities, kinematic moves and sleep.
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/internal.h"

namespace ty {

using namespace physics_detail;

// Exposes the component's fields and calls by name, converts constraint flags to and from JSON,
// and carries component state over to a Bullet body. OnEnable attaches to the current world and
// OnDisable lets go of it. Setters store the value in the component and mark or update the handle.
// Calls that read or drive the body go through Handle(), which settles pending structure, field
// edits and transform moves, so a call sees edits made just before it. With no body, reads fall
// back to zero, stored fields or the transform, and forces are dropped.
TY_REGISTER(Rigidbody) {
  t.Base<Component>().Role(TypeInfo::kRoleRigidbody);
  t.Property("mass", &Rigidbody::Mass, &Rigidbody::SetMass);
  t.Property("drag", &Rigidbody::Drag, &Rigidbody::SetDrag);
  t.Property("angularDrag", &Rigidbody::AngularDrag, &Rigidbody::SetAngularDrag);
  t.Property("useGravity", &Rigidbody::UseGravity, &Rigidbody::SetUseGravity);
  t.Property("isKinematic", &Rigidbody::IsKinematic, &Rigidbody::SetIsKinematic);
  t.Property("constraints", &Rigidbody::Constraints, &Rigidbody::SetConstraints);
  t.Property("interpolate", &Rigidbody::Interpolate, &Rigidbody::SetInterpolate);
  t.Property("collisionDetection", &Rigidbody::CollisionDetection, &Rigidbody::SetCollisionDetection);
  t.Property("maxAngularVelocity", &Rigidbody::MaxAngularVelocity, &Rigidbody::SetMaxAngularVelocity);
  t.Property("maxDepenetrationVelocity", &Rigidbody::MaxDepenetrationVelocity, &Rigidbody::SetMaxDepenetrationVelocity);
  t.Property("detectCollisions", &Rigidbody::DetectCollisions, &Rigidbody::SetDetectCollisions);
  t.Property("sleepThreshold", &Rigidbody::SleepThreshold, &Rigidbody::SetSleepThreshold);
  t.Method("WakeUp", &Rigidbody::WakeUp);
  t.Method("Sleep", &Rigidbody::Sleep);
  t.Method("SetIsKinematic", &Rigidbody::SetIsKinematic);
  t.Method("SetUseGravity", &Rigidbody::SetUseGravity);
}

// ---- constraint flags in content ------------------------------------------------------------

void Serde<RigidbodyConstraints>::Read(RigidbodyConstraints& v, const json& j, LoadContext& ctx) {
  // Trims spaces around one name and ORs its bits into acc. False means the error is already
  // reported, and the callers then leave v as it was.
  auto one = [&](std::string_view name, int& acc) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (auto e = EnumParse<RigidbodyConstraints>(name)) {
      acc |= int(*e);
      return true;
    }
    ctx.Error("unknown constraint \"" + std::string(name) + "\"");
    return false;
  };
  int acc = 0;
  if (j.is_number_integer()) {
    // The mask keeps bits 2 to 64 and drops the rest: 131 (128 + 2 + 1) loads as 2, and -1 loads
    // as 126.
    v = RigidbodyConstraints(j.get<int>() & 126);
    return;
  }
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    std::string_view all = s;
    bool ok = true;
    while (ok) {
      size_t bar = all.find('|');
      // With no bar left, bar is npos and substr takes the whole remainder, so the last name is
      // parsed before the loop breaks.
      ok = one(all.substr(0, bar), acc);
      if (bar == std::string_view::npos) break;
      all = all.substr(bar + 1);
    }
    if (ok) v = RigidbodyConstraints(acc);
    return;
  }
  if (j.is_array()) {
    for (auto& e : j) {
      if (!e.is_string()) {
        ctx.Error("constraints: expected names");
        return;
      }
      if (!one(e.get<std::string>(), acc)) return;
    }
    // Reached once all names have parsed; an empty list therefore clears the constraints.
    v = RigidbodyConstraints(acc);
    return;
  }
  ctx.Error("constraints: expected a name, \"A|B\", a list of names or a number");
}

// Gives the first listed name with exactly this value. A combination without a name of its own
// yields an empty view, which sends Write on to its bit loop.
std::string_view Serde<RigidbodyConstraints>::EnumName(RigidbodyConstraints v) {
  for (auto& [name, val] : EnumNames<RigidbodyConstraints>::List())
    if (val == v) return name;
  return "";
}

json Serde<RigidbodyConstraints>::Write(const RigidbodyConstraints& v, SaveContext&) {
  if (auto n = EnumName(v); !n.empty()) return std::string(n);
  std::string out;
  // Walks the single bits in rising order and joins their names with bars, the form Read splits
  // again. If 18 has no name of its own, it becomes the name for 2, a bar and the name for 16.
  for (int bit = 2; bit <= 64; bit <<= 1)
    if (int(v) & bit) {
      if (!out.empty()) out += "|";
      out += std::string(EnumName(RigidbodyConstraints(bit)));
    }
  return out;
}

// ---- Rigidbody ------------------------------------------------------------------------------

namespace {
bool CheckFinite(const Rigidbody* rb, Vec3 v, const char* what) {
  if (IsFinite(v)) return true;
  Log::Error("Rigidbody on \"{}\": {} is not finite; ignored", rb->gameObject()->Path(), what);
  return false;
}
}  // namespace

Rigidbody::~Rigidbody() {
  // OnDisable clears world_, so this removal runs for a body that is still attached.
  if (world_ && h_) world_->Impl().RemoveBody(this);
  // Joints tied to it find their connected body gone at the next step.
  for (WorldImpl* w : WorldImpl::Live()) w->ForgetBody(this);
}

void Rigidbody::OnEnable() {
  // Current() may give null; the component then keeps its fields and takes the no-body path in its
  // calls.
  world_ = PhysicsWorld::Current();
  if (world_) world_->Impl().AddBody(this);
}

void Rigidbody::OnDisable() {
  if (world_ && h_) world_->Impl().RemoveBody(this);
  world_ = nullptr;
}

// Though const, this can rebuild bodies, apply edits and teleport, so even a plain getter such as
// Velocity() may change the world. Callers must accept null.
BodyHandle* Rigidbody::Handle() const {
  if (!world_ || !h_) return nullptr;
  WorldImpl& w = world_->Impl();
  // The sync comes first because it rebuilds bodies whose shape is dirty; h_->body is examined
  // after it.
  w.SyncStructure();
  BodyHandle* b = h_;
  if (!b || !b->body) return nullptr;
  w.MarkPending(b);
  w.NoteLayers();
  // Applies waiting edits now, so an impulse right after SetMass works with the new mass.
  if (b->fieldsDirty) w.ApplyBodyFields(b, false);
  // A transform moved since the last step teleports the body now, so what follows sees it there.
  if (transform()->ChangeStamp() != b->stamp) {
    // The stamp is recorded before the pose is tested, so a pose that is not finite is skipped
    // until the transform changes again.
    b->stamp = transform()->ChangeStamp();
    btTransform pose = PoseOf(transform());
    if (Finite(pose)) w.Teleport(b, pose);
  }
  // The steps above may have marked the structure dirty; after a second sync the handle and its
  // body are looked up afresh.
  if (w.structureDirty) w.SyncStructure();
  return h_ && h_->body ? h_ : nullptr;
}

void Rigidbody::Touch() { Handle(); }

// Only marks the handle; the edit is applied by a later field scan or the next Handle() call.
void Rigidbody::Changed() {
  if (world_ && h_) world_->Impl().MarkBodyDirty(h_);
}

void Rigidbody::ChangedNow() {
  Changed();
  // Without a body there is nothing to update yet, and calling Touch() would start a structure
  // sync from a plain setter.
  if (world_ && h_ && h_->body) Touch();
}

void Rigidbody::SetMass(float m) {
  mass_ = m;
  ChangedNow();
}
void Rigidbody::SetDrag(float d) {
  drag_ = d;
  ChangedNow();
}
void Rigidbody::SetAngularDrag(float d) {
  angularDrag_ = d;
  ChangedNow();
}
void Rigidbody::SetUseGravity(bool g) {
  useGravity_ = g;
  ChangedNow();
}
void Rigidbody::SetIsKinematic(bool k) {
  isKinematic_ = k;
  ChangedNow();
}
void Rigidbody::SetConstraints(RigidbodyConstraints c) {
  constraints_ = c;
  ChangedNow();
}
void Rigidbody::SetDetectCollisions(bool d) {
  detectCollisions_ = d;
  ChangedNow();
}
void Rigidbody::SetCollisionDetection(CollisionDetectionMode m) {
  collisionDetection_ = m;
  // Not applied at once, unlike the setters above.
  Changed();
}
// Read by the world at every step: the handle keeps its own copy.
void Rigidbody::SetInterpolate(bool i) {
  interpolate_ = i;
  if (world_ && h_) world_->Impl().SetInterpolate(h_, i);
}
void Rigidbody::SetMaxAngularVelocity(float w) {
  maxAngularVelocity_ = w;
  // Changes the limit alone; a body already spinning faster is not slowed here.
  if (h_) h_->maxAngular = w;
}
void Rigidbody::SetSleepThreshold(float e) {
  sleepThreshold_ = e;
  if (h_) h_->sleepThreshold = e;
}

Vec3 Rigidbody::Velocity() const {
  BodyHandle* b = Handle();
  return b ? FromBt(b->body->getLinearVelocity()) : Vec3(0);
}

void Rigidbody::SetVelocity(Vec3 v) {
  if (!CheckFinite(this, v, "velocity")) return;
  BodyHandle* b = Handle();
  if (!b || b->kinematic) return;
  btRigidBody* body = b->body.get();
  // The linear factor scales each axis: with factor (1, 0, 1), a velocity of (3, 4, 5) becomes (3,
  // 0, 5).
  body->setLinearVelocity(ToBt(v) * body->getLinearFactor());
  // Setting zero leaves a sleeping body asleep.
  if (SqrMagnitude(v) > 0) body->activate(true);
}

Vec3 Rigidbody::AngularVelocity() const {
  BodyHandle* b = Handle();
  return b ? FromBt(b->body->getAngularVelocity()) : Vec3(0);
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
  if (!CheckFinite(this, w, "angular velocity")) return;
  BodyHandle* b = Handle();
  if (!b || b->kinematic) return;
  float maxW = std::max(0.f, maxAngularVelocity_);
  // Keeps the direction and shortens the length: with a limit of 7, (0, 14, 0) becomes (0, 7, 0).
  // A zero vector never passes the test, so there is no division by zero.
  if (SqrMagnitude(w) > maxW * maxW) w *= maxW / Magnitude(w);
  btRigidBody* body = b->body.get();
  body->setAngularVelocity(ToBt(w) * body->getAngularFactor());
  if (SqrMagnitude(w) > 0) body->activate(true);
}

void Rigidbody::AddForce(Vec3 f, ForceMode mode) {
  if (!CheckFinite(this, f, "force")) return;
  BodyHandle* b = Handle();
  if (!b || b->kinematic) return;
  btRigidBody* body = b->body.get();
  switch (mode) {
    // Force and Acceleration add up in the handle, while the two modes below change the velocity
    // at once.
    case ForceMode::Force: b->force += ToBt(f); break;
    case ForceMode::Acceleration: b->accel += ToBt(f); break;
    // Bullet divides by mass here: an impulse of 10 on a mass of 2 adds a speed of 5.
    case ForceMode::Impulse: body->applyCentralImpulse(ToBt(f)); break;
    case ForceMode::VelocityChange:
      // Mass plays no part, and setLinearVelocity does not apply the axis factor itself, so it is
      // multiplied in.
      body->setLinearVelocity(body->getLinearVelocity() + ToBt(f) * body->getLinearFactor());
      break;
  }
  // Even a zero force wakes the body.
  body->activate(true);
}

void Rigidbody::AddRelativeForce(Vec3 f, ForceMode mode) { AddForce(Rotation() * f, mode); }

void Rigidbody::AddTorque(Vec3 t, ForceMode mode) {
  if (!CheckFinite(this, t, "torque")) return;
  BodyHandle* b = Handle();
  if (!b || b->kinematic) return;
  btRigidBody* body = b->body.get();
  switch (mode) {
    case ForceMode::Force: b->torque += ToBt(t); break;
    case ForceMode::Acceleration: b->angularAccel += ToBt(t); break;
    case ForceMode::Impulse: body->applyTorqueImpulse(ToBt(t)); break;
    case ForceMode::VelocityChange:
      body->setAngularVelocity(body->getAngularVelocity() + ToBt(t) * body->getAngularFactor());
      break;
  }
  // The other two modes have not touched the spin yet, so there is nothing to cap.
  if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange) {
    btVector3 w = body->getAngularVelocity();
    float maxW = std::max(0.f, maxAngularVelocity_);
    if (w.length2() > maxW * maxW) body->setAngularVelocity(w * (maxW / w.length()));
  }
  body->activate(true);
}

void Rigidbody::AddRelativeTorque(Vec3 t, ForceMode mode) { AddTorque(Rotation() * t, mode); }

void Rigidbody::AddForceAtPosition(Vec3 f, Vec3 p, ForceMode mode) {
  if (!CheckFinite(this, f, "force") || !CheckFinite(this, p, "position")) return;
  BodyHandle* b = Handle();
  if (!b || b->kinematic) return;
  btRigidBody* body = b->body.get();
  // Lever arm from the centre of mass in world axes: an arm of (1, 0, 0) and a force of (0, 10, 0)
  // give a torque of (0, 0, 10).
  btVector3 r = ToBt(p) - body->getCenterOfMassPosition();
  btVector3 bf = ToBt(f);
  // Acceleration and velocity change at a point act as the force or impulse that would cause them.
  btScalar m = body->getInvMass() > 0 ? 1 / body->getInvMass() : 0;
  // Handles the linear part and wakes the body; the switch below adds just the turning part.
  AddForce(f, mode);
  switch (mode) {
    case ForceMode::Force: b->torque += r.cross(bf); break;
    // Scaled by mass to make a force: at mass 2, an acceleration of (0, 3, 0) on an arm of (1, 0,
    // 0) gives a torque of (0, 0, 6).
    case ForceMode::Acceleration: b->torque += r.cross(bf * m); break;
    case ForceMode::Impulse: body->applyTorqueImpulse(r.cross(bf)); break;
    case ForceMode::VelocityChange: body->applyTorqueImpulse(r.cross(bf * m)); break;
  }
  if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange) {
    btVector3 w = body->getAngularVelocity();
    float maxW = std::max(0.f, maxAngularVelocity_);
    if (w.length2() > maxW * maxW) body->setAngularVelocity(w * (maxW / w.length()));
  }
}

void Rigidbody::AddExplosionForce(float force, Vec3 position, float radius, float upwardsModifier, ForceMode mode) {
  if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
      !CheckFinite(this, position, "explosion position"))
    return;
  BodyHandle* b = Handle();
  if (!b || b->kinematic) return;
  Vec3 com = FromBt(b->body->getCenterOfMassPosition());
  // Lowering the origin tilts the push upwards; the distance and falloff are measured from this
  // lowered point too.
  Vec3 origin = position - Vec3(0, upwardsModifier, 0);
  Vec3 d = com - origin;
  float dist = Magnitude(d);
  if (radius > 0 && dist > radius) return;
  // Fades linearly to zero at the radius: force 100, radius 10 and distance 4 give 60. A radius of
  // zero or less means full force at any distance.
  float falloff = radius > 0 ? 1 - dist / radius : 1;
  // A centre right on the origin has no direction, so it is pushed straight up instead of dividing
  // by almost zero.
  Vec3 dir = dist > 1e-6f ? d / dist : vec3::up;
  AddForce(dir * (force * falloff), mode);
}

Vec3 Rigidbody::GetPointVelocity(Vec3 p) const {
  BodyHandle* b = Handle();
  if (!b) return Vec3(0);
  // Bullet wants the offset from the centre of mass in world axes, not a world point. A spin of
  // (0, 0, 2) adds (0, 2, 0) at offset (1, 0, 0).
  return FromBt(b->body->getVelocityInLocalPoint(ToBt(p) - b->body->getCenterOfMassPosition()));
}

void Rigidbody::MovePosition(Vec3 p) {
  if (!CheckFinite(this, p, "position")) return;
  BodyHandle* b = Handle();
  if (!b) return;
  // Only records a target; neither body nor transform moves here, and a later call replaces the
  // earlier target.
  b->targetPos = p;
  b->hasTargetPos = true;
}

void Rigidbody::MoveRotation(Quat q) {
  // A quaternion shorter than about 1e-6 cannot be normalised; other lengths are accepted and
  // normalised below.
  if (!IsFinite(q) || glm::dot(q, q) < 1e-12f) {
    Log::Error("Rigidbody on \"{}\": rotation is not usable; ignored", gameObject()->Path());
    return;
  }
  BodyHandle* b = Handle();
  if (!b) return;
  b->targetRot = glm::normalize(q);
  b->hasTargetRot = true;
}

Vec3 Rigidbody::CenterOfMass() const {
  BodyHandle* b = Handle();
  return b ? FromBt(b->principal.getOrigin()) : com_;
}

void Rigidbody::SetCenterOfMass(Vec3 local) {
  if (!CheckFinite(this, local, "centre of mass")) return;
  customCom_ = true;
  com_ = local;
  Changed();
  // Touch() runs even when no body exists yet, so this may bring on a structure sync.
  Touch();
}

void Rigidbody::ResetCenterOfMass() {
  customCom_ = false;
  Changed();
  Touch();
}

Vec3 Rigidbody::WorldCenterOfMass() const {
  BodyHandle* b = Handle();
  return b ? FromBt(b->body->getCenterOfMassPosition()) : transform()->TransformPoint(com_);
}

Vec3 Rigidbody::InertiaTensor() const {
  BodyHandle* b = Handle();
  if (!b) return Vec3(0);
  float m = std::max(mass_, 1e-7f);
  // The stored inertia is per unit of mass: 0.4 at mass 5 gives 2. The floor on mass keeps the
  // result from being scaled by zero or a negative mass.
  return FromBt(b->unitInertia) * m;
}

void Rigidbody::ResetInertiaTensor() {
  if (!world_ || !h_) return;
  h_->shapeDirty = true;
  // Both flags are needed: SyncStructure looks for dirty shapes only while structureDirty is set.
  world_->Impl().structureDirty = true;
  Touch();
}

bool Rigidbody::IsSleeping() const {
  BodyHandle* b = Handle();
  return b && !b->kinematic && b->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::Sleep() {
  BodyHandle* b = Handle();
  if (!b || b->kinematic) return;
  // Velocities are cleared first, so the body does not resume its old motion when woken.
  b->body->setLinearVelocity(btVector3(0, 0, 0));
  b->body->setAngularVelocity(btVector3(0, 0, 0));
  b->body->forceActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  BodyHandle* b = Handle();
  if (b && !b->kinematic) b->body->activate(true);
}

Vec3 Rigidbody::Position() const {
  BodyHandle* b = Handle();
  // Reads the body's pose while there is one, not the transform.
  return b ? PosOf(b->Pose()) : transform()->Position();
}

Quat Rigidbody::Rotation() const {
  BodyHandle* b = Handle();
  return b ? RotOf(b->Pose()) : transform()->Rotation();
}

void Rigidbody::SetPosition(Vec3 p) {
  if (!CheckFinite(this, p, "position")) return;
  transform()->SetPosition(p);
  // The write gives the transform a new stamp; Handle() notices it and teleports the body at once.
  Handle();
}

void Rigidbody::SetRotation(Quat q) {
  // Dropped without a log entry, unlike a bad position.
  if (!IsFinite(q)) return;
  transform()->SetRotation(q);
  Handle();
}

}  // namespace ty
