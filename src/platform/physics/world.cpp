// The physics world: keeping Bullet in step with the components, stepping and writing poses back.
// Contact and trigger reports are in reports.cpp.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/core/log.h"
#include "platform/physics/internal.h"

namespace ty {
namespace physics_detail {

namespace {

// No body moves faster than this; the strongest pushes of the game stay well below.
constexpr float kMaxLinearSpeed = 1000.f;
// Bullet's sleep thresholds, never reached (sleeping goes by energy).
constexpr float kNeverTooFast = 1e9f;

// Bullet frees and allocates a few scratch blocks in every step (the solver's set-up, the nodes of
// the broadphase tree): recently freed blocks are kept and handed out again, so that a steady step
// allocates nothing. Blocks are malloc's, so blocks from before the switch free the same way.
class BlockRecycler {
 public:
  void* Alloc(size_t n) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Ring& r = RingFor(n);
      for (int i = 0; i < kSlots; ++i)
        if (r.blocks[i] && r.sizes[i] >= n && r.sizes[i] <= n * 2 + 64) return std::exchange(r.blocks[i], nullptr);
    }
    return std::malloc(RoundUp(n));
  }
  // The newest freed blocks of each size range are kept; the oldest makes room.
  void Free(void* p) {
    if (!p) return;
    size_t size = malloc_usable_size(p);
    if (size > kMaxKept) {
      std::free(p);
      return;
    }
    void* old;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Ring& r = RingFor(size);
      old = std::exchange(r.blocks[r.next], p);
      r.sizes[r.next] = size;
      r.next = (r.next + 1) % kSlots;
    }
    std::free(old);
  }

 private:
  static constexpr int kSlots = 32;
  static constexpr size_t kMaxKept = size_t(4) << 20;
  // Tree nodes and other small blocks churn far more often than the solver's arrays: apart, neither
  // pushes the other out.
  struct Ring {
    void* blocks[kSlots] = {};
    size_t sizes[kSlots] = {};
    int next = 0;
  };
  Ring& RingFor(size_t n) { return rings_[n <= 256 ? 0 : n <= 16384 ? 1 : 2]; }
  // Arrays that grow a little step by step fit the block they had: larger ones get a quarter of a
  // power of two to spare.
  static size_t RoundUp(size_t n) {
    if (n <= 256) return n;
    size_t q = size_t(1) << (63 - __builtin_clzll(n - 1)) >> 2;  // a quarter of the power below
    return (n + q - 1) / q * q;
  }
  std::mutex mutex_;
  Ring rings_[3];
};

BlockRecycler& Recycler() {
  static BlockRecycler* r = new BlockRecycler;  // outlives every world, and Bullet's statics
  return *r;
}
void* RecycledAlloc(size_t n) { return Recycler().Alloc(n); }
void RecycledFree(void* p) { Recycler().Free(p); }

btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

// Bullet's swept-sphere clamp asks the dispatcher which objects a fast body may stop at. It sweeps
// only against static and kinematic objects here: stopping at another moving body (a neighbouring
// ragdoll part) fights the joints and pumps energy into them.
struct DynamicsWorld final : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  bool sweeping = false;
  void integrateTransforms(btScalar dt) override {
    sweeping = true;
    btDiscreteDynamicsWorld::integrateTransforms(dt);
    sweeping = false;
  }
  // Predictive contacts (a contact before the bodies meet) only for bodies that ask for
  // continuous collision; the others have the sweep above as their backstop.
  void createPredictiveContacts(btScalar dt) override {
    releasePredictiveContacts();
    continuous.clear();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      const ObjInfo* info = InfoOf(body);
      if (info && info->kind == ObjInfo::Body && info->body->ccd != CollisionDetectionMode::Discrete)
        continuous.push_back(body);
    }
    if (!continuous.empty()) createPredictiveContactsInternal(continuous.data(), int(continuous.size()), dt);
  }
  std::vector<btRigidBody*> continuous;  // this step's, kept for its storage
};

// Layers are already filtered in the broadphase (group and mask bits); the dispatcher, which Bullet
// asks about every overlapping pair anyway, adds the rules of which kinds of objects meet. The
// common pairs are told apart by Bullet's own flags, without touching our handles.
struct Dispatcher final : btCollisionDispatcher {
  Dispatcher(btCollisionConfiguration* config, const WorldImpl* w) : btCollisionDispatcher(config), w(w) {}
  bool needsCollision(const btCollisionObject* o0, const btCollisionObject* o1) override {
    if (!btCollisionDispatcher::needsCollision(o0, o1)) return false;
    bool fixed0 = o0->isStaticOrKinematicObject(), fixed1 = o1->isStaticOrKinematicObject();
    if (!fixed0 && !fixed1) return !*sweeping;  // two moving bodies
    // A moving body against a static or kinematic solid.
    if ((!fixed0 || !fixed1) && o0->hasContactResponse() && o1->hasContactResponse()) return true;
    const ObjInfo* a = InfoOf(o0);
    const ObjInfo* b = InfoOf(o1);
    if (!a || !b) return true;
    return w->KindsMeet(a, b, *sweeping);
  }
  const WorldImpl* w;
  const bool* sweeping = nullptr;
};

int DepthOf(const Transform* t) {
  int d = 0;
  for (const Transform* p = t->Parent(); p; p = p->Parent()) ++d;
  return d;
}

