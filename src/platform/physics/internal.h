#pragma once
// The physics world's inside: the one conversion layer to Bullet, the per-component handles and the
// world state. Only the physics sources include this.
//
// Index of this file (sections are marked "// ---- name ----"):
//   conversions                   the same numbers on both sides
//   small helpers                 shared by the physics sources
//   handles                       what the world keeps for each body, collider and joint
//   reports                       the pair index and the flat buffers of each step's contacts
//   WorldImpl                     registration, keeping Bullet in step, stepping, reports, filtering
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/bullet_parts.h"
#include "platform/physics/physics.h"

namespace ty::physics_detail {

// ---- conversions: the same numbers on both sides ----
inline btVector3 ToBt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform ToBt(Vec3 p, Quat q) { return btTransform(ToBt(glm::normalize(q)), ToBt(p)); }
inline Vec3 PosOf(const btTransform& t) { return FromBt(t.getOrigin()); }
inline Quat RotOf(const btTransform& t) { return glm::normalize(FromBt(t.getRotation())); }
inline bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
inline bool Finite(const btTransform& t) {
  const btMatrix3x3& b = t.getBasis();
  return Finite(t.getOrigin()) && Finite(b[0]) && Finite(b[1]) && Finite(b[2]);
}
// A transform's world pose without scale.
inline btTransform PoseOf(const Transform* t) { return ToBt(t->Position(), t->Rotation()); }

// ---- small helpers shared by the physics sources ----
inline int DepthOf(const Transform* t) {
  int d = 0;
  for (const Transform* p = t->Parent(); p; p = p->Parent()) ++d;
  return d;
}

template <class T>
void EraseValue(std::vector<T*>& v, T* x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}

// Bullet's damping keeps (1 - d)^dt of the velocity per step; drag keeps 1 / (1 + drag * dt).
inline btScalar DampingFor(float drag, float dt) {
  if (!(drag > 0) || !std::isfinite(drag)) return 0;
  double keep = 1.0 / (1.0 + double(drag) * dt);
  double d = 1.0 - std::pow(keep, 1.0 / dt);
  return btScalar(std::clamp(d, 0.0, 1.0));
}

inline bool Near(const btTransform& a, const btTransform& b) {
  if ((a.getOrigin() - b.getOrigin()).length2() > btScalar(1e-10)) return false;
  btQuaternion qa = a.getRotation(), qb = b.getRotation();
  return std::abs(std::abs(qa.dot(qb)) - 1) < btScalar(1e-7);
}

// Shape frame of a collider in world space: its transform pose, moved by the scaled centre.
inline btTransform ShapeFrame(const Collider* c, Vec3 scale) {
  btTransform pose = PoseOf(c->transform());
  btTransform off(btQuaternion::getIdentity(), ToBt(c->Center() * scale));
  return pose * off;
}

// Calls `f` with each live component of type T on `go`, in order, until it returns true; unlike
// GetComponents it builds no list (the per-step paths must not allocate).
// Bodies and colliders are told apart by their types' roles, not by casting (this runs for every
// transform that moved, each step).
template <class T, class F>
void ForEachOn(const GameObject* go, F&& f) {
  static_assert(std::is_same_v<T, Rigidbody> || std::is_same_v<T, Collider>);
  constexpr uint32_t role = std::is_same_v<T, Rigidbody> ? TypeInfo::kRoleRigidbody : TypeInfo::kRoleCollider;
  for (const auto& c : go->Components())
    if (c->Type().Has(role) && !c->IsDestroyed())
      if (f(static_cast<T*>(c.get()))) return;
}

struct BodyHandle;
struct ColliderHandle;

// Which physics report hooks (TypeInfo::kCollisionEnter...) the components of an object override.
unsigned ReportHooksOf(const GameObject* go);

// ---- handles ----

// What a Bullet collision object stands for (its user pointer).
struct ObjInfo {
  enum Kind : uint8_t { Body, Static, Trigger } kind = Static;
  BodyHandle* body = nullptr;          // Body: the body; Trigger: the body it follows, if any
  ColliderHandle* collider = nullptr;  // Static / Trigger: the collider
};

struct ColliderHandle {
  Collider* c = nullptr;
  Transform* tf = nullptr;  // the collider's transform (an object keeps its transform for life)
  uint32_t serial = 0;
  int index = -1;            // in WorldImpl::colliders
  bool listed = false;       // in WorldImpl::dirtyColliders
  bool fieldsDirty = false;  // a field changed since the last comparison
  bool watching = false;     // counted among its transform's watchers
  // The shape with scale baked in, centred on the collider's centre; boxes, spheres and capsules of
  // the same measures share one (WorldImpl::shapes).
  std::shared_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> meshIndex;  // a static non-convex mesh's triangles
  float volume = 1;
  // Values the shape was built from, compared when the collider is marked.
  std::vector<float> params;
  Vec3 scale{1};
  ColliderMesh mesh;        // mesh colliders only
  bool convexOnly = false;  // built as a hull (on a body)
  bool isTrigger = false;
  int layer = 0;
  float friction = 0.6f, bounciness = 0;
  bool shapeValid = false;
  // Placement.
  bool resolved = false;  // owner and placement known
  BodyHandle* owner = nullptr;
  int part = -1;                                   // index among the owner's parts
  btTransform local = btTransform::getIdentity();  // shape frame in the owner's transform frame
  uint64_t chainStamp = 0;  // ChainStamp when `local` was measured
  std::unique_ptr<btCollisionObject> object;  // static colliders and triggers
  ObjInfo info;
  uint64_t stamp = 0;
  // Report hooks of the collider's object and its body's object, as of GameObject::ComponentsVersion.
  uint64_t hooksVersion = 0;
  unsigned hooks = 0;
};

// What a scene query can meet: its layer mask and the box its ray, sweep or sphere covers.
struct QueryReach {
  int mask = -1;
  btVector3 min{0, 0, 0}, max{0, 0, 0};
};

struct alignas(64) BodyHandle {
  // ---- what the pass after each step reads and writes, in its first three cache lines ----
  Transform* tf = nullptr;  // the body's transform
  std::unique_ptr<btRigidBody> body;
  bool inWorld = false;
  bool kinematic = false;
  bool interpolate = false;  // set by the body's setter
  // Slept through the last step with its pose recorded, and still asleep.
  bool rested = false;
  bool hasTargetPos = false, hasTargetRot = false;  // kinematic moves for the next step
  bool principalIdentity = true;                    // the centre of mass frame is the transform's
  bool freeAxes = true;                             // no axis frozen (Bullet's factors are all ones)
  bool hasTriggers = false;                         // `triggers` is not empty
  int depth = 0;                                    // transform depth: parents are written back before children
  // Read at every step; set by the body's setters.
  float maxAngular = 7, sleepThreshold = 0.005f;
  uint64_t stamp = 0;
  // Velocities the step started with (for the contact reports), the step they are for, and the
  // velocities the last step ended with.
  long long preStep = -1;
  Rigidbody* rb = nullptr;
  btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0};
  btVector3 endLinear{0, 0, 0}, endAngular{0, 0, 0};
  btVector3 unitInertia{1, 1, 1};  // the principal moments for unit mass
  // The pose (transform frame) the last step ended with: its last finite state.
  Vec3 currPos{0};
  Quat currRot{1, 0, 0, 0};

