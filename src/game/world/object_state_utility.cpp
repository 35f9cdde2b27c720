#include "game/world/object_state_utility.h"

namespace ty {

Ref<ObjectStateUtility> ObjectStateUtility::instance;

TY_REGISTER(ObjectStateUtility) { t.Base<Component>(); }

void ObjectStateUtility::Awake() { instance = Ref<ObjectStateUtility>(this); }

void ObjectStateUtility::DisableObjectFor(GameObject* gameObject, float duration) {
  if (!gameObject) return;
  StartSequence(DisableFor(Ref<GameObject>(gameObject), duration));
}

Sequence ObjectStateUtility::DisableFor(Ref<GameObject> target, float duration) {
  target->SetActive(false);
  co_await WaitSeconds{duration};
  // The object may have been destroyed meanwhile (a placed prop removed in build mode).
  if (GameObject* go = target.Get()) go->SetActive(true);
}

}  // namespace ty
