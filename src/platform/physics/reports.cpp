// Contact and trigger reports, gathered after each step: the touching collider pairs found in
// Bullet's manifolds are compared with the pairs of the step before, and delivered as enter, stay
// and exit to the components of both sides whose type overrides that hook. Enters and stays come in
// the order Bullet keeps its manifolds, exits after them; side a (the collider that joined the world
// first) hears a pair before side b; the collider's object before its body's object.
//
// Index of this file (sections are marked "// ---- name ----"):
//   the pair index        touching pairs, step to step
//   who hears reports     the components whose type overrides a contact or trigger hook
//   the report            enter, stay and exit delivered after the step
#include <algorithm>

#include "platform/core/log.h"
#include "platform/physics/internal.h"

namespace ty {

float ClosingSpeed(const Collision& c) {
  if (c.contacts.empty()) return Magnitude(c.relativeVelocity);
  float hardest = 0;
  for (const ContactPoint& p : c.contacts)
    hardest = std::max(hardest, std::abs(glm::dot(c.relativeVelocity, p.normal)));
  return hardest;
}

namespace physics_detail {

namespace {

// Contacts closer than this count as touching (a resting contact sits a hair below zero).
constexpr float kTouchDistance = 0.01f;

uint64_t PairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (uint64_t(a) << 32) | b;
}

size_t SlotOf(uint64_t key, size_t mask) {
  // Serials are small consecutive numbers: mix both halves before masking.
  uint64_t h = key * 0x9E3779B97F4A7C15ull;
  return size_t(h >> 32) & mask;
}

using Ev = ContactBuffers::Ev;

unsigned HookFor(Ev type, bool trigger) {
  switch (type) {
    case Ev::Enter: return trigger ? TypeInfo::kTriggerEnter : TypeInfo::kCollisionEnter;
    case Ev::Stay: return trigger ? TypeInfo::kTriggerStay : TypeInfo::kCollisionStay;
    case Ev::Exit: return trigger ? TypeInfo::kTriggerExit : TypeInfo::kCollisionExit;
  }
  return 0;
}

}  // namespace

// ---- the pair index -------------------------------------------------------------------------

void PairIndex::Reset(size_t expected) {
  if (slots_.size() < expected * 2 || slots_.empty()) Grow(std::max<size_t>(64, expected * 2));
  if (++gen_ == 0) {  // the stamps wrapped: clear them once
    for (Slot& s : slots_) s.gen = 0;
    gen_ = 1;
  }
  count_ = 0;
}

void PairIndex::Reserve(size_t expected) {
  if (slots_.size() < expected * 2) Grow(expected * 2);
}

void PairIndex::Grow(size_t capacity) {
  size_t n = 64;
  while (n < capacity) n *= 2;
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(n, Slot{0, -1, 0});
  uint32_t oldGen = gen_;
  gen_ = 1;
  count_ = 0;
  for (const Slot& s : old)
    if (s.gen == oldGen) {
      bool added;
      Insert(s.key, s.value, added);
    }
}

int PairIndex::Find(uint64_t key) const {
  if (slots_.empty()) return -1;
  size_t mask = slots_.size() - 1;
  for (size_t i = SlotOf(key, mask);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.gen != gen_) return -1;
    if (s.key == key) return s.value;
  }
}

int PairIndex::Insert(uint64_t key, int value, bool& added) {
  if ((count_ + 1) * 2 > slots_.size()) Grow(slots_.size() * 2);
  size_t mask = slots_.size() - 1;
  for (size_t i = SlotOf(key, mask);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.gen != gen_) {
      s = Slot{key, value, gen_};
      ++count_;
      added = true;
      return value;
    }
    if (s.key == key) {
      added = false;
      return s.value;
    }
  }
}