  // ---- the rest ----
  // The pose before, for interpolation (kept only while interpolating).
  Vec3 prevPos{0};
  Quat prevRot{1, 0, 0, 0};
  btTransform principalInverse = btTransform::getIdentity();
  std::vector<ColliderHandle*> triggers;  // trigger colliders that follow this body
  uint32_t serial = 0;
  int index = -1;            // in WorldImpl::bodies
  bool listed = false;       // in WorldImpl::dirtyBodies
  bool fieldsDirty = false;  // a field changed since it was last applied
  bool watching = false;     // counted among its transform's watchers
  // Touched through its interface since the last step: forces, moves or velocities to apply.
  bool pending = false;
  uint64_t outOfQuery = 0;  // the WorldImpl::querySerial of a query it was left out of, moved but not synced
  // Where a query last found it moved to, for the transform's ChangeStamp `reachStamp`: the queries
  // until the next sync compare only the box.
  uint64_t reachStamp = 0;
  btVector3 reachLo{0, 0, 0}, reachHi{0, 0, 0};
  std::unique_ptr<btCompoundShape> compound;  // two or more parts
  btEmptyShape empty;                         // no parts
  ObjInfo info;
  std::vector<ColliderHandle*> parts;  // solid colliders, in compound order
  bool shapeDirty = true;
  uint32_t version = 0;  // grows when the centre-of-mass frame changes (joints re-frame)
  // Centre-of-mass frame in the transform's frame.
  btTransform principal = btTransform::getIdentity();
  float minExtent = 0.5f;  // smallest half extent (for the tunnelling sweep)
  // Applied field values.
  float mass = -1, drag = -1, angularDrag = -1;
  bool useGravity = true, detect = true, customCom = false;
  Vec3 com{0};
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  CollisionDetectionMode ccd = CollisionDetectionMode::Discrete;
  int layer = 0;
  float friction = -1, bounciness = -1;
  // Pending for the next step.
  btVector3 force{0, 0, 0}, accel{0, 0, 0}, torque{0, 0, 0}, angularAccel{0, 0, 0};
  Vec3 targetPos{0};
  Quat targetRot{1, 0, 0, 0};

