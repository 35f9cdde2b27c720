// Keeping Bullet in step with the components: the per-step change scan, the structure sync that
// places colliders and rebuilds bodies, and where static colliders and triggers sit.
#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/physics/internal.h"

namespace ty::physics_detail {

void WorldImpl::MarkSubtreeColliders(Transform* t) {
  ForEachOn<Collider>(t->gameObject(), [&](Collider* c) {
    if (c->h_ && c->h_->resolved) DetachCollider(c->h_);
    return false;
  });
  for (Transform* child : t->Children()) MarkSubtreeColliders(child);
}

// Runs for every moved collider of every step: walks the components in place rather than through
// GetComponents, whose list would be a heap allocation per moving collider on a body.
BodyHandle* WorldImpl::FindOwner(const Collider* c) const {
  BodyHandle* found = nullptr;
  for (const Transform* t = c->transform(); t && !found; t = t->Parent())
    ForEachOn<Rigidbody>(t->gameObject(), [&](Rigidbody* rb) { return (found = rb->h_) != nullptr; });
  return found;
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
      b->hasTriggers = !b->triggers.empty();
    } else {
      EraseValue(b->parts, h);
      b->shapeDirty = true;
      if (b->body) b->body->setUserIndex(kNoReportTag);  // tagged again once rebuilt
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
  ++placements;
  h->stamp = c->transform()->ChangeStamp();
  h->isTrigger = c->IsTrigger();
  h->layer = c->gameObject()->Layer();
  h->friction = c->Friction();
  h->bounciness = c->Bounciness();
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
    h->chainStamp = ChainStamp(h);
  }
  if (owner && !h->isTrigger) {
    h->part = int(owner->parts.size());
    owner->parts.push_back(h);
    owner->shapeDirty = true;
    if (owner->body) owner->body->setUserIndex(kNoReportTag);  // tagged again once rebuilt
    return;
  }
  h->object = std::make_unique<btCollisionObject>();
  h->object->setCollisionShape(h->shape.get());
  h->info.kind = h->isTrigger ? ObjInfo::Trigger : ObjInfo::Static;
  h->info.collider = h;
  h->info.body = owner;
  h->object->setUserPointer(&h->info);
  h->object->setUserIndex(ReportTagOf(h->serial));
  h->object->setUserIndex2(h->isTrigger ? kTriggerTag : 0);
  h->object->setFriction(h->friction);
  h->object->setRestitution(h->bounciness);
  if (h->isTrigger) {
    // Triggers are always awake so that they notice sleeping and kinematic bodies.
    h->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    h->object->forceActivationState(DISABLE_DEACTIVATION);
    if (owner) {
      owner->triggers.push_back(h);
      owner->hasTriggers = true;
    }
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

// What changed since the last step: transform moves always, field edits when `fields`.
void WorldImpl::Scan(bool fields, const QueryReach* reach) {
  NoteLayers();
  TakeMoves();
  ScanBodies(fields, reach);
  ScanColliders(fields, reach);
  if (fields) ScanJoints();
}

bool WorldImpl::Defer(BodyHandle* b, const QueryReach& reach) {
  const uint64_t s = b->tf->ChangeStamp();
  if (!b->body || !b->inWorld || b->hasTriggers || s == b->stamp) return false;
  bool layer = false;  // as the query's filter decides: by the body's solid colliders
  for (const ColliderHandle* p : b->parts) layer = layer || ((reach.mask >> (p->layer & 31)) & 1);
  if (layer) {
    if (b->reachStamp != s) {
      btTransform pose = PoseOf(b->tf);
      if (!Finite(pose)) return false;
      b->body->getCollisionShape()->getAabb(pose * b->principal, b->reachLo, b->reachHi);
      const btVector3 pad(0.05f, 0.05f, 0.05f);  // more than Bullet's contact threshold
      b->reachLo -= pad;
      b->reachHi += pad;
      b->reachStamp = s;
    }
    if (TestAabbAgainstAabb2(b->reachLo, b->reachHi, reach.min, reach.max)) return false;
  }
  b->outOfQuery = querySerial;
  return true;
}

// The listed bodies, in the order of the body list: edited fields are applied; a transform moved
// from outside teleports the body. Bodies whose edits wait for the next step stay listed.
void WorldImpl::ScanBodies(bool fields, const QueryReach* reach) {
  if (dirtyBodies.empty()) return;
  std::sort(dirtyBodies.begin(), dirtyBodies.end(),
            [](const BodyHandle* x, const BodyHandle* y) { return x->index < y->index; });
  const size_t n = dirtyBodies.size();
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    BodyHandle* b = dirtyBodies[i];
    if (reach && Defer(b, *reach)) {
      dirtyBodies[kept++] = b;
      continue;
    }
    Rigidbody* rb = b->rb;
    if (fields && b->body && b->fieldsDirty) ApplyBodyFields(b, false);
    if (b->fieldsDirty) dirtyBodies[kept++] = b;
    else b->listed = false;
    uint64_t s = b->tf->ChangeStamp();
    if (s == b->stamp) continue;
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
  dirtyBodies.erase(dirtyBodies.begin() + std::ptrdiff_t(kept), dirtyBodies.begin() + std::ptrdiff_t(n));
}

// The listed colliders, in the order of the collider list. One that is not placed (or is taken
// off its body here) stays listed with its fields to compare again once it is placed.
void WorldImpl::ScanColliders(bool fields, const QueryReach* reach) {
  if (dirtyColliders.empty()) return;
  std::sort(dirtyColliders.begin(), dirtyColliders.end(),
            [](const ColliderHandle* x, const ColliderHandle* y) { return x->index < y->index; });
  const size_t n = dirtyColliders.size();
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    ColliderHandle* h = dirtyColliders[i];
    if (reach && h->owner && h->owner->outOfQuery == querySerial) {  // waits with its body
      dirtyColliders[kept++] = h;
      continue;
    }
    ScanCollider(h, fields);
    if (!h->resolved) h->fieldsDirty = true;
    if (h->fieldsDirty) dirtyColliders[kept++] = h;
    else h->listed = false;
  }
  dirtyColliders.erase(dirtyColliders.begin() + std::ptrdiff_t(kept), dirtyColliders.begin() + std::ptrdiff_t(n));
}

void WorldImpl::ScanCollider(ColliderHandle* h, bool fields) {
  if (!h->resolved) return;
  bool rebuild = false;
  if (fields && h->fieldsDirty) {
    h->fieldsDirty = false;
    if (!ScanColliderFields(h, rebuild)) return;
  }
  if (!ScanColliderMove(h, rebuild)) return;
  if (rebuild) {
    // Rebuilt from scratch at the next structure sync.
    DetachCollider(h);
    h->shapeValid = false;
    if (h->shape) retiredShapes.push_back(std::move(h->shape));
    if (h->meshIndex) retiredMeshes.push_back(std::move(h->meshIndex));
  }
}

// Shape edits ask for a rebuild; layer and material edits apply at once.
bool WorldImpl::ScanColliderFields(ColliderHandle* h, bool& rebuild) {
  Collider* c = h->c;
  scratch.clear();
  c->ShapeParams(scratch);
  if (scratch != h->params) rebuild = true;
  if (c->ShapeKind() == Collider::Kind::Mesh && !(static_cast<MeshCollider*>(c)->Mesh() == h->mesh)) rebuild = true;
  if (c->IsTrigger() != h->isTrigger) {
    DetachCollider(h);
    return false;
  }
  int layer = c->gameObject()->Layer();
  if (layer != h->layer) {
    h->layer = layer;
    if (h->object) ReAdd(h->object.get());
  }
  if (c->Friction() != h->friction || c->Bounciness() != h->bounciness) {
    h->friction = c->Friction();
    h->bounciness = c->Bounciness();
    if (h->object) {
      h->object->setFriction(h->friction);
      h->object->setRestitution(h->bounciness);
    } else if (h->owner) {
      h->owner->shapeDirty = true;
      structureDirty = true;
    }
  }
  return true;
}

// A collider whose transform moved: placed again (static, trigger), re-framed in its body, or moved
// to another body.
uint64_t WorldImpl::ChainStamp(const ColliderHandle* h) {
  uint64_t latest = 0;
  const Transform* top = h->owner ? h->owner->tf : nullptr;
  for (const Transform* t = h->tf; t && t != top; t = t->Parent()) latest = std::max(latest, t->LocalStamp());
  return latest;
}

bool WorldImpl::ScanColliderMove(ColliderHandle* h, bool& rebuild) {
  uint64_t s = h->tf->ChangeStamp();
  if (s == h->stamp) return true;
  h->stamp = s;
  Collider* c = h->c;
  // Carried along by its body (a part on the body's own object, or below it with nothing in between
  // moved on its own): its place in the body and its body stay; only a new scale rebuilds it.
  if (h->owner && ChainStamp(h) == h->chainStamp) {
    if (c->transform()->LossyScale() != h->scale) rebuild = true;
    return true;
  }
  if (FindOwner(c) != h->owner) {
    DetachCollider(h);
    return false;
  }
  if (c->transform()->LossyScale() != h->scale) rebuild = true;  // rebuilt with the new scale
  if (rebuild) return true;
  if (!h->owner) {
    if (h->isTrigger) PlaceTrigger(h);
    else PlaceStatic(h);
    return true;
  }
  btTransform local = PoseOf(h->owner->rb->transform()).inverse() * ShapeFrame(c, h->scale);
  h->chainStamp = ChainStamp(h);
  if (Finite(local) && !Near(local, h->local)) {
    h->local = local;
    if (h->isTrigger) {
      PlaceTrigger(h);
    } else {
      h->owner->shapeDirty = true;
      structureDirty = true;
    }
  }
  return true;
}

// Listed joints whose frames, limits or breaking edits changed are rebuilt at the structure sync.
void WorldImpl::ScanJoints() {
  for (JointHandle* jh : dirtyJoints) {
    jh->listed = false;
    Joint* j = jh->j;
    Rigidbody* connected = j->connectedBody_.Get();
    if (connected != jh->bRb) {
      jh->framesValid = false;
      jh->dirty = true;
    }
    if (j->anchor_ != jh->anchor || j->axis_ != jh->axis || j->SecondAxis() != jh->second ||
        j->autoConfigureConnectedAnchor_ != jh->autoConfigure ||
        (!j->autoConfigureConnectedAnchor_ && j->connectedAnchor_ != jh->connectedAnchor)) {
      jh->framesValid = false;
      jh->dirty = true;
    }
    if (j->breakForce_ != jh->breakForce || j->breakTorque_ != jh->breakTorque ||
        j->enableCollision_ != jh->enableCollision || !(j->GetLimits() == jh->limits))
      jh->dirty = true;
    if (jh->dirty) jointsDirty = true;
  }
  dirtyJoints.clear();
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
}  // namespace ty::physics_detail