template <class T>
void EraseValue(std::vector<T*>& v, T* x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// Order does not matter (or is restored by a sort): swap with the last.
template <class T>
void SwapRemove(std::vector<T*>& v, T* x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it == v.end()) return;
  *it = v.back();
  v.pop_back();
}

// Bullet's damping keeps (1 - d)^dt of the velocity per step; drag keeps 1 / (1 + drag * dt).
btScalar DampingFor(float drag, float dt) {
  if (!(drag > 0) || !std::isfinite(drag)) return 0;
  double keep = 1.0 / (1.0 + double(drag) * dt);
  double d = 1.0 - std::pow(keep, 1.0 / dt);
  return btScalar(std::clamp(d, 0.0, 1.0));
}

bool Near(const btTransform& a, const btTransform& b) {
  if ((a.getOrigin() - b.getOrigin()).length2() > btScalar(1e-10)) return false;
  btQuaternion qa = a.getRotation(), qb = b.getRotation();
  return std::abs(std::abs(qa.dot(qb)) - 1) < btScalar(1e-7);
}

// Shape frame of a collider in world space: its transform pose, moved by the scaled centre.
btTransform ShapeFrame(const Collider* c, Vec3 scale) {
  btTransform pose = PoseOf(c->transform());
  btTransform off(btQuaternion::getIdentity(), ToBt(c->center * scale));
  return pose * off;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------

WorldImpl::WorldImpl(PhysicsWorld* o, Engine* e) : owner(o), engine(e) {
  static const bool recycling = (btAlignedAllocSetCustom(RecycledAlloc, RecycledFree), true);
  (void)recycling;
  config = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher = std::make_unique<Dispatcher>(config.get(), this);
  broadphase = std::make_unique<btDbvtBroadphase>();
  solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  auto* dw = new DynamicsWorld(dispatcher.get(), broadphase.get(), solver.get(), config.get());
  world.reset(dw);
  static_cast<Dispatcher*>(dispatcher.get())->sweeping = &dw->sweeping;
  world->setGravity(ToBt(gravity));
  world->setForceUpdateAllAabbs(false);
  btContactSolverInfo& si = world->getSolverInfo();
  si.m_numIterations = 10;
  si.m_splitImpulse = 1;
  gCalculateCombinedFrictionCallback = AverageFriction;
  gCalculateCombinedRestitutionCallback = AverageRestitution;
}

WorldImpl::~WorldImpl() {
  Clear();
  world.reset();
}

void WorldImpl::Clear() {
  for (JointHandle* jh : joints) {
    RemoveConstraint(jh);
    jh->j->h_ = nullptr;
    jh->j->world_ = nullptr;
    delete jh;
  }
  joints.clear();
  for (ColliderHandle* h : colliders) {
    if (h->object) world->removeCollisionObject(h->object.get());
    h->c->h_ = nullptr;
    h->c->world_ = nullptr;
  }
  for (BodyHandle* b : bodies) {
    RemoveFromWorld(b);
    b->rb->h_ = nullptr;
    b->rb->world_ = nullptr;
  }
  for (BodyHandle* b : bodies) delete b;
  for (ColliderHandle* h : colliders) delete h;
  pendingBodies.clear();
  bodies.clear();
  colliders.clear();
  contacts.Clear();
  touchingPairs = 0;
  structureDirty = jointsDirty = false;
  bodiesSorted = true;
  FreeRetired();
}

void WorldImpl::FreeRetired() {
  retiredCompounds.clear();
  retiredShapes.clear();
  retiredMeshes.clear();
}

// ---- registration ---------------------------------------------------------------------------

void WorldImpl::AddBody(Rigidbody* rb) {
  auto* b = new BodyHandle;
  b->rb = rb;
  b->tf = rb->transform();
  b->serial = nextSerial++;
  b->info.kind = ObjInfo::Body;
  b->info.body = b;
  b->depth = DepthOf(rb->transform());
  rb->h_ = b;
  bodies.push_back(b);
  bodiesSorted = false;
  structureDirty = jointsDirty = true;
  // Colliders below now belong to this body (or to a nearer one).
  MarkSubtreeColliders(rb->transform());
}

void WorldImpl::RemoveBody(Rigidbody* rb) {
  BodyHandle* b = rb->h_;
  if (!b) return;
  for (JointHandle* jh : joints)
    if (jh->a == b || jh->b == b) {
      RemoveConstraint(jh);
      jh->a = jh->b = nullptr;
      jh->dirty = true;
    }
  auto parts = b->parts;
  auto triggers = b->triggers;
  for (ColliderHandle* h : parts) DetachCollider(h);
  for (ColliderHandle* h : triggers) DetachCollider(h);
  RemoveFromWorld(b);
  if (b->compound) retiredCompounds.push_back(std::move(b->compound));
  if (b->pending) EraseValue(pendingBodies, b);
  SwapRemove(bodies, b);
  bodiesSorted = false;
  rb->h_ = nullptr;
  delete b;
  structureDirty = jointsDirty = true;
}

void WorldImpl::AddCollider(Collider* c) {
  auto* h = new ColliderHandle;
  h->c = c;
  h->tf = c->transform();
  h->serial = nextSerial++;
  c->h_ = h;
  colliders.push_back(h);
  structureDirty = true;
}

void WorldImpl::RemoveCollider(Collider* c) {
  ColliderHandle* h = c->h_;
  if (!h) return;
  DetachCollider(h);
  if (h->shape) retiredShapes.push_back(std::move(h->shape));
  if (h->meshIndex) retiredMeshes.push_back(std::move(h->meshIndex));
  SwapRemove(colliders, h);
  c->h_ = nullptr;
  delete h;
  structureDirty = true;
}

void WorldImpl::AddJoint(Joint* j) {
  auto* jh = new JointHandle;
  jh->j = j;
  j->h_ = jh;
  joints.push_back(jh);
  jointsDirty = true;
}

void WorldImpl::RemoveJoint(Joint* j) {
  JointHandle* jh = j->h_;
  if (!jh) return;
  RemoveConstraint(jh);
  EraseValue(joints, jh);
  j->h_ = nullptr;
  delete jh;
}

void WorldImpl::MarkSubtreeColliders(Transform* t) {
  for (Collider* c : t->gameObject()->GetComponentsInChildren<Collider>(true))
    if (c->h_ && c->h_->resolved) DetachCollider(c->h_);
}

// Runs for every moved collider of every step: walks the components in place rather than through
// GetComponents, whose list would be a heap allocation per moving collider on a body.
BodyHandle* WorldImpl::FindOwner(const Collider* c) const {
  for (const Transform* t = c->transform(); t; t = t->Parent())
    for (const auto& comp : t->gameObject()->Components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && !comp->InternalState().destroyed && rb->h_)
        return rb->h_;
  return nullptr;
}

// Undoes a collider's placement; it is placed again at the next structure sync.
void WorldImpl::DetachCollider(ColliderHandle* h) {
  if (h->object) {
    if (!h->isTrigger) WakeAround(h->object.get());
    world->removeCollisionObject(h->object.get());
    h->object.reset();
  }
  if (BodyHandle* b = h->owner) {
    if (h->isTrigger) {
      EraseValue(b->triggers, h);
    } else {
      EraseValue(b->parts, h);
      b->shapeDirty = true;
    }
  }
  h->owner = nullptr;
  h->part = -1;
  h->resolved = false;
  structureDirty = true;
}

void WorldImpl::ResolveCollider(ColliderHandle* h) {
  Collider* c = h->c;
  BodyHandle* owner = FindOwner(c);
  bool hull = owner != nullptr;
  if (!h->shapeValid || h->convexOnly != hull || h->scale != c->transform()->LossyScale()) {
    h->convexOnly = hull;
    h->scale = c->transform()->LossyScale();
    BuildShape(h);
  }
  h->resolved = true;
  h->hooksVersion = 0;
  h->stamp = c->transform()->ChangeStamp();
  h->isTrigger = c->isTrigger;
  h->layer = c->gameObject()->layer();
  h->friction = c->friction;
  h->bounciness = c->bounciness;
  if (!h->shape) return;  // a fault already reported: the collider stays out of the world
  btTransform frame = ShapeFrame(c, h->scale);
  if (!Finite(frame)) {
    Log::Error("Collider on \"{}\": its transform is not finite; placed at the origin", c->gameObject()->Path());
    frame = btTransform::getIdentity();
  }
  h->owner = owner;
  if (owner) {
    h->local = PoseOf(owner->rb->transform()).inverse() * frame;
    if (!Finite(h->local)) h->local = btTransform::getIdentity();
  }
  if (owner && !h->isTrigger) {
    h->part = int(owner->parts.size());
    owner->parts.push_back(h);
    owner->shapeDirty = true;
    return;
  }
  h->object = std::make_unique<btCollisionObject>();
  h->object->setCollisionShape(h->shape.get());
  h->info.kind = h->isTrigger ? ObjInfo::Trigger : ObjInfo::Static;
  h->info.collider = h;
  h->info.body = owner;
  h->object->setUserPointer(&h->info);
  h->object->setFriction(h->friction);
  h->object->setRestitution(h->bounciness);
  if (h->isTrigger) {
    // Triggers are always awake so that they notice sleeping and kinematic bodies.
    h->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    h->object->forceActivationState(DISABLE_DEACTIVATION);
    if (owner) owner->triggers.push_back(h);
  } else {
    h->object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  }
  h->object->setWorldTransform(owner && owner->body ? owner->Pose() * h->local : frame);
  world->addCollisionObject(h->object.get(), GroupOf(&h->info), MaskOf(&h->info));
  if (!h->isTrigger) h->object->forceActivationState(ISLAND_SLEEPING);
}

void WorldImpl::WakeAround(const btCollisionObject* o) {
  const btBroadphaseProxy* p = o ? o->getBroadphaseHandle() : nullptr;
  if (!p) return;
  struct Waker final : btBroadphaseAabbCallback {
    const btCollisionObject* self;
    bool process(const btBroadphaseProxy* proxy) override {
      auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (other != self && other->getActivationState() == ISLAND_SLEEPING && btRigidBody::upcast(other) &&
          !other->isStaticOrKinematicObject())
        other->activate(true);
      return true;
    }
  } waker;
  waker.self = o;
  btVector3 pad(0.05f, 0.05f, 0.05f);
  broadphase->aabbTest(p->m_aabbMin - pad, p->m_aabbMax + pad, waker);
}

void WorldImpl::PlaceStatic(ColliderHandle* h) {
  if (!h->object) return;
  btTransform t = ShapeFrame(h->c, h->scale);
  if (!Finite(t)) return;  // keeps its last place
  WakeAround(h->object.get());
  h->object->setWorldTransform(t);
  world->updateSingleAabb(h->object.get());
  WakeAround(h->object.get());
}

void WorldImpl::PlaceTrigger(ColliderHandle* h) {
  if (!h->object) return;
  btTransform t = h->owner && h->owner->body ? h->owner->Pose() * h->local : ShapeFrame(h->c, h->scale);
  if (!Finite(t)) return;
  h->object->setWorldTransform(t);
  world->updateSingleAabb(h->object.get());
}

void WorldImpl::ReAdd(btCollisionObject* o) {
  const ObjInfo* info = InfoOf(o);
  int group = GroupOf(info), mask = MaskOf(info);
  if (auto* rb = btRigidBody::upcast(o)) {
    int state = rb->getActivationState();
    world->removeRigidBody(rb);
    world->addRigidBody(rb, group, mask);
    rb->forceActivationState(state);
  } else {
    int state = o->getActivationState();
    world->removeCollisionObject(o);
    world->addCollisionObject(o, group, mask);
    o->forceActivationState(state);
  }
}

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
  std::stable_sort(bodies.begin(), bodies.end(),
                   [](const BodyHandle* x, const BodyHandle* y) { return x->depth < y->depth; });
  bodiesSorted = true;
}