  bool Dynamic() const { return !kinematic; }
  bool Resting() const {
    return rested && body->getActivationState() == ISLAND_SLEEPING && !hasTargetPos && !hasTargetRot;
  }
  // Transform-frame pose of the simulated body.
  btTransform Pose() const { return body->getWorldTransform() * principalInverse; }
};

struct JointHandle {
  Joint* j = nullptr;
  std::unique_ptr<LimitedJoint> c;
  BodyHandle* a = nullptr;
  BodyHandle* b = nullptr;  // nullptr: the world
  Rigidbody* bRb = nullptr;
  uint32_t verA = 0, verB = 0;
  // Joint frames in each side's transform frame (B: world frame without a body), fixed when the
  // joint first joined the world or was re-anchored.
  bool framesValid = false;
  btTransform frameA = btTransform::getIdentity(), frameB = btTransform::getIdentity();
  // The forces the solver applied, written back only once the joint's force was asked for.
  btJointFeedback feedback;
  bool measuring = false;
  void Measure() {
    measuring = true;
    feedback.m_appliedForceBodyA = feedback.m_appliedTorqueBodyA = btVector3(0, 0, 0);
    feedback.m_appliedForceBodyB = feedback.m_appliedTorqueBodyB = btVector3(0, 0, 0);
    c->setJointFeedback(&feedback);
    c->enableFeedback(true);
  }
  // Field values the frames and limits were built from.
  Vec3 anchor{0}, axis{0}, second{0}, connectedAnchor{0};
  bool autoConfigure = true, enableCollision = false;
  float breakForce = 0, breakTorque = 0;
  Joint::Limits limits;
  bool dirty = true;
  bool missingBodyReported = false;
  bool listed = false;  // in WorldImpl::dirtyJoints
};

// ---- reports ----

// An open-addressing index from a pair key to a position, emptied in constant time. It grows (and
// allocates) only when a step has more pairs than any step before.
class PairIndex {
 public:
  // Empties the index, making room for `expected` keys.
  void Reset(size_t expected);
  // The position stored for `key`, or -1.
  int Find(uint64_t key) const;
  // The position stored for `key`, storing `value` first when it is new.
  int Insert(uint64_t key, int value, bool& added);
  // Room for `expected` keys, keeping those stored.
  void Reserve(size_t expected);

 private:
  void Grow(size_t capacity);
  struct Slot {
    uint64_t key;
    int value;
    uint32_t gen;
  };
  std::vector<Slot> slots_;
  uint32_t gen_ = 1;
  size_t count_ = 0;
};

// Contact and trigger reports, gathered after each step into flat buffers that the world keeps
// (nothing is allocated once they have grown).
struct ContactBuffers {
  // A collider pair touching in this step (a has the lower serial). A pair between two objects of
  // one collider each has its points in its one manifold; the others (compound children, a pair met
  // in more than one manifold) have theirs listed in `refs`.
  struct StepPair {
    ColliderHandle* a;  // both sides, once needed (a report, or new to the live list)
    ColliderHandle* b;
    const btPersistentManifold* manifold;  // the one manifold, or nullptr: the points are in `refs`
    uint64_t key;
    int live;  // in `live`
    bool trigger, active, fresh;
    bool swap;        // the manifold's body 0 is side b (one manifold)
    bool hooksKnown;  // `hooks` copied from a live entry that is up to date
    unsigned hooks;
    int first, count;  // its points in `refs`, once laid out
    btVector3 point;   // where it first touched
  };
  // A touching manifold point, read only for the reports that are delivered.
  struct PointRef {
    int pair;
    const btPersistentManifold* manifold;
    int index;
    bool swap;  // the manifold's body 0 is side b
  };
  // A pair touching since an earlier step (or new in this one).
  struct Live {
    uint64_t key = 0;
    Ref<Collider> a, b;
    uint32_t sa = 0, sb = 0;
    bool trigger = false;
    uint64_t seenStep = 0;
    int pair = -1;  // in `pairs`, in the step it was last seen
    // Report hooks of both sides, as of GameObject::ComponentsVersion and WorldImpl::placements.
    unsigned hooks = 0;
    uint64_t hooksVersion = 0, hooksPlacements = 0;
  };
  enum class Ev : uint8_t { Enter, Stay, Exit };
  struct Side {
    Ref<Collider> collider;
    Ref<Rigidbody> body;
  };
  struct Event {
    Ev type = Ev::Enter;
    bool trigger = false;
    Side a, b;
    int pair = -1;             // in `pairs` (enter and stay)
    int first = 0, count = 0;  // contact points in `points` (side a's view)
    Vec3 impulse{0};           // on side a
    Vec3 relVel{0};            // b minus a
  };

