#include "game/world/object_state_utility.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(ObjectStateUtility) { t.Base<Component>(); }

void ObjectStateUtility::Awake() {
  Services::Offer(this, Services::kLastToWake);
  // The run report names the objects held off right now (exploded props waiting to come back).
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    if (Services::Find<ObjectStateUtility>() != this) return;
    nlohmann::json names = nlohmann::json::array();
    for (auto& go : heldOff_)
      if (go) names.push_back(go->Name());
    r["heldOff"] = names;
  });
}

void ObjectStateUtility::DisableObjectFor(GameObject* gameObject, float duration) {
  if (!gameObject) return;
  StartSequence(DisableFor(Ref<GameObject>(gameObject), duration));
}

Sequence ObjectStateUtility::DisableFor(Ref<GameObject> target, float duration) {
  target->SetActive(false);
  heldOff_.push_back(target);
  co_await WaitSeconds{duration};
  std::erase_if(heldOff_, [&](const Ref<GameObject>& g) { return g.Get() == target.Get() || !g; });
  // The object may have been destroyed meanwhile (a placed prop removed in build mode).
  if (GameObject* go = target.Get()) go->SetActive(true);
}

}  // namespace ty
