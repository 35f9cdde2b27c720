/*
 * Carries out changes of pose, parent, activity and component list, and passes on what follows
 * from them. A pose setter stores only local values and marks the subtree dirty; the world matrix
 * is rebuilt when next read, through the parents. Changing the active flag or the parent
 * recomputes activity down the tree, then tells the scene which objects flipped. Timed sequences
 * and delayed calls go to the current engine, and without one these requests do nothing. Objects
 * outside a scene keep their flags and lists but notify no one.
 */
#include "platform/core/gameobject.h"

#include "platform/core/scratch.h"

#include <algorithm>

#include "platform/core/assert.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace ty {

TY_REGISTER(Component) {}
TY_REGISTER(Transform) { t.Base<Component>(); }
TY_REGISTER(GameObject) {}

// ---- Component ------------------------------------------------------------------------------

Component::~Component() = default;

Transform* Component::transform() const { return go_ ? go_->transform() : nullptr; }
// Tag and CompareTag need a component that is attached to an object; transform() above also works
// on a detached one.
const std::string& Component::Tag() const { return go_->Tag(); }
bool Component::CompareTag(std::string_view t) const { return go_->CompareTag(t); }

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // The flag is stored first, so the scene finds the new value when it is told.
  if (go_ && go_->GetScene()) go_->GetScene()->OnComponentEnabledChanged(this);
}

bool Component::IsActiveAndEnabled() const { return enabled_ && go_ && go_->ActiveInHierarchy(); }

SequenceHandle Component::StartSequence(Sequence s) {
  Engine* e = Engine::Current();
  if (!e) return {};
  if (!go_ || !go_->ActiveInHierarchy()) {
    Log::Error("Sequence cannot start: object \"{}\" is inactive", go_ ? go_->Name() : std::string("?"));
    return {};
  }
  return e->sequences.Start(std::move(s), this);
}

void Component::StopSequence(const SequenceHandle& h) {
  SequenceHandle copy = h;
  copy.Stop();
}

void Component::StopAllSequences() {
  if (Engine* e = Engine::Current()) e->sequences.StopAllOwnedBy(this, false);
}

SequenceHandle Component::StartDelayedCall(Sequence s) {
  Engine* e = Engine::Current();
  if (!e || !go_) return {};
  return e->sequences.Start(std::move(s), this, true);
}

void detail::NotAnOperationOf(const Component* c) {
  TY_ASSERT_FAILED("A delayed call on {} \"{}\" names an operation of another type", c->Type().name,
                   c->gameObject() ? c->gameObject()->Path() : std::string("?"));
}

void Component::Invoke(std::string_view method, float delay) {
  if (Engine* e = Engine::Current()) e->Invoke(this, method, delay);
}
void Component::InvokeRepeating(std::string_view method, float delay, float rate) {
  // The floor keeps the period above zero: a rate of 0 repeats every 0.0001 seconds.
  if (Engine* e = Engine::Current()) e->Invoke(this, method, delay, std::max(rate, 0.0001f));
}
void Component::CancelInvoke(std::string_view method) {
  if (Engine* e = Engine::Current()) e->CancelInvoke(this, method);
}
void Component::CancelInvoke() {
  if (Engine* e = Engine::Current()) e->CancelInvoke(this, "");
}
bool Component::IsInvoking(std::string_view method) const {
  Engine* e = Engine::Current();
  return e && e->IsInvoking(this, method);
}
bool Component::IsInvoking() const {
  Engine* e = Engine::Current();
  return e && e->IsInvoking(this, "");
}

// ---- Transform ------------------------------------------------------------------------------

namespace {
uint64_t g_localChanges = 0;
}  // namespace

void Transform::MarkDirty() {
  localStamp_ = ++g_localChanges;
  MarkMoved();
}

// Visits the whole subtree even if it is already dirty, because every change must raise each
// descendant's stamp and may have to list it with its watch.
void Transform::MarkMoved() {
  dirty_ = true;
  ++stamp_;
  if (watch_ && !listed_ && !watch_->paused) {
    listed_ = true;
    watch_->moved.push_back(this);
  }
  for (Transform* c : children_) c->MarkMoved();
}

Transform::~Transform() {
  // Its object is going away with components still watching it: they stop without touching it.
  if (watch_ && listed_) std::erase(watch_->moved, this);
}

// Each call that returns true needs its own Unwatch. With a body and two colliders on one
// transform the count is 3, and only the third Unwatch lets go of the watch.
bool Transform::Watch(TransformWatch* w) {
  if (watch_ && watch_ != w) {
    TY_ASSERT_FAILED("Transform of \"{}\" is already followed by another world", gameObject()->Path());
    return false;
  }
  watch_ = w;
  ++watchers_;
  return true;
}

