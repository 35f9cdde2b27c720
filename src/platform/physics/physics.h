#pragma once
// Rigid bodies, colliders, contact and trigger reports, layers and scene queries (over Bullet).
//
// A Rigidbody simulates its object; the colliders on that object and on children without a body of
// their own form one compound shape. Colliders with no body up the hierarchy are static. Bodies,
// colliders and joints join the world while enabled in a running scene and leave it when disabled,
// deactivated or destroyed. Field changes (sizes, mass, flags) and transform moves are picked up
// before the next physics step; moving a body's transform teleports it.
//
// Solid contacts filter by the layer of the body's object (a compound moves as one); triggers and
// queries use each collider's own layer. A compound's friction and bounciness are its colliders'
// average. Colliders that leave the world end their contacts and overlaps without an exit report.
//
// Units: metres, seconds, kilograms; angular velocities in radians per second. The world is the
// game's own frame (Y up, left-handed); Bullet sees the same numbers.
#include <limits>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/gameobject.h"

namespace ty {

class Engine;
class Rigidbody;
class Collider;
class PhysicsWorld;
namespace physics_detail {
struct BodyHandle;
struct ColliderHandle;
struct JointHandle;
struct WorldImpl;
}  // namespace physics_detail

// Force and Acceleration act over the next physics step (Force divided by mass); Impulse and
// VelocityChange change the velocity at once (Impulse divided by mass).
enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

// Freeze flags, combinable with | (content: a name, "A|B", a list of names or the number).
enum class RigidbodyConstraints : int {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return RigidbodyConstraints(int(a) | int(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return RigidbodyConstraints(int(a) & int(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) { return RigidbodyConstraints(~int(a) & 126); }
inline RigidbodyConstraints& operator|=(RigidbodyConstraints& a, RigidbodyConstraints b) { return a = a | b; }
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints f) { return (int(set) & int(f)) == int(f); }

// Every body gets a swept-sphere backstop against tunnelling; Continuous modes sweep earlier.
enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

// Whether a query sees trigger colliders. UseGlobal follows Physics::QueriesHitTriggers().
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };
using QueryTriggers = QueryTriggerInteraction;

}  // namespace ty

TY_ENUM(ty::ForceMode, Force, Impulse, VelocityChange, Acceleration)
TY_ENUM(ty::RigidbodyConstraints, None = 0, FreezePositionX = 2, FreezePositionY = 4, FreezePositionZ = 8,
        FreezeRotationX = 16, FreezeRotationY = 32, FreezeRotationZ = 64, FreezePosition = 14, FreezeRotation = 112,
        FreezeAll = 126)
TY_ENUM(ty::CollisionDetectionMode, Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative)
TY_ENUM(ty::QueryTriggerInteraction, UseGlobal, Ignore, Collide)

namespace ty {

// Flags read from a name, "A|B", a list of names or a number.
template <>
struct Serde<RigidbodyConstraints> {
  static void Read(RigidbodyConstraints& v, const json& j, LoadContext& ctx);
  static json Write(const RigidbodyConstraints& v, SaveContext&);
  static void Copy(RigidbodyConstraints& d, const RigidbodyConstraints& s, CloneContext&) { d = s; }
  static std::string_view EnumName(RigidbodyConstraints v);
};

// ---- reports and query results ----------------------------------------------------------------

struct ContactPoint {
  Vec3 point{0};
  Vec3 normal{0, 1, 0};  // from the other collider towards this one
  float separation = 0;  // negative while penetrating
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// A contact report, describing the other side. Pointers are valid during the call. Reports go to
// every awake component of the collider's object and of its body's object, disabled ones too.
struct Collision {
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;
  Rigidbody* rigidbody = nullptr;
  Transform* transform = nullptr;  // the other body's transform, or its collider's
  Vec3 relativeVelocity{0};        // other minus this, before the step resolved the contact
  Vec3 impulse{0};                 // total impulse the step applied to this side
  std::vector<ContactPoint> contacts;
  int ContactCount() const { return int(contacts.size()); }
  const ContactPoint& GetContact(int i) const { return contacts.at(size_t(i)); }
};

// How hard a contact struck: the speed at which the two sides closed along the contact's normal (the
// hardest of its points). A body skidding fast over the ground closes slowly, however fast it slides.
float ClosingSpeed(const Collision& c);

struct RaycastHit {
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;
  Transform* transform = nullptr;  // the hit body's transform, or the collider's
};

// ---- rigid body -------------------------------------------------------------------------------

class Rigidbody : public Component {
  TY_OBJECT(Rigidbody)
 public:
  Rigidbody() = default;
  ~Rigidbody() override;