// A step's pairs are mostly bodies resting on scenery: about one per collider, two points each.
void ContactBuffers::Reserve(size_t colliders) {
  pairs.reserve(colliders);
  raw.reserve(2 * colliders);
  refs.reserve(2 * colliders);
  points.reserve(2 * colliders);
  live.reserve(colliders);
  events.reserve(colliders);
  receivers.reserve(colliders);
  liveIndex.Reserve(colliders);
}

void ContactBuffers::Clear() {
  pairs.clear();
  raw.clear();
  refs.clear();
  points.clear();
  live.clear();
  liveIndex.Reset(0);
  for (Event& e : events) e = Event{};
  eventCount = 0;
  receivers.clear();
}

// ---- who hears reports ----------------------------------------------------------------------

unsigned ReportHooksOf(const GameObject* go) {
  unsigned hooks = 0;
  if (go)
    for (auto& c : go->Components())
      if (!c->IsDestroyed()) hooks |= c->Type().hooks & TypeInfo::kContactHooks;
  return hooks;
}

// A superset of who may hear a report about `h` (objects may be inactive: delivery checks that).
unsigned WorldImpl::HooksOf(ColliderHandle* h) {
  uint64_t version = GameObject::ComponentsVersion();
  if (h->hooksVersion != version) {
    h->hooksVersion = version;
    h->hooks = ReportHooksOf(h->c->gameObject());
    if (h->owner) h->hooks |= ReportHooksOf(h->owner->rb->gameObject());
  }
  return h->hooks;
}

namespace {

// Calls `call` on every awake component of `go` whose type overrides `hook`, disabled ones too.
template <class F>
void Deliver(GameObject* go, unsigned hook, std::vector<Ref<Component>>& receivers, F&& call) {
  if (!go || !go->ActiveInHierarchy()) return;
  // Reports never nest (nothing steps during one), so one list serves them all; the list is taken
  // first because a report may add or destroy components.
  receivers.clear();
  for (auto& c : go->Components())
    if ((c->Type().hooks & hook) && !c->IsDestroyed() && c->HasAwoken())
      receivers.emplace_back(c.get());
  for (auto& r : receivers) {
    Component* c = r.Get();
    if (!c || c->IsDestroyed() || !go->ActiveInHierarchy()) continue;
    try {
      call(c);
    } catch (const std::exception& e) {
      Log::Error("A physics report on \"{}\" failed: {}", go->Path(), e.what());
    }
  }
  receivers.clear();
}

}  // namespace

// ---- the report -----------------------------------------------------------------------------

// The pairs are gathered right after the simulation, while its manifolds are still in the cache
// (the pass over the bodies changes none of what is gathered); the reports follow that pass.
void WorldImpl::Report() {
  LayOutPoints();
  contacts.eventCount = 0;
  FindEntersAndStays();
  FindExits();
  ReadPoints();
  DeliverEvents();
}

void WorldImpl::TagBody(BodyHandle* b) {
  if (!b->body) return;
  b->body->setUserIndex(b->parts.size() == 1 ? ReportTagOf(b->parts[0]->serial) : kNoReportTag);
  b->body->setUserIndex2(0);
}

// This step's pair for `key`: the one already met in another manifold (`added` false), or a new
// one, tied to its live entry (appended and indexed when no earlier step had it).
int WorldImpl::PairFor(uint64_t key, bool& added) {
  ContactBuffers& cb = contacts;
  const uint64_t step = uint64_t(steps);
  int at = cb.liveIndex.Find(key);
  if (at >= 0 && cb.live[size_t(at)].seenStep == step) {
    added = false;
    return cb.live[size_t(at)].pair;
  }
  added = true;
  bool fresh = at < 0;
  if (fresh) {
    at = int(cb.live.size());
    cb.live.emplace_back().key = key;
    bool inserted;
    cb.liveIndex.Insert(key, at, inserted);
  }
  ContactBuffers::Live& l = cb.live[size_t(at)];
  l.seenStep = step;
  l.pair = int(cb.pairs.size());
  ContactBuffers::StepPair& sp = cb.pairs.emplace_back();
  sp.a = sp.b = nullptr;
  sp.manifold = nullptr;
  sp.key = key;
  sp.live = at;
  sp.fresh = fresh;
  sp.swap = false;
  sp.hooksKnown = !fresh && l.hooksVersion == cb.componentsVersion && l.hooksPlacements == placements;
  sp.hooks = l.hooks;
  sp.first = sp.count = 0;
  return l.pair;
}

