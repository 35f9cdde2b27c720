#include "game/world/pooling_system.h"

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/render/particle_system.h"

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
  // Each copy is made under a switched-off holder and switched off before it joins the pool, so that
  // nothing of it wakes (an effect would play) before it is first used.
  Scene* scene = gameObject()->GetScene();
  GameObject* holder = scene ? scene->CreateObject("PoolHolder", transform()) : nullptr;
  if (holder) holder->SetActive(false);
  for (size_t i = 0; i < objectsToSpawn.size(); ++i) {
    GameObject* original = objectsToSpawn[i].ObjectToSpawn();
    if (!original) {
      Log::Error("{}: pool entry {} has no object to spawn", gameObject()->Path(), i);
      continue;
    }
    for (int n = 0; n < objectsToSpawn[i].AmountToSpawn(); ++n) {
      GameObject* copy = Instantiate(original, holder ? holder->transform() : nullptr);
      if (!copy) break;
      copy->SetActive(false);
      // Their particles' room too: the first blast of a copy allocates nothing.
      for (ParticleSystem* ps : copy->GetComponentsInChildren<ParticleSystem>(true)) ps->Reserve();
      copy->transform()->SetParent(transform());
      copy->transform()->SetPosition(Vec3(0));
      pooledObjects.push_back(Ref<GameObject>(copy));
    }
  }
  if (holder) Destroy(holder);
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