void Transform::Unwatch() {
  // The zero test comes before the decrement, so the unsigned count cannot wrap.
  if (!watch_ || watchers_ == 0 || --watchers_ > 0) return;
  if (listed_) std::erase(watch_->moved, this);
  listed_ = false;
  watch_ = nullptr;
}

void Transform::SetLocalPosition(Vec3 p) {
  lpos_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(Quat q) {
  lrot_ = glm::normalize(q);
  MarkDirty();
}
void Transform::SetLocalScale(Vec3 s) {
  lscale_ = s;
  MarkDirty();
}

// Climbs only as far as the nearest clean ancestor. The result refers to the cached matrix, so a
// later read after a move changes it in place; copy it to keep an old pose.
const Mat4& Transform::LocalToWorld() const {
  if (dirty_) {
    Mat4 local = TRS(lpos_, lrot_, lscale_);
    world_ = parent_ ? parent_->LocalToWorld() * local : local;
    dirty_ = false;
  }
  return world_;
}

Mat4 Transform::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

Vec3 Transform::Position() const { return Vec3(LocalToWorld()[3]); }

void Transform::SetPosition(Vec3 p) {
  // With an unrotated parent at x = 10 and scale 2, a world x of 14 is stored as local x 2.
  lpos_ = parent_ ? Vec3(parent_->WorldToLocal() * Vec4(p, 1.f)) : p;
  MarkDirty();
}

Quat Transform::Rotation() const { return parent_ ? parent_->Rotation() * lrot_ : lrot_; }

void Transform::SetRotation(Quat q) {
  // Solves parent * local = q for local.
  lrot_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * q : q);
  MarkDirty();
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
  if (parent_) {
    lpos_ = Vec3(parent_->WorldToLocal() * Vec4(p, 1.f));
    lrot_ = glm::normalize(glm::inverse(parent_->Rotation()) * q);
  } else {
    lpos_ = p;
    lrot_ = glm::normalize(q);
  }
  // Both parts are written before the one mark, so the subtree is walked once instead of twice.
  MarkDirty();
}

// Multiplies scales axis by axis and ignores rotation, so it is only approximate under a rotated
// child of an unevenly scaled parent.
Vec3 Transform::LossyScale() const { return parent_ ? parent_->LossyScale() * lscale_ : lscale_; }

Vec3 Transform::TransformPoint(Vec3 p) const { return Vec3(LocalToWorld() * Vec4(p, 1.f)); }
Vec3 Transform::InverseTransformPoint(Vec3 p) const { return Vec3(WorldToLocal() * Vec4(p, 1.f)); }
// The 0 in w drops the translation; scale still applies, unlike in TransformDirection.
Vec3 Transform::TransformVector(Vec3 v) const { return Vec3(LocalToWorld() * Vec4(v, 0.f)); }
Vec3 Transform::InverseTransformVector(Vec3 v) const { return Vec3(WorldToLocal() * Vec4(v, 0.f)); }

void Transform::Translate(Vec3 d, Space space) {
  SetPosition(Position() + (space == Space::Self ? TransformDirection(d) : d));
}

void Transform::Rotate(Vec3 euler, Space space) {
  Quat q = Euler(euler);
  if (space == Space::Self) SetLocalRotation(lrot_ * q);
  else SetRotation(q * Rotation());
}

void Transform::RotateAround(Vec3 point, Vec3 axis, float deg) {
  Quat q = AngleAxis(deg, axis);
  // Moving leaves the rotation alone, so the next line still turns the original one. Half a turn
  // about the up axis through the origin takes (1, 0, 0) to (-1, 0, 0).
  SetPosition(point + q * (Position() - point));
  SetRotation(q * Rotation());
}