// The colliders of a pair found through its objects' tags.
void WorldImpl::ResolveSides(ContactBuffers::StepPair& sp) const {
  if (sp.a || !sp.manifold) return;
  ColliderHandle* c0 = ColliderAt(sp.manifold->getBody0(), -1);
  ColliderHandle* c1 = ColliderAt(sp.manifold->getBody1(), -1);
  sp.a = sp.swap ? c1 : c0;
  sp.b = sp.swap ? c0 : c1;
}

// A superset of who may hear a report about the pair, kept with its live entry.
unsigned WorldImpl::PairHooks(ContactBuffers::StepPair& sp) {
  if (sp.hooksKnown) return sp.hooks;
  ContactBuffers::Live& l = contacts.live[size_t(sp.live)];
  ResolveSides(sp);
  l.hooks = sp.hooks = HooksOf(sp.a) | HooksOf(sp.b);
  l.hooksVersion = contacts.componentsVersion;
  l.hooksPlacements = placements;
  sp.hooksKnown = true;
  return sp.hooks;
}

// Lists the touching points of manifold `m` for pair `sp` (a pair that has them in `refs`).
void WorldImpl::ListPoints(ContactBuffers::StepPair& sp, const btPersistentManifold* m, bool swap, float threshold) {
  int pair = int(&sp - contacts.pairs.data());
  for (int k = 0; k < m->getNumContacts(); ++k)
    if (m->getContactPoint(k).getDistance() <= threshold) contacts.raw.push_back({pair, m, k, swap});
}