  std::vector<StepPair> pairs;
  std::vector<PointRef> raw, refs;   // as found, and pair by pair
  std::vector<ContactPoint> points;  // the delivered events' points, read before any report runs
  uint64_t componentsVersion = 0;    // GameObject::ComponentsVersion() as this step's report began
  // The live pairs in the order they first touched, indexed by key: a step looks each pair up once
  // and rebuilds the index only when pairs have left.
  std::vector<Live> live;
  PairIndex liveIndex;
  std::vector<Event> events;
  size_t eventCount = 0;  // events in use (the rest keep their storage)
  std::vector<Ref<Component>> receivers;
  Collision collision;
  void Clear();
  // Room for the pairs of `colliders` colliders.
  void Reserve(size_t colliders);
};

// What a collision object tells the contact report without a look at its handles: the serial of
// its one collider (a static or trigger collider, or a body of one solid part), or none.
constexpr int kNoReportTag = -1;
constexpr int kTriggerTag = 1;  // the second tag of a trigger's object (0 for the others)
inline int ReportTagOf(uint32_t serial) { return serial <= uint32_t(INT32_MAX) ? int(serial) : kNoReportTag; }

// ---- WorldImpl ----

struct WorldImpl {
  explicit WorldImpl(PhysicsWorld* owner, Engine* engine);
  ~WorldImpl();
  // Every world alive: a body going away tells each (it may have left its world long before).
  static std::vector<WorldImpl*>& Live();

  PhysicsWorld* owner;
  Engine* engine;
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;

  Vec3 gravity{0, -9.81f, 0};
  uint32_t ignore[32] = {};  // bit b of ignore[a]: layers a and b do not collide
  uint32_t nextSerial = 1;
  long long steps = 0;
  int touchingPairs = 0;
  uint32_t ccdVersion = 0;  // grows whenever a body's collision detection mode changes
  uint64_t placements = 0;  // grows whenever a collider is placed (its owner, and so its report hooks, may change)
  float jointDt = 0.02f;    // the step the joints look ahead by

