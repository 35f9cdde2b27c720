#pragma once
// A scene: the objects of one level and the dispatch lists of their running components.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/gameobject.h"
#include "platform/core/scratch.h"
#include "platform/core/services.h"

namespace ty {

class Scene {
 public:
  explicit Scene(std::string name = "Scene", int buildIndex = -1);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& Name() const { return name_; }
  int BuildIndex() const { return buildIndex_; }

  // The scene-wide services its components offered (see services.h).
  Services services;

  // A new object at the root (or under `parent`), with its transform.
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  // Takes an object tree built elsewhere (a template clone) into this scene.
  void Adopt(GameObject* root);

  // Runs the hooks of every active object: Awake for all, then OnEnable for all. Objects created in
  // a running scene wake as they are created or activated.
  void Activate();
  bool Running() const { return running_; }

  std::vector<GameObject*> Roots() const;
  const std::vector<std::unique_ptr<GameObject>>& Objects() const { return objects_; }
  size_t ObjectCount() const { return objects_.size(); }
  GameObject* Find(std::string_view name) const;        // first active object with that name
  GameObject* FindWithTag(std::string_view tag) const;  // first active object with that tag
  std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;

  // ---- used by the engine's frame loop ----
  void RunStarts();
  void RunFixedUpdate();
  void RunUpdate();
  void RunLateUpdate();
  void FlushDestroys();
  void DestroyAll();  // the scene is being unloaded
  void MarkForDestroy(GameObject* go);
  void MarkForDestroy(Component* c);

  // ---- used by GameObject and Component ----
  void OnObjectActivated(std::vector<GameObject*>& turnedOn);
  void OnObjectDeactivated(std::vector<GameObject*>& turnedOff);
  void OnComponentEnabledChanged(Component* c);
  void OnComponentAdded(Component* c);
  void Register(GameObject* go);

 private:
  void Enlist(Component* c);
  void Delist(Component* c);
  void DestroyNow(GameObject* go);
  void DestroyNow(Component* c);

  std::string name_;
  int buildIndex_;
  bool running_ = false;
  std::vector<std::unique_ptr<GameObject>> objects_;
  // Started, enabled components of active objects that override a hook, in enable order.
  struct HookList {
    std::vector<Component*> items;
    size_t holes = 0;
    bool dispatching = false;
  };
  void Dispatch(int list, void (Component::*hook)(), const char* name);
  static void Compact(HookList& l, int list);
  HookList lists_[3];
  std::vector<Ref<Component>> pendingStart_;        // handles: one may be destroyed before it starts
  ScratchStack<Ref<Component>> activationScratch_;  // also the destroys' lists of components
  ScratchStack<Ref<GameObject>> objectScratch_;
  std::vector<Ref<GameObject>> destroyObjects_;
  std::vector<Ref<Component>> destroyComponents_;
};

}  // namespace ty
