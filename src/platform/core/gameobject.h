#pragma once
// Scene objects, components and transforms.
//
// An object is active in its scene only if it and all its parents are active. A component's hooks
// run while it is enabled and its object is active in a running scene:
//   Awake once when its object first becomes active (all of a batch wake before any OnEnable);
//   OnEnable / OnDisable on every change of "enabled and active";
//   Start once, before the component's first step or frame hook;
//   FixedUpdate per physics step, Update per frame, LateUpdate after animation;
//   OnDestroy when destroyed (only if it woke).
// Template objects (loaded from content/templates) belong to no scene and never run hooks.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/reflect.h"
#include "platform/core/sequence.h"
#include "platform/math/math.h"

namespace ty {

class GameObject;
class Transform;
class Scene;
class Collider;
struct Collision;

namespace detail {
const bool* DestroyedFlagOf(Object* owner);  // events.h: a listener's owner, watched
}  // namespace detail

enum class Space { World, Self };

class Component : public Object {
  TY_OBJECT(Component)
  friend GameObject* CloneTree(const GameObject*, Scene*, Transform*, const Vec3*, const Quat*);

 public:
  Component() = default;
  ~Component() override;
  using HookRoot = Component;

  GameObject* gameObject() const { return go_; }
  Transform* transform() const;
  const std::string& Tag() const;
  bool CompareTag(std::string_view t) const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool IsActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

  // ---- lifecycle hooks ----
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Physics reports, delivered to the components of the collider's object and of the body's object.
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}

  // ---- timed sequences (stopped when this object is deactivated or destroyed) ----
  SequenceHandle StartSequence(Sequence s);
  void StopSequence(const SequenceHandle& h);
  void StopAllSequences();

  // ---- delayed calls of this component's own operations, typed ----
  // Calls `member` once after `seconds` of game time: After(2.f, &ActiveProp::EnableEvents). Unlike a
  // sequence it comes even if the object is switched off meanwhile, and it may be set while the object
  // is off; only destroying the component or the handle's Stop ends it (StopAllSequences does not).
  template <class T>
  SequenceHandle After(float seconds, void (T::*member)());
  // The same, first after `delay` and then every `period` seconds of game time.
  template <class T>
  SequenceHandle Every(float delay, float period, void (T::*member)());

  // ---- named delayed calls (scaled time; an operation of this component registered by name) ----
  // Game code uses After and Every, whose operation is checked when it compiles; these by-name
  // forms stay for names that come from data.
  void Invoke(std::string_view method, float delay);
  void InvokeRepeating(std::string_view method, float delay, float rate);
  void CancelInvoke(std::string_view method);
  void CancelInvoke();
  bool IsInvoking(std::string_view method) const;
  bool IsInvoking() const;

  // Starts a sequence that behaves as a delayed call (see After).
  SequenceHandle StartDelayedCall(Sequence s);

  // Destroyed (its OnDestroy has run or is running); a reference to it reads as none.
  bool IsDestroyed() const { return state_.destroyed; }
  bool HasAwoken() const { return state_.awoken; }
  std::string contentId;  // the id the level content gave it, if any

  // What the scene keeps of a component: only the scene changes it (the frame's lists, wake-up,
  // enable and destroy), and the objects and clones read it.
  struct State {
    bool awoken = false, started = false, enabledInScene = false, destroyed = false;
    int dispatchIndex[3] = {-1, -1, -1};  // place in the scene's fixed, frame and late lists
  };

 private:
  friend class GameObject;
  friend class Scene;
  friend const bool* detail::DestroyedFlagOf(Object* owner);
  State& InternalState() { return state_; }
  const State& InternalState() const { return state_; }
  GameObject* go_ = nullptr;
  bool enabled_ = true;
  State state_;
};

// Something outside the scene that follows where some transforms are (the physics world): each
// transform it watches lists itself in `moved` the first time its world pose changes after the list
// was emptied, so the watcher looks only at what moved. Changes made while `paused` (the watcher's
// own write-back) are not listed.
struct TransformWatch {
  std::vector<Transform*> moved;
  bool paused = false;
};

