// The physics world: keeping Bullet in step with the components, stepping and writing poses back.
// Contact and trigger reports are in reports.cpp.
//
// Index of this file (sections are marked "// ---- name ----"):
//   (top)            Bullet's parts made for the game: block recycling, the world, dispatcher and pair filter
//   construction     the world's set-up and teardown
//   registration     bodies, colliders and joints joining and leaving the world
//   stepping         pushing changes to Bullet, the step, writing poses back
//   filtering        layers and the ignored pairs
//   PhysicsWorld     the public face over WorldImpl
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "platform/core/assert.h"
#include "platform/core/log.h"
#include "platform/physics/internal.h"
#include "platform/physics/piles.h"

namespace ty {
namespace physics_detail {

namespace {

// No body moves faster than this; the strongest pushes of the game stay well below.
constexpr float kMaxLinearSpeed = 1000.f;

// Bullet frees and allocates blocks in every step (the solver's set-up, the nodes of the broadphase
// tree) and whenever objects join or leave the world (scenery streaming in and out): freed blocks
// are kept in free lists by size class and handed out again, so that neither a steady step nor a
// group of objects coming back allocates. Blocks are malloc's, so blocks from before the switch
// free the same way; a block's class comes from its usable size.
class BlockRecycler {
 public:
  void* Alloc(size_t n) {
    int c = ClassOf(n);
    if (c < kClasses) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (Node* b = lists_[c]) {
        lists_[c] = b->next;
        kept_ -= ClassSize(c);
        return b;
      }
    }
    return std::malloc(c < kClasses ? ClassSize(c) : n);
  }
  void Free(void* p) {
    if (!p) return;
    size_t usable = malloc_usable_size(p);
    int c = ClassOf(usable);
    if (c < kClasses && ClassSize(c) > usable) --c;  // the largest class the block holds
    if (c >= 0 && c < kClasses) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (kept_ + ClassSize(c) <= kMaxKept) {
        auto* b = static_cast<Node*>(p);
        b->next = lists_[c];
        lists_[c] = b;
        kept_ += ClassSize(c);
        return;
      }
    }
    std::free(p);
  }

 private:
  struct Node {
    Node* next;
  };
  // Sixteen-byte steps up to 256 bytes; above, a quarter of a power of two, so that arrays that
  // grow a little step by step fit the block they had. Blocks over 4 MB are not kept.
  static constexpr int kSmall = 16;
  static constexpr int kClasses = kSmall + 4 * 14;
  static constexpr size_t kMaxKept = size_t(16) << 20;
  static int ClassOf(size_t n) {
    if (n <= 256) return n == 0 ? 0 : int((n + 15) / 16) - 1;
    int p = 63 - __builtin_clzll(n - 1);  // 2^p < n <= 2^(p+1)
    size_t q = size_t(1) << p >> 2;       // a quarter of 2^p
    int k = int((n + q - 1) / q);         // 5..8
    return kSmall + (p - 8) * 4 + (k - 5);
  }
  static size_t ClassSize(int c) {
    if (c < kSmall) return size_t(c + 1) * 16;
    int p = 8 + (c - kSmall) / 4, k = 5 + (c - kSmall) % 4;
    return (size_t(1) << p >> 2) * size_t(k);
  }
  std::mutex mutex_;
  Node* lists_[kClasses] = {};
  size_t kept_ = 0;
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
  // continuous collision; the others have the sweep above as their backstop. The list of those
  // bodies, in the world's order, is made again only when bodies come or go or change their mode.
  void createPredictiveContacts(btScalar dt) override {
    releasePredictiveContacts();
    if (continuousDirty || continuousVersion != *ccdVersion) {
      continuousDirty = false;
      continuousVersion = *ccdVersion;
      continuous.clear();
      for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
        btRigidBody* body = m_nonStaticRigidBodies[i];
        const ObjInfo* info = InfoOf(body);
        if (info && info->kind == ObjInfo::Body && info->body->ccd != CollisionDetectionMode::Discrete)
          continuous.push_back(body);
      }
    }
    if (!continuous.empty()) createPredictiveContactsInternal(continuous.data(), int(continuous.size()), dt);
  }
  void addRigidBody(btRigidBody* body) override {
    continuousDirty = true;
    btDiscreteDynamicsWorld::addRigidBody(body);
  }
  void addRigidBody(btRigidBody* body, int group, int mask) override {
    continuousDirty = true;
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
  }
  void removeRigidBody(btRigidBody* body) override {
    continuousDirty = true;
    btDiscreteDynamicsWorld::removeRigidBody(body);
  }
  void removeCollisionObject(btCollisionObject* o) override {
    continuousDirty = true;
    btDiscreteDynamicsWorld::removeCollisionObject(o);
  }
  std::vector<btRigidBody*> continuous;
  bool continuousDirty = true;
  uint32_t continuousVersion = 0;
  const uint32_t* ccdVersion = nullptr;  // WorldImpl::ccdVersion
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

// Pairs that can never touch nor be felt stay out of Bullet's pair cache: scenery overlapping
// scenery, static and kinematic solids against each other, a body and its own trigger. Held there,
// each would take memory and pass through the dispatcher in every step only to be dropped (most of
// the yard's pairs are such; scenery piled on one spot makes one for every two of its colliders).
// Triggers and bodies that move by themselves pair as the layers allow; a body that turns kinematic
// or back is put into the world again, and its pairs are asked anew.
struct PairFilter final : btOverlapFilterCallback {
  static bool Fixed(const ObjInfo* o) {
    return o->kind == ObjInfo::Static || (o->kind == ObjInfo::Body && o->body && o->body->kinematic);
  }
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    const ObjInfo* a = InfoOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
    const ObjInfo* b = InfoOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
    return !a || !b || (a->body != b->body && !(Fixed(a) && Fixed(b)));
  }
};