// Finds this step's touching collider pairs in the manifolds (a compound's children are separate
// pairs) and notes where their points are. Objects of one collider each name their collider's
// serial in their tags, so that most manifolds are read without a look at the handles.
void WorldImpl::GatherPairs() {
  ContactBuffers& cb = contacts;
  cb.pairs.clear();
  cb.raw.clear();
  cb.componentsVersion = GameObject::ComponentsVersion();
  touchingPairs = 0;
  int n = dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const int t0 = o0->getUserIndex(), t1 = o1->getUserIndex();
    if (t0 > 0 && t1 > 0) {
      if (t0 == t1) continue;
      bool trigger = o0->getUserIndex2() == kTriggerTag || o1->getUserIndex2() == kTriggerTag;
      float threshold = trigger ? 0.f : kTouchDistance;
      int k = 0;
      while (k < np && m->getContactPoint(k).getDistance() > threshold) ++k;
      if (k == np) continue;
      bool swap = t0 > t1;
      bool added;
      int at = PairFor(PairKey(uint32_t(t0), uint32_t(t1)), added);
      ContactBuffers::StepPair& sp = cb.pairs[size_t(at)];
      if (added) {
        sp.manifold = m;
        sp.swap = swap;
        sp.trigger = trigger;
        sp.active = o0->isActive() || o1->isActive();
        sp.point = m->getContactPoint(k).getPositionWorldOnB();
        if (!trigger) ++touchingPairs;
      } else if (!trigger) {
        // Met again in another manifold: its points are listed, the first manifold's first.
        if (sp.manifold) {
          ListPoints(sp, sp.manifold, sp.swap, threshold);
          ResolveSides(sp);
          sp.manifold = nullptr;
        }
        ListPoints(sp, m, swap, threshold);
      }
      continue;
    }
    const ObjInfo* i0 = InfoOf(o0);
    const ObjInfo* i1 = InfoOf(o1);
    if (!i0 || !i1) continue;
    bool trigger = i0->kind == ObjInfo::Trigger || i1->kind == ObjInfo::Trigger;
    bool active = o0->isActive() || o1->isActive();
    float threshold = trigger ? 0.f : kTouchDistance;
    // Without a compound on either side every point names the same two colliders.
    bool compound =
        (i0->kind == ObjInfo::Body && i0->body->compound) || (i1->kind == ObjInfo::Body && i1->body->compound);
    ColliderHandle* c0 = nullptr;
    ColliderHandle* c1 = nullptr;
    int at = -1;
    bool swap = false;
    for (int k = 0; k < np; ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      if (p.getDistance() > threshold) continue;
      if (compound || at < 0) {
        ColliderHandle* n0 = ColliderAt(o0, p.m_index0);
        ColliderHandle* n1 = ColliderAt(o1, p.m_index1);
        if (!n0 || !n1 || n0 == n1) continue;
        if (n0 != c0 || n1 != c1 || at < 0) {
          c0 = n0;
          c1 = n1;
          swap = c0->serial > c1->serial;
          ColliderHandle* ca = swap ? c1 : c0;
          ColliderHandle* cbh = swap ? c0 : c1;
          bool added;
          at = PairFor(PairKey(ca->serial, cbh->serial), added);
          ContactBuffers::StepPair& sp = cb.pairs[size_t(at)];
          if (added) {
            sp.a = ca;
            sp.b = cbh;
            sp.trigger = trigger;
            sp.active = active;
            sp.point = p.getPositionWorldOnB();
            if (!trigger) ++touchingPairs;
          } else if (sp.manifold) {
            // Met before through tags: its points are listed from now on.
            if (!sp.trigger) ListPoints(sp, sp.manifold, sp.swap, kTouchDistance);
            ResolveSides(sp);
            sp.manifold = nullptr;
          }
        }
      }
      if (trigger) {
        if (!compound) break;  // a trigger pair needs no points
        continue;
      }
      cb.raw.push_back({at, m, k, swap});
    }
  }
}

// Lays the listed point references out pair by pair, keeping their order within a pair.
void WorldImpl::LayOutPoints() {
  ContactBuffers& cb = contacts;
  if (cb.raw.empty()) return;
  for (auto& r : cb.raw) cb.pairs[size_t(r.pair)].count++;
  int at = 0;
  for (auto& sp : cb.pairs) {
    sp.first = at;
    at += sp.count;
    sp.count = 0;
  }
  cb.refs.resize(size_t(at));
  for (auto& r : cb.raw) {
    ContactBuffers::StepPair& sp = cb.pairs[size_t(r.pair)];
    cb.refs[size_t(sp.first + sp.count++)] = r;
  }
}

ContactBuffers::Event& WorldImpl::NextEvent() {
  ContactBuffers& cb = contacts;
  if (cb.eventCount == cb.events.size()) cb.events.emplace_back();
  return cb.events[cb.eventCount++];
}

// New pairs enter; pairs already touching stay (said again only while one side is awake).
void WorldImpl::FindEntersAndStays() {
  ContactBuffers& cb = contacts;
  auto velocityAt = [](const BodyHandle* b, const btVector3& p) {
    if (!b || !b->body) return btVector3(0, 0, 0);
    btVector3 r = p - b->body->getCenterOfMassPosition();
    return b->preLinear + b->preAngular.cross(r);
  };
  for (size_t i = 0; i < cb.pairs.size(); ++i) {
    ContactBuffers::StepPair& sp = cb.pairs[i];
    if (sp.fresh) {
      ResolveSides(sp);
      ContactBuffers::Live& l = cb.live[size_t(sp.live)];
      l.a = sp.a->c;
      l.b = sp.b->c;
      l.sa = sp.a->serial;
      l.sb = sp.b->serial;
      l.trigger = sp.trigger;
    } else if (!sp.active && !sp.trigger) {
      continue;  // both asleep: nothing new to say
    }
    unsigned hook = HookFor(sp.fresh ? Ev::Enter : Ev::Stay, sp.trigger);
    if (!(PairHooks(sp) & hook)) continue;
    ResolveSides(sp);
    ContactBuffers::Event& e = NextEvent();
    e.type = sp.fresh ? Ev::Enter : Ev::Stay;
    e.trigger = sp.trigger;
    e.a.collider = sp.a->c;
    e.a.body = sp.a->owner ? sp.a->owner->rb : nullptr;
    e.b.collider = sp.b->c;
    e.b.body = sp.b->owner ? sp.b->owner->rb : nullptr;
    e.pair = int(i);
    e.first = e.count = 0;
    e.impulse = Vec3(0);
    e.relVel = FromBt(velocityAt(sp.b->owner, sp.point) - velocityAt(sp.a->owner, sp.point));
  }
}