class Transform final : public Component {
  TY_OBJECT(Transform)
 public:
  ~Transform() override;
  Vec3 LocalPosition() const { return lpos_; }
  void SetLocalPosition(Vec3 p);
  Quat LocalRotation() const { return lrot_; }
  void SetLocalRotation(Quat q);
  Vec3 LocalEulerAngles() const { return EulerAngles(lrot_); }
  void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Euler(e)); }
  Vec3 LocalScale() const { return lscale_; }
  void SetLocalScale(Vec3 s);

  Vec3 Position() const;
  void SetPosition(Vec3 p);
  Quat Rotation() const;
  void SetRotation(Quat q);
  Vec3 EulerAnglesWorld() const { return EulerAngles(Rotation()); }
  void SetEulerAnglesWorld(Vec3 e) { SetRotation(Euler(e)); }
  void SetPositionAndRotation(Vec3 p, Quat q);
  Vec3 LossyScale() const;

  const Mat4& LocalToWorld() const;
  Mat4 WorldToLocal() const;
  Vec3 TransformPoint(Vec3 p) const;
  Vec3 InverseTransformPoint(Vec3 p) const;
  Vec3 TransformDirection(Vec3 d) const { return Rotation() * d; }
  Vec3 InverseTransformDirection(Vec3 d) const { return glm::inverse(Rotation()) * d; }
  Vec3 TransformVector(Vec3 v) const;
  Vec3 InverseTransformVector(Vec3 v) const;
  Vec3 Forward() const { return Rotation() * vec3::forward; }
  Vec3 Right() const { return Rotation() * vec3::right; }
  Vec3 Up() const { return Rotation() * vec3::up; }
  void SetForward(Vec3 f) { SetRotation(LookRotation(f)); }

  void Translate(Vec3 d, Space space = Space::Self);
  void Rotate(Vec3 euler, Space space = Space::Self);
  void RotateAround(Vec3 point, Vec3 axis, float deg);
  void LookAt(Vec3 target, Vec3 up = vec3::up);

  Transform* Parent() const { return parent_; }
  void SetParent(Transform* p, bool worldPositionStays = true);
  Transform* Root();
  int ChildCount() const { return int(children_.size()); }
  Transform* GetChild(int i) const { return children_[size_t(i)]; }
  const std::vector<Transform*>& Children() const { return children_; }
  // Direct child by name, or a path "a/b/c".
  Transform* Find(std::string_view path) const;
  // Any descendant by name, depth first.
  Transform* FindDeep(std::string_view name) const;
  bool IsChildOf(const Transform* other) const;
  int SiblingIndex() const;
  void SetSiblingIndex(int i);
  void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
  void SetAsFirstSibling() { SetSiblingIndex(0); }

  // Grows whenever this transform's world pose may have changed (its own or an ancestor's change).
  uint64_t ChangeStamp() const { return stamp_; }
  // Changes when this transform's own local pose or its parent changes (not an ancestor's move). All
  // transforms count on one counter, so a change has a larger value than any change before it.
  uint64_t LocalStamp() const { return localStamp_; }

  // Watching by one TransformWatch, counted (a body and its colliders may watch the same transform).
  bool Watch(TransformWatch* w);  // false (and an error line) when another watch has it
  void Unwatch();
  // Taken off its watch's `moved` list by the watcher, which may list it again.
  void ClearListed() { listed_ = false; }

 private:
  friend class GameObject;
  friend class Scene;
  friend GameObject* CloneTree(const GameObject*, Scene*, Transform*, const Vec3*, const Quat*);
  void MarkDirty();  // its own change
  void MarkMoved();  // its own or an ancestor's
  void SetParentRaw(Transform* p) { parent_ = p; }
  // What a move reads and writes first (the physics writes every moving body's pose back), the
  // cached matrix last.
  Vec3 lpos_{0};
  Quat lrot_{1, 0, 0, 0};
  Transform* parent_ = nullptr;
  mutable bool dirty_ = true;
  bool listed_ = false;  // in watch_->moved
  uint32_t watchers_ = 0;
  TransformWatch* watch_ = nullptr;
  uint64_t stamp_ = 1;
  uint64_t localStamp_ = 0;
  std::vector<Transform*> children_;
  Vec3 lscale_{1};
  mutable Mat4 world_{1};
};

class GameObject final : public Object {
  TY_OBJECT(GameObject)
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  Transform* transform() const { return transform_; }
  Scene* GetScene() const { return scene_; }
  bool IsTemplate() const { return scene_ == nullptr; }

