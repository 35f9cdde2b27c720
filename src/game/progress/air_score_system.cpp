#include "game/progress/air_score_system.h"

namespace ty {

Ref<AirScoreSystem> AirScoreSystem::instance;

TY_REGISTER(AirScoreSystem) {
  t.Base<Component>();
  t.Method("StopCalculation", &AirScoreSystem::StopCalculation);
}

}  // namespace ty
