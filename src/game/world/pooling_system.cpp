/*
 * Fills a pool of switched-off copies when the scene starts and lends them out by key. Start runs
 * SpawnObjects, which appends each copy to pooledObjects, and GetObject later searches that list.
 * No record of loans is kept: a copy's active state alone tells whether it is taken, so switching
 * it off gives it back.
 */
#include "game/world/pooling_system.h"

#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(PoolItem) {
  t.Field("objectToSpawn", &PoolItem::objectToSpawn);
  t.CountField("amountToSpawn", &PoolItem::amountToSpawn, 0, 1000);
}

TY_REGISTER(PooledItem) {
  t.Base<Component>();
  t.Field("key", &PooledItem::key);
}

TY_REGISTER(PoolingSystem) {
  t.Base<Component>();
  t.Field("objectsToSpawn", &PoolingSystem::objectsToSpawn);
}

void PoolingSystem::Awake() { Services::Offer(this, Services::kFirstLive); }

void PoolingSystem::SpawnObjects() {
  for (size_t i = 0; i < objectsToSpawn.size(); ++i) {
    GameObject* original = objectsToSpawn[i].ObjectToSpawn();
    if (!original) {
      Log::Error("{}: pool entry {} has no object to spawn", gameObject()->Path(), i);
      continue;
    }
    for (int n = 0; n < objectsToSpawn[i].AmountToSpawn(); ++n) {
      GameObject* copy = Instantiate(original);
      if (!copy) break;
      copy->transform()->SetParent(transform());
      copy->SetActive(false);
      copy->transform()->SetPosition(Vec3(0));
      pooledObjects.push_back(Ref<GameObject>(copy));
    }
  }
}

GameObject* PoolingSystem::GetObject(const std::string& key) const {
  for (const Ref<GameObject>& ref : pooledObjects) {
    GameObject* go = ref.Get();  // a copy destroyed by someone else reads as none
    // The whole parent chain counts, so a copy switched on under a switched-off parent still reads
    // as free.
    if (!go || go->ActiveInHierarchy()) continue;
    PooledItem* item = go->GetComponent<PooledItem>();
    if (item && item->Key() == key) return go;
  }
  return nullptr;
}

}  // namespace ty