  // Fields. A change reaches the simulation before the next step (or the next use of the body);
  // the setters of the fields the game flips at run time apply it at once to a simulated body.
  float Mass() const { return mass_; }
  void SetMass(float m);
  float Drag() const { return drag_; }  // linear: velocity scaled by 1 / (1 + drag * dt) per step
  void SetDrag(float d);
  float AngularDrag() const { return angularDrag_; }
  void SetAngularDrag(float d);
  bool UseGravity() const { return useGravity_; }
  void SetUseGravity(bool g);
  bool IsKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool k);
  RigidbodyConstraints Constraints() const { return constraints_; }
  void SetConstraints(RigidbodyConstraints c);
  bool Interpolate() const { return interpolate_; }  // the transform shows the pose between the last two steps
  void SetInterpolate(bool i);
  CollisionDetectionMode CollisionDetection() const { return collisionDetection_; }
  void SetCollisionDetection(CollisionDetectionMode m);
  float MaxAngularVelocity() const { return maxAngularVelocity_; }
  void SetMaxAngularVelocity(float w);
  // Overlaps are pushed apart by position (split impulse) and never gain more than about 0.4 m/s
  // from it, so this limit always holds; kept for content.
  float MaxDepenetrationVelocity() const { return maxDepenetrationVelocity_; }
  void SetMaxDepenetrationVelocity(float v) { maxDepenetrationVelocity_ = v; }
  bool DetectCollisions() const { return detectCollisions_; }
  void SetDetectCollisions(bool d);
  // Kinetic energy per unit of mass (m²/s²) below which the body may fall asleep; it does once it
  // and everything touching it have stayed below for two seconds.
  float SleepThreshold() const { return sleepThreshold_; }
  void SetSleepThreshold(float e);

  Vec3 Velocity() const;
  void SetVelocity(Vec3 v);
  Vec3 AngularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(Vec3 w);

  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vec3 force, Vec3 position, ForceMode mode = ForceMode::Force);
  // Pushes away from `position` (lowered by `upwardsModifier`), falling off linearly to 0 at `radius`
  // (radius 0: no fall-off). Nothing beyond the radius.
  void AddExplosionForce(float force, Vec3 position, float radius, float upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);
  Vec3 GetPointVelocity(Vec3 worldPoint) const;

  // Kinematic bodies move there over the next step (pushing what they meet); others teleport.
  void MovePosition(Vec3 position);
  void MoveRotation(Quat rotation);

  // The centre of mass, in the transform's frame (unscaled); computed from the colliders unless set.
  Vec3 CenterOfMass() const;
  void SetCenterOfMass(Vec3 local);
  void ResetCenterOfMass();
  Vec3 WorldCenterOfMass() const;
  Vec3 InertiaTensor() const;  // principal moments
  void ResetInertiaTensor();

  bool IsSleeping() const;
  void Sleep();
  void WakeUp();

  // The body's simulated pose (the transform may show an interpolated one).
  Vec3 Position() const;
  Quat Rotation() const;
  void SetPosition(Vec3 p);  // teleport
  void SetRotation(Quat q);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WorldImpl;
  void Touch();    // applies field changes now
  void Changed();  // marks the body for the next step
  // Applies now to a simulated body, else marks it.
  void ChangedNow();
  physics_detail::BodyHandle* Handle() const;
  PhysicsWorld* world_ = nullptr;
  physics_detail::BodyHandle* h_ = nullptr;
  // The room of the body's part and trigger lists while it is out of the world: scenery streaming
  // back in finds the room its colliders took the first time, whichever handle it gets.
  std::vector<physics_detail::ColliderHandle*> keptParts_, keptTriggers_;
  bool customCom_ = false;
  Vec3 com_{0};
  float mass_ = 1;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  bool interpolate_ = false;
  bool detectCollisions_ = true;
  RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
  CollisionDetectionMode collisionDetection_ = CollisionDetectionMode::Discrete;
  float maxAngularVelocity_ = 7;
  float maxDepenetrationVelocity_ = 10;
  float sleepThreshold_ = 0.005f;
};

// ---- colliders --------------------------------------------------------------------------------

class Collider : public Component {
  TY_OBJECT(Collider)
 public:
  ~Collider() override;

