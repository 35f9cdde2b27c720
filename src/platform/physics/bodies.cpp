// Bodies: a body's Bullet side built from its colliders (shape, centre of mass, inertia, material),
// its fields applied, teleports, and joining and leaving the world.
#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/internal.h"

namespace ty::physics_detail {

namespace {
// Bullet's sleep thresholds, never reached (sleeping goes by energy).
constexpr float kNeverTooFast = 1e9f;
}  // namespace

void WorldImpl::AddToWorld(BodyHandle* b) {
  if (b->inWorld || !b->body) return;
  world->addRigidBody(b->body.get(), GroupOf(&b->info), MaskOf(&b->info));
  b->inWorld = true;
  if (b->kinematic) b->body->forceActivationState(DISABLE_DEACTIVATION);
  else b->body->forceActivationState(ACTIVE_TAG);
}

void WorldImpl::RemoveFromWorld(BodyHandle* b) {
  if (!b->inWorld || !b->body) return;
  WakeAround(b->body.get());
  world->removeRigidBody(b->body.get());
  b->inWorld = false;
}

void WorldImpl::SortBodies() {
  for (BodyHandle* b : bodies) b->depth = DepthOf(b->rb->transform());
  // Stable and in place (a stable sort's buffer would be an allocation): the list is nearly in
  // order already, a few bodies come and go.
  for (size_t i = 1; i < bodies.size(); ++i) {
    BodyHandle* b = bodies[i];
    size_t j = i;
    for (; j > 0 && bodies[j - 1]->depth > b->depth; --j) bodies[j] = bodies[j - 1];
    bodies[j] = b;
  }
  for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->index = int(i);
  bodiesSorted = true;
}

// The shape of a body's solid parts in its centre-of-mass frame: the one shape itself, or a compound
// of all of them weighted by volume; `principal` and `inertia` come out for unit mass.
btCollisionShape* WorldImpl::BuildBodyShape(BodyHandle* b, btTransform& principal, btVector3& inertia) {
  for (size_t i = 0; i < b->parts.size(); ++i) b->parts[i]->part = int(i);
  // The old compound is emptied for the new one (this body's or the next's) at once: nothing
  // collides before the body takes its new shape, which drops the pairs that knew the old one.
  if (b->compound) SpareCompound(std::move(b->compound));
  principal = btTransform::getIdentity();
  inertia = btVector3(1, 1, 1);
  if (b->parts.size() == 1) {
    ColliderHandle* p = b->parts[0];
    principal = p->local;
    p->shape->calculateLocalInertia(1, inertia);
    return p->shape.get();
  }
  if (b->parts.empty()) {
    inertia = btVector3(1, 1, 1) / 6;  // a unit cube's, for a body without colliders
    return &b->empty;
  }
  b->compound = NewCompound(int(b->parts.size()));
  std::vector<btScalar>& masses = partMasses;
  masses.clear();
  double total = 0;
  for (ColliderHandle* p : b->parts) total += std::max(p->volume, 1e-9f);
  for (ColliderHandle* p : b->parts) {
    b->compound->addChildShape(p->local, p->shape.get());
    masses.push_back(btScalar(std::max(p->volume, 1e-9f) / total));
  }
  b->compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
  btTransform inv = principal.inverse();
  for (int i = 0; i < int(b->parts.size()); ++i)
    b->compound->updateChildTransform(i, inv * b->parts[size_t(i)]->local, false);
  b->compound->recalculateLocalAabb();
  return b->compound.get();
}

// A centre of mass chosen by hand: the inertia shifted there (parallel axes) and its principal axes
// found again; the shape moves into the new frame.
btCollisionShape* WorldImpl::MoveToChosenCentre(BodyHandle* b, btCollisionShape* shape, btTransform& principal,
                                                btVector3& inertia) {
  Rigidbody* rb = b->rb;
  btMatrix3x3 r = principal.getBasis();
  btMatrix3x3 diag(inertia.x(), 0, 0, 0, inertia.y(), 0, 0, 0, inertia.z());
  btMatrix3x3 tensor = r * diag * r.transpose();
  btVector3 d = principal.getOrigin() - ToBt(rb->com_);
  btScalar dd = d.length2();
  btMatrix3x3 shift(dd - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), dd - d.y() * d.y(),
                    -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), dd - d.z() * d.z());
  for (int i = 0; i < 3; ++i) tensor[i] += shift[i];
  btMatrix3x3 rot = btMatrix3x3::getIdentity();
  tensor.diagonalize(rot, btScalar(1e-6), 16);
  inertia = btVector3(tensor[0][0], tensor[1][1], tensor[2][2]);
  btTransform newPrincipal(rot, ToBt(rb->com_));
  if (b->compound) {
    btTransform rel = newPrincipal.inverse() * principal;
    for (int i = 0; i < b->compound->getNumChildShapes(); ++i)
      b->compound->updateChildTransform(i, rel * b->compound->getChildTransform(i), false);
    b->compound->recalculateLocalAabb();
  } else if (b->parts.size() == 1) {
    // A single shape off the centre needs a compound to carry the offset.
    b->compound = NewCompound(1);
    b->compound->addChildShape(newPrincipal.inverse() * principal, b->parts[0]->shape.get());
    shape = b->compound.get();
  }
  principal = newPrincipal;
  return shape;
}

