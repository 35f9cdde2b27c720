#pragma once
// Lifetime statistics (distance walked, cars and bombs exploded, trampoline jumps) and the
// achievements on them. The statistics are counted in memory and written to the preference store
// every 30 s of game time, and once more when the play scene goes (a reload, a return to the menu or
// quitting), so no count is lost. An achievement completes for good when its statistic reaches its
// goal: it is saved at once and its popup plays while the game is frozen.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/shared/scoring.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/asset.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class Achievement : public DataAsset {
  TY_OBJECT(Achievement)
 public:
  std::string achievementName;
  int32_t achievementID = 0;  // its key in the store: keep it when renaming
  AchievementType type = AchievementType::DistanceTravelled;
  int32_t goal = 0;
  bool isComplete = false;  // loaded from the store; once true it stays true

  const std::string& AchievementName() const { return achievementName; }
  // The statistic it watches (Type() is the reflection type every object has).
  AchievementType Statistic() const { return type; }
  int32_t Goal() const { return goal; }
  bool IsComplete() const { return isComplete; }
  void SetIsComplete(bool v) { isComplete = v; }

  void LoadData();
  void SaveData() const;
};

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

// The popup of a completed achievement: its name and a row of stars popping in one after the other,
// on the real clock while the game is frozen. Achievements completing while one plays follow it in
// the same popup; time resumes (and an interstitial may show) once the last has played.
class AchievementUnlockedPanel : public Component {
  TY_OBJECT(AchievementUnlockedPanel)
 public:
  static constexpr const char* kElementName = "AchievementUnlockedPanel";
  static constexpr float kOpenWait = 0.5f;   // before the first star
  static constexpr float kStarStep = 0.3f;   // per star
  static constexpr float kStarGrow = 0.18f;  // a star's scale back from 1.5 to 1
  static constexpr float kCloseWait = 0.5f;  // after the last star

  std::vector<Ref<GameObject>> stars;
  Ref<ui::Text> achievementNameText;
  std::shared_ptr<AudioClip> successClip;
  Ref<Achievement> achievement;  // the one being shown

  void ShowPanel(Achievement* achievement);
  bool Playing() const { return unlockSequence_.Running(); }
  int PopupsPlayed() const { return played_; }
  void Awake() override;

 private:
  Sequence UnlockSequence();
  void ShowOne(Achievement* a);
  std::deque<Ref<Achievement>> waiting_;
  SequenceHandle unlockSequence_;
  int played_ = 0;
};

// A scene service (Services, the last to wake).
class AchievementSystem : public Component, public Statistics {
  TY_OBJECT(AchievementSystem)
 public:
  static constexpr float kSaveInterval = 30.f;  // seconds of game time
  std::vector<Ref<Achievement>> achievements;
  Ref<AchievementsData> achievementsData;
  Ref<AchievementUnlockedPanel> achievementUnlockedPanel;

  // Distance grows by `value`; the three counts grow by one whatever `value` is (callers pass 0).
  // Then every achievement on that statistic whose goal is now met completes.
  void AddAchievementScore(AchievementType type, int32_t value) override;
  void SaveStatistics();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void CheckForCompletion(AchievementType type);
  void AchievementComplete(Achievement* achievement);
  bool loaded_ = false;  // the store's counters are in memory: only then may they be written back
};

}  // namespace ty
