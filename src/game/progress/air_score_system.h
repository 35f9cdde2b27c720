#pragma once
// Points for time spent flying after a throw.
// Placeholder until the air-score step fills it in: stopping the count does nothing yet.
#include "platform/core/gameobject.h"

namespace ty {

class AirScoreSystem : public Component {
  TY_OBJECT(AirScoreSystem)
 public:
  static Ref<AirScoreSystem> instance;
  void Awake() override { instance = Ref<AirScoreSystem>(this); }
  // The flight has ended (the ragdoll touched the ground).
  void StopCalculation() {}
};

}  // namespace ty
