#include "game/progress/walk_distance_calculator.h"

#include <cmath>

#include "game/progress/achievement_system.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(WalkDistanceCalculator) { t.Base<Component>(); }

void WalkDistanceCalculator::OnEnable() {
  lastPosition = transform()->Position();
  StartSequence(Measure());
}

Sequence WalkDistanceCalculator::Measure() {
  // Whatever places the character in the frame it is switched on (the mode's spawn point, a prop
  // letting it out) puts it there; it did not walk there.
  co_await NextFrame{};
  lastPosition = transform()->Position();
  for (;;) {
    Vec3 now = transform()->Position();
    float step = glm::distance(lastPosition, now);
    if (std::isfinite(step)) distanceTraveled += step;
    lastPosition = now;
    if (distanceTraveled >= kStep) {
      if (AchievementSystem* a = Services::Get<AchievementSystem>(this))
        a->AddAchievementScore(AchievementType::DistanceTravelled, int32_t(kStep));
      distanceTraveled = 0;
    }
    co_await WaitSeconds{1.f};
  }
}

}  // namespace ty
