// Joints over Bullet's six-axis spring constraint: frames, limits, breaking and projection.
#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/internal.h"

namespace ty {

using namespace physics_detail;

// Describes the joint types to the engine by name, turns each joint's fields into limits on six
// axes, and keeps a Bullet constraint in step with them. A changed joint is listed through its
// handle; SyncJoint then drops, keeps or rebuilds the constraint, and BuildJoint does the
// rebuilding. The joint frames live in the handle, not in the constraint, so a rebuild for a new
// limit or mass keeps the rest pose until framesValid is cleared. ProjectJoints pulls drifted
// bodies back together, and BreakJoints retires the joints whose constraint Bullet has disabled.
TY_REGISTER(SoftJointLimit) {
  t.Field("limit", &SoftJointLimit::limit);
  t.Field("bounciness", &SoftJointLimit::bounciness);
  t.Field("contactDistance", &SoftJointLimit::contactDistance);
}
TY_REGISTER(Joint) {
  t.Base<Component>();
  t.Property("connectedBody", &Joint::ConnectedBody, &Joint::SetConnectedBodyRef);
  t.Property("anchor", &Joint::Anchor, &Joint::SetAnchor);
  t.Property("axis", &Joint::Axis, &Joint::SetAxis);
  t.Property("connectedAnchor", &Joint::ConnectedAnchor, &Joint::SetConnectedAnchor);
  t.Property("autoConfigureConnectedAnchor", &Joint::AutoConfigureConnectedAnchor,
             &Joint::SetAutoConfigureConnectedAnchor);
  t.Property("breakForce", &Joint::BreakForce, &Joint::SetBreakForce);
  t.Property("breakTorque", &Joint::BreakTorque, &Joint::SetBreakTorque);
  t.Property("enableCollision", &Joint::EnableCollision, &Joint::SetEnableCollision);
}
TY_REGISTER(CharacterJoint) {
  t.Base<Joint>();
  t.Property("swingAxis", &CharacterJoint::SwingAxis, &CharacterJoint::SetSwingAxis);
  t.Property("lowTwistLimit", &CharacterJoint::LowTwistLimit, &CharacterJoint::SetLowTwistLimit);
  t.Property("highTwistLimit", &CharacterJoint::HighTwistLimit, &CharacterJoint::SetHighTwistLimit);
  t.Property("swing1Limit", &CharacterJoint::Swing1Limit, &CharacterJoint::SetSwing1Limit);
  t.Property("swing2Limit", &CharacterJoint::Swing2Limit, &CharacterJoint::SetSwing2Limit);
  t.Property("enableProjection", &CharacterJoint::EnableProjection, &CharacterJoint::SetEnableProjection);
  t.Property("projectionDistance", &CharacterJoint::ProjectionDistance, &CharacterJoint::SetProjectionDistance);
  t.Property("projectionAngle", &CharacterJoint::ProjectionAngle, &CharacterJoint::SetProjectionAngle);
}
TY_REGISTER(ConfigurableJoint) {
  t.Base<Joint>();
  t.Property("secondaryAxis", &ConfigurableJoint::SecondaryAxis, &ConfigurableJoint::SetSecondaryAxis);
  t.Property("xMotion", &ConfigurableJoint::XMotion, &ConfigurableJoint::SetXMotion);
  t.Property("yMotion", &ConfigurableJoint::YMotion, &ConfigurableJoint::SetYMotion);
  t.Property("zMotion", &ConfigurableJoint::ZMotion, &ConfigurableJoint::SetZMotion);
  t.Property("angularXMotion", &ConfigurableJoint::AngularXMotion, &ConfigurableJoint::SetAngularXMotion);
  t.Property("angularYMotion", &ConfigurableJoint::AngularYMotion, &ConfigurableJoint::SetAngularYMotion);
  t.Property("angularZMotion", &ConfigurableJoint::AngularZMotion, &ConfigurableJoint::SetAngularZMotion);
  t.Property("linearLimit", &ConfigurableJoint::LinearLimit, &ConfigurableJoint::SetLinearLimit);
  t.Property("lowAngularXLimit", &ConfigurableJoint::LowAngularXLimit, &ConfigurableJoint::SetLowAngularXLimit);
  t.Property("highAngularXLimit", &ConfigurableJoint::HighAngularXLimit, &ConfigurableJoint::SetHighAngularXLimit);
  t.Property("angularYLimit", &ConfigurableJoint::AngularYLimit, &ConfigurableJoint::SetAngularYLimit);
  t.Property("angularZLimit", &ConfigurableJoint::AngularZLimit, &ConfigurableJoint::SetAngularZLimit);
}
TY_REGISTER(FixedJoint) { t.Base<Joint>(); }

namespace {

constexpr float kPi = 3.14159265358979f;
// How far apart a joint's anchors may drift before the body is pulled back.
constexpr float kSafetyProjection = 0.3f;

// An infinite or NaN angle becomes `fallback`, zero for the callers here, so no such value reaches
// the clamps below.
float Rad(float deg, float fallback = 0) { return std::isfinite(deg) ? deg * kDeg2Rad : fallback; }

void Symmetric(Joint::Limits& l, int i, float deg) {
  float r = std::min(std::abs(Rad(deg)), kPi);
  l.lo[i] = -r;
  l.hi[i] = r;
}

// Ends given the wrong way round are swapped, because lo > hi marks a free axis: 30 and -20
// degrees become -0.349 to 0.524 radians instead of no limit at all.
void Ranged(Joint::Limits& l, int i, float loDeg, float hiDeg) {
  float lo = std::clamp(Rad(loDeg), -kPi, kPi), hi = std::clamp(Rad(hiDeg), -kPi, kPi);
  if (lo > hi) std::swap(lo, hi);
  l.lo[i] = lo;
  l.hi[i] = hi;
}

// Sets the convention the rest of the code reads: both ends zero is locked, lo <= hi is a range,
// lo > hi (here 1 and -1) is free. A limited axis whose range is zero is therefore the same as a
// locked one.
void Motion(Joint::Limits& l, int i, ConfigurableJointMotion m, float lo, float hi) {
  switch (m) {
    case ConfigurableJointMotion::Locked: l.lo[i] = l.hi[i] = 0; break;
    case ConfigurableJointMotion::Limited:
      l.lo[i] = lo;
      l.hi[i] = hi;
      break;
    case ConfigurableJointMotion::Free:
      l.lo[i] = 1;
      l.hi[i] = -1;
      break;
  }
}

// Solver passes for a joint: as many as contacts get between bodies of like mass (up to twice the
// lighter one's), rising to `most` from four times; a joint to the world holds a whole chain.
int JointIterations(float massA, float massB, bool toWorld, int base, int most) {
  // Keeps the result from falling below `base` when the joint setting is the smaller of the two.
  most = std::max(most, base);
  if (toWorld) return most;
  // The floor keeps a massless body from dividing by zero. With masses 1 and 3, base 10 and most
  // 30, the ratio 3 gives t = 0.5 and so 20 passes.
  float lo = std::max(std::min(massA, massB), 1e-6f), hi = std::max(massA, massB);
  float t = std::clamp((hi / lo - 2.f) / 2.f, 0.f, 1.f);
  return base + int(std::lround(t * float(most - base)));
}

// An orthonormal frame with X along `x` and Y as close to `y` as possible.
btMatrix3x3 Basis(Vec3 x, Vec3 y) {
  Vec3 a = Normalized(x);
  // A unit vector has a squared length of 1, so less than half means `x` had no direction to keep.
  if (SqrMagnitude(a) < 0.5f) a = Vec3(1, 0, 0);
  Vec3 b = y - a * glm::dot(a, y);
  // `y` was zero or parallel to `x`, leaving nothing to square up. World Y stands in, or Z when
  // `x` is itself nearly vertical, so the substitute is never parallel too.
  if (SqrMagnitude(b) < 1e-8f) {
    b = std::abs(a.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(0, 0, 1);
    b = b - a * glm::dot(a, b);
  }
  b = Normalized(b);
  Vec3 c = glm::cross(a, b);
  // Bullet takes the numbers row by row, so the three axes end up as the matrix's columns.
  return btMatrix3x3(a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z);
}

}  // namespace

// Entries 3 to 5 are the turns about the joint's X, Y and Z: twist, then the two swings. Entries 0
// to 2 keep the defaults of Limits.
Joint::Limits CharacterJoint::GetLimits() const {
  Limits l;
  Ranged(l, 3, lowTwistLimit_.limit, highTwistLimit_.limit);
  Symmetric(l, 4, swing1Limit_.limit);
  Symmetric(l, 5, swing2Limit_.limit);
  // An axis has a single bounce for both of its ends, so the livelier end decides.
  l.bounce[3] = std::max(lowTwistLimit_.bounciness, highTwistLimit_.bounciness);
  l.bounce[4] = swing1Limit_.bounciness;
  l.bounce[5] = swing2Limit_.bounciness;
  return l;
}

Joint::Limits ConfigurableJoint::GetLimits() const {
  Limits l;
  // The distance counts both ways from the anchor; one that is not finite becomes zero, which
  // holds a limited axis like a locked one.
  float lin = std::isfinite(linearLimit_.limit) ? std::abs(linearLimit_.limit) : 0;
  Motion(l, 0, xMotion_, -lin, lin);
  Motion(l, 1, yMotion_, -lin, lin);
  Motion(l, 2, zMotion_, -lin, lin);
  // Holds the angles in radians first; Motion then copies them only for the axes that are limited.
  Limits ang;
  Ranged(ang, 3, lowAngularXLimit_.limit, highAngularXLimit_.limit);
  Symmetric(ang, 4, angularYLimit_.limit);
  Symmetric(ang, 5, angularZLimit_.limit);
  Motion(l, 3, angularXMotion_, ang.lo[3], ang.hi[3]);
  Motion(l, 4, angularYMotion_, ang.lo[4], ang.hi[4]);
  Motion(l, 5, angularZMotion_, ang.lo[5], ang.hi[5]);
  for (int i = 0; i < 3; ++i) l.bounce[i] = linearLimit_.bounciness;
  l.bounce[3] = std::max(lowAngularXLimit_.bounciness, highAngularXLimit_.bounciness);
  l.bounce[4] = angularYLimit_.bounciness;
  l.bounce[5] = angularZLimit_.bounciness;
  return l;
}

// ---- Joint ----------------------------------------------------------------------------------

Joint::~Joint() {
  // OnDisable clears world_, so a joint that was disabled first is not removed a second time.
  if (world_ && h_) world_->Impl().RemoveJoint(this);
}

void Joint::OnEnable() {
  // Remembered so that the removal later goes to the world the joint was added to, whatever the
  // current one is by then.
  world_ = PhysicsWorld::Current();
  if (world_) world_->Impl().AddJoint(this);
}

void Joint::OnDisable() {
  if (world_ && h_) world_->Impl().RemoveJoint(this);
  world_ = nullptr;
}

// Only lists the handle; the constraint itself is left alone until the world next looks through
// its dirty joints.
void Joint::Changed() {
  if (world_ && h_) world_->Impl().ListJoint(h_);
}

void Joint::SetConnectedBody(Rigidbody* body) {
  connectedBody_ = Ref<Rigidbody>(body);
  if (h_) {
    // The old frames describe the rest pose against the previous body. Syncing at once, not at the
    // next step, lets the new pose be taken from where the bodies stand now.
    h_->framesValid = false;
    h_->dirty = true;
    world_->Impl().jointsDirty = true;
    world_->Impl().SyncStructure();
  }
}

Vec3 Joint::CurrentForce() const {
  if (!h_ || !h_->c) return Vec3(0);
  // Measuring starts with the first question and clears the feedback, so that call returns zero;
  // real values come once the solver has run a step.
  if (!h_->measuring) h_->Measure();
  return FromBt(h_->feedback.m_appliedForceBodyA);
}

// ---- the world's side -----------------------------------------------------------------------

namespace physics_detail {

// Does nothing without a constraint, so callers need not check. The constraint leaves the world
// before it is freed, as the world keeps only a plain pointer to it.
void WorldImpl::RemoveConstraint(JointHandle* jh) {
  if (!jh->c) return;
  world->removeConstraint(jh->c.get());
  // What the joint held up may have fallen asleep in its hold: it wakes to the loss.
  for (btRigidBody* body : {&jh->c->getRigidBodyA(), &jh->c->getRigidBodyB()})
    if (body != &btTypedConstraint::getFixedBody() && !body->isStaticOrKinematicObject()) body->activate(true);
  // Comes last, since the loop above reaches both bodies through the constraint.
  jh->c.reset();
}

void WorldImpl::SyncJoint(JointHandle* jh) {
  Joint* j = jh->j;
  if (j->IsBroken()) {
    RemoveConstraint(jh);
    return;
  }
  BodyHandle* a = nullptr;
  // Returning false keeps the walk going, so the last body with a handle is taken.
  ForEachOn<Rigidbody>(j->gameObject(), [&](Rigidbody* rb) {
    if (rb->h_) a = rb->h_;
    return false;
  });
  Rigidbody* conn = j->connectedBody_.Get();
  BodyHandle* b = conn ? conn->h_ : nullptr;
  // A different partner, including a change to or from the world, needs a new rest pose. The flag
  // stays cleared through syncs where the joint is not usable, until BuildJoint measures again.
  if (conn != jh->bRb) jh->framesValid = false;
  // No connected body means a joint to the world, but a connected body that Bullet does not have
  // yet makes the joint wait. A body cannot be joined to itself.
  bool usable = a && a->body && (!conn || (b && b->body)) && a != b;
  if (!usable) {
    RemoveConstraint(jh);
    jh->a = a;
    jh->b = b;
    jh->bRb = conn;
    // Reported once per handle, and only when the object has no Rigidbody at all; one that is
    // merely not registered is waited for quietly.
    if (!a && !jh->missingBodyReported && !j->gameObject()->GetComponent<Rigidbody>()) {
      jh->missingBodyReported = true;
      Log::Error("{} on \"{}\" needs a Rigidbody on the same object", j->Type().name, j->gameObject()->Path());
    }
    return;
  }
  // The versions matter because the constraint's frames are relative to the centres of mass: when
  // one shifts, the same anchor needs new numbers.
  if (jh->c && !jh->dirty && a == jh->a && b == jh->b && a->version == jh->verA && (!b || b->version == jh->verB))
    return;
  jh->a = a;
  jh->b = b;
  jh->bRb = conn;
  BuildJoint(jh);
}

void WorldImpl::BuildJoint(JointHandle* jh) {
  RemoveConstraint(jh);
  Joint* j = jh->j;
  BodyHandle* a = jh->a;
  BodyHandle* b = jh->b;
  if (!jh->framesValid) {
    // The rest pose: the bodies as they are now.
    Vec3 sa = j->transform()->LossyScale();
    btTransform poseA = a->Pose();
    // Poses carry no scale, so the anchor is scaled here before it is used with them.
    jh->frameA = btTransform(Basis(j->axis_, j->SecondAxis()), ToBt(j->anchor_ * sa));
    btTransform world0 = poseA * jh->frameA;
    if (b) {
      Vec3 sb = b->rb->transform()->LossyScale();
      // The same world frame seen from the other body, so the joint starts with no error to
      // correct.
      jh->frameB = b->Pose().inverse() * world0;
      if (j->autoConfigureConnectedAnchor_) {
        Vec3 o = FromBt(jh->frameB.getOrigin());
        // Undoes the scale that the other branch applies: an offset of 3 under a scale of 2 is
        // stored as 1.5. An axis with zero scale keeps the plain offset, avoiding a division by
        // zero.
        j->connectedAnchor_ =
            Vec3(sb.x != 0 ? o.x / sb.x : o.x, sb.y != 0 ? o.y / sb.y : o.y, sb.z != 0 ? o.z / sb.z : o.z);
      } else {
        // Only the position is replaced; the rest orientation stays. If the given anchor is away
        // from the rest position, the solver pulls the two together.
        jh->frameB.setOrigin(ToBt(j->connectedAnchor_ * sb));
      }
    } else {
      // Without a body, the frame and the connected anchor are in world space, with no scale to
      // apply.
      jh->frameB = world0;
      if (j->autoConfigureConnectedAnchor_) j->connectedAnchor_ = FromBt(world0.getOrigin());
      else jh->frameB.setOrigin(ToBt(j->connectedAnchor_));
    }
    jh->framesValid = true;
  }
  // Copied after the frames are settled, because connectedAnchor_ may just have been derived
  // above.
  jh->anchor = j->anchor_;
  jh->axis = j->axis_;
  jh->second = j->SecondAxis();
  jh->connectedAnchor = j->connectedAnchor_;
  jh->autoConfigure = j->autoConfigureConnectedAnchor_;
  jh->breakForce = j->breakForce_;
  jh->breakTorque = j->breakTorque_;
  jh->enableCollision = j->enableCollision_;
  jh->limits = j->GetLimits();
  jh->dirty = false;
  jh->verA = a->version;
  jh->verB = b ? b->version : 0;

  // Bullet places a body by its centre of mass, while the stored frames are relative to the
  // transform. With the centre 0.5 up and no turn, an anchor 1 up becomes 0.5 up.
  btTransform fa = a->principal.inverse() * jh->frameA;
  btTransform fb = b ? b->principal.inverse() * jh->frameB : jh->frameB;
  btRigidBody& rbB = b ? *b->body : btTypedConstraint::getFixedBody();
  auto* c = new LimitedJoint(*a->body, rbB, fa, fb);
  jh->c.reset(c);
  // A copy, so the handle keeps the limits as the joint gave them, without the narrowing below.
  Joint::Limits l = jh->limits;
  // The middle Euler axis must stay clear of a right angle.
  const float maxMiddle = kPi * 0.5f - 0.05f;
  // A free axis has lo > hi and is left alone. Otherwise the range stops at about 87 degrees
  // either way, so a swing of 90 loses its last 3.
  if (l.lo[4] <= l.hi[4]) {
    l.lo[4] = std::max(l.lo[4], -maxMiddle);
    l.hi[4] = std::min(l.hi[4], maxMiddle);
  }
  for (int i = 0; i < 6; ++i) {
    c->setLimit(i, l.lo[i], l.hi[i]);
    c->setBounce(i, std::clamp(l.bounce[i], 0.f, 1.f));
    // Stiff position holding: joints stay together under the hardest pushes of the game.
    c->setParam(BT_CONSTRAINT_STOP_ERP, i < 3 ? 0.8f : 0.5f, i);
    c->setParam(BT_CONSTRAINT_STOP_CFM, 0.f, i);
  }
  float dt = engine ? engine->clock.fixedDeltaTime : 0.02f;
  c->dt = jointDt;
  float breakAt = std::min(j->breakForce_, j->breakTorque_);
  // Bullet compares an impulse, so the force is multiplied by the step: 500 at 0.02 s gives 10.
  // There is one threshold for force and torque, so the smaller decides; when that is infinite,
  // Bullet's own unbreakable default stays.
  if (std::isfinite(breakAt)) c->setBreakingImpulseThreshold(std::max(breakAt, 0.f) * dt);
  int base = std::max(1, owner->solverIterations);
  int passes =
      JointIterations(a->rb->Mass(), b ? b->rb->Mass() : 0.f, b == nullptr, base, owner->jointSolverIterations);
  // -1 leaves the joint on the solver's own pass count.
  c->setOverrideNumSolverIterations(passes > base ? passes : -1);
  // The feedback was attached to the constraint just replaced, so it is attached again, starting
  // from zero.
  if (jh->measuring) jh->Measure();
  // Bullet's flag asks whether to disable collisions between the two bodies, hence the negation.
  world->addConstraint(c, !j->enableCollision_);
  a->body->activate(true);
  if (b) b->body->activate(true);
}

// Moves only the joint's own body, by shifting its position; its rotation and velocity stay as
// they are.
void WorldImpl::ProjectJoints() {
  for (JointHandle* jh : joints) {
    if (!jh->c || !jh->a || jh->a->kinematic) continue;
    // Asleep at both ends, the anchors stay where the last step left them.
    if (jh->a->Resting() && (!jh->b || jh->b->Resting())) continue;
    // Joints that hold their anchors together are pulled back when they drift far apart, asked for
    // or not: a limb stuck on the wrong side of a wall never comes back by itself.
    float dist = 0;
    bool asked = jh->j->Projects(dist);
    bool locked = true;
    // Only joints locked on all three linear axes are meant to keep their anchors together; a
    // sliding or free one is pulled back only when it asks.
    for (int i = 0; i < 3; ++i) locked = locked && jh->limits.lo[i] == 0 && jh->limits.hi[i] == 0;
    if (!asked && !locked) continue;
    // A joint may ask for a tighter distance than the general one, but not a looser one.
    dist = asked ? std::min(dist, kSafetyProjection) : kSafetyProjection;
    btRigidBody* ba = jh->a->body.get();
    btTransform wa = ba->getWorldTransform() * jh->c->getFrameOffsetA();
    btTransform wb = (jh->b ? jh->b->body->getWorldTransform() : btTransform::getIdentity()) * jh->c->getFrameOffsetB();
    btVector3 d = wb.getOrigin() - wa.getOrigin();
    btScalar len = d.length();
    dist = std::max(dist, 0.f);
    // Written as a negation so that a NaN length is skipped as well.
    if (!(len > dist) || !std::isfinite(len)) continue;
    btTransform t = ba->getWorldTransform();
    // Leaves the anchors exactly `dist` apart: 0.5 apart with 0.3 allowed moves the body 0.4 of
    // the gap, which is 0.2.
    t.setOrigin(t.getOrigin() + d * (1 - dist / len));
    ba->setWorldTransform(t);
    // Set along with the real transform, so Bullet does not interpolate from the place the body
    // was moved out of.
    ba->setInterpolationWorldTransform(t);
    // The pose recorded for a resting body no longer holds after the move.
    jh->a->rested = false;
    // Refreshes the broadphase box, which would otherwise still cover the old place.
    if (jh->a->inWorld) world->updateSingleAabb(ba);
  }
}

// Bullet disables a constraint whose impulse passed its threshold. The joints are collected first,
// so that destroying them cannot disturb the walk over `joints`.
void WorldImpl::BreakJoints() {
  std::vector<Joint*> broken;
  for (JointHandle* jh : joints)
    if (jh->c && !jh->c->isEnabled()) broken.push_back(jh->j);
  for (Joint* j : broken) {
    RemoveConstraint(j->h_);
    // Makes SyncJoint refuse to build the constraint again should it still meet this joint.
    j->broken_ = true;
    Destroy(j);
  }
}

}  // namespace physics_detail
}  // namespace ty