// The centre-of-mass frame, unit inertia and thickness the body is simulated with.
void WorldImpl::RecordMassFrame(BodyHandle* b, const btCollisionShape* shape, const btTransform& principal,
                                btVector3 inertia) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(inertia[i]) || inertia[i] < btScalar(1e-7)) inertia[i] = btScalar(1e-7);
  b->principal = principal;
  b->principalInverse = principal.inverse();
  b->principalIdentity = principal == btTransform::getIdentity();
  b->rested = false;
  b->unitInertia = inertia;
  b->customCom = b->rb->customCom_;
  b->com = b->rb->com_;
  btVector3 mn, mx;
  shape->getAabb(btTransform::getIdentity(), mn, mx);
  btVector3 half = (mx - mn) * 0.5f;
  b->minExtent = b->parts.empty() ? 0.1f : std::clamp(float(half[half.minAxis()]), 0.01f, 10.f);
}

// A new body joins the world at `world0`; an existing one takes its new shape and mass there.
void WorldImpl::PlaceBuiltBody(BodyHandle* b, btCollisionShape* shape, const btTransform& pose,
                               const btTransform& world0) {
  if (!b->body) {
    btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape, b->unitInertia);
    b->body = std::make_unique<btRigidBody>(ci);
    b->body->setUserPointer(&b->info);
    // Bullet's own speed test always passes: whether a body is still enough is our energy test
    // (SettleVelocity), which restarts its sleep clock.
    b->body->setSleepingThresholds(kNeverTooFast, kNeverTooFast);
    b->body->setWorldTransform(world0);
    b->body->setInterpolationWorldTransform(world0);
    Vec3 p = PosOf(pose);
    Quat q = RotOf(pose);
    b->prevPos = b->currPos = p;
    b->prevRot = b->currRot = q;
    b->stamp = b->rb->transform()->ChangeStamp();
    ApplyBodyFields(b, true);
    AddToWorld(b);
    return;
  }
  b->body->setCollisionShape(shape);
  b->body->setWorldTransform(world0);
  b->body->setInterpolationWorldTransform(world0);
  ApplyMass(b);
  ApplyCcd(b);
  if (b->inWorld) {
    world->getPairCache()->cleanProxyFromPairs(b->body->getBroadphaseHandle(), dispatcher.get());
    world->updateSingleAabb(b->body.get());
  }
  b->body->activate(true);
}

// Friction and bounciness: the average of the solid parts.
void WorldImpl::ApplyMaterial(BodyHandle* b) {
  float f = 0, r = 0;
  for (ColliderHandle* p : b->parts) {
    f += p->friction;
    r += p->bounciness;
  }
  b->friction = b->parts.empty() ? 0.6f : f / float(b->parts.size());
  b->bounciness = b->parts.empty() ? 0.f : r / float(b->parts.size());
  b->body->setFriction(b->friction);
  b->body->setRestitution(b->bounciness);
}

void WorldImpl::RebuildBody(BodyHandle* b) {
  b->shapeDirty = false;
  Rigidbody* rb = b->rb;
  // The pose to keep: the simulated one, or the transform's for a new body.
  btTransform pose = b->body ? b->Pose() : PoseOf(rb->transform());
  if (!Finite(pose)) pose = btTransform::getIdentity();
  btTransform oldPrincipal = b->principal;
  btTransform principal;
  btVector3 inertia;
  btCollisionShape* shape = BuildBodyShape(b, principal, inertia);
  if (rb->customCom_ && IsFinite(rb->com_)) shape = MoveToChosenCentre(b, shape, principal, inertia);
  RecordMassFrame(b, shape, principal, inertia);
  PlaceBuiltBody(b, shape, pose, pose * principal);
  TagBody(b);
  ApplyMaterial(b);
  if (!Near(oldPrincipal, principal) || b->version == 0) {
    ++b->version;
    jointsDirty = true;
  }
  for (ColliderHandle* t : b->triggers) PlaceTrigger(t);
}