  // Fields; a change reaches the simulation before the next step.
  bool IsTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool t);
  Vec3 Center() const { return center_; }
  void SetCenter(Vec3 c);
  float Friction() const { return friction_; }
  void SetFriction(float f);
  float Bounciness() const { return bounciness_; }
  void SetBounciness(float b);

  // The body this collider moves with: the first enabled Rigidbody on its object or a parent.
  Rigidbody* AttachedRigidbody() const;
  // World-space box around the shape (scale and rotation applied).
  Bounds GetBounds() const;
  Vec3 ClosestPointOnBounds(Vec3 p) const;

  void OnEnable() override;
  void OnDisable() override;

  // ---- used by the physics world ----
  enum class Kind { Box, Sphere, Capsule, Mesh };
  virtual Kind ShapeKind() const = 0;
  // Shape parameters the world compares, once a collider is marked, to see whether its shape must
  // be built again (size, radius, ...).
  virtual void ShapeParams(std::vector<float>& out) const = 0;

 protected:
  Collider() = default;
  void Changed();  // marks the collider for the next step

 private:
  friend class PhysicsWorld;
  friend struct physics_detail::WorldImpl;
  PhysicsWorld* world_ = nullptr;
  physics_detail::ColliderHandle* h_ = nullptr;
  bool isTrigger_ = false;
  Vec3 center_{0};
  float friction_ = 0.6f;
  float bounciness_ = 0;
};

class BoxCollider final : public Collider {
  TY_OBJECT(BoxCollider)
 public:
  Vec3 Size() const { return size_; }
  void SetSize(Vec3 s) {
    size_ = s;
    Changed();
  }
  Kind ShapeKind() const override { return Kind::Box; }
  void ShapeParams(std::vector<float>& out) const override;

 private:
  Vec3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
  TY_OBJECT(SphereCollider)
 public:
  float Radius() const { return radius_; }
  void SetRadius(float r) {
    radius_ = r;
    Changed();
  }
  Kind ShapeKind() const override { return Kind::Sphere; }
  void ShapeParams(std::vector<float>& out) const override;

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
  TY_OBJECT(CapsuleCollider)
 public:
  float Radius() const { return radius_; }
  void SetRadius(float r) {
    radius_ = r;
    Changed();
  }
  float Height() const { return height_; }  // end to end, caps included
  void SetHeight(float h) {
    height_ = h;
    Changed();
  }
  int Direction() const { return direction_; }  // 0 = X, 1 = Y, 2 = Z
  void SetDirection(int d) {
    direction_ = d;
    Changed();
  }
  Kind ShapeKind() const override { return Kind::Capsule; }
  void ShapeParams(std::vector<float>& out) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2;
  int direction_ = 1;
};

// A mesh: a built-in primitive by name ("Box", "Sphere", "Capsule", "Cylinder", "Plane", "Quad") or
// vertices with triangles (three indices each). Content: "Box" or {"vertices": [[x,y,z]...],
// "triangles": [i...]}.
struct ColliderMesh {
  std::string primitive;
  std::vector<Vec3> vertices;
  std::vector<int> triangles;
  ColliderMesh() = default;
  ColliderMesh(const char* p) : primitive(p) {}
  ColliderMesh(std::string p) : primitive(std::move(p)) {}
  ColliderMesh(std::vector<Vec3> v, std::vector<int> t) : vertices(std::move(v)), triangles(std::move(t)) {}
  bool operator==(const ColliderMesh&) const = default;
};

template <>
struct Serde<ColliderMesh> {
  static void Read(ColliderMesh& v, const json& j, LoadContext& ctx);
  static json Write(const ColliderMesh& v, SaveContext&);
  static void Copy(ColliderMesh& d, const ColliderMesh& s, CloneContext&) { d = s; }
};

// Non-convex meshes collide as they are only when static; on a body they use their convex hull.
class MeshCollider final : public Collider {
  TY_OBJECT(MeshCollider)
 public:
  const ColliderMesh& Mesh() const { return mesh_; }
  void SetMesh(ColliderMesh m) {
    mesh_ = std::move(m);
    Changed();
  }
  bool Convex() const { return convex_; }
  void SetConvex(bool c) {
    convex_ = c;
    Changed();
  }
  Kind ShapeKind() const override { return Kind::Mesh; }
  void ShapeParams(std::vector<float>& out) const override;

