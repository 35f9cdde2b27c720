#pragma once
// The scene's throw boost: every push the game gives the ragdoll is scaled by boostMultiplier.
// Placeholder until the launchers step fills it in: the multiplier stays 1.
#include "platform/core/gameobject.h"

namespace ty {

class Boost : public Component {
  TY_OBJECT(Boost)
 public:
  static Ref<Boost> instance;
  float boostMultiplier = 1;
  void Awake() override { instance = Ref<Boost>(this); }
};

}  // namespace ty