  std::vector<BodyHandle*> bodies;  // sorted by depth when bodiesSorted
  std::vector<ColliderHandle*> colliders;
  std::vector<JointHandle*> joints;
  std::vector<BodyHandle*> pendingBodies;  // bodies with `pending` set
  // Bodies whose fields changed or whose transform moved since the last scan (`listed` set).
  std::vector<BodyHandle*> dirtyBodies;
  std::vector<ColliderHandle*> dirtyColliders;  // the same for colliders
  std::vector<JointHandle*> dirtyJoints;        // joints with a field changed
  TransformWatch moves;                         // the transforms of bodies and colliders, when moved from outside
  uint64_t querySerial = 0;  // grows with every query; BodyHandle::outOfQuery
  uint64_t layersVersion = 0;                   // GameObject::LayersVersion() when layers were last compared
  int interpolating = 0;                        // bodies with `interpolate` set
  bool bodiesSorted = true;
  bool structureDirty = false;
  bool jointsDirty = false;
  std::vector<std::shared_ptr<btCollisionShape>> retiredShapes;  // freed after the next rebuild
  // Solid primitives by kind and measures: a yard of equal crates reads one shape in the narrow
  // phase, not one each. A shape never changes once built; those no collider uses any more go when
  // the table has doubled since it was last swept.
  struct ShapeKey {
    int kind;
    float a, b, c;
    bool operator==(const ShapeKey&) const = default;
  };
  struct ShapeKeyHash {
    size_t operator()(const ShapeKey& k) const;
  };
  std::unordered_map<ShapeKey, std::shared_ptr<btCollisionShape>, ShapeKeyHash> shapes;
  size_t shapesSweepAt = 256;
  template <class F>
  std::shared_ptr<btCollisionShape> SharedShape(const ShapeKey& key, F&& make) {
    auto [it, added] = shapes.try_emplace(key);
    if (added) it->second = make();
    return it->second;
  }
  void SweepShapes();
  std::vector<std::unique_ptr<btCompoundShape>> retiredCompounds;
  std::vector<std::unique_ptr<btTriangleMesh>> retiredMeshes;
  // Retired compounds emptied for the next body of two or more parts: a group of scenery coming
  // back builds its bodies' compounds in the room it left.
  std::vector<std::unique_ptr<btCompoundShape>> spareCompounds;
  std::unique_ptr<btCompoundShape> NewCompound(int children);
  void SpareCompound(std::unique_ptr<btCompoundShape> c);
  size_t reservedFor = 0;          // the collider count the retired lists have room for
  size_t contactsReservedFor = 0;  // the same for the contact buffers
  // The scene (and its object count) the handles and Bullet's arrays were last sized for.
  const Scene* reservedScene = nullptr;
  size_t reservedObjects = 0;
  void ReserveForScene(const Scene& s);
  void ReserveForColliders(size_t n);
  ContactBuffers contacts;
  std::vector<float> scratch;
  std::vector<btScalar> partMasses;  // a compound's, while it is built
  std::vector<BodyHandle*> spareBodies;
  // Body handles live side by side in blocks, in the order bodies first join: the pass after
  // each step walks them in body order, mostly their order in memory.
  static constexpr size_t kBodyBlock = 64;
  std::vector<std::unique_ptr<BodyHandle[]>> bodyBlocks;
  size_t bodyBlockUsed = kBodyBlock;
  BodyHandle* NewBody();
  std::vector<ColliderHandle*> spareColliders;
  std::vector<JointHandle*> spareJoints;
  void Recycle(BodyHandle* b);
  void Recycle(ColliderHandle* h);
  void Recycle(JointHandle* jh);

  // ---- registration (component hooks) ----
  void AddBody(Rigidbody* rb);
  void RemoveBody(Rigidbody* rb);
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  void AddJoint(Joint* j);
  void RemoveJoint(Joint* j);
  void Clear();

  // ---- keeping Bullet in step with the components ----
  void ListBody(BodyHandle* b) {
    if (!b->listed) {
      b->listed = true;
      dirtyBodies.push_back(b);
    }
  }
  void MarkBodyDirty(BodyHandle* b) {
    b->fieldsDirty = true;
    ListBody(b);
  }
  void ListCollider(ColliderHandle* h) {
    if (!h->listed) {
      h->listed = true;
      dirtyColliders.push_back(h);
    }
  }
  void MarkColliderDirty(ColliderHandle* h) {
    h->fieldsDirty = true;
    ListCollider(h);
  }
  void ListJoint(JointHandle* jh) {
    if (!jh->listed) {
      jh->listed = true;
      dirtyJoints.push_back(jh);
    }
  }
  // A body going away: the joints tied to it look at their connected body again.
  void ForgetBody(Rigidbody* rb);
  void SetInterpolate(BodyHandle* b, bool on);
  // Every body and collider compares its layer again once any object's layer changed.
  void NoteLayers();
  // Lists the bodies and colliders whose transforms moved from outside.
  void TakeMoves();
  // Transform moves, and field edits when `fields`: only of the bodies, colliders and joints listed.
  // With a query's reach, a moved body the query cannot meet (none of its layers, or nowhere near
  // the box the query covers, where it is now) stays listed for the next sync and out of the
  // query: the character's ground check has no need of the traffic across the yard.
  void Scan(bool fields, const QueryReach* reach = nullptr);
  void ScanBodies(bool fields, const QueryReach* reach);
  void ScanColliders(bool fields, const QueryReach* reach);
  // True (and the body marked out of the query) when the query cannot meet the body.
  bool Defer(BodyHandle* b, const QueryReach& reach);
  void ScanCollider(ColliderHandle* h, bool fields);
  // False when the collider was detached (it is placed again at the structure sync).
  bool ScanColliderFields(ColliderHandle* h, bool& rebuild);
  bool ScanColliderMove(ColliderHandle* h, bool& rebuild);
  void ScanJoints();
  void SyncStructure();
  void Sync(bool fields, const QueryReach* reach = nullptr) {
    Scan(fields, reach);
    SyncStructure();
  }
  BodyHandle* FindOwner(const Collider* c) const;
  // The latest LocalStamp of the transforms from a body's collider up to the body's own (that one
  // left out): unchanged, the collider sits where it sat in the body and on the same body.
  static uint64_t ChainStamp(const ColliderHandle* h);
  void MarkSubtreeColliders(Transform* t);
  void ResolveCollider(ColliderHandle* h);
  void DetachCollider(ColliderHandle* h);
  bool BuildShape(ColliderHandle* h);
  void RebuildBody(BodyHandle* b);
  btCollisionShape* BuildBodyShape(BodyHandle* b, btTransform& principal, btVector3& inertia);
  btCollisionShape* MoveToChosenCentre(BodyHandle* b, btCollisionShape* shape, btTransform& principal,
                                       btVector3& inertia);
  void RecordMassFrame(BodyHandle* b, const btCollisionShape* shape, const btTransform& principal, btVector3 inertia);
  void PlaceBuiltBody(BodyHandle* b, btCollisionShape* shape, const btTransform& pose, const btTransform& world0);
  void ApplyMaterial(BodyHandle* b);
  void ApplyBodyFields(BodyHandle* b, bool force);
  void ApplyMass(BodyHandle* b);
  void ApplyCcd(BodyHandle* b);
  void ReAdd(btCollisionObject* o);
  void AddToWorld(BodyHandle* b);
  void RemoveFromWorld(BodyHandle* b);
  void Teleport(BodyHandle* b, const btTransform& pose);
  void PlaceStatic(ColliderHandle* h);
  // Wakes the bodies whose boxes touch `o`'s (what rested on something that moved or left).
  void WakeAround(const btCollisionObject* o);
  void PlaceTrigger(ColliderHandle* h);
  void RemoveConstraint(JointHandle* jh);
  void SyncJoint(JointHandle* jh);
  void BuildJoint(JointHandle* jh);
  void SortBodies();
  void FreeRetired();
  void RecordStamps();

