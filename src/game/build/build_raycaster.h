#pragma once
// Build-mode placement. Placeholder until the build step: it only remembers that it was started.
#include "platform/core/gameobject.h"

namespace ty {

class BuildRaycaster : public Component {
  TY_OBJECT(BuildRaycaster)
 public:
  void StartRaycasting() { raycasting = true; }
  bool raycasting = false;
};

}  // namespace ty