  const std::string& Tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int Layer() const { return layer_; }
  void SetLayer(int l) {
    if (l != layer_) ++layersVersion_;
    layer_ = l;
  }
  // Grows whenever any object's layer changes: what filters by layer checks it.
  static uint64_t LayersVersion() { return layersVersion_; }

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool a);

  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponentOfType(std::make_unique<T>()));
  }
  Component* AddComponent(const TypeInfo& type);
  Component* AddComponentOfType(std::unique_ptr<Component> c);
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  // Grows whenever any object gains or loses a component: caches of what objects hold check it.
  static uint64_t ComponentsVersion() { return componentsVersion_; }

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  Component* GetComponentByType(const TypeInfo& t) const;

  // Path of names from the root, for error lines: "Yard/Cannons/Cannon (1)".
  std::string Path() const;

  // Marked for destruction at the end of this frame (Destroy): finds and lists pass it over.
  bool PendingDestroy() const { return pendingDestroy_; }
  std::string contentId;  // the id the level content gave it, if any

 private:
  // What only the scene (and the hierarchy) change: the scene it is in, its place in the scene's
  // list, the destroy mark and whether it counts as active in the hierarchy.
  void SetSceneInternal(Scene* s) { scene_ = s; }
  void UpdateActiveInHierarchy(bool parentActive);
  bool pendingDestroy_ = false;
  size_t sceneIndex_ = size_t(-1);

  friend class Transform;
  friend class Component;
  friend class Scene;
  friend GameObject* CloneTree(const GameObject*, Scene*, Transform*, const Vec3*, const Quat*);
  void CollectActivation(bool parentActive, std::vector<GameObject*>& turnedOn, std::vector<GameObject*>& turnedOff);
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  Transform* transform_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  static inline uint64_t componentsVersion_ = 1;
  static inline uint64_t layersVersion_ = 1;
};

// Destroys an object or component at the end of the frame (after `delay` seconds of scaled time).
void Destroy(Object* o, float delay = 0.f);
// Clones a template or a scene object into the active scene.
GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject* original, Vec3 position, Quat rotation, Transform* parent = nullptr);
// Clones `original`'s tree and every registered field; references inside the tree point to the copies.
// The clone is posed (world position and rotation, when given) before any of its components wake.
GameObject* CloneTree(const GameObject* original, Scene* into, Transform* parent, const Vec3* pos = nullptr,
                      const Quat* rot = nullptr);

// ---- template bodies ----
namespace detail {
template <class T>
Sequence CallAfter(T* self, void (T::*member)(), float seconds) {
  co_await WaitSeconds{seconds};
  (self->*member)();
}
template <class T>
Sequence CallEvery(T* self, void (T::*member)(), float delay, float period) {
  // Due times are counted from the start, so the calls do not drift by a frame each period.
  double due = ScaledClock() + delay;
  for (;;) {
    co_await WaitUntilTime{due};
    (self->*member)();
    due += period;
  }
}
void NotAnOperationOf(const Component* c);
}  // namespace detail

template <class T>
SequenceHandle Component::After(float seconds, void (T::*member)()) {
  static_assert(std::is_base_of_v<Component, T>, "a delayed call belongs to a component");
  T* self = dynamic_cast<T*>(this);
  if (!self || !member) {
    detail::NotAnOperationOf(this);
    return {};
  }
  return StartDelayedCall(detail::CallAfter(self, member, seconds));
}
template <class T>
SequenceHandle Component::Every(float delay, float period, void (T::*member)()) {
  static_assert(std::is_base_of_v<Component, T>, "a delayed call belongs to a component");
  T* self = dynamic_cast<T*>(this);
  if (!self || !member) {
    detail::NotAnOperationOf(this);
    return {};
  }
  // A period of zero would call it over and over within one frame's wait.
  return StartDelayedCall(detail::CallEvery(self, member, delay, period > 0.0001f ? period : 0.0001f));
}

template <class T>
T* Component::GetComponent() const {
  return go_->GetComponent<T>();
}
template <class T>
std::vector<T*> Component::GetComponents() const {
  return go_->GetComponents<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool inc) const {
  return go_->GetComponentInChildren<T>(inc);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
  return go_->GetComponentsInChildren<T>(inc);
}
template <class T>
T* Component::GetComponentInParent() const {
  return go_->GetComponentInParent<T>();
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_ && scene_) return nullptr;
  if (auto* c = GetComponent<T>()) return c;
  for (Transform* ch : transform_->Children())
    if (auto* c = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return c;
  return nullptr;
}
template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::function<void(const GameObject*)> walk = [&](const GameObject* g) {
    if (!includeInactive && !g->activeInHierarchy_ && g->scene_) return;
    for (auto* c : g->GetComponents<T>()) out.push_back(c);
    for (Transform* ch : g->transform_->Children()) walk(ch->gameObject());
  };
  walk(this);
  return out;
}
template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = transform_; t; t = t->Parent())
    if (auto* c = t->gameObject()->GetComponent<T>()) return c;
  return nullptr;
}

template <class T>
T* Cast(Object* o) {
  return dynamic_cast<T*>(o);
}
template <class T>
const T* Cast(const Object* o) {
  return dynamic_cast<const T*>(o);
}

}  // namespace ty
