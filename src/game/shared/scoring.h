#pragma once
// What the player and the things acting on it report to the scene's scoring, which sits layers above
// them (progress/): the air score of a flight and the lifetime statistics. The scoring services offer
// themselves under these interfaces (Services::OfferAs); reporters find them with Services::Get.
#include <cstdint>

#include "platform/core/reflect.h"

namespace ty {

enum class AchievementType : int { DistanceTravelled = 0, CarsExploded = 1, BombsExploded = 2, TrampolinesJumped = 3 };

// The air score of a flight (AirScoreSystem).
class AirScore {
 public:
  static constexpr const char* kServiceName = "AirScoreSystem";
  // A prop has just thrown the player (also during a flight: that is a combo).
  virtual void StartCalculation() = 0;
  // The flight has ended; nothing happens while no flight is being scored.
  virtual void StopCalculation() = 0;
  // The count holds while the player hangs on something, and goes on afterwards.
  virtual void Pause() = 0;
  virtual void Continue() = 0;

 protected:
  ~AirScore() = default;
};

// The lifetime statistics (AchievementSystem).
class Statistics {
 public:
  static constexpr const char* kServiceName = "AchievementSystem";
  // Distance grows by `value`; the three counts grow by one whatever `value` is (callers pass 0).
  virtual void AddAchievementScore(AchievementType type, int32_t value) = 0;

 protected:
  ~Statistics() = default;
};

}  // namespace ty

TY_ENUM(ty::AchievementType, DistanceTravelled = 0, CarsExploded = 1, BombsExploded = 2, TrampolinesJumped = 3)
