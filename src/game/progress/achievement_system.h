#pragma once
// Lifetime statistics (distance walked, cars and bombs exploded, trampoline jumps), counted in memory
// and written to the preference store every 30 s of game time. Counts made since the last save are
// lost if the run ends first; the next play scene reloads the stored values.
#include <cstdint>

#include "platform/core/asset.h"
#include "platform/core/gameobject.h"

namespace ty {

enum class AchievementType : int { DistanceTravelled = 0, CarsExploded = 1, BombsExploded = 2, TrampolinesJumped = 3 };

class AchievementsData : public DataAsset {
  TY_OBJECT(AchievementsData)
 public:
  int32_t distanceTravelled = 0;
  int32_t trampolinesJumped = 0;
  int32_t bombsExploded = 0;
  int32_t carsExploded = 0;

  int32_t DistanceTravelled() const { return distanceTravelled; }
  void SetDistanceTravelled(int32_t v) { distanceTravelled = v; }
  int32_t TrampolinesJumped() const { return trampolinesJumped; }
  void SetTrampolinesJumped(int32_t v) { trampolinesJumped = v; }
  int32_t BombsExploded() const { return bombsExploded; }
  void SetBombsExploded(int32_t v) { bombsExploded = v; }
  int32_t CarsExploded() const { return carsExploded; }
  void SetCarsExploded(int32_t v) { carsExploded = v; }

  // The counter of that statistic; 0 for any other value.
  int32_t GetStatus(AchievementType type) const;
  // Read / write the four counters through the scene's data manager (nothing without one).
  void LoadData();
  void SaveData() const;
};

class AchievementSystem : public Component {
  TY_OBJECT(AchievementSystem)
 public:
  static Ref<AchievementSystem> instance;  // set when its object wakes
  Ref<AchievementsData> achievementsData;

  // Distance grows by `value`; the three counts grow by one whatever `value` is (callers pass 0).
  void AddAchievementScore(AchievementType type, int32_t value);
  void SaveStatistics();

  void Awake() override;
  void Start() override;
};

}  // namespace ty

TY_ENUM(ty::AchievementType, DistanceTravelled = 0, CarsExploded = 1, BombsExploded = 2, TrampolinesJumped = 3)
