// Scene queries: rays, sphere sweeps and overlaps, with layer masks and trigger choice.
#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/internal.h"

namespace ty {

using namespace physics_detail;

namespace {

// Unbounded queries still need an end point.
constexpr float kFar = 1e5f;

// The three collectors below share this filter and apply it twice: Object drops whole objects
// before Bullet does the costly shape test, and Part checks the one collider behind each result,
// since a body that passed can still be hit on a part whose layer the mask refuses.
struct QueryFilter {
  const WorldImpl* w;
  int mask;
  bool triggers;
  // Static and trigger objects are decided by their only collider; bodies by the collider hit, and
  // a body none of whose parts the mask takes is passed over whole: a cast starting inside it (the
  // character's own capsule and limbs, for its ground check) would solve for how deep it starts in
  // only to throw the hit away.
  bool Object(const btCollisionObject* o) const {
    const ObjInfo* info = InfoOf(o);
    if (!info) return false;
    // The mark holds for one query only: Ready raises querySerial each time, so a mark left by an
    // earlier query no longer matches.
    if (info->body && info->body->outOfQuery == w->querySerial) return false;  // moved away, not synced
    if (info->kind == ObjInfo::Trigger && !triggers) return false;
    // Bit n of the mask stands for layer n: with mask 5 (binary 101), layer 2 gives 5 >> 2 = 1 and
    // passes, layer 1 gives 2, whose low bit is 0, and fails. The & 31 keeps the shift within the
    // width of an int.
    if (info->kind != ObjInfo::Body) return (mask >> (info->collider->layer & 31)) & 1;
    for (const ColliderHandle* p : info->body->parts)
      if (Part(p)) return true;
    return false;
  }
  bool Part(const ColliderHandle* c) const { return c && ((mask >> (c->layer & 31)) & 1); }
};

// A result in Bullet's terms: fraction is the share of the path travelled, from 0 to 1, and normal
// is in world space. Rays leave point at zero because Cast works it out from the distance; sweeps
// fill it in.
struct Hit {
  btScalar fraction;
  btVector3 normal;
  btVector3 point;
  ColliderHandle* c;
};

// With `all` false, each accepted hit shortens the ray, yet hits can still hold several entries: a
// far one met first, then nearer ones. Cast must therefore sort even when it wants a single hit.
struct RayCollector final : btCollisionWorld::RayResultCallback {
  RayCollector(QueryFilter f, bool all) : filter(f), all(all) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return filter.Object(static_cast<const btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // For a compound shape Bullet puts the child's index in m_triangleIndex, which tells the
    // body's colliders apart; -1 means no index was given.
    int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderHandle* c = filter.w->ColliderAt(r.m_collisionObject, idx);
    // Returning the fraction unchanged keeps a refused part from shortening the ray, so a collider
    // behind it can still be found.
    if (!filter.Part(c)) return m_closestHitFraction;
    // A normal is a direction, so a local one is only rotated by the object's basis, never moved
    // by its position.
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hits.push_back({r.m_hitFraction, n, btVector3(0, 0, 0), c});
    if (!all) {
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
    }
    // When all hits are wanted this stays at its starting value, so that a near hit does not cut
    // off those behind it.
    return m_closestHitFraction;
  }
  QueryFilter filter;
  bool all;
  std::vector<Hit> hits;
};

struct SweepCollector final : btCollisionWorld::ConvexResultCallback {
  explicit SweepCollector(QueryFilter f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return filter.Object(static_cast<const btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    // Shapes the sphere starts inside are not hits.
    if (r.m_hitFraction <= btScalar(1e-6)) return m_closestHitFraction;
    int idx = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    ColliderHandle* c = filter.w->ColliderAt(r.m_hitCollisionObject, idx);
    if (!filter.Part(c)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Only a strictly nearer hit replaces the best one, so of two at the same fraction the first
    // reported stays.
    if (r.m_hitFraction < m_closestHitFraction) {
      m_closestHitFraction = r.m_hitFraction;
      best = {r.m_hitFraction, n, r.m_hitPointLocal, c};
      found = true;
    }
    return m_closestHitFraction;
  }
  QueryFilter filter;
  Hit best{};
  bool found = false;
};

struct OverlapCollector final : btCollisionWorld::ContactResultCallback {
  OverlapCollector(QueryFilter f, const btCollisionObject* probe) : filter(f), probe(probe) {}
  bool needsCollision(btBroadphaseProxy* p) const override {
    return filter.Object(static_cast<const btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Distance is negative when the shapes overlap. The small slack lets a bare touch count: a gap
    // of 0.00005 passes, one of 0.001 does not.
    if (cp.getDistance() > btScalar(1e-4)) return 0;
    // Bullet may hand the probe over on either side, so the other object and the index that
    // belongs to it must be picked together.
    bool first = w0->getCollisionObject() != probe;
    const btCollisionObject* o = first ? w0->getCollisionObject() : w1->getCollisionObject();
    ColliderHandle* c = filter.w->ColliderAt(o, first ? index0 : index1);
    if (!filter.Part(c)) return 0;
    any = true;
    // One collider can give several contact points, so it is looked up first and listed once.
    if (!anyOnly && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
  QueryFilter filter;
  const btCollisionObject* probe;
  bool anyOnly = false;  // whether there is one is all that is asked: nothing is listed
  bool any = false;
  std::vector<ColliderHandle*> found;
};

// The world brought up to date for a query that meets layers `mask` in the box from `lo` to `hi`;
// a moved body it cannot meet waits for the next sync, left out of the query.
WorldImpl* Ready(int mask, Vec3 lo, Vec3 hi) {
  PhysicsWorld* w = PhysicsWorld::Current();
  if (!w) return nullptr;
  WorldImpl& impl = w->Impl();
  // The serial has to rise before Sync, or bodies left out of the previous query would still count
  // as left out in this one.
  ++impl.querySerial;
  QueryReach reach{mask, ToBt(lo), ToBt(hi)};
  impl.Sync(false, &reach);
  return &impl;
}

// An explicit choice overrides the world's setting; a value other than UseGlobal and Collide
// leaves triggers out.
bool Triggers(const WorldImpl& w, QueryTriggerInteraction q) {
  if (q == QueryTriggerInteraction::UseGlobal) return w.owner->queriesHitTriggers;
  return q == QueryTriggerInteraction::Collide;
}

// Distance and point come from the caller, since a Hit knows only its fraction. The transform is
// the body's when the collider belongs to one, so a hit on a child collider reports the moving
// object and not the child.
RaycastHit ToHit(const Hit& h, float distance, Vec3 point) {
  RaycastHit out;
  out.point = point;
  out.normal = Normalized(FromBt(h.normal));
  out.distance = distance;
  out.collider = h.c->c;
  out.rigidbody = h.c->owner ? h.c->owner->rb : nullptr;
  out.transform = out.rigidbody ? out.rigidbody->transform() : out.collider->transform();
  return out;
}

// Casts a ray; false when the input is unusable.
bool Cast(Vec3 origin, Vec3 direction, float maxDistance, int mask, QueryTriggerInteraction q, bool all,
          std::vector<RaycastHit>& out) {
  out.clear();
  // NaN needs its own test because NaN < 0 is false. An infinite maxDistance is accepted and cut
  // to kFar below.
  if (!IsFinite(origin) || !IsFinite(direction) || std::isnan(maxDistance) || maxDistance < 0) return false;
  Vec3 dir = Normalized(direction);
  // A normalized vector has a squared length of about 1, so less than half means the direction had
  // no usable length, as with a zero vector.
  if (SqrMagnitude(dir) < 0.5f) return false;
  float len = std::min(maxDistance, kFar);
  if (len <= 0) return false;
  const Vec3 end = origin + dir * len;
  // The corners are sorted per axis because the ray may run backwards: from x = 0 along -x for 10,
  // the box goes from -10 to 0.
  WorldImpl* w = Ready(mask, glm::min(origin, end), glm::max(origin, end));
  if (!w) return false;
  btVector3 from = ToBt(origin), to = ToBt(end);
  RayCollector cb({w, mask, Triggers(*w, q)}, all);
  w->world->rayTest(from, to, cb);
  // Bullet reports hits in the order it meets the objects, not by distance.
  std::sort(cb.hits.begin(), cb.hits.end(), [](const Hit& a, const Hit& b) { return a.fraction < b.fraction; });
  for (const Hit& h : cb.hits) {
    // The fraction is of the cut length, not of maxDistance: 0.25 on a ray of 20 gives a distance
    // of 5.
    float d = float(h.fraction) * len;
    out.push_back(ToHit(h, d, origin + dir * d));
    if (!all) break;
  }
  return !out.empty();
}

}  // namespace

namespace Physics {

// Without a current world the getters answer with defaults and the setters do nothing, so a value
// set before a world exists is lost.
Vec3 Gravity() {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w ? w->Gravity() : Vec3(0, -9.81f, 0);
}

void SetGravity(Vec3 g) {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->SetGravity(g);
}

bool QueriesHitTriggers() {
  PhysicsWorld* w = PhysicsWorld::Current();
  return !w || w->queriesHitTriggers;
}

void SetQueriesHitTriggers(bool hit) {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->queriesHitTriggers = hit;
}

void IgnoreLayerCollision(int a, int b, bool ignore) {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->IgnoreLayerCollision(a, b, ignore);
}

bool GetIgnoreLayerCollision(int a, int b) {
  PhysicsWorld* w = PhysicsWorld::Current();
  return w && w->GetIgnoreLayerCollision(a, b);
}

void SyncTransforms() {
  if (PhysicsWorld* w = PhysicsWorld::Current()) w->SyncTransforms();
}

// `hit` is written only on success; on a miss the caller's value stays as it was.
bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
             QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> hits;
  if (!Cast(origin, direction, maxDistance, layerMask, triggers, false, hits)) return false;
  hit = hits.front();
  return true;
}

bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
  return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
}

bool Linecast(Vec3 start, Vec3 end, RaycastHit& hit, int layerMask, QueryTriggerInteraction triggers) {
  Vec3 d = end - start;
  float len = Magnitude(d);
  // Coinciding ends have no direction, and this check also prevents a division by zero below. NaN
  // passes here but is refused in Cast.
  if (len <= 0) return false;
  return Raycast(start, d / len, hit, len, layerMask, triggers);
}

// Hits come nearest first, and the list is empty for unusable input. They are not merged by body,
// so one with several colliders on the ray can appear more than once.
std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, int layerMask,
                                   QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> hits;
  Cast(origin, direction, maxDistance, layerMask, triggers, true, hits);
  return hits;
}

bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance, int layerMask,
                QueryTriggerInteraction triggers) {
  if (!IsFinite(origin) || !IsFinite(direction) || !std::isfinite(radius) || radius <= 0 || std::isnan(maxDistance) ||
      maxDistance <= 0)
    return false;
  Vec3 dir = Normalized(direction);
  if (SqrMagnitude(dir) < 0.5f) return false;
  float len = std::min(maxDistance, kFar);
  const Vec3 end = origin + dir * len;
  // The box is widened by the radius because the sphere reaches that far around its centre's path.
  WorldImpl* w = Ready(layerMask, glm::min(origin, end) - Vec3(radius), glm::max(origin, end) + Vec3(radius));
  if (!w) return false;
  btSphereShape sphere(radius);
  btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  btTransform to(btQuaternion::getIdentity(), ToBt(end));
  SweepCollector cb({w, layerMask, Triggers(*w, triggers)});
  w->world->convexSweepTest(&sphere, from, to, cb, 0);
  if (!cb.found) return false;
  // This is how far the centre travels, not the distance to the contact point: a sphere of radius
  // 0.5 cast over 10 at a wall 4 away stops at fraction 0.35, so d is 3.5.
  float d = float(cb.best.fraction) * len;
  hit = ToHit(cb.best, d, FromBt(cb.best.point));
  return true;
}

std::vector<Collider*> OverlapSphere(Vec3 center, float radius, int layerMask, QueryTriggerInteraction triggers) {
  std::vector<Collider*> out;
  if (!IsFinite(center) || !std::isfinite(radius) || radius < 0) return out;
  WorldImpl* w = Ready(layerMask, center - Vec3(radius), center + Vec3(radius));
  if (!w) return out;
  // A radius of 0 is allowed and tests a tiny sphere, in effect a point.
  btSphereShape sphere(std::max(radius, 1e-4f));
  // The probe is never added to the world; it and its shape need to live only until contactTest
  // returns.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCollector cb({w, layerMask, Triggers(*w, triggers)}, &probe);
  w->world->contactTest(&probe, cb);
  for (ColliderHandle* c : cb.found) out.push_back(c->c);
  return out;
}

// As OverlapSphere, but listing nothing: a check every frame (the camera's) allocates nothing.
bool CheckSphere(Vec3 center, float radius, int layerMask, QueryTriggerInteraction triggers) {
  if (!IsFinite(center) || !std::isfinite(radius) || radius < 0) return false;
  WorldImpl* w = Ready(layerMask, center - Vec3(radius), center + Vec3(radius));
  if (!w) return false;
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCollector cb({w, layerMask, Triggers(*w, triggers)}, &probe);
  // Must be set before contactTest, which calls the collector while it runs.
  cb.anyOnly = true;
  w->world->contactTest(&probe, cb);
  return cb.any;
}

}  // namespace Physics
}  // namespace ty