// Pairs no longer touching exit; colliders that left the world leave silently. The index is made
// again only when pairs left.
void WorldImpl::FindExits() {
  ContactBuffers& cb = contacts;
  const uint64_t step = uint64_t(steps);
  size_t kept = 0;
  const size_t n = cb.live.size();
  for (size_t i = 0; i < n; ++i) {
    ContactBuffers::Live& l = cb.live[i];
    if (l.seenStep == step) {
      if (kept != i) cb.live[kept] = std::move(l);
      ++kept;
      continue;
    }
    Collider* ca = l.a.Get();
    Collider* cbc = l.b.Get();
    bool live = ca && cbc && ca->h_ && cbc->h_ && ca->h_->serial == l.sa && cbc->h_->serial == l.sb;
    if (!live) continue;
    unsigned hook = HookFor(Ev::Exit, l.trigger);
    if (!((HooksOf(ca->h_) | HooksOf(cbc->h_)) & hook)) continue;
    BodyHandle* oa = ca->h_->owner;
    BodyHandle* ob = cbc->h_->owner;
    ContactBuffers::Event& e = NextEvent();
    e.type = Ev::Exit;
    e.trigger = l.trigger;
    e.a.collider = std::move(l.a);
    e.a.body = oa ? oa->rb : nullptr;
    e.b.collider = std::move(l.b);
    e.b.body = ob ? ob->rb : nullptr;
    e.pair = -1;
    e.first = e.count = 0;
    e.impulse = Vec3(0);
    e.relVel = Vec3(0);
    if (oa && oa->body && ob && ob->body)
      e.relVel = FromBt(ob->body->getLinearVelocity() - oa->body->getLinearVelocity());
    else if (oa && oa->body) e.relVel = -FromBt(oa->body->getLinearVelocity());
    else if (ob && ob->body) e.relVel = FromBt(ob->body->getLinearVelocity());
  }
  if (kept == n) return;
  cb.live.erase(cb.live.begin() + std::ptrdiff_t(kept), cb.live.end());
  cb.liveIndex.Reset(cb.live.size());
  for (size_t i = 0; i < cb.live.size(); ++i) {
    bool added;
    cb.liveIndex.Insert(cb.live[i].key, int(i), added);
  }
}

