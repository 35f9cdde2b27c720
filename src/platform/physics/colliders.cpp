// Colliders: their shapes (scale baked in), bounds, registration and content fields.
#include <algorithm>
#include <cstring>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/internal.h"
#include "platform/physics/layers.h"
#include "platform/render/mesh.h"

namespace ty {

// Turns the sizes, centre and scale authored on collider components into Bullet shapes with a
// volume, and registers the fields that scenes set. A collider enters the current physics world in
// OnEnable and leaves it in OnDisable or on destruction; in between, its setters only mark it
// dirty. BuildShape does the shape work on the collider's handle: spheres, boxes and capsules come
// from a cache shared by size, while each mesh gets a shape of its own. GetBounds works from the
// component and its transform alone, so it needs no world.
TY_REGISTER(Collider) {
  t.Base<Component>().Role(TypeInfo::kRoleCollider);
  t.Property("isTrigger", &Collider::IsTrigger, &Collider::SetIsTrigger);
  t.Property("center", &Collider::Center, &Collider::SetCenter);
  t.Property("friction", &Collider::Friction, &Collider::SetFriction);
  t.Property("bounciness", &Collider::Bounciness, &Collider::SetBounciness);
}
TY_REGISTER(BoxCollider) {
  t.Base<Collider>();
  t.Property("size", &BoxCollider::Size, &BoxCollider::SetSize);
}
TY_REGISTER(SphereCollider) {
  t.Base<Collider>();
  t.Property("radius", &SphereCollider::Radius, &SphereCollider::SetRadius);
}
TY_REGISTER(CapsuleCollider) {
  t.Base<Collider>();
  t.Property("radius", &CapsuleCollider::Radius, &CapsuleCollider::SetRadius);
  t.Property("height", &CapsuleCollider::Height, &CapsuleCollider::SetHeight);
  t.Property("direction", &CapsuleCollider::Direction, &CapsuleCollider::SetDirection);
}
TY_REGISTER(MeshCollider) {
  t.Base<Collider>();
  t.Property("mesh", &MeshCollider::Mesh, &MeshCollider::SetMesh);
  t.Property("convex", &MeshCollider::Convex, &MeshCollider::SetConvex);
}
// Bound as plain fields, not setters: Awake copies them into the world, so a value changed after
// that does not get there through this component.
TY_REGISTER(PhysicsSettings) {
  t.Base<Component>();
  t.Field("gravity", &PhysicsSettings::gravity);
  t.FieldWith<LayerPairsField>("ignoredLayerPairs", &PhysicsSettings::ignoredLayerPairs);
  t.Field("queriesHitTriggers", &PhysicsSettings::queriesHitTriggers);
}

namespace {

float OrDefault(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
// A vector that fails the test is replaced whole, so one bad component also discards the good
// ones.
Vec3 OrDefault(Vec3 v, Vec3 fallback) { return IsFinite(v) ? v : fallback; }
void Push(std::vector<float>& out, Vec3 v) {
  out.push_back(v.x);
  out.push_back(v.y);
  out.push_back(v.z);
}

// Smallest half extent or radius a shape gets, so that a zero size or scale still yields a solid
// with a volume above zero.
constexpr float kMinSize = 1e-3f;
constexpr float kPi = 3.14159265358979f;

// Vertices and triangles of a collider mesh; false (and `why`) when unusable.
bool MeshTriangles(const ColliderMesh& m, std::vector<Vec3>& verts, std::vector<int>& tris, std::string& why) {
  // A primitive name wins over any listed vertices, and generated meshes skip the checks below.
  if (!m.primitive.empty()) {
    PrimitiveMesh p = ParsePrimitive(m.primitive);
    if (p == PrimitiveMesh::None) {
      why = "unknown mesh \"" + m.primitive + "\"";
      return false;
    }
    MeshData d = MakePrimitive(p);
    verts.clear();
    for (auto& v : d.vertices) verts.push_back(v.position);
    tris.assign(d.indices.begin(), d.indices.end());
    return true;
  }
  // Copies, because BuildShape scales the vertices in place.
  verts = m.vertices;
  tris = m.triangles;
  if (verts.empty()) {
    why = "the mesh has no vertices";
    return false;
  }
  for (Vec3 v : verts)
    if (!IsFinite(v)) {
      why = "the mesh has a vertex that is not a finite number";
      return false;
    }
  if (tris.size() % 3 != 0) {
    why = "the triangle list is not a multiple of three";
    return false;
  }
  // BuildShape indexes the vertices with these numbers unchecked, so every one is tested here. The
  // sign is tested before the cast, which would turn -1 into a huge index.
  for (int i : tris)
    if (i < 0 || size_t(i) >= verts.size()) {
      why = "a triangle names vertex " + std::to_string(i) + " of " + std::to_string(verts.size());
      return false;
    }
  return true;
}

}  // namespace

void BoxCollider::ShapeParams(std::vector<float>& out) const {
  Push(out, size_);
  Push(out, Center());
}
void SphereCollider::ShapeParams(std::vector<float>& out) const {
  out.push_back(radius_);
  Push(out, Center());
}
void CapsuleCollider::ShapeParams(std::vector<float>& out) const {
  out.push_back(radius_);
  out.push_back(height_);
  out.push_back(float(direction_));
  Push(out, Center());
}
// The mesh itself is not among these numbers; BuildShape keeps it separately in the handle's mesh.
void MeshCollider::ShapeParams(std::vector<float>& out) const {
  out.push_back(convex_ ? 1.f : 0.f);
  Push(out, Center());
}

namespace physics_detail {

// Rebuilds the handle's shape and volume from its collider. On false the handle has no shape,
// since the old one has already been moved out. The centre is recorded in params but not built
// into the shape, which stays around its own origin.
bool WorldImpl::BuildShape(ColliderHandle* h) {
  Collider* c = h->c;
  h->params.clear();
  h->params.reserve(8);  // any kind's, so that a handle used again by another kind keeps its room
  c->ShapeParams(h->params);
  h->shapeValid = true;
  // The old shape is parked, not destroyed, so pointers to it hold until the retired list is
  // emptied. The triangle data goes with it because a Bullet triangle mesh shape only points to
  // its data.
  if (h->shape) retiredShapes.push_back(std::move(h->shape));
  if (h->meshIndex) retiredMeshes.push_back(std::move(h->meshIndex));
  // Boxes, spheres and capsules are symmetric, so a mirrored scale gives the same shape as its
  // absolute value.
  Vec3 s = glm::abs(OrDefault(h->scale, Vec3(1)));
  // The first number of a key keeps the kinds apart: 0 for a sphere, 1 for a box, 2 to 4 for a
  // capsule along x, y or z.
  auto sphere = [&](float r) { return SharedShape({0, r, 0, 0}, [&] { return std::make_shared<btSphereShape>(r); }); };
  switch (c->ShapeKind()) {
    case Collider::Kind::Box: {
      Vec3 size = OrDefault(static_cast<BoxCollider*>(c)->Size(), Vec3(1));
      // Size 2 at scale -3 gives a half extent of 3.
      Vec3 half = glm::max(glm::abs(size * s) * 0.5f, Vec3(kMinSize));
      h->shape = SharedShape({1, half.x, half.y, half.z}, [&] {
        auto box = std::make_shared<btBoxShape>(ToBt(half));
        // The default margin sits inside the box; thin boxes need a thinner one.
        box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
        return box;
      });
      h->volume = 8 * half.x * half.y * half.z;
      break;
    }
    case Collider::Kind::Sphere: {
      // A sphere cannot stretch, so the largest scale counts: radius 0.5 at scale (1, 2, 3)
      // becomes 1.5.
      float r = std::abs(OrDefault(static_cast<SphereCollider*>(c)->Radius(), 0.5f)) * std::max({s.x, s.y, s.z});
      r = std::max(r, kMinSize);
      h->shape = sphere(r);
      h->volume = 4.f / 3.f * kPi * r * r * r;
      break;
    }
    case Collider::Kind::Capsule: {
      auto* cc = static_cast<CapsuleCollider*>(c);
      int dir = std::clamp(cc->Direction(), 0, 2);
      float axisScale = s[dir];
      // The two axes across the capsule share one radius, so the larger of their scales is taken.
      float radial = std::max(s[(dir + 1) % 3], s[(dir + 2) % 3]);
      float r = std::max(std::abs(OrDefault(cc->Radius(), 0.5f)) * radial, kMinSize);
      float len = std::abs(OrDefault(cc->Height(), 2.f)) * axisScale;
      // The authored height includes both round caps, while Bullet wants only the cylinder between
      // them. Radius 0.5 and height 2 at scale (1, 2, 1) along y give a length of 4 and a cylinder
      // of 3.
      float cyl = std::max(len - 2 * r, 0.f);
      // A capsule no longer than its own width is a ball, and shares the cached sphere of that
      // radius.
      if (cyl < 1e-4f) {
        h->shape = sphere(r);
      } else {
        h->shape = SharedShape({2 + dir, r, cyl, 0}, [&]() -> std::shared_ptr<btCollisionShape> {
          if (dir == 0) return std::make_shared<TightCapsule<btCapsuleShapeX>>(r, cyl);
          if (dir == 1) return std::make_shared<TightCapsule<btCapsuleShape>>(r, cyl);
          return std::make_shared<TightCapsule<btCapsuleShapeZ>>(r, cyl);
        });
      }
      h->volume = kPi * r * r * cyl + 4.f / 3.f * kPi * r * r * r;
      break;
    }
    case Collider::Kind::Mesh: {
      auto* mc = static_cast<MeshCollider*>(c);
      h->mesh = mc->Mesh();
      std::vector<Vec3> verts;
      std::vector<int> tris;
      std::string why;
      if (!MeshTriangles(mc->Mesh(), verts, tris, why)) {
        Log::Error("MeshCollider on \"{}\": {}; it does not collide", c->gameObject()->Path(), why);
        return false;
      }
      // The sign of the scale matters here, unlike above: a mirrored mesh needs its vertices
      // mirrored.
      Vec3 ss = OrDefault(h->scale, Vec3(1));
      Vec3 mn(1e30f), mx(-1e30f);
      for (Vec3& v : verts) {
        v *= ss;
        mn = glm::min(mn, v);
        mx = glm::max(mx, v);
      }
      Vec3 ext = glm::max(mx - mn, Vec3(kMinSize));
      // The volume of the bounding box, not of the mesh. The minimum extent keeps a flat mesh from
      // getting a volume of zero.
      h->volume = ext.x * ext.y * ext.z;
      // convexOnly forces a hull even where the collider asks for exact triangles. The hull uses
      // the vertices alone, so an empty triangle list is fine on this path.
      if (mc->Convex() || h->convexOnly) {
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounds update, which would otherwise run over the points
        // again for each one added; the call after the loop does it once.
        for (Vec3 v : verts) hull->addPoint(ToBt(v), false);
        hull->recalcLocalAabb();
        hull->setMargin(0.01f);
        h->shape = std::move(hull);
      } else {
        if (tris.empty()) {
          Log::Error("MeshCollider on \"{}\": a non-convex mesh needs triangles; it does not collide",
                     c->gameObject()->Path());
          return false;
        }
        auto tm = std::make_unique<btTriangleMesh>(true, false);
        for (size_t i = 0; i + 2 < tris.size(); i += 3)
          tm->addTriangle(ToBt(verts[size_t(tris[i])]), ToBt(verts[size_t(tris[i + 1])]),
                          ToBt(verts[size_t(tris[i + 2])]), false);
        h->shape = std::make_unique<btBvhTriangleMeshShape>(tm.get(), true);
        // The shape keeps a bare pointer to the triangles, so the handle must own them for as long
        // as the shape lives.
        h->meshIndex = std::move(tm);
      }
      break;
    }
  }
  return h->shape != nullptr;
}

// Hashes the exact bits of the sizes, so only identical dimensions are sure to meet. Multiplying
// carries differences upwards, and the last shift folds high bits back into the low ones.
size_t WorldImpl::ShapeKeyHash::operator()(const ShapeKey& k) const {
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return uint64_t(u);
  };
  uint64_t h = uint64_t(k.kind) * 0x9E3779B97F4A7C15ull;
  for (float f : {k.a, k.b, k.c}) h = (h ^ bits(f)) * 0x100000001B3ull;
  return size_t(h ^ (h >> 29));
}

// Drops cached shapes that nothing but the cache holds; one still in a handle or a retired list
// has a higher count and stays. The next sweep waits until the cache doubles, so 300 survivors put
// it at 600, which keeps the cost per added shape small.
void WorldImpl::SweepShapes() {
  if (shapes.size() < shapesSweepAt) return;
  std::erase_if(shapes, [](const auto& e) { return e.second.use_count() == 1; });
  shapesSweepAt = std::max<size_t>(256, shapes.size() * 2);
}

}  // namespace physics_detail

// ---- Collider -------------------------------------------------------------------------------

Collider::~Collider() {
  // OnDisable clears world_, so a collider disabled before its destruction is not removed twice.
  if (world_ && h_) world_->Impl().RemoveCollider(this);
}

void Collider::OnEnable() {
  // The world is remembered, so later changes and the removal reach the one it joined even if
  // another has become current. Without a world the collider just stores its values.
  world_ = PhysicsWorld::Current();
  if (world_) world_->Impl().AddCollider(this);
}

void Collider::OnDisable() {
  if (world_ && h_) world_->Impl().RemoveCollider(this);
  world_ = nullptr;
}

void Collider::Changed() {
  // Only marks the handle, so several setters in a row do not each rebuild the shape here.
  if (world_ && h_) world_->Impl().MarkColliderDirty(h_);
}
void Collider::SetIsTrigger(bool t) {
  isTrigger_ = t;
  Changed();
}
void Collider::SetCenter(Vec3 c) {
  center_ = c;
  Changed();
}
void Collider::SetFriction(float f) {
  friction_ = f;
  Changed();
}
void Collider::SetBounciness(float b) {
  bounciness_ = b;
  Changed();
}

// Finds the nearest active, enabled body, starting at the collider's own object and going up
// through its parents. A disabled body is passed over and the search goes on above it.
Rigidbody* Collider::AttachedRigidbody() const {
  Rigidbody* found = nullptr;
  for (const Transform* t = transform(); t && !found; t = t->Parent())
    physics_detail::ForEachOn<Rigidbody>(t->gameObject(), [&](Rigidbody* rb) {
      if (rb->IsActiveAndEnabled()) found = rb;
      return found != nullptr;
    });
  return found;
}

Bounds Collider::GetBounds() const {
  const Transform* t = transform();
  Vec3 s = t->LossyScale();
  Quat r = t->Rotation();
  glm::mat3 m = glm::mat3_cast(r);
  // The absolute rotation matrix turns half extents along the local axes into the half extents of
  // the enclosing world box: a unit cube turned 45 degrees about one axis gets about 0.707 on the
  // other two, up from 0.5.
  glm::mat3 am(glm::abs(m[0]), glm::abs(m[1]), glm::abs(m[2]));
  Bounds b;
  b.center = t->Position() + r * (center_ * s);
  Vec3 as = glm::abs(s);
  switch (ShapeKind()) {
    case Kind::Box: b.extents = am * (glm::abs(static_cast<const BoxCollider*>(this)->Size() * as) * 0.5f); break;
    case Kind::Sphere:
      b.extents = Vec3(std::abs(static_cast<const SphereCollider*>(this)->Radius()) * std::max({as.x, as.y, as.z}));
      break;
    case Kind::Capsule: {
      auto* cc = static_cast<const CapsuleCollider*>(this);
      int dir = std::clamp(cc->Direction(), 0, 2);
      float rad = std::abs(cc->Radius()) * std::max(as[(dir + 1) % 3], as[(dir + 2) % 3]);
      // Half the distance between the cap centres: height 2 and radius 0.5 give 0.5. It stops at
      // zero when the caps meet, which leaves a ball.
      float half = std::max(std::abs(cc->Height()) * as[dir] * 0.5f - rad, 0.f);
      Vec3 axis(0);
      axis[dir] = 1;
      b.extents = glm::abs(m * axis) * half + Vec3(rad);
      break;
    }
    case Kind::Mesh: {
      std::vector<Vec3> verts;
      std::vector<int> tris;
      std::string why;
      // An unusable mesh leaves the extents as Bounds starts them, around the collider's centre.
      if (!MeshTriangles(static_cast<const MeshCollider*>(this)->Mesh(), verts, tris, why) || verts.empty()) break;
      Vec3 mn(1e30f), mx(-1e30f);
      for (Vec3 v : verts) {
        // Each vertex is taken to world space, which gives a tight box at the cost of walking the
        // whole mesh on every call.
        Vec3 w = t->Position() + r * ((v + center_) * s);
        mn = glm::min(mn, w);
        mx = glm::max(mx, w);
      }
      b.center = (mn + mx) * 0.5f;
      b.extents = (mx - mn) * 0.5f;
      break;
    }
  }
  return b;
}

// A point already inside the bounds comes back unchanged. The answer lies on the axis-aligned box,
// not on the collider's own surface.
Vec3 Collider::ClosestPointOnBounds(Vec3 p) const {
  Bounds b = GetBounds();
  return glm::clamp(p, b.Min(), b.Max());
}

// ---- content values -------------------------------------------------------------------------

void Serde<ColliderMesh>::Read(ColliderMesh& v, const json& j, LoadContext& ctx) {
  // Starts from an empty mesh, so nothing of an earlier value survives a failed read.
  v = ColliderMesh{};
  if (j.is_string()) {
    v.primitive = j.get<std::string>();
    // The unknown name is kept after the error, so Write gives it back unchanged and MeshTriangles
    // still rejects it.
    if (ParsePrimitive(v.primitive) == PrimitiveMesh::None) ctx.Error("unknown mesh \"" + v.primitive + "\"");
    return;
  }
  if (!j.is_object()) {
    ctx.Error("expected a mesh name or {\"vertices\": [...], \"triangles\": [...]}");
    return;
  }
  if (auto it = j.find("vertices"); it != j.end()) Serde<std::vector<Vec3>>::Read(v.vertices, *it, ctx);
  else ctx.Error("a mesh needs \"vertices\"");
  // Triangles may be left out without an error, since a convex collider needs only vertices.
  if (auto it = j.find("triangles"); it != j.end()) Serde<std::vector<int>>::Read(v.triangles, *it, ctx);
}

json Serde<ColliderMesh>::Write(const ColliderMesh& v, SaveContext& ctx) {
  if (!v.primitive.empty()) return v.primitive;
  return json{{"vertices", Serde<std::vector<Vec3>>::Write(v.vertices, ctx)},
              {"triangles", Serde<std::vector<int>>::Write(v.triangles, ctx)}};
}

// ---- scene settings -------------------------------------------------------------------------

void PhysicsSettings::Awake() {
  PhysicsWorld* w = PhysicsWorld::Current();
  if (!w) return;
  w->SetGravity(gravity);
  w->queriesHitTriggers = queriesHitTriggers;
  for (auto& pair : ignoredLayerPairs) {
    // A malformed entry is reported and skipped; the remaining pairs still apply.
    if (pair.size() != 2) {
      Log::Error("PhysicsSettings on \"{}\": ignoredLayerPairs entries are [a, b]", gameObject()->Path());
      continue;
    }
    w->IgnoreLayerCollision(pair[0], pair[1], true);
  }
}

}  // namespace ty