 private:
  ColliderMesh mesh_{"Box"};
  bool convex_ = false;
};

// ---- scene settings ---------------------------------------------------------------------------

// Level content's physics settings, applied when it wakes.
class PhysicsSettings final : public Component {
  TY_OBJECT(PhysicsSettings)
 public:
  Vec3 gravity{0, -9.81f, 0};
  std::vector<std::vector<int>> ignoredLayerPairs;  // [[a, b], ...]; content names them (layers.h)
  bool queriesHitTriggers = true;
  void Awake() override;
};

// ---- the world --------------------------------------------------------------------------------

// The simulation. Each fixed step: pending field changes, teleports and kinematic moves are pushed
// to Bullet, Bullet steps once by dt, poses are written back to the transforms, then contact and
// trigger reports are delivered.
class PhysicsWorld final : public System {
 public:
  explicit PhysicsWorld(Engine* engine);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The engine's world, created on first use.
  static PhysicsWorld& Of(Engine& e);
  // The world of the current engine, or nullptr without one.
  static PhysicsWorld* Current();

  const char* Name() const override { return "physics"; }
  void BeginFrame() override;
  void FixedStep(float dt) override;
  void OnSceneUnloading(Scene&) override;
  // Leaves out the moving bodies a scene starts with piled inside others (piles.h).
  void OnSceneActivated(Scene& s) override;
  void Report(nlohmann::json& r) override;

  Vec3 Gravity() const;
  void SetGravity(Vec3 g);
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;
  bool queriesHitTriggers = true;
  int solverIterations = 10;  // contacts, and joints between bodies of like mass
  // Joints between a heavy body and a light one (a chest and an arm) need more passes to hold:
  // up to this many, by the ratio of their masses.
  int jointSolverIterations = 20;

  // Pushes transform moves and field edits to the simulation now (queries do this themselves).
  void SyncTransforms();
  // Drops every body, collider and joint (scene unload).
  void Clear();

  int BodyCount() const;
  int ColliderCount() const;
  int JointCount() const;
  int ContactPairCount() const;  // touching collider pairs after the last step
  int OverlapPairCount() const;  // pairs of objects whose boxes overlap, as Bullet keeps them
  long long StepCount() const;

  physics_detail::WorldImpl& Impl() { return *impl_; }

 private:
  friend class Rigidbody;
  friend class Collider;
  friend class Joint;
  std::unique_ptr<physics_detail::WorldImpl> impl_;
};

// ---- scene queries ----------------------------------------------------------------------------

namespace Physics {
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
inline constexpr int kAllLayers = ~0;

Vec3 Gravity();
void SetGravity(Vec3 g);
bool QueriesHitTriggers();
void SetQueriesHitTriggers(bool hit);
void IgnoreLayerCollision(int a, int b, bool ignore = true);
bool GetIgnoreLayerCollision(int a, int b);
void SyncTransforms();

// The first collider the ray meets within maxDistance (rays starting inside a shape do not see it).
bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity, int layerMask = kAllLayers,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity, int layerMask = kAllLayers,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity, int layerMask = kAllLayers,
             QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
bool Linecast(Vec3 start, Vec3 end, RaycastHit& hit, int layerMask = kAllLayers,
              QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
// Every collider the ray meets, nearest first.
std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                                   int layerMask = kAllLayers,
                                   QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
// A sphere swept along the ray; colliders it overlaps at the start are not reported.
bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                int layerMask = kAllLayers, QueryTriggerInteraction triggers = QueryTriggerInteraction::Ignore);
// Colliders touching or inside the sphere, each once.
std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask = kAllLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
bool CheckSphere(Vec3 center, float radius, int layerMask = kAllLayers,
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
}  // namespace Physics

}  // namespace ty

#include "platform/physics/joints.h"  // NOLINT: joints are part of the same interface
