/*
 * Owns the objects of a level and carries their components through their life, from waking to
 * destruction. Activation wakes components, then enables them; a newly enabled one waits in a
 * pending list until RunStarts calls Start and puts it in the dispatch lists, which the per-frame
 * passes walk. Per-component flags record how far each one has come and keep hooks from running
 * twice. Destruction is queued by MarkForDestroy and carried out by FlushDestroys. Since hooks can
 * change the scene while it is being walked, the walks use copied lists of handles or tolerate
 * gaps.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "platform/core/assert.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty {

namespace {
// A fault in one component's hook must not take the game down; it becomes an error line.
template <class F>
void Guarded(Component* c, const char* hook, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Error("{} of {} on \"{}\" failed: {}", hook, c->Type().name, c->gameObject() ? c->gameObject()->Path() : "?",
               e.what());
  }
}
}  // namespace

Scene::Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}

// The hooks fired here still find every member of the scene alive, because the body runs before
// the members are destroyed.
Scene::~Scene() { DestroyAll(); }

GameObject* Scene::CreateObject(std::string name, Transform* parent) {
  auto go = std::make_unique<GameObject>(std::move(name));
  GameObject* raw = go.get();
  // The object's own position in objects_. DestroyNow relies on it to remove the object without a
  // search, so it must be kept right whenever an entry moves.
  raw->sceneIndex_ = objects_.size();
  raw->SetSceneInternal(this);
  objects_.push_back(std::move(go));
  if (parent) raw->transform()->SetParent(parent, false);
  raw->UpdateActiveInHierarchy(parent ? parent->gameObject()->ActiveInHierarchy() : true);
  return raw;
}

// Ownership passes to the scene here: the raw pointer is wrapped in a unique_ptr by the emplace.
// Nothing else may delete the object afterwards.
void Scene::Register(GameObject* go) {
  TY_ASSERT(!go->GetScene(), "\"{}\" belongs to a scene already", go->Name());
  go->sceneIndex_ = objects_.size();
  go->SetSceneInternal(this);
  objects_.emplace_back(go);
}

// The whole tree is listed and registered before the active state is worked out, so each object
// already knows its scene when activation begins. Below a parent, the root takes on that parent's
// state; without one it counts as being under an active parent.
void Scene::Adopt(GameObject* root) {
  std::vector<GameObject*> all;
  std::function<void(GameObject*)> walk = [&](GameObject* g) {
    all.push_back(g);
    for (Transform* c : g->transform()->Children()) walk(c->gameObject());
  };
  walk(root);
  for (GameObject* g : all) Register(g);
  Transform* p = root->transform()->Parent();
  root->UpdateActiveInHierarchy(p ? p->gameObject()->ActiveInHierarchy() : true);
}

void Scene::Activate() {
  if (running_) return;
  // Must be set before the call at the end, as OnObjectActivated returns at once while the scene
  // is not running.
  running_ = true;
  // Each hook list gets room for every component of the scene that overrides its hook, active or
  // not, and for the holes it may carry before it is compacted: objects switched on later (scenery
  // streaming in, a panel shown for the first time) join their lists without a reallocation.
  size_t hooked[3] = {};
  for (auto& go : objects_)
    for (auto& c : go->Components())
      for (int l = 0; l < 3; ++l) hooked[l] += (c->Type().hooks >> l) & 1u;
  // Delist compacts once holes pass both 64 and a quarter of the list, so outside a pass n live
  // entries carry at most n/3 holes or 64, whichever is larger. For 300 components this reserves
  // 300 + 100 + 65 = 465 slots.
  for (int l = 0; l < 3; ++l) lists_[l].items.reserve(hooked[l] + hooked[l] / 3 + 65);
  std::vector<GameObject*> on;
  // Collected up front because hooks may create objects, and growing objects_ would break a loop
  // over it.
  for (auto& go : objects_)
    if (go->ActiveInHierarchy()) on.push_back(go.get());
  OnObjectActivated(on);
}

void Scene::OnObjectActivated(std::vector<GameObject*>& turnedOn) {
  if (!running_) return;
  // Everything in the batch wakes before anything is enabled.
  ScratchStack<Ref<Component>>::Lease lease(activationScratch_);
  std::vector<Ref<Component>>& refs = *lease;
  for (GameObject* go : turnedOn)
    for (auto& c : go->Components()) refs.emplace_back(c.get());
  // Handles are used since an Awake may remove components later in the batch, in which case Get
  // gives null. The active state is asked again for each one, as an earlier Awake may have
  // switched the object off; it then wakes on a later activation.
  for (auto& r : refs) {
    Component* c = r.Get();
    if (!c || c->InternalState().awoken || !c->gameObject()->ActiveInHierarchy()) continue;
    // Set before the call, so activation triggered from inside Awake does not run it again. An
    // Awake that throws counts as done and is not retried.
    c->InternalState().awoken = true;
    Guarded(c, "Awake", [&] { c->Awake(); });
  }
  for (auto& r : refs) {
    Component* c = r.Get();
    if (!c || !c->InternalState().awoken) continue;
    // Awake above ran for disabled components too; whether OnEnable follows is decided in this
    // call.
    OnComponentEnabledChanged(c);
  }
}

void Scene::OnObjectDeactivated(std::vector<GameObject*>& turnedOff) {
  if (!running_) return;
  Engine* e = Engine::Current();
  ScratchStack<Ref<Component>>::Lease lease(activationScratch_);
  std::vector<Ref<Component>>& refs = *lease;
  for (GameObject* go : turnedOff) {
    // One scratch list serves every object in turn, so the previous object's handles must go
    // first.
    refs.clear();
    for (auto& c : go->Components()) refs.emplace_back(c.get());
    for (auto& r : refs) {
      Component* c = r.Get();
      if (!c) continue;
      if (e) e->sequences.StopAllOwnedBy(c, false);  // delayed calls still come
      if (c->InternalState().enabledInScene) {
        // Cleared before the hook, so that a disable coming from within OnDisable finds nothing
        // left to do.
        c->InternalState().enabledInScene = false;
        Delist(c);
        Guarded(c, "OnDisable", [&] { c->OnDisable(); });
      }
    }
  }
}

// Compares the state the component should have with the one recorded in enabledInScene and acts
// only on a difference, so repeated or needless calls do nothing.
void Scene::OnComponentEnabledChanged(Component* c) {
  if (!running_) return;
  auto& st = c->InternalState();
  if (st.destroyed) return;
  bool want = c->Enabled() && c->gameObject()->ActiveInHierarchy();
  if (want && !st.awoken) {
    st.awoken = true;
    Guarded(c, "Awake", [&] { c->Awake(); });
    // Awake may have disabled the component or switched its object off, so the answer from before
    // it is stale.
    want = c->Enabled() && c->gameObject()->ActiveInHierarchy();
  }
  if (want == st.enabledInScene) return;
  st.enabledInScene = want;
  if (want) {
    // A component that has started goes straight back to the end of its lists; a new one waits for
    // RunStarts. Enabled, disabled and enabled again before starting, it is queued twice, and
    // RunStarts skips the second entry because started is set by then.
    if (st.started) Enlist(c);
    else pendingStart_.emplace_back(c);
    Guarded(c, "OnEnable", [&] { c->OnEnable(); });
  } else {
    Delist(c);
    Guarded(c, "OnDisable", [&] { c->OnDisable(); });
  }
}

// On an inactive object nothing happens yet: awoken stays false, and the component wakes when its
// object is activated.
void Scene::OnComponentAdded(Component* c) {
  if (!running_ || !c->gameObject()->ActiveInHierarchy()) return;
  auto& st = c->InternalState();
  st.awoken = true;
  Guarded(c, "Awake", [&] { c->Awake(); });
  OnComponentEnabledChanged(c);
}

// Bit l of hooks stands for list l: a value of 6 (binary 110) joins lists 1 and 2, so Update and
// LateUpdate but not FixedUpdate. An index of 0 or more means the component is listed already,
// which prevents double entries.
void Scene::Enlist(Component* c) {
  unsigned hooks = c->Type().hooks;
  auto& st = c->InternalState();
  for (int l = 0; l < 3; ++l) {
    if (!(hooks & (1u << l)) || st.dispatchIndex[l] >= 0) continue;
    st.dispatchIndex[l] = int(lists_[l].items.size());
    lists_[l].items.push_back(c);
  }
}

// Leaves a null in the slot instead of erasing it, so the indices stored in other components stay
// right and a pass under way neither skips nor repeats anyone.
void Scene::Delist(Component* c) {
  auto& st = c->InternalState();
  for (int l = 0; l < 3; ++l) {
    int i = st.dispatchIndex[l];
    HookList& hl = lists_[l];
    if (i >= 0 && size_t(i) < hl.items.size() && hl.items[size_t(i)] == c) {
      hl.items[size_t(i)] = nullptr;
      ++hl.holes;
    }
    st.dispatchIndex[l] = -1;
    // With 65 holes a list of 259 slots is compacted (260 > 259), one of 260 is not. During a pass
    // this waits for the end of Dispatch, because moving entries would upset its loop.
    if (!hl.dispatching && hl.holes > 64 && hl.holes * 4 > hl.items.size()) Compact(hl, l);
  }
}

// Closes the gaps in place and keeps the order: [A, null, B] becomes [A, B] and B's index drops
// from 2 to 1. Writing never overtakes reading, and resize keeps the reserved capacity.
void Scene::Compact(HookList& hl, int l) {
  size_t w = 0;
  for (Component* x : hl.items)
    if (x) {
      x->InternalState().dispatchIndex[l] = int(w);
      hl.items[w++] = x;
    }
  hl.items.resize(w);
  hl.holes = 0;
}

void Scene::RunStarts() {
  // A Start may enable further components, which land in the emptied pending list; the loop goes
  // on until none are left, so they start in the same call.
  while (!pendingStart_.empty()) {
    // The batch moves to a scratch list that keeps its storage (a swap with a fresh list would leave
    // the pending list without room, to be allocated again by the next object switched on).
    ScratchStack<Ref<Component>>::Lease lease(activationScratch_);
    std::vector<Ref<Component>>& refs = *lease;
    refs.swap(pendingStart_);
    for (auto& r : refs) {
      Component* c = r.Get();
      if (!c) continue;
      auto& st = c->InternalState();
      if (st.started || !st.enabledInScene || st.destroyed) continue;
      st.started = true;
      Guarded(c, "Start", [&] { c->Start(); });
      // The handle is tested first because st lies inside the component and may be read only while
      // that still exists. One that disabled itself in Start stays out of the lists until it is
      // enabled again.
      if (r && st.enabledInScene && !st.destroyed) Enlist(c);
    }
  }
}

void Scene::Dispatch(int l, void (Component::*hook)(), const char* name) {
  HookList& hl = lists_[l];
  hl.dispatching = true;
  // The count is fixed at the start, so components enlisted by a hook first run in the next pass.
  // Slots are read by index each time, since such an addition may reallocate the vector.
  size_t n = hl.items.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = hl.items[i];
    if (!c) continue;
    try {
      (c->*hook)();
    } catch (const std::exception& e) {
      Log::Error("{} of {} on \"{}\" failed: {}", name, c->Type().name, c->gameObject() ? c->gameObject()->Path() : "?",
                 e.what());
    }
  }
  hl.dispatching = false;
  // Here the minimum of 64 holes does not apply: one hole among 3 slots is enough to compact, one
  // among 4 is not.
  if (hl.holes > 0 && hl.holes * 4 > hl.items.size()) Compact(hl, l);
}

void Scene::RunFixedUpdate() { Dispatch(0, &Component::FixedUpdate, "FixedUpdate"); }
void Scene::RunUpdate() { Dispatch(1, &Component::Update, "Update"); }
void Scene::RunLateUpdate() { Dispatch(2, &Component::LateUpdate, "LateUpdate"); }

std::vector<GameObject*> Scene::Roots() const {
  std::vector<GameObject*> out;
  for (auto& go : objects_)
    if (!go->transform()->Parent()) out.push_back(go.get());
  return out;
}

// Goes by the order of objects_, which is not strictly creation order, since a destroy moves the
// last object into the gap. Objects already marked for destruction are passed over although they
// still exist.
GameObject* Scene::Find(std::string_view name) const {
  for (auto& go : objects_)
    if (go->ActiveInHierarchy() && go->Name() == name && !go->pendingDestroy_) return go.get();
  return nullptr;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
  for (auto& go : objects_)
    if (go->ActiveInHierarchy() && go->CompareTag(tag) && !go->pendingDestroy_) return go.get();
  return nullptr;
}

std::vector<GameObject*> Scene::FindAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto& go : objects_)
    if (go->ActiveInHierarchy() && go->CompareTag(tag) && !go->pendingDestroy_) out.push_back(go.get());
  return out;
}

// The object lives on until FlushDestroys; the flag hides it from the searches and makes a second
// mark a no-op.
void Scene::MarkForDestroy(GameObject* go) {
  if (go->pendingDestroy_) return;
  go->pendingDestroy_ = true;
  destroyObjects_.emplace_back(go);
}

void Scene::MarkForDestroy(Component* c) {
  if (dynamic_cast<Transform*>(c)) {
    TY_ASSERT_FAILED("A transform cannot be destroyed on its own; destroy its object");
    return;
  }
  // No flag guards against a repeat: the first handle destroys the component and a later one no
  // longer resolves.
  destroyComponents_.emplace_back(c);
}

void Scene::FlushDestroys() {
  // OnDisable and OnDestroy hooks may queue more destroys, so the queues are drained in rounds.
  // The limit of 16 stops hooks that keep queuing from holding up the call forever; what remains
  // waits for the next one.
  for (int guard = 0; guard < 16 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++guard) {
    // Swapped with scratch lists, so both queues keep their room for the next destroys.
    {
      ScratchStack<Ref<Component>>::Lease comps(activationScratch_);
      comps->swap(destroyComponents_);
      for (auto& r : *comps)
        if (Component* c = r.Get()) DestroyNow(c);
    }
    ScratchStack<Ref<GameObject>>::Lease objs(objectScratch_);
    objs->swap(destroyObjects_);
    for (auto& r : *objs)
      if (GameObject* g = r.Get()) DestroyNow(g);
  }
}

void Scene::DestroyNow(Component* c) {
  auto& st = c->InternalState();
  if (st.destroyed) return;
  if (Engine* e = Engine::Current()) {
    e->sequences.StopAllOwnedBy(c);
    e->CancelInvoke(c, "");
  }
  if (st.enabledInScene) {
    st.enabledInScene = false;
    Delist(c);
    Guarded(c, "OnDisable", [&] { c->OnDisable(); });
  }
  // Set before OnDestroy, so that enabling the component from that hook is ignored by
  // OnComponentEnabledChanged.
  st.destroyed = true;
  if (st.awoken) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
  GameObject* go = c->gameObject();
  auto& list = go->components_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == c) {
      // Neither c nor st may be touched after this erase.
      list.erase(list.begin() + long(i));
      ++GameObject::componentsVersion_;
      break;
    }
}

void Scene::DestroyNow(GameObject* go) {
  // Children first, deepest first.
  {
    ScratchStack<Ref<GameObject>>::Lease children(objectScratch_);
    // Copied because each child detaches itself from this transform as it is destroyed, which
    // changes the list being read.
    for (Transform* t : go->transform()->Children()) children->emplace_back(t->gameObject());
    for (auto& r : *children)
      if (GameObject* g = r.Get()) DestroyNow(g);
  }
  Engine* e = Engine::Current();
  ScratchStack<Ref<Component>>::Lease lease(activationScratch_);
  std::vector<Ref<Component>>& refs = *lease;
  for (auto& c : go->Components()) refs.emplace_back(c.get());
  for (auto& r : refs) {
    Component* c = r.Get();
    if (!c) continue;
    if (e) {
      e->sequences.StopAllOwnedBy(c);
      e->CancelInvoke(c, "");
    }
    auto& st = c->InternalState();
    if (st.enabledInScene) {
      st.enabledInScene = false;
      Delist(c);
      Guarded(c, "OnDisable", [&] { c->OnDisable(); });
    }
  }
  // A second loop, so all components of the object have had OnDisable before the first OnDestroy.
  for (auto& r : refs) {
    Component* c = r.Get();
    if (!c) continue;
    auto& st = c->InternalState();
    st.destroyed = true;
    if (st.awoken) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
  }
  if (!Ref<GameObject>(go)) return;
  go->transform()->SetParent(nullptr, false);
  size_t idx = go->sceneIndex_;
  if (idx < objects_.size() && objects_[idx].get() == go) {
    // The last object fills the gap: removing index 1 from [A, B, C, D] gives [A, D, C], with D's
    // index set to 1. The dead object is held aside and freed only once the list is whole again.
    // When it is itself the last, the move is skipped, as the slot is already empty.
    std::unique_ptr<GameObject> dead = std::move(objects_[idx]);
    if (idx != objects_.size() - 1) {
      objects_[idx] = std::move(objects_.back());
      objects_[idx]->sceneIndex_ = idx;
    }
    objects_.pop_back();
    dead.reset();
  }
}

// A second call finds no objects and returns, so unloading a scene before its destructor runs is
// fine. A scene that never ran is torn down without hooks.
void Scene::DestroyAll() {
  if (objects_.empty()) return;
  bool wasRunning = running_;
  Engine* e = Engine::Current();
  if (wasRunning) {
    // Every running component sees OnDisable then OnDestroy, as with a single destroy.
    std::vector<Ref<Component>> all;
    std::unordered_set<const Object*> owners;
    for (auto& go : objects_)
      for (auto& c : go->Components()) {
        all.emplace_back(c.get());
        owners.insert(c.get());
      }
    // The sequences and delayed calls of every component end in one pass over each list: one pass
    // per component cost the square of a crowded scene.
    if (e) {
      auto owned = [&owners](const Object* o) { return owners.count(o) != 0; };
      e->sequences.StopAllOwnedByAny(owned);
      e->CancelInvokes(owned);
    }
    for (auto& r : all)
      if (Component* c = r.Get()) {
        // No Delist here, as the dispatch lists are dropped whole further down.
        if (c->InternalState().enabledInScene) {
          c->InternalState().enabledInScene = false;
          Guarded(c, "OnDisable", [&] { c->OnDisable(); });
        }
      }
    for (auto& r : all)
      if (Component* c = r.Get()) {
        c->InternalState().destroyed = true;
        if (c->InternalState().awoken) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
      }
  }
  // Cleared only after the hooks; from here on, activation and enable notifications are ignored
  // while the objects are freed.
  running_ = false;
  for (auto& l : lists_) l = HookList{};
  pendingStart_.clear();
  destroyObjects_.clear();
  destroyComponents_.clear();
  // Break parent links so that no transform points at a freed one while the list is torn down.
  for (auto& go : objects_) {
    go->transform()->children_.clear();
  }
  for (auto& go : objects_) go->transform()->SetParentRaw(nullptr);
  objects_.clear();
}

}  // namespace ty