void Transform::LookAt(Vec3 target, Vec3 up) {
  Vec3 d = target - Position();
  // A target within about 1e-6 units gives no usable direction, so the rotation stays as it is.
  if (SqrMagnitude(d) > 1e-12f) SetRotation(LookRotation(d, up));
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (p == parent_ || p == this) return;
  // A cycle would make every walk up the parents endless.
  if (p && p->IsChildOf(this)) {
    TY_ASSERT_FAILED("Cannot parent \"{}\" under its own child", gameObject()->Name());
    return;
  }
  // Read before parent_ changes, since all three are computed through the old parent.
  Vec3 wp = Position();
  Quat wr = Rotation();
  Vec3 ws = LossyScale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = p;
  if (p) p->children_.push_back(this);
  if (worldPositionStays) {
    if (p) {
      lpos_ = Vec3(p->WorldToLocal() * Vec4(wp, 1.f));
      lrot_ = glm::normalize(glm::inverse(p->Rotation()) * wr);
      Vec3 ps = p->LossyScale();
      // World scale 6 under a parent of scale 2 becomes local 3. An axis where the parent's scale
      // is 0 cannot be divided and takes the world value.
      lscale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z);
    } else {
      lpos_ = wp;
      lrot_ = wr;
      lscale_ = ws;
    }
  }
  // Needed even when the local values were kept, because the new parent alone moves the subtree.
  MarkDirty();
  GameObject* go = gameObject();
  if (go->GetScene()) go->UpdateActiveInHierarchy(p ? p->gameObject()->ActiveInHierarchy() : true);
}

Transform* Transform::Root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

// An empty path returns this transform. Among siblings of the same name only the first is
// followed: "a/b" gives null if the first "a" has no "b", even if a second one does.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject()->Name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return const_cast<Transform*>(cur);
}

Transform* Transform::FindDeep(std::string_view name) const {
  for (Transform* c : children_) {
    if (c->gameObject()->Name() == name) return c;
    if (Transform* d = c->FindDeep(name)) return d;
  }
  return nullptr;
}

// A transform counts as its own child here.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

int Transform::SiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return int(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int i) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // The index applies to the list without this transform: in A, B, C, moving A to 1 gives B, A, C.
  // Larger values mean last.
  i = std::clamp(i, 0, int(s.size()));
  s.insert(s.begin() + i, this);
}

// ---- GameObject -----------------------------------------------------------------------------

GameObject::GameObject(std::string name) {
  name_ = std::move(name);
  auto t = std::make_unique<Transform>();
  // Wired by hand, because AddComponentOfType rejects transforms. The component list owns it, and
  // transform_ only points to it.
  t->go_ = this;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  ++componentsVersion_;
  // Cleared before the list is freed, so a component's destructor sees no object rather than a
  // half-destroyed one.
  for (auto& c : components_) c->go_ = nullptr;
}

Component* GameObject::AddComponent(const TypeInfo& type) {
  if (!type.isComponent || !type.create) {  // content names only creatable ones (the loader checks)
    TY_ASSERT_FAILED("\"{}\" is not a component type that can be created", type.name);
    return nullptr;
  }
  std::unique_ptr<Component> c(static_cast<Component*>(type.create()));
  return AddComponentOfType(std::move(c));
}

Component* GameObject::AddComponentOfType(std::unique_ptr<Component> c) {
  TY_ASSERT(!Cast<Transform>(c.get()), "\"{}\" has its transform already", name_);
  // The owner is set and the component listed before the scene hears of it, so the scene can reach
  // its object.
  c->go_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  ++componentsVersion_;
  if (scene_) scene_->OnComponentAdded(raw);
  return raw;
}

Component* GameObject::GetComponentByType(const TypeInfo& t) const {
  for (auto& c : components_)
    if (!c->IsDestroyed() && c->Type().IsA(t)) return c.get();
  return nullptr;
}

std::string GameObject::Path() const {
  std::string p = name_;
  for (Transform* t = transform_->Parent(); t; t = t->Parent()) p = t->gameObject()->Name() + "/" + p;
  return p;
}

void GameObject::SetActive(bool a) {
  if (activeSelf_ == a) return;
  activeSelf_ = a;
  if (!scene_) return;
  Transform* p = transform_->Parent();
  UpdateActiveInHierarchy(p ? p->gameObject()->ActiveInHierarchy() : true);
}

// Lists only objects whose effective state flips, parents before children. When a parent goes off,
// a child with its own flag off was inactive already and is not listed.
void GameObject::CollectActivation(bool parentActive, std::vector<GameObject*>& on, std::vector<GameObject*>& off) {
  bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    (now ? on : off).push_back(this);
  }
  for (Transform* c : transform_->Children()) c->gameObject()->CollectActivation(now, on, off);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  static thread_local ScratchStack<GameObject*> scratch;
  ScratchStack<GameObject*>::Lease onLease(scratch), offLease(scratch);
  std::vector<GameObject*>& on = *onLease;
  std::vector<GameObject*>& off = *offLease;
  // The whole subtree's flags are settled before the scene is told, so code it runs in response
  // sees the final state everywhere.
  CollectActivation(parentActive, on, off);
  if (!scene_) return;
  if (!off.empty()) scene_->OnObjectDeactivated(off);
  if (!on.empty()) scene_->OnObjectActivated(on);
}

}  // namespace ty