void WorldImpl::ApplyMass(BodyHandle* b) {
  btRigidBody* body = b->body.get();
  float m = b->rb->mass_;
  if (!std::isfinite(m) || m < 1e-7f) m = 1e-7f;
  if (m > 1e9f) m = 1e9f;
  b->mass = b->rb->mass_;
  if (b->kinematic) {
    body->setMassProps(0, btVector3(0, 0, 0));
    body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                            btCollisionObject::CF_KINEMATIC_OBJECT);
  } else {
    body->setCollisionFlags(body->getCollisionFlags() &
                            ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT));
    body->setMassProps(m, b->unitInertia * m);
  }
  body->updateInertiaTensor();
  // setMassProps resets the freeze factors' effect on inverse mass; keep them applied.
  int c = int(b->constraints);
  b->freeAxes = (c & (2 | 4 | 8 | 16 | 32 | 64)) == 0;
  body->setLinearFactor(btVector3(c & 2 ? 0 : 1, c & 4 ? 0 : 1, c & 8 ? 0 : 1));
  body->setAngularFactor(btVector3(c & 16 ? 0 : 1, c & 32 ? 0 : 1, c & 64 ? 0 : 1));
}

void WorldImpl::ApplyCcd(BodyHandle* b) {
  btRigidBody* body = b->body.get();
  if (b->kinematic || b->parts.empty()) {
    body->setCcdMotionThreshold(0);
    return;
  }
  // A body sweeps a sphere inside itself once it moves further than its whole thickness in a step
  // (it could jump a thin wall); continuous modes start sweeping at a quarter of that.
  float half = b->minExtent;
  bool continuous = b->ccd != CollisionDetectionMode::Discrete;
  body->setCcdMotionThreshold(continuous ? half * 0.5f : half * 2.f);
  body->setCcdSweptSphereRadius(half * 0.8f);
}

void WorldImpl::ApplyBodyFields(BodyHandle* b, bool force) {
  Rigidbody* rb = b->rb;
  btRigidBody* body = b->body.get();
  if (!body) return;
  b->fieldsDirty = false;
  bool readd = false;
  if (force || rb->isKinematic_ != b->kinematic) {
    bool was = b->kinematic;
    b->kinematic = rb->isKinematic_;
    ApplyMass(b);
    ApplyCcd(b);
    if (!force && was != b->kinematic) {
      readd = true;
      MarkPending(b);
      if (!b->kinematic) {
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
      }
    }
  }
  if (force || rb->mass_ != b->mass) ApplyMass(b);
  if (force || rb->constraints_ != b->constraints) {
    b->constraints = rb->constraints_;
    ApplyMass(b);
    MarkPending(b);
    body->setLinearVelocity(body->getLinearVelocity() * body->getLinearFactor());
    body->setAngularVelocity(body->getAngularVelocity() * body->getAngularFactor());
  }
  if (force || rb->drag_ != b->drag || rb->angularDrag_ != b->angularDrag) {
    b->drag = rb->drag_;
    b->angularDrag = rb->angularDrag_;
    float dt = engine ? engine->clock.fixedDeltaTime : 0.02f;
    body->setDamping(DampingFor(rb->drag_, dt), DampingFor(rb->angularDrag_, dt));
  }
  if (force || rb->useGravity_ != b->useGravity) {
    b->useGravity = rb->useGravity_;
    if (b->useGravity) {
      body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(ToBt(gravity));
    } else {
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(btVector3(0, 0, 0));
    }
  }
  if (force || rb->collisionDetection_ != b->ccd) {
    if (b->ccd != rb->collisionDetection_) ++ccdVersion;
    b->ccd = rb->collisionDetection_;
    ApplyCcd(b);
  }
  int layer = rb->gameObject()->Layer();
  if (force || rb->detectCollisions_ != b->detect || layer != b->layer) {
    b->detect = rb->detectCollisions_;
    b->layer = layer;
    if (!force) readd = true;
  }
  if (rb->customCom_ != b->customCom || (rb->customCom_ && rb->com_ != b->com)) {
    b->shapeDirty = true;
    structureDirty = true;
  }
  if (readd && b->inWorld) {
    ReAdd(body);
    for (ColliderHandle* t : b->triggers)
      if (t->object) ReAdd(t->object.get());
  }
  if (readd) {
    if (b->kinematic) body->forceActivationState(DISABLE_DEACTIVATION);
    else body->activate(true);  // and its sleep clock starts again
  }
}

void WorldImpl::Teleport(BodyHandle* b, const btTransform& pose) {
  if (!b->body) return;
  btTransform t = pose * b->principal;
  // What rested on it wakes. A kinematic body never sleeps, and Bullet wakes every body it touches
  // in each step, so nothing asleep touches it: waking around it (a search of the whole broadphase,
  // for every obstacle and traffic car in every step) would find nothing to do.
  if (b->inWorld && !b->kinematic) WakeAround(b->body.get());
  b->body->setWorldTransform(t);
  b->body->setInterpolationWorldTransform(t);
  if (b->inWorld) world->updateSingleAabb(b->body.get());
  if (!b->kinematic) b->body->activate(true);
  b->prevPos = b->currPos = PosOf(pose);
  b->prevRot = b->currRot = RotOf(pose);
  b->rested = false;
  for (ColliderHandle* h : b->triggers) PlaceTrigger(h);
}

}  // namespace ty::physics_detail