// The points and impulse of each contact event, read from the manifolds before any report runs (a
// report may change the world, and with it the manifolds).
void WorldImpl::ReadPoints() {
  ContactBuffers& cb = contacts;
  cb.points.clear();
  for (size_t i = 0; i < cb.eventCount; ++i) {
    ContactBuffers::Event& e = cb.events[i];
    if (e.trigger || e.pair < 0) continue;
    const ContactBuffers::StepPair& sp = cb.pairs[size_t(e.pair)];
    e.first = int(cb.points.size());
    btVector3 impulse(0, 0, 0);
    auto read = [&](const btManifoldPoint& p, bool swap) {
      // normalWorldOnB points from body1 towards body0; side a's normal points from b to a.
      btVector3 normal = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
      ContactPoint& cp = cb.points.emplace_back();
      cp.point = FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
      cp.normal = FromBt(normal);
      cp.separation = p.getDistance();
      cp.thisCollider = sp.a->c;
      cp.otherCollider = sp.b->c;
      impulse += normal * p.m_appliedImpulse;
    };
    if (const btPersistentManifold* m = sp.manifold) {
      for (int k = 0; k < m->getNumContacts(); ++k)
        if (m->getContactPoint(k).getDistance() <= kTouchDistance) read(m->getContactPoint(k), sp.swap);
    } else {
      for (int k = 0; k < sp.count; ++k) {
        const ContactBuffers::PointRef& r = cb.refs[size_t(sp.first + k)];
        read(r.manifold->getContactPoint(r.index), r.swap);
      }
    }
    e.count = int(cb.points.size()) - e.first;
    e.impulse = FromBt(impulse);
  }
}

void WorldImpl::DeliverEvents() {
  ContactBuffers& cb = contacts;
  if (cb.eventCount == 0) return;
  for (size_t i = 0; i < cb.eventCount; ++i) {
    const ContactBuffers::Event& e = cb.events[i];
    for (int side = 0; side < 2; ++side) {
      if (!e.a.collider.Get() || !e.b.collider.Get()) break;
      DeliverEvent(e, side);
    }
  }
  // Let go of what the events held.
  for (size_t i = 0; i < cb.eventCount; ++i) {
    ContactBuffers::Event& e = cb.events[i];
    e.a.collider.Reset();
    e.a.body.Reset();
    e.b.collider.Reset();
    e.b.body.Reset();
  }
  cb.eventCount = 0;
}

// One side of one event: the collider's object, then its body's object.
void WorldImpl::DeliverEvent(const ContactBuffers::Event& e, int side) {
  ContactBuffers& cb = contacts;
  const ContactBuffers::Side& me = side == 0 ? e.a : e.b;
  const ContactBuffers::Side& other = side == 0 ? e.b : e.a;
  Collider* mine = me.collider.Get();
  Collider* theirs = other.collider.Get();
  GameObject* targets[2] = {mine->gameObject(), nullptr};
  if (Rigidbody* rb = me.body.Get(); rb && rb->gameObject() != targets[0]) targets[1] = rb->gameObject();
  const unsigned hook = HookFor(e.type, e.trigger);
  if (e.trigger) {
    for (GameObject* go : targets) {
      if (!go || !other.collider.Get()) continue;
      Deliver(go, hook, cb.receivers, [&](Component* c) {
        Collider* o = other.collider.Get();
        if (!o) return;
        if (e.type == Ev::Enter) c->OnTriggerEnter(*o);
        else if (e.type == Ev::Stay) c->OnTriggerStay(*o);
        else c->OnTriggerExit(*o);
      });
    }
    return;
  }
  Collision& col = cb.collision;
  col.collider = theirs;
  col.gameObject = theirs->gameObject();
  col.rigidbody = other.body.Get();
  col.transform = col.rigidbody ? col.rigidbody->transform() : theirs->transform();
  float sign = side == 0 ? 1.f : -1.f;
  col.relativeVelocity = e.relVel * sign;
  col.impulse = e.impulse * sign;
  col.contacts.clear();
  for (int k = 0; k < e.count; ++k) {
    ContactPoint cp = cb.points[size_t(e.first + k)];
    if (side == 1) {
      cp.normal = -cp.normal;
      std::swap(cp.thisCollider, cp.otherCollider);
    }
    col.contacts.push_back(cp);
  }
  for (GameObject* go : targets) {
    if (!go) continue;
    Deliver(go, hook, cb.receivers, [&](Component* c) {
      if (e.type == Ev::Enter) c->OnCollisionEnter(col);
      else if (e.type == Ev::Stay) c->OnCollisionStay(col);
      else c->OnCollisionExit(col);
    });
  }
}

}  // namespace physics_detail
}  // namespace ty