// ---- bodies ---------------------------------------------------------------------------------

void WorldImpl::RebuildBody(BodyHandle* b) {
  b->shapeDirty = false;
  Rigidbody* rb = b->rb;
  // The pose to keep: the simulated one, or the transform's for a new body.
  btTransform pose = b->body ? b->Pose() : PoseOf(rb->transform());
  if (!Finite(pose)) pose = btTransform::getIdentity();
  btTransform oldPrincipal = b->principal;

  for (size_t i = 0; i < b->parts.size(); ++i) b->parts[i]->part = int(i);
  btCollisionShape* shape = &b->empty;
  if (b->compound) retiredCompounds.push_back(std::move(b->compound));
  btTransform principal = btTransform::getIdentity();
  btVector3 inertia(1, 1, 1);
  if (b->parts.size() == 1) {
    ColliderHandle* p = b->parts[0];
    shape = p->shape.get();
    principal = p->local;
    shape->calculateLocalInertia(1, inertia);
  } else if (b->parts.size() > 1) {
    b->compound = std::make_unique<btCompoundShape>(true, int(b->parts.size()));
    std::vector<btScalar> masses;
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
    shape = b->compound.get();
  } else {
    inertia = btVector3(1, 1, 1) / 6;  // a unit cube's, for a body without colliders
  }
  if (rb->customCom_ && IsFinite(rb->com_)) {
    // Shift the inertia to the chosen centre (parallel axes), then find its principal axes again.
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
      b->compound = std::make_unique<btCompoundShape>(true, 1);
      b->compound->addChildShape(newPrincipal.inverse() * principal, b->parts[0]->shape.get());
      shape = b->compound.get();
    }
    principal = newPrincipal;
  }
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(inertia[i]) || inertia[i] < btScalar(1e-7)) inertia[i] = btScalar(1e-7);
  b->principal = principal;
  b->principalInverse = principal.inverse();
  b->principalIdentity = principal == btTransform::getIdentity();
  b->rested = false;
  b->unitInertia = inertia;
  b->customCom = rb->customCom_;
  b->com = rb->com_;
  btVector3 mn, mx;
  shape->getAabb(btTransform::getIdentity(), mn, mx);
  btVector3 half = (mx - mn) * 0.5f;
  b->minExtent = b->parts.empty() ? 0.1f : std::clamp(float(half[half.minAxis()]), 0.01f, 10.f);

  btTransform world0 = pose * principal;
  if (!b->body) {
    btRigidBody::btRigidBodyConstructionInfo ci(1, nullptr, shape, inertia);
    b->body = std::make_unique<btRigidBody>(ci);
    b->body->setUserPointer(&b->info);
    // Bullet's own speed test always passes: whether a body is still enough is our energy test
    // (SettleVelocity), which restarts its sleep clock.
    b->body->setSleepingThresholds(kNeverTooFast, kNeverTooFast);
    b->body->setWorldTransform(world0);
    b->body->setInterpolationWorldTransform(world0);
    b->lastGood = world0;
    Vec3 p = PosOf(pose);
    Quat q = RotOf(pose);
    b->prevPos = b->currPos = p;
    b->prevRot = b->currRot = q;
    b->stamp = rb->transform()->ChangeStamp();
    ApplyBodyFields(b, true);
    AddToWorld(b);
  } else {
    b->body->setCollisionShape(shape);
    b->body->setWorldTransform(world0);
    b->body->setInterpolationWorldTransform(world0);
    b->lastGood = world0;
    ApplyMass(b);
    ApplyCcd(b);
    if (b->inWorld) {
      world->getPairCache()->cleanProxyFromPairs(b->body->getBroadphaseHandle(), dispatcher.get());
      world->updateSingleAabb(b->body.get());
    }
    b->body->activate(true);
  }
  // Material: the average of the solid parts.
  float f = 0, r = 0;
  for (ColliderHandle* p : b->parts) {
    f += p->friction;
    r += p->bounciness;
  }
  b->friction = b->parts.empty() ? 0.6f : f / float(b->parts.size());
  b->bounciness = b->parts.empty() ? 0.f : r / float(b->parts.size());
  b->body->setFriction(b->friction);
  b->body->setRestitution(b->bounciness);
  if (!Near(oldPrincipal, principal) || b->version == 0) {
    ++b->version;
    jointsDirty = true;
  }
  for (ColliderHandle* t : b->triggers) PlaceTrigger(t);
}

