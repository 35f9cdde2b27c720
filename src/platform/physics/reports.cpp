// Contact and trigger reports: pairs found in Bullet's manifolds after each step, compared with the
// pairs of the step before, delivered as enter, stay and exit to the components of both sides.
#include <algorithm>

#include "platform/core/log.h"
#include "platform/physics/internal.h"

namespace ty {
namespace physics_detail {

namespace {

// Contacts closer than this count as touching (a resting contact sits a hair below zero).
constexpr float kTouchDistance = 0.01f;

uint64_t PairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (uint64_t(a) << 32) | b;
}

}  // namespace

// ---- reports --------------------------------------------------------------------------------

namespace {

bool IsPhysicsPlumbing(const Component* c) {
  const TypeInfo& t = c->Type();
  return &t == &Transform::StaticType() || t.IsA(Collider::StaticType()) || t.IsA(Rigidbody::StaticType()) ||
         t.IsA(Joint::StaticType());
}

}  // namespace

bool ReceiverCache::Get(const GameObject* go) {
  if (!go || !go->ActiveInHierarchy()) return false;
  const auto& list = go->Components();
  const Component* back = list.empty() ? nullptr : list.back().get();
  if (list.size() != count || back != last) {
    count = list.size();
    last = back;
    any = false;
    for (auto& c : list)
      if (!c->InternalState().destroyed && !IsPhysicsPlumbing(c.get())) any = true;
  }
  return any;
}

namespace {

enum class Ev : uint8_t { Enter, Stay, Exit };

struct Side {
  Ref<Collider> collider;
  Ref<Rigidbody> body;
};

struct Event {
  Ev type;
  bool trigger;
  Side a, b;
  int first = 0, count = 0;  // contact points (side a's view)
  Vec3 impulse{0};           // on side a
  Vec3 relVel{0};            // b minus a
};

template <class F>
void Deliver(GameObject* go, F&& call) {
  if (!go || !go->ActiveInHierarchy()) return;
  // Reports never nest (nothing steps during one), so one list serves them all.
  static thread_local std::vector<Ref<Component>> receivers;
  receivers.clear();
  for (auto& c : go->Components())
    if (!c->InternalState().destroyed && c->InternalState().awoken && !IsPhysicsPlumbing(c.get()))
      receivers.emplace_back(c.get());
  for (auto& r : receivers) {
    Component* c = r.Get();
    if (!c || c->InternalState().destroyed || !go->ActiveInHierarchy()) continue;
    try {
      call(c);
    } catch (const std::exception& e) {
      Log::Error("A physics report on \"{}\" failed: {}", go->Path(), e.what());
    }
  }
}

}  // namespace

void WorldImpl::Report() {
  struct StepPair {
    ColliderHandle* a;
    ColliderHandle* b;
    bool trigger;
    int first, count;
    btVector3 impulse;
    btVector3 point;
    bool active;
  };
  static thread_local std::vector<StepPair> stepPairs;
  static thread_local std::unordered_map<uint64_t, int> index;
  static thread_local std::vector<ContactPoint> points;
  stepPairs.clear();
  index.clear();
  points.clear();

  // Group manifold points by collider pair. Points are kept in side a's view (a = lower serial).
  int n = dispatcher->getNumManifolds();
  struct Raw {
    int pair;
    ContactPoint cp;
  };
  static thread_local std::vector<Raw> raw;
  raw.clear();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    const ObjInfo* i0 = InfoOf(o0);
    const ObjInfo* i1 = InfoOf(o1);
    if (!i0 || !i1) continue;
    bool trigger = i0->kind == ObjInfo::Trigger || i1->kind == ObjInfo::Trigger;
    bool active = o0->isActive() || o1->isActive();
    float threshold = trigger ? 0.f : kTouchDistance;
    for (int k = 0; k < np; ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      if (p.getDistance() > threshold) continue;
      ColliderHandle* c0 = ColliderAt(o0, p.m_index0);
      ColliderHandle* c1 = ColliderAt(o1, p.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      bool swap = c0->serial > c1->serial;
      ColliderHandle* ca = swap ? c1 : c0;
      ColliderHandle* cb = swap ? c0 : c1;
      uint64_t key = PairKey(ca->serial, cb->serial);
      auto [it, added] = index.try_emplace(key, int(stepPairs.size()));
      if (added) stepPairs.push_back({ca, cb, trigger, 0, 0, btVector3(0, 0, 0), p.getPositionWorldOnB(), active});
      StepPair& sp = stepPairs[size_t(it->second)];
      if (trigger) continue;
      // normalWorldOnB points from body1 towards body0; side a's normal points from b to a.
      btVector3 normal = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
      ContactPoint cp;
      cp.point = FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
      cp.normal = FromBt(normal);
      cp.separation = p.getDistance();
      cp.thisCollider = ca->c;
      cp.otherCollider = cb->c;
      raw.push_back({it->second, cp});
      sp.impulse += normal * p.m_appliedImpulse;
    }
  }
  // Lay the points out pair by pair.
  for (auto& sp : stepPairs) sp.count = 0;
  for (auto& r : raw) stepPairs[size_t(r.pair)].count++;
  int at = 0;
  for (auto& sp : stepPairs) {
    sp.first = at;
    at += sp.count;
    sp.count = 0;
  }
  points.resize(size_t(at));
  for (auto& r : raw) {
    StepPair& sp = stepPairs[size_t(r.pair)];
    points[size_t(sp.first + sp.count++)] = r.cp;
  }
  touchingPairs = 0;
  for (auto& sp : stepPairs)
    if (!sp.trigger) ++touchingPairs;

  auto velocityAt = [](const BodyHandle* b, const btVector3& p) {
    if (!b || !b->body) return btVector3(0, 0, 0);
    btVector3 r = p - b->body->getCenterOfMassPosition();
    return b->preLinear + b->preAngular.cross(r);
  };

  std::vector<Event> events;
  for (auto& sp : stepPairs) {
    uint64_t key = PairKey(sp.a->serial, sp.b->serial);
    auto it = pairs.find(key);
    bool fresh = it == pairs.end();
    if (fresh) {
      PairState st;
      st.a = sp.a->c;
      st.b = sp.b->c;
      st.sa = sp.a->serial;
      st.sb = sp.b->serial;
      st.trigger = sp.trigger;
      it = pairs.emplace(key, std::move(st)).first;
    }
    it->second.seenStep = uint64_t(steps);
    if (!fresh && !sp.active && !sp.trigger) continue;  // both asleep: nothing new to say
    bool needA = sp.a->receivers.Get(sp.a->c->gameObject()) ||
                 (sp.a->owner && sp.a->owner->receivers.Get(sp.a->owner->rb->gameObject()));
    bool needB = sp.b->receivers.Get(sp.b->c->gameObject()) ||
                 (sp.b->owner && sp.b->owner->receivers.Get(sp.b->owner->rb->gameObject()));
    if (!needA && !needB) continue;
    Event e;
    e.type = fresh ? Ev::Enter : Ev::Stay;
    e.trigger = sp.trigger;
    e.a = {Ref<Collider>(sp.a->c), Ref<Rigidbody>(sp.a->owner ? sp.a->owner->rb : nullptr)};
    e.b = {Ref<Collider>(sp.b->c), Ref<Rigidbody>(sp.b->owner ? sp.b->owner->rb : nullptr)};
    e.first = sp.first;
    e.count = sp.count;
    e.impulse = FromBt(sp.impulse);
    e.relVel = FromBt(velocityAt(sp.b->owner, sp.point) - velocityAt(sp.a->owner, sp.point));
    events.push_back(std::move(e));
  }
  // Pairs no longer touching. Colliders that left the world leave silently.
  for (auto it = pairs.begin(); it != pairs.end();) {
    PairState& st = it->second;
    if (st.seenStep == uint64_t(steps)) {
      ++it;
      continue;
    }
    Collider* ca = st.a.Get();
    Collider* cb = st.b.Get();
    bool live = ca && cb && ca->h_ && cb->h_ && ca->h_->serial == st.sa && cb->h_->serial == st.sb;
    if (live) {
      Event e;
      e.type = Ev::Exit;
      e.trigger = st.trigger;
      BodyHandle* oa = ca->h_->owner;
      BodyHandle* ob = cb->h_->owner;
      e.a = {st.a, Ref<Rigidbody>(oa ? oa->rb : nullptr)};
      e.b = {st.b, Ref<Rigidbody>(ob ? ob->rb : nullptr)};
      if (oa && oa->body && ob && ob->body)
        e.relVel = FromBt(ob->body->getLinearVelocity() - oa->body->getLinearVelocity());
      else if (oa && oa->body) e.relVel = -FromBt(oa->body->getLinearVelocity());
      else if (ob && ob->body) e.relVel = FromBt(ob->body->getLinearVelocity());
      events.push_back(std::move(e));
    }
    it = pairs.erase(it);
  }
  if (events.empty()) return;

  // Deliver from a copy of the points: reports may change the world.
  std::vector<ContactPoint> pts = points;
  Collision col;
  delivering = true;
  for (const Event& e : events) {
    for (int side = 0; side < 2; ++side) {
      const Side& me = side == 0 ? e.a : e.b;
      const Side& other = side == 0 ? e.b : e.a;
      Collider* mine = me.collider.Get();
      Collider* theirs = other.collider.Get();
      if (!mine || !theirs) break;
      GameObject* targets[2] = {mine->gameObject(), nullptr};
      if (Rigidbody* rb = me.body.Get(); rb && rb->gameObject() != targets[0]) targets[1] = rb->gameObject();
      if (e.trigger) {
        for (GameObject* go : targets) {
          if (!go || !other.collider.Get()) continue;
          Deliver(go, [&](Component* c) {
            Collider* o = other.collider.Get();
            if (!o) return;
            if (e.type == Ev::Enter) c->OnTriggerEnter(*o);
            else if (e.type == Ev::Stay) c->OnTriggerStay(*o);
            else c->OnTriggerExit(*o);
          });
        }
        continue;
      }
      col.collider = theirs;
      col.gameObject = theirs->gameObject();
      col.rigidbody = other.body.Get();
      col.transform = col.rigidbody ? col.rigidbody->transform() : theirs->transform();
      float sign = side == 0 ? 1.f : -1.f;
      col.relativeVelocity = e.relVel * sign;
      col.impulse = e.impulse * sign;
      col.contacts.clear();
      for (int k = 0; k < e.count; ++k) {
        ContactPoint cp = pts[size_t(e.first + k)];
        if (side == 1) {
          cp.normal = -cp.normal;
          std::swap(cp.thisCollider, cp.otherCollider);
        }
        col.contacts.push_back(cp);
      }
      for (GameObject* go : targets) {
        if (!go) continue;
        Deliver(go, [&](Component* c) {
          if (e.type == Ev::Enter) c->OnCollisionEnter(col);
          else if (e.type == Ev::Stay) c->OnCollisionStay(col);
          else c->OnCollisionExit(col);
        });
      }
    }
  }
  delivering = false;
}

}  // namespace physics_detail
}  // namespace ty