  // ---- stepping ----
  void Step(float dt);
  void ApplyPending(float dt);
  void MarkPending(BodyHandle* b) {
    if (!b->pending) {
      b->pending = true;
      pendingBodies.push_back(b);
    }
  }
  void AfterStep(float dt);
  bool SettleVelocity(BodyHandle* b);
  void RecordPose(BodyHandle* b);
  void WritePose(BodyHandle* b, float alpha);
  void WritePoses(float alpha);
  void ProjectJoints();
  void BreakJoints();
  void ReaddLayers(int a, int b);

  // ---- contact and trigger reports (reports.cpp) ----
  void Report();
  // The report tag of a body's Bullet object: its part's serial while it has exactly one.
  void TagBody(BodyHandle* b);
  void GatherPairs();
  int PairFor(uint64_t key, bool& added);
  void ResolveSides(ContactBuffers::StepPair& sp) const;
  unsigned PairHooks(ContactBuffers::StepPair& sp);
  void ListPoints(ContactBuffers::StepPair& sp, const btPersistentManifold* m, bool swap, float threshold);
  void LayOutPoints();
  void FindEntersAndStays();
  void FindExits();
  void ReadPoints();
  void DeliverEvents();
  void DeliverEvent(const ContactBuffers::Event& e, int side);
  unsigned HooksOf(ColliderHandle* h);
  ContactBuffers::Event& NextEvent();

  // ---- filtering ----
  // Layers (and detectCollisions) filter in the broadphase through Bullet's group and mask bits:
  // group = the object's layer bit, mask = the layers it collides with.
  int GroupOf(const ObjInfo* o) const;
  int MaskOf(const ObjInfo* o) const;
  // What kinds of objects meet (asked by the dispatcher for each broadphase pair, and by sweeps).
  bool KindsMeet(const ObjInfo* a, const ObjInfo* b, bool sweeping) const;
  bool LayersCollide(int a, int b) const { return !((ignore[a & 31] >> (b & 31)) & 1u); }
  int LayerOf(const ObjInfo* o) const;
  // The collider a contact or query result names: a compound child, or the object's only collider.
  ColliderHandle* ColliderAt(const btCollisionObject* o, int childIndex) const;
};

inline ObjInfo* InfoOf(const btCollisionObject* o) { return o ? static_cast<ObjInfo*>(o->getUserPointer()) : nullptr; }

}  // namespace ty::physics_detail