void WorldImpl::ApplyMass(BodyHandle* b) {
  btRigidBody* body = b->body.get();
  float m = b->rb->mass;
  if (!std::isfinite(m) || m < 1e-7f) m = 1e-7f;
  if (m > 1e9f) m = 1e9f;
  b->mass = b->rb->mass;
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
  bool readd = false;
  if (force || rb->isKinematic != b->kinematic) {
    bool was = b->kinematic;
    b->kinematic = rb->isKinematic;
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
  if (force || rb->mass != b->mass) ApplyMass(b);
  if (force || rb->constraints != b->constraints) {
    b->constraints = rb->constraints;
    ApplyMass(b);
    MarkPending(b);
    body->setLinearVelocity(body->getLinearVelocity() * body->getLinearFactor());
    body->setAngularVelocity(body->getAngularVelocity() * body->getAngularFactor());
  }
  if (force || rb->drag != b->drag || rb->angularDrag != b->angularDrag) {
    b->drag = rb->drag;
    b->angularDrag = rb->angularDrag;
    float dt = engine ? engine->clock.fixedDeltaTime : 0.02f;
    body->setDamping(DampingFor(rb->drag, dt), DampingFor(rb->angularDrag, dt));
  }
  if (force || rb->useGravity != b->useGravity) {
    b->useGravity = rb->useGravity;
    if (b->useGravity) {
      body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(ToBt(gravity));
    } else {
      body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
      body->setGravity(btVector3(0, 0, 0));
    }
  }
  if (force || rb->collisionDetection != b->ccd) {
    b->ccd = rb->collisionDetection;
    ApplyCcd(b);
  }
  int layer = rb->gameObject()->layer();
  if (force || rb->detectCollisions != b->detect || layer != b->layer) {
    b->detect = rb->detectCollisions;
    b->layer = layer;
    if (!force) readd = true;
  }
  if (rb->customCom_ != b->customCom || (rb->customCom_ && rb->com_ != b->com)) {
    b->shapeDirty = true;
    structureDirty = true;
  }
  b->maxAngular = rb->maxAngularVelocity;
  if (readd && b->inWorld) {
    ReAdd(body);
    for (ColliderHandle* t : b->triggers)
      if (t->object) ReAdd(t->object.get());
  }
  if (readd) {
    if (b->kinematic) body->forceActivationState(DISABLE_DEACTIVATION);
    else body->forceActivationState(ACTIVE_TAG);
  }
}

void WorldImpl::Teleport(BodyHandle* b, const btTransform& pose) {
  if (!b->body) return;
  btTransform t = pose * b->principal;
  if (b->inWorld) WakeAround(b->body.get());
  b->body->setWorldTransform(t);
  b->body->setInterpolationWorldTransform(t);
  b->lastGood = t;
  if (b->inWorld) world->updateSingleAabb(b->body.get());
  if (!b->kinematic) b->body->activate(true);
  b->prevPos = b->currPos = PosOf(pose);
  b->prevRot = b->currRot = RotOf(pose);
  b->rested = false;
  for (ColliderHandle* h : b->triggers) PlaceTrigger(h);
}

// ---- keeping in step ------------------------------------------------------------------------

void WorldImpl::Scan(bool fields) {
  for (BodyHandle* b : bodies) {
    Rigidbody* rb = b->rb;
    if (fields && b->body) ApplyBodyFields(b, false);
    uint64_t s = b->tf->ChangeStamp();
    if (s != b->stamp) {
      b->stamp = s;
      int d = DepthOf(rb->transform());
      if (d != b->depth) bodiesSorted = false;
      btTransform pose = PoseOf(rb->transform());
      if (!Finite(pose)) {
        Log::Error("Rigidbody on \"{}\": its transform is not finite; the body stays where it was",
                   rb->gameObject()->Path());
      } else if (b->body) {
        Teleport(b, pose);
      }
    }
  }
  for (ColliderHandle* h : colliders) {
    Collider* c = h->c;
    if (!h->resolved) continue;
    bool rebuild = false;
    if (fields) {
      scratch.clear();
      c->ShapeParams(scratch);
      if (scratch != h->params) rebuild = true;
      if (c->ShapeKind() == Collider::Kind::Mesh && !(static_cast<MeshCollider*>(c)->mesh == h->mesh)) rebuild = true;
      if (c->isTrigger != h->isTrigger) {
        DetachCollider(h);
        continue;
      }
      int layer = c->gameObject()->layer();
      if (layer != h->layer) {
        h->layer = layer;
        if (h->object) ReAdd(h->object.get());
      }
      if (c->friction != h->friction || c->bounciness != h->bounciness) {
        h->friction = c->friction;
        h->bounciness = c->bounciness;
        if (h->object) {
          h->object->setFriction(h->friction);
          h->object->setRestitution(h->bounciness);
        } else if (h->owner) {
          h->owner->shapeDirty = true;
          structureDirty = true;
        }
      }
    }
    uint64_t s = h->tf->ChangeStamp();
    if (s != h->stamp) {
      h->stamp = s;
      if (FindOwner(c) != h->owner) {
        DetachCollider(h);
        continue;
      }
      Vec3 scale = c->transform()->LossyScale();
      if (scale != h->scale) rebuild = true;
      if (!rebuild && h->owner) {
        btTransform local = PoseOf(h->owner->rb->transform()).inverse() * ShapeFrame(c, h->scale);
        if (Finite(local) && !Near(local, h->local)) {
          h->local = local;
          if (h->isTrigger) PlaceTrigger(h);
          else {
            h->owner->shapeDirty = true;
            structureDirty = true;
          }
        }
      } else if (!rebuild) {
        if (h->isTrigger) PlaceTrigger(h);
        else PlaceStatic(h);
      }
    }
    if (rebuild) {
      // Rebuilt from scratch at the next structure sync.
      DetachCollider(h);
      h->shapeValid = false;
      if (h->shape) retiredShapes.push_back(std::move(h->shape));
      if (h->meshIndex) retiredMeshes.push_back(std::move(h->meshIndex));
    }
  }
  if (fields)
    for (JointHandle* jh : joints) {
      Joint* j = jh->j;
      Rigidbody* connected = j->connectedBody.Get();
      if (connected != jh->bRb) {
        jh->framesValid = false;
        jh->dirty = true;
      }
      if (j->anchor != jh->anchor || j->axis != jh->axis || j->SecondAxis() != jh->second ||
          j->autoConfigureConnectedAnchor != jh->autoConfigure ||
          (!j->autoConfigureConnectedAnchor && j->connectedAnchor != jh->connectedAnchor)) {
        jh->framesValid = false;
        jh->dirty = true;
      }
      if (j->breakForce != jh->breakForce || j->breakTorque != jh->breakTorque ||
          j->enableCollision != jh->enableCollision || !(j->GetLimits() == jh->limits))
        jh->dirty = true;
      if (jh->dirty) jointsDirty = true;
    }
}

void WorldImpl::SyncStructure() {
  if (!structureDirty && !jointsDirty && bodiesSorted) return;
  // Rebuilding may detach more colliders (a rebuilt shape): loop until settled.
  for (int pass = 0; pass < 4 && structureDirty; ++pass) {
    structureDirty = false;
    for (size_t i = 0; i < colliders.size(); ++i)
      if (!colliders[i]->resolved) ResolveCollider(colliders[i]);
    for (BodyHandle* b : bodies)
      if (b->shapeDirty) RebuildBody(b);
  }
  if (!bodiesSorted) SortBodies();
  if (jointsDirty) {
    jointsDirty = false;
    for (JointHandle* jh : joints) SyncJoint(jh);
  }
  FreeRetired();
}

void WorldImpl::RecordStamps() {
  for (BodyHandle* b : bodies) b->stamp = b->tf->ChangeStamp();
  for (ColliderHandle* h : colliders)
    if (h->resolved) h->stamp = h->tf->ChangeStamp();
}

// ---- stepping -------------------------------------------------------------------------------

// Forces, kinematic moves and velocity edits made through the bodies' interface since the last
// step; the velocities every other body starts the step with were recorded when it ended.
void WorldImpl::ApplyPending(float dt) {
  for (BodyHandle* b : pendingBodies) {
    b->pending = false;
    btRigidBody* body = b->body.get();
    if (!body || !b->inWorld) continue;
    if (b->hasTargetPos || b->hasTargetRot) {
      btTransform pose = b->Pose();
      if (b->hasTargetPos) pose.setOrigin(ToBt(b->targetPos));
      if (b->hasTargetRot) pose.setRotation(ToBt(glm::normalize(b->targetRot)));
      if (b->kinematic) {
        // Bullet derives the kinematic velocity from the last pose, so what it meets is pushed.
        body->setWorldTransform(pose * b->principal);
      } else {
        Teleport(b, pose);  // keeps the velocity
      }
    }
    if (b->kinematic) continue;
    btVector3 f = b->force + b->accel * (body->getInvMass() > 0 ? 1 / body->getInvMass() : 0);
    if (!f.fuzzyZero() || !b->torque.fuzzyZero() || !b->angularAccel.fuzzyZero()) {
      body->activate(true);
      body->applyCentralForce(f);
      body->applyTorque(b->torque);
      body->setAngularVelocity(body->getAngularVelocity() + b->angularAccel * dt * body->getAngularFactor());
    }
    b->force = b->accel = b->torque = b->angularAccel = btVector3(0, 0, 0);
    btVector3 w = body->getAngularVelocity();
    float maxW = std::max(0.f, b->rb->maxAngularVelocity);
    if (w.length2() > maxW * maxW) body->setAngularVelocity(w * (maxW / w.length()));
    b->preLinear = body->getLinearVelocity();
    b->preAngular = body->getAngularVelocity();
    b->preStep = steps + 1;
  }
  pendingBodies.clear();
}

// Kinetic energy per unit of mass: of the motion and of the spin about the principal axes (a thin
// limb may roll quickly about its long axis with next to no energy).
static float KineticEnergyPerMass(const BodyHandle* b, const btVector3& v, const btVector3& w) {
  btVector3 local = w * b->body->getWorldTransform().getBasis();
  const btVector3& i = b->unitInertia;
  return 0.5f * float(v.length2() + i.x() * local.x() * local.x() + i.y() * local.y() * local.y() +
                      i.z() * local.z() * local.z());
}

// Velocities Bullet left out of range or beyond the limits are mended; false when the body had to
// be put back at its last good pose.
bool WorldImpl::SettleVelocity(BodyHandle* b) {
  btRigidBody* body = b->body.get();
  if (b->kinematic) {
    b->preLinear = body->getLinearVelocity();
    b->preAngular = body->getAngularVelocity();
    b->preStep = steps;
    return true;
  }
  if (b->preStep != steps) {  // untouched since the last step: it started with what that one left
    b->preLinear = b->endLinear;
    b->preAngular = b->endAngular;
    b->preStep = steps;
  }
  const btTransform& t = body->getWorldTransform();
  btVector3 v = body->getLinearVelocity(), w = body->getAngularVelocity();
  if (!Finite(t) || !Finite(v) || !Finite(w)) {
    Log::Warn("Rigidbody on \"{}\" went out of range; put back at its last good pose", b->rb->gameObject()->Path());
    body->setWorldTransform(b->lastGood);
    body->setInterpolationWorldTransform(b->lastGood);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->clearForces();
    b->endLinear = b->endAngular = btVector3(0, 0, 0);
    return false;
  }
  v *= body->getLinearFactor();
  w *= body->getAngularFactor();
  float maxW = std::max(0.f, b->rb->maxAngularVelocity);
  if (w.length2() > maxW * maxW) w *= maxW / w.length();
  if (v.length2() > kMaxLinearSpeed * kMaxLinearSpeed) v *= kMaxLinearSpeed / v.length();
  body->setLinearVelocity(v);
  body->setAngularVelocity(w);
  if (KineticEnergyPerMass(b, v, w) > b->rb->sleepThreshold) body->setDeactivationTime(0);
  b->endLinear = v;
  b->endAngular = w;
  return true;
}

// The simulated pose, converted once into the transform's frame.
void WorldImpl::RecordPose(BodyHandle* b) {
  const btTransform& t = b->body->getWorldTransform();
  if (!b->kinematic) b->lastGood = t;
  btTransform pose = b->principalIdentity ? t : t * b->principalInverse;
  b->prevPos = b->currPos;
  b->prevRot = b->currRot;
  b->currPos = PosOf(pose);
  b->currRot = RotOf(pose);
}

void WorldImpl::WritePose(BodyHandle* b, float alpha) {
  Rigidbody* rb = b->rb;
  bool moved = b->kinematic ? (b->hasTargetPos || b->hasTargetRot || rb->interpolate)
                            : b->body->getActivationState() != ISLAND_SLEEPING || rb->interpolate;
  if (!moved) return;
  Vec3 p = b->currPos;
  Quat q = b->currRot;
  if (rb->interpolate) {
    p = b->prevPos + (b->currPos - b->prevPos) * alpha;
    q = glm::normalize(glm::slerp(b->prevRot, b->currRot, alpha));
  }
  if (!IsFinite(p) || !IsFinite(q)) return;
  b->tf->SetPositionAndRotation(p, q);
}

// One pass over the bodies (two with joints, which are pulled together between the passes): mend
// velocities, record and write back each pose, move the triggers that follow. A body that slept
// through the whole step is only looked at.
void WorldImpl::AfterStep(float dt) {
  const bool joined = !joints.empty();
  if (joined) {
    for (BodyHandle* b : bodies)
      if (b->body && b->inWorld && !b->Resting()) SettleVelocity(b);
    ProjectJoints();
  }
  float alpha = engine ? float(engine->clock.fixedAccumulator / std::max(engine->clock.fixedDeltaTime, 1e-6f)) : 1.f;
  alpha = std::clamp(alpha, 0.f, 1.f);
  for (BodyHandle* b : bodies) {
    if (!b->body || !b->inWorld) continue;
    if (b->Resting()) {
      b->stamp = b->tf->ChangeStamp();
      continue;
    }
    if (!joined) SettleVelocity(b);
    RecordPose(b);
    WritePose(b, alpha);
    for (ColliderHandle* h : b->triggers) PlaceTrigger(h);
    b->hasTargetPos = b->hasTargetRot = false;
    b->stamp = b->tf->ChangeStamp();
    for (ColliderHandle* h : b->parts) h->stamp = h->tf->ChangeStamp();
    for (ColliderHandle* h : b->triggers) h->stamp = h->tf->ChangeStamp();
    // Asleep now with its last pose recorded: nothing to do until it wakes.
    b->rested = !b->kinematic && !b->rb->interpolate && b->body->getActivationState() == ISLAND_SLEEPING;
    if (b->rested) b->endLinear = b->endAngular = btVector3(0, 0, 0);  // Bullet stops what sleeps
  }
  BreakJoints();
  (void)dt;
}

void WorldImpl::WritePoses(float alpha) {
  for (BodyHandle* b : bodies)
    if (b->body && b->inWorld) WritePose(b, alpha);
}

void WorldImpl::Step(float dt) {
  if (!(dt > 0)) return;
  Sync(true);
  btContactSolverInfo& si = world->getSolverInfo();
  si.m_numIterations = std::max(1, owner->solverIterations);
  ApplyPending(dt);
  if (dt != jointDt) {
    jointDt = dt;
    for (JointHandle* jh : joints)
      if (jh->c) jh->c->dt = dt;
  }
  world->stepSimulation(dt, 0, dt);
  ++steps;
  AfterStep(dt);
  Report();
}

// ---- filtering ------------------------------------------------------------------------------

int WorldImpl::LayerOf(const ObjInfo* o) const {
  if (o->kind == ObjInfo::Body) return o->body->layer;
  return o->collider->layer;
}

int WorldImpl::GroupOf(const ObjInfo* o) const { return o ? int(1u << (LayerOf(o) & 31)) : -1; }

int WorldImpl::MaskOf(const ObjInfo* o) const {
  if (!o) return -1;
  if (o->body && !o->body->detect) return 0;
  return int(~ignore[LayerOf(o) & 31]);
}

bool WorldImpl::KindsMeet(const ObjInfo* a, const ObjInfo* b, bool sweeping) const {
  BodyHandle* ba = a->body;
  BodyHandle* bb = b->body;
  if (!ba && !bb) return false;  // two static colliders
  if (ba == bb) return false;    // a body's own trigger
  if ((ba && !ba->detect) || (bb && !bb->detect)) return false;
  bool trigger = a->kind == ObjInfo::Trigger || b->kind == ObjInfo::Trigger;
  if (trigger) return true;
  bool dynA = ba && !ba->kinematic, dynB = bb && !bb->kinematic;
  if (!dynA && !dynB) return false;  // kinematic against static or kinematic: no contacts
  if (sweeping && dynA && dynB && a->kind == ObjInfo::Body && b->kind == ObjInfo::Body) return false;
  return true;
}

void WorldImpl::ReaddLayers(int la, int lb) {
  for (BodyHandle* b : bodies)
    if (b->inWorld && (b->layer == la || b->layer == lb)) ReAdd(b->body.get());
  for (ColliderHandle* h : colliders)
    if (h->object && (h->layer == la || h->layer == lb)) ReAdd(h->object.get());
}

ColliderHandle* WorldImpl::ColliderAt(const btCollisionObject* o, int childIndex) const {
  const ObjInfo* info = InfoOf(o);
  if (!info) return nullptr;
  if (info->kind != ObjInfo::Body) return info->collider;
  const BodyHandle* b = info->body;
  if (b->parts.empty()) return nullptr;
  if (b->compound && childIndex >= 0 && childIndex < int(b->parts.size())) return b->parts[size_t(childIndex)];
  return b->parts[0];
}

}  // namespace physics_detail

