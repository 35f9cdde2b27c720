#pragma once
// Scene-wide service that switches an object off for a while and back on: props that vanish after
// exploding come back this way.
#include <vector>

#include "platform/core/gameobject.h"

namespace ty {

// A scene service (Services, the last to wake).
class ObjectStateUtility : public Component {
  TY_OBJECT(ObjectStateUtility)
 public:
  // Switches `gameObject` off now and on again after `duration` seconds of game time.
  void DisableObjectFor(GameObject* gameObject, float duration);

  void Awake() override;

 private:
  Sequence DisableFor(Ref<GameObject> target, float duration);
  std::vector<Ref<GameObject>> heldOff_;  // for the run report
};

}  // namespace ty