// Order does not matter (or is restored by a sort): swap with the last, which takes its index.
template <class T>
void SwapRemove(std::vector<T*>& v, T* x) {
  const bool listed = x->index >= 0 && size_t(x->index) < v.size() && v[size_t(x->index)] == x;
  TY_ASSERT(listed, "physics: a handle the world's list does not hold at its index ({})", x->index);
  if (!listed) return;
  v[size_t(x->index)] = v.back();
  v[size_t(x->index)]->index = x->index;
  v.pop_back();
  x->index = -1;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------

WorldImpl::WorldImpl(PhysicsWorld* o, Engine* e) : owner(o), engine(e) {
  static const bool recycling = (btAlignedAllocSetCustom(RecycledAlloc, RecycledFree), true);
  (void)recycling;
  config = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher = std::make_unique<Dispatcher>(config.get(), this);
  UseClosedFormContacts(*dispatcher, *config);
  broadphase = std::make_unique<btDbvtBroadphase>();
  static PairFilter pairFilter;  // holds nothing: one for every world
  broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
  solver = std::make_unique<LimitPassesSolver>();
  auto* dw = new DynamicsWorld(dispatcher.get(), broadphase.get(), solver.get(), config.get());
  world.reset(dw);
  static_cast<Dispatcher*>(dispatcher.get())->sweeping = &dw->sweeping;
  dw->ccdVersion = &ccdVersion;
  world->setGravity(ToBt(gravity));
  world->setForceUpdateAllAabbs(false);
  btContactSolverInfo& si = world->getSolverInfo();
  si.m_numIterations = 10;
  si.m_splitImpulse = 1;
  gCalculateCombinedFrictionCallback = AverageFriction;
  gCalculateCombinedRestitutionCallback = AverageRestitution;
  gDeactivationTime = kStillBeforeSleep;
  Live().push_back(this);
}

std::vector<WorldImpl*>& WorldImpl::Live() {
  static std::vector<WorldImpl*>* live = new std::vector<WorldImpl*>;  // outlives every body
  return *live;
}

WorldImpl::~WorldImpl() {
  EraseValue(Live(), this);
  Clear();
  world.reset();
  for (ColliderHandle* h : spareColliders) delete h;
  for (JointHandle* jh : spareJoints) delete jh;
}

// Everything goes at once, in one pass: Bullet takes an object out of its pair cache by walking
// every pair, so the pairs go first, all together, and nothing left behind is woken.
void WorldImpl::Clear() {
  btOverlappingPairCache* pairs = broadphase->getOverlappingPairCache();
  btBroadphasePairArray& all = pairs->getOverlappingPairArray();
  for (int n = all.size(); n > 0 && all.size() == n; --n) {
    btBroadphasePair& last = all[n - 1];
    pairs->removeOverlappingPair(last.m_pProxy0, last.m_pProxy1, dispatcher.get());
  }
  for (JointHandle* jh : joints) {
    RemoveConstraint(jh);
    jh->j->h_ = nullptr;
    jh->j->world_ = nullptr;
    Recycle(jh);
  }
  joints.clear();
  dirtyJoints.clear();
  for (ColliderHandle* h : colliders) {
    if (h->object) world->removeCollisionObject(h->object.get());
    if (h->watching && h->c->gameObject()) h->tf->Unwatch();
    h->c->h_ = nullptr;
    h->c->world_ = nullptr;
  }
  for (BodyHandle* b : bodies) {
    if (b->inWorld) world->removeRigidBody(b->body.get());
    b->inWorld = false;
    if (b->watching && b->rb->gameObject()) b->tf->Unwatch();
    b->rb->h_ = nullptr;
    b->rb->world_ = nullptr;
  }
  for (BodyHandle* b : bodies) {
    if (b->compound) retiredCompounds.push_back(std::move(b->compound));
    Recycle(b);
  }
  for (ColliderHandle* h : colliders) {
    if (h->shape) retiredShapes.push_back(std::move(h->shape));
    if (h->meshIndex) retiredMeshes.push_back(std::move(h->meshIndex));
    Recycle(h);
  }
  pendingBodies.clear();
  dirtyBodies.clear();
  dirtyColliders.clear();
  for (Transform* t : moves.moved) t->ClearListed();
  moves.moved.clear();
  interpolating = 0;
  bodies.clear();
  colliders.clear();
  contacts.Clear();
  touchingPairs = 0;
  structureDirty = jointsDirty = false;
  bodiesSorted = true;
  FreeRetired();
}

// The lists a streaming frame fills, sized for the colliders the world has held: they grow while
// the scene loads, not when a flight first meets a crowd of scenery. The contact buffers follow at
// the next step (a collider may join while this step's reports are being delivered from them).
void WorldImpl::ReserveForColliders(size_t n) {
  reservedFor = n;
  retiredShapes.reserve(n);
  retiredMeshes.reserve(n);
}

// What every object of the scene, on or off, can need at once: scenery switched on for the first
// time mid-flight (or on while a group further along waits to go) finds its handles made and
// Bullet's step arrays grown. Counted once per scene, and again when it has grown by an eighth.
void WorldImpl::ReserveForScene(const Scene& s) {
  reservedScene = &s;
  reservedObjects = s.Objects().size();
  size_t nColliders = 0, nBodies = 0, nJoints = 0;
  for (const auto& go : s.Objects())
    for (const auto& c : go->Components()) {
      const Component* p = c.get();
      if (dynamic_cast<const Collider*>(p)) ++nColliders;
      else if (dynamic_cast<const Rigidbody*>(p)) ++nBodies;
      else if (dynamic_cast<const Joint*>(p)) ++nJoints;
    }
  colliders.reserve(nColliders);
  dirtyColliders.reserve(nColliders);
  spareColliders.reserve(nColliders);
  for (size_t have = colliders.size() + spareColliders.size(); have < nColliders; ++have) {
    auto* h = new ColliderHandle;
    h->params.reserve(8);
    spareColliders.push_back(h);
  }
  bodies.reserve(nBodies);
  dirtyBodies.reserve(nBodies);
  pendingBodies.reserve(nBodies);
  spareBodies.reserve(nBodies);
  joints.reserve(nJoints);
  dirtyJoints.reserve(nJoints);
  spareJoints.reserve(nJoints);
  if (colliders.capacity() > reservedFor) ReserveForColliders(colliders.capacity());
  // A body rests on about four points; a joint is up to six rows.
  static_cast<LimitPassesSolver*>(solver.get())->Reserve(int(nBodies) + 1, int(4 * nBodies), int(6 * nJoints));
  world->getSimulationIslandManager()->getUnionFind().allocate(int(nColliders + nBodies));
}

std::unique_ptr<btCompoundShape> WorldImpl::NewCompound(int children) {
  if (spareCompounds.empty()) return std::make_unique<btCompoundShape>(true, children);
  std::unique_ptr<btCompoundShape> c = std::move(spareCompounds.back());
  spareCompounds.pop_back();
  return c;
}

void WorldImpl::SpareCompound(std::unique_ptr<btCompoundShape> c) {
  for (int i = c->getNumChildShapes() - 1; i >= 0; --i) c->removeChildShapeByIndex(i);
  spareCompounds.push_back(std::move(c));
}

void WorldImpl::FreeRetired() {
  // No Bullet object holds a retired compound any more: it is emptied and kept.
  for (auto& c : retiredCompounds) SpareCompound(std::move(c));
  retiredCompounds.clear();
  retiredShapes.clear();
  retiredMeshes.clear();
  SweepShapes();
}

// ---- registration ---------------------------------------------------------------------------

// Handles of components that left the world wait for the next ones to join, with the room their
// lists had: scenery streaming out and back in allocates nothing the second time.
template <class H>
static H* Take(std::vector<H*>& spare) {
  if (spare.empty()) return new H;
  H* h = spare.back();
  spare.pop_back();
  return h;
}

void WorldImpl::Recycle(BodyHandle* b) {
  std::vector<ColliderHandle*> parts = std::move(b->parts), triggers = std::move(b->triggers);
  parts.clear();
  triggers.clear();
  b->~BodyHandle();
  new (b) BodyHandle;
  b->parts = std::move(parts);
  b->triggers = std::move(triggers);
  spareBodies.push_back(b);
}

void WorldImpl::Recycle(ColliderHandle* h) {
  std::vector<float> params = std::move(h->params);
  params.clear();
  h->~ColliderHandle();
  new (h) ColliderHandle;
  h->params = std::move(params);
  spareColliders.push_back(h);
}

void WorldImpl::Recycle(JointHandle* jh) {
  jh->~JointHandle();
  new (jh) JointHandle;
  spareJoints.push_back(jh);
}

BodyHandle* WorldImpl::NewBody() {
  if (!spareBodies.empty()) return Take(spareBodies);
  if (bodyBlockUsed == kBodyBlock) {
    bodyBlocks.push_back(std::make_unique<BodyHandle[]>(kBodyBlock));
    bodyBlockUsed = 0;
  }
  return &bodyBlocks.back()[bodyBlockUsed++];
}

void WorldImpl::AddBody(Rigidbody* rb) {
  TY_ASSERT(!rb->h_, "physics: the Rigidbody on \"{}\" is in the world already", rb->gameObject()->Path());
  BodyHandle* b = NewBody();
  b->rb = rb;
  b->tf = rb->transform();
  b->serial = nextSerial++;
  b->info.kind = ObjInfo::Body;
  b->info.body = b;
  b->parts.swap(rb->keptParts_);
  b->triggers.swap(rb->keptTriggers_);
  b->depth = DepthOf(rb->transform());
  b->maxAngular = rb->maxAngularVelocity_;
  b->sleepThreshold = rb->sleepThreshold_;
  b->interpolate = rb->interpolate_;
  if (b->interpolate) ++interpolating;
  b->watching = b->tf->Watch(&moves);
  rb->h_ = b;
  b->index = int(bodies.size());
  bodies.push_back(b);
  // Every body may leave in one frame (a scenery group streaming out), each retiring its compound.
  if (retiredCompounds.capacity() < bodies.capacity()) {
    retiredCompounds.reserve(bodies.capacity());
    spareCompounds.reserve(bodies.capacity());
  }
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
  // Detaching takes each collider off the body's lists.
  while (!b->parts.empty()) DetachCollider(b->parts.back());
  while (!b->triggers.empty()) DetachCollider(b->triggers.back());
  RemoveFromWorld(b);
  rb->keptParts_.swap(b->parts);
  rb->keptTriggers_.swap(b->triggers);
  if (b->compound) retiredCompounds.push_back(std::move(b->compound));
  if (b->pending) EraseValue(pendingBodies, b);
  if (b->listed) EraseValue(dirtyBodies, b);
  if (b->interpolate) --interpolating;
  // An object being deleted has lost its transform already (and tells its components so).
  if (b->watching && rb->gameObject()) b->tf->Unwatch();
  SwapRemove(bodies, b);
  bodiesSorted = false;
  rb->h_ = nullptr;
  Recycle(b);
  structureDirty = jointsDirty = true;
}

void WorldImpl::AddCollider(Collider* c) {
  TY_ASSERT(!c->h_, "physics: the collider on \"{}\" is in the world already", c->gameObject()->Path());
  ColliderHandle* h = Take(spareColliders);
  h->c = c;
  h->tf = c->transform();
  h->serial = nextSerial++;
  c->h_ = h;
  h->watching = h->tf->Watch(&moves);
  h->index = int(colliders.size());
  colliders.push_back(h);
  if (colliders.capacity() > reservedFor) ReserveForColliders(colliders.capacity());
  structureDirty = true;
}

void WorldImpl::RemoveCollider(Collider* c) {
  ColliderHandle* h = c->h_;
  if (!h) return;
  DetachCollider(h);
  if (h->shape) retiredShapes.push_back(std::move(h->shape));
  if (h->meshIndex) retiredMeshes.push_back(std::move(h->meshIndex));
  if (h->listed) EraseValue(dirtyColliders, h);
  if (h->watching && c->gameObject()) h->tf->Unwatch();
  SwapRemove(colliders, h);
  c->h_ = nullptr;
  Recycle(h);
  structureDirty = true;
}

void WorldImpl::AddJoint(Joint* j) {
  TY_ASSERT(!j->h_, "physics: the joint on \"{}\" is in the world already", j->gameObject()->Path());
  JointHandle* jh = Take(spareJoints);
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
  if (jh->listed) EraseValue(dirtyJoints, jh);
  j->h_ = nullptr;
  Recycle(jh);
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
    float maxW = std::max(0.f, b->maxAngular);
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
    // The pose the last step ended with (or the body was placed at), recorded in the transform's frame.
    btTransform good = ToBt(b->currPos, b->currRot) * b->principal;
    body->setWorldTransform(good);
    body->setInterpolationWorldTransform(good);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->clearForces();
    b->endLinear = b->endAngular = btVector3(0, 0, 0);
    return false;
  }
  if (!b->freeAxes) {
    v *= body->getLinearFactor();
    w *= body->getAngularFactor();
  }
  float maxW = std::max(0.f, b->maxAngular);
  if (w.length2() > maxW * maxW) w *= maxW / w.length();
  if (v.length2() > kMaxLinearSpeed * kMaxLinearSpeed) v *= kMaxLinearSpeed / v.length();
  body->setLinearVelocity(v);
  body->setAngularVelocity(w);
  const float energy = KineticEnergyPerMass(b, v, w);
  if (energy > b->sleepThreshold) {
    body->setDeactivationTime(0);
    // Bullet keeps a body that wants to sleep wanting (its own speed test is off): clearly moving
    // again, it no longer does.
    if (energy > kReadyUntilEnergy * b->sleepThreshold && body->getActivationState() == WANTS_DEACTIVATION)
      body->setActivationState(ACTIVE_TAG);
  }
  b->endLinear = v;
  b->endAngular = w;
  return true;
}

