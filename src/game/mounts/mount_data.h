#pragma once
// A mount as the selection screen offers it: its name, the template spawned for riding (it carries a
// Mount) and the model shown on the stand. Bought with coins; locked until then.
#include <string>

#include "game/services/purchasable_object.h"
#include "platform/core/gameobject.h"

namespace ty {

class MountData : public PurchasableObject {
  TY_OBJECT(MountData)
 public:
  std::string mountName;
  Ref<GameObject> mountTemplate;
  Ref<GameObject> mountShowcaseTemplate;

  const std::string& MountName() const { return mountName; }
  GameObject* Template() const { return mountTemplate.Get(); }
  GameObject* MountShowcaseTemplate() const { return mountShowcaseTemplate.Get(); }
};

}  // namespace ty
