#include "game/inventory/player_equipment.h"

#include <functional>

#include "game/player/ragdoll.h"
#include "platform/core/services.h"

namespace ty {

void PlayerEquipment::Awake() { Services::Offer(this, Services::kLastToWake); }

TY_REGISTER(PlayerEquipment) {
  t.Base<Component>();
  t.Method("HideEquipment", &PlayerEquipment::HideEquipment);
  t.Method("ShowEquipment", &PlayerEquipment::ShowEquipment);
}

void PlayerEquipment::HideEquipment() {
  renderers.clear();
  std::function<void(Transform*, bool)> walk = [&](Transform* t, bool held) {
    GameObject* go = t->gameObject();
    if (!go->ActiveInHierarchy()) return;
    held = held || go->GetName() == "ItemHandler";
    if (held)
      for (MeshRenderer* r : go->GetComponents<MeshRenderer>())
        if (r->enabled()) renderers.emplace_back(r);
    for (Transform* c : t->Children()) walk(c, held);
  };
  walk(transform(), false);
  // A limp character's bones hang outside it, in the ragdoll's container.
  if (vRagdoll* rd = GetComponent<vRagdoll>())
    if (Transform* hips = rd->characterHips.Get(); hips && !hips->IsChildOf(transform())) walk(hips, false);
  for (auto& r : renderers) r->SetEnabled(false);
}

void PlayerEquipment::ShowEquipment() {
  for (auto& r : renderers)
    if (MeshRenderer* m = r.Get()) m->SetEnabled(true);
}

}  // namespace ty
