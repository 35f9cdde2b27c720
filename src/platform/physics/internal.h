#pragma once
// The physics world's inside: the one conversion layer to Bullet, the per-component handles and the
// world state. Only the physics sources include this.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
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

struct BodyHandle;
struct ColliderHandle;

// Whether an object has components that may want physics reports (anything beyond transforms,
// colliders, bodies and joints). Kept per object and refreshed when its component list changes.
struct ReceiverCache {
  size_t count = size_t(-1);
  const Component* last = nullptr;
  bool any = false;
  bool Get(const GameObject* go);
};

// What a Bullet collision object stands for (its user pointer).
struct ObjInfo {
  enum Kind : uint8_t { Body, Static, Trigger } kind = Static;
  BodyHandle* body = nullptr;          // Body: the body; Trigger: the body it follows, if any
  ColliderHandle* collider = nullptr;  // Static / Trigger: the collider
};

struct ColliderHandle {
  Collider* c = nullptr;
  uint32_t serial = 0;
  // The shape with scale baked in, centred on the collider's centre.
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> meshIndex;  // a static non-convex mesh's triangles
  float volume = 1;
  // Values the shape was built from, compared every step.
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
  std::unique_ptr<btCollisionObject> object;       // static colliders and triggers
  ObjInfo info;
  uint64_t stamp = 0;
  ReceiverCache receivers;
};

struct BodyHandle {
  Rigidbody* rb = nullptr;
  uint32_t serial = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;  // two or more parts
  btEmptyShape empty;                         // no parts
  ObjInfo info;
  std::vector<ColliderHandle*> parts;     // solid colliders, in compound order
  std::vector<ColliderHandle*> triggers;  // trigger colliders that follow this body
  bool shapeDirty = true;
  bool inWorld = false;
  uint32_t version = 0;  // grows when the centre-of-mass frame changes (joints re-frame)
  int depth = 0;         // transform depth: parents are written back before children
  // Centre-of-mass frame in the transform's frame, and the principal moments for unit mass.
  btTransform principal = btTransform::getIdentity();
  btVector3 unitInertia{1, 1, 1};
  float minExtent = 0.5f;  // smallest half extent (for the tunnelling sweep)
  // Applied field values.
  float mass = -1, drag = -1, angularDrag = -1, maxAngular = -1;
  bool useGravity = true, kinematic = false, detect = true, customCom = false;
  Vec3 com{0};
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  CollisionDetectionMode ccd = CollisionDetectionMode::Discrete;
  int layer = 0;
  float friction = -1, bounciness = -1;
  uint64_t stamp = 0;
  // Pending for the next step.
  btVector3 force{0, 0, 0}, accel{0, 0, 0}, torque{0, 0, 0}, angularAccel{0, 0, 0};
  bool hasTargetPos = false, hasTargetRot = false;
  Vec3 targetPos{0};
  Quat targetRot{1, 0, 0, 0};
  // Poses (transform frame) for interpolation and the last finite state.
  Vec3 prevPos{0}, currPos{0};
  Quat prevRot{1, 0, 0, 0}, currRot{1, 0, 0, 0};
  btTransform lastGood = btTransform::getIdentity();
  btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0};  // velocities before the step
  ReceiverCache receivers;

  bool Dynamic() const { return !kinematic; }
  // Transform-frame pose of the simulated body.
  btTransform Pose() const { return body->getWorldTransform() * principal.inverse(); }
};

struct JointHandle {
  Joint* j = nullptr;
  std::unique_ptr<btGeneric6DofSpring2Constraint> c;
  BodyHandle* a = nullptr;
  BodyHandle* b = nullptr;  // nullptr: the world
  Rigidbody* bRb = nullptr;
  uint32_t verA = 0, verB = 0;
  // Joint frames in each side's transform frame (B: world frame without a body), fixed when the
  // joint first joined the world or was re-anchored.
  bool framesValid = false;
  btTransform frameA = btTransform::getIdentity(), frameB = btTransform::getIdentity();
  btJointFeedback feedback;
  // Field values the frames and limits were built from.
  Vec3 anchor{0}, axis{0}, second{0}, connectedAnchor{0};
  bool autoConfigure = true, enableCollision = false;
  float breakForce = 0, breakTorque = 0;
  Joint::Limits limits;
  bool dirty = true;
  bool missingBodyReported = false;
};

// A pair of colliders in contact (or a trigger overlap), keyed by their serials.
struct PairState {
  Ref<Collider> a, b;
  uint32_t sa = 0, sb = 0;
  bool trigger = false;
  uint64_t seenStep = 0;
};

struct WorldImpl {
  explicit WorldImpl(PhysicsWorld* owner, Engine* engine);
  ~WorldImpl();

  PhysicsWorld* owner;
  Engine* engine;
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::unique_ptr<btOverlapFilterCallback> filter;

  Vec3 gravity{0, -9.81f, 0};
  uint32_t ignore[32] = {};  // bit b of ignore[a]: layers a and b do not collide
  uint32_t nextSerial = 1;
  long long steps = 0;
  int touchingPairs = 0;

  std::vector<BodyHandle*> bodies;  // sorted by depth when bodiesSorted
  std::vector<ColliderHandle*> colliders;
  std::vector<JointHandle*> joints;
  bool bodiesSorted = true;
  bool structureDirty = false;
  bool jointsDirty = false;
  std::vector<std::unique_ptr<btCollisionShape>> retiredShapes;  // freed after the next rebuild
  std::vector<std::unique_ptr<btCompoundShape>> retiredCompounds;
  std::vector<std::unique_ptr<btTriangleMesh>> retiredMeshes;
  std::unordered_map<uint64_t, PairState> pairs;
  bool delivering = false;
  std::vector<float> scratch;

  // ---- registration (component hooks) ----
  void AddBody(Rigidbody* rb);
  void RemoveBody(Rigidbody* rb);
  void AddCollider(Collider* c);
  void RemoveCollider(Collider* c);
  void AddJoint(Joint* j);
  void RemoveJoint(Joint* j);
  void Clear();

  // ---- keeping Bullet in step with the components ----
  // Field edits and transform moves; `fields` also compares every collider's and joint's fields.
  void Scan(bool fields);
  void SyncStructure();
  void Sync(bool fields) {
    Scan(fields);
    SyncStructure();
  }
  BodyHandle* FindOwner(const Collider* c) const;
  void MarkSubtreeColliders(Transform* t);
  void ResolveCollider(ColliderHandle* h);
  void DetachCollider(ColliderHandle* h);
  bool BuildShape(ColliderHandle* h);
  void RebuildBody(BodyHandle* b);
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
  void AfterStep(float dt);
  void WritePoses(float alpha);
  void ProjectJoints();
  void BreakJoints();
  void Report();
  void ReaddLayers(int a, int b);

  // ---- filtering ----
  bool ShouldCollide(const ObjInfo* a, const ObjInfo* b) const;
  bool LayersCollide(int a, int b) const { return !((ignore[a & 31] >> (b & 31)) & 1u); }
  int LayerOf(const ObjInfo* o) const;
  // The collider a contact or query result names: a compound child, or the object's only collider.
  ColliderHandle* ColliderAt(const btCollisionObject* o, int childIndex) const;
};

inline ObjInfo* InfoOf(const btCollisionObject* o) { return o ? static_cast<ObjInfo*>(o->getUserPointer()) : nullptr; }

}  // namespace ty::physics_detail