// The simulated pose, converted once into the transform's frame.
void WorldImpl::RecordPose(BodyHandle* b) {
  const btTransform& t = b->body->getWorldTransform();
  if (b->interpolate) {
    b->prevPos = b->currPos;
    b->prevRot = b->currRot;
  }
  if (b->principalIdentity) {
    b->currPos = PosOf(t);
    b->currRot = RotOf(t);
  } else {
    btTransform pose = t * b->principalInverse;
    b->currPos = PosOf(pose);
    b->currRot = RotOf(pose);
  }
}

void WorldImpl::WritePose(BodyHandle* b, float alpha) {
  bool moved = b->kinematic ? (b->hasTargetPos || b->hasTargetRot || b->interpolate)
                            : b->body->getActivationState() != ISLAND_SLEEPING || b->interpolate;
  if (!moved) return;
  Vec3 p = b->currPos;
  Quat q = b->currRot;
  if (b->interpolate) {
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
  moves.paused = true;  // the poses written back are no moves to pick up
  for (BodyHandle* b : bodies) {
    if (!b->body || !b->inWorld) continue;
    if (b->Resting()) {
      // A parent written back just now may have carried its transform along; the body stays put.
      if (b->depth > 0) b->stamp = b->tf->ChangeStamp();
      continue;
    }
    if (!joined) SettleVelocity(b);
    RecordPose(b);
    WritePose(b, alpha);
    if (b->hasTriggers)
      for (ColliderHandle* h : b->triggers) PlaceTrigger(h);
    b->hasTargetPos = b->hasTargetRot = false;
    // Its colliders' transforms moved with it: they are looked at only when listed by a move
    // from outside, and then measured against the body afresh.
    b->stamp = b->tf->ChangeStamp();
    // Asleep now with its last pose recorded: nothing to do until it wakes.
    b->rested = !b->kinematic && !b->interpolate && b->body->getActivationState() == ISLAND_SLEEPING;
    if (b->rested) b->endLinear = b->endAngular = btVector3(0, 0, 0);  // Bullet stops what sleeps
  }
  moves.paused = false;
  BreakJoints();
  (void)dt;
}

void WorldImpl::WritePoses(float alpha) {
  for (BodyHandle* b : bodies)
    if (b->body && b->inWorld) WritePose(b, alpha);
}

void WorldImpl::Step(float dt) {
  if (!(dt > 0)) return;
  if (const Scene* s = engine ? engine->ActiveScene() : nullptr;
      s && (s != reservedScene || s->Objects().size() > reservedObjects + reservedObjects / 8))
    ReserveForScene(*s);
  Sync(true);
  if (contactsReservedFor < reservedFor) {
    contacts.Reserve(reservedFor);
    contactsReservedFor = reservedFor;
  }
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
  GatherPairs();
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
  // Contacts between the layers come or go: what rests on them, asleep or not, feels it.
  for (BodyHandle* b : bodies)
    if (b->inWorld && (b->layer == la || b->layer == lb)) {
      ReAdd(b->body.get());
      if (!b->kinematic) b->body->activate(true);
    }
  for (ColliderHandle* h : colliders)
    if (h->object && (h->layer == la || h->layer == lb)) {
      ReAdd(h->object.get());
      WakeAround(h->object.get());
    }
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
  if (impl_->interpolating == 0) return;
  impl_->Sync(false);
  impl_->moves.paused = true;
  impl_->WritePoses(float(std::clamp(ahead / c.fixedDeltaTime, 0.0, 1.0)));
  impl_->moves.paused = false;
  impl_->RecordStamps();
}

void PhysicsWorld::FixedStep(float dt) { impl_->Step(dt); }

void PhysicsWorld::OnSceneUnloading(Scene&) { impl_->Clear(); }

void PhysicsWorld::OnSceneActivated(Scene& s) { LeaveOutPiledBodies(s); }

void PhysicsWorld::Report(nlohmann::json& r) {
  r["gravity"] = nlohmann::json::array({impl_->gravity.x, impl_->gravity.y, impl_->gravity.z});
}

Vec3 PhysicsWorld::Gravity() const { return impl_->gravity; }

void PhysicsWorld::SetGravity(Vec3 g) {
  if (!IsFinite(g)) {  // content's numbers are finite: a computed gravity went wrong
    TY_ASSERT_FAILED("Gravity must be finite");
    return;
  }
  impl_->gravity = g;
  impl_->world->setGravity(ToBt(g));
  for (BodyHandle* b : impl_->bodies)
    if (b->body && !b->kinematic && b->useGravity) b->body->activate(true);
}

namespace physics_detail {

void WorldImpl::ForgetBody(Rigidbody* rb) {
  for (JointHandle* jh : joints)
    if (jh->bRb == rb || jh->j->connectedBody_.Get() == rb) ListJoint(jh);
}

void WorldImpl::SetInterpolate(BodyHandle* b, bool on) {
  if (on != b->interpolate) interpolating += on ? 1 : -1;
  if (on && !b->interpolate) {  // the pose before was not kept meanwhile
    b->prevPos = b->currPos;
    b->prevRot = b->currRot;
  }
  b->interpolate = on;
}

void WorldImpl::NoteLayers() {
  uint64_t v = GameObject::LayersVersion();
  if (v == layersVersion) return;
  layersVersion = v;
  for (BodyHandle* b : bodies) MarkBodyDirty(b);
  for (ColliderHandle* h : colliders) MarkColliderDirty(h);
}

void WorldImpl::TakeMoves() {
  for (Transform* t : moves.moved) {
    t->ClearListed();
    ForEachOn<Rigidbody>(t->gameObject(), [&](Rigidbody* rb) {
      if (rb->h_ && rb->world_ && &rb->world_->Impl() == this) ListBody(rb->h_);
      return false;
    });
    ForEachOn<Collider>(t->gameObject(), [&](Collider* c) {
      if (c->h_ && c->world_ && &c->world_->Impl() == this) ListCollider(c->h_);
      return false;
    });
  }
  moves.moved.clear();
}

}  // namespace physics_detail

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
int PhysicsWorld::OverlapPairCount() const { return impl_->broadphase->getOverlappingPairCache()->getNumOverlappingPairs(); }
long long PhysicsWorld::StepCount() const { return impl_->steps; }

}  // namespace ty
