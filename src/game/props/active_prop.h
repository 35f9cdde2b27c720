#pragma once
// Base of the props that take the player over or fling it.
// Placeholder until the props step fills it in: getting out does nothing yet.
#include "platform/core/gameobject.h"

namespace ty {

class ActiveProp : public Component {
  TY_OBJECT(ActiveProp)
 public:
  // The player leaves the prop.
  virtual void GetOut() {}
};

}  // namespace ty