// ---- PhysicsWorld ---------------------------------------------------------------------------

using namespace physics_detail;

PhysicsWorld::PhysicsWorld(Engine* engine) : impl_(std::make_unique<WorldImpl>(this, engine)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(Engine& e) {
  if (auto* w = e.GetSystem<PhysicsWorld>()) return *w;
  return *e.AddSystem<PhysicsWorld>(&e);
}

PhysicsWorld* PhysicsWorld::Current() {
  Engine* e = Engine::Current();
  return e ? &Of(*e) : nullptr;
}

void PhysicsWorld::BeginFrame() {
  Engine* e = impl_->engine;
  if (!e) return;
  // Frames that run no step still move interpolated bodies along between the last two steps.
  const Clock& c = e->clock;
  double ahead = c.fixedAccumulator + c.deltaTime;
  if (ahead + 1e-7 >= c.fixedDeltaTime || c.deltaTime <= 0) return;
  bool any = false;
  for (BodyHandle* b : impl_->bodies)
    if (b->rb->interpolate) {
      any = true;
      break;
    }
  if (!any) return;
  impl_->Sync(false);
  impl_->WritePoses(float(std::clamp(ahead / c.fixedDeltaTime, 0.0, 1.0)));
  impl_->RecordStamps();
}

void PhysicsWorld::FixedStep(float dt) { impl_->Step(dt); }

void PhysicsWorld::OnSceneUnloading(Scene&) { impl_->Clear(); }

void PhysicsWorld::Report(nlohmann::json& r) {
  r["gravity"] = nlohmann::json::array({impl_->gravity.x, impl_->gravity.y, impl_->gravity.z});
}

Vec3 PhysicsWorld::Gravity() const { return impl_->gravity; }

void PhysicsWorld::SetGravity(Vec3 g) {
  if (!IsFinite(g)) {
    Log::Error("Gravity must be finite");
    return;
  }
  impl_->gravity = g;
  impl_->world->setGravity(ToBt(g));
  for (BodyHandle* b : impl_->bodies)
    if (b->body && !b->kinematic && b->useGravity) b->body->activate(true);
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    Log::Error("IgnoreLayerCollision: layers are 0..31 (got {} and {})", a, b);
    return;
  }
  bool was = GetIgnoreLayerCollision(a, b);
  if (ignore) {
    impl_->ignore[a] |= 1u << b;
    impl_->ignore[b] |= 1u << a;
  } else {
    impl_->ignore[a] &= ~(1u << b);
    impl_->ignore[b] &= ~(1u << a);
  }
  // Existing pairs were admitted under the old matrix: put those layers through the filter again.
  if (was != ignore) impl_->ReaddLayers(a, b);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return !impl_->LayersCollide(a, b);
}

void PhysicsWorld::SyncTransforms() { impl_->Sync(false); }
void PhysicsWorld::Clear() { impl_->Clear(); }
int PhysicsWorld::BodyCount() const { return int(impl_->bodies.size()); }
int PhysicsWorld::ColliderCount() const { return int(impl_->colliders.size()); }
int PhysicsWorld::JointCount() const {
  int n = 0;
  for (JointHandle* jh : impl_->joints)
    if (jh->c) ++n;
  return n;
}
int PhysicsWorld::ContactPairCount() const { return impl_->touchingPairs; }
long long PhysicsWorld::StepCount() const { return impl_->steps; }

}  // namespace ty
