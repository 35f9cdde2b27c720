#pragma once
// Effect objects (the big explosion) are created once when the scene starts and reused, so play never
// pays for creating them. A copy is free while switched off and in use while switched on.
#include <string>
#include <vector>

#include "platform/core/gameobject.h"

namespace ty {

// One template of the pool and how many copies of it to create.
struct PoolItem {
  TY_STRUCT(PoolItem)
  Ref<GameObject> objectToSpawn;
  int amountToSpawn = 3;

  GameObject* ObjectToSpawn() const { return objectToSpawn.Get(); }
  int AmountToSpawn() const { return amountToSpawn; }
};

// On each pooled template (hence on each copy): the name copies are asked for by.
class PooledItem : public Component {
  TY_OBJECT(PooledItem)
 public:
  std::string key;
  const std::string& Key() const { return key; }
};

// A scene service (Services, the first live one).
class PoolingSystem : public Component {
  TY_OBJECT(PoolingSystem)
 public:
  std::vector<PoolItem> objectsToSpawn;
  std::vector<Ref<GameObject>> pooledObjects;  // every copy, in creation order

  // A switched-off copy carrying `key` (exact match), or none. It is handed out still switched off at
  // its last position: the caller places it and switches it on. The pool never grows.
  GameObject* GetObject(const std::string& key) const;

  // Creates every copy, switched off, under this object at the world origin.
  void SpawnObjects();

  void Awake() override;
  void Start() override { SpawnObjects(); }
};

}  // namespace ty
