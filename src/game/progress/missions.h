#pragma once
// Missions: shared assets that say which channel must be raised (and with what score, or in what
// order) for them to be complete. Channels are told apart by the asset itself, never by name.
//
// A new kind of goal for a new feature usually needs no code: give the feature a channel, raise it,
// and write an EventMission, ScoreMission or MultipleEventsMission asset on it (see content/README).
#include <cstdint>
#include <string>
#include <vector>

#include "game/shared/game_events.h"
#include "game/shared/game_mode_data.h"
#include "platform/core/asset.h"

namespace ty {

class Mission : public DataAsset {
  TY_OBJECT(Mission)
 public:
  Ref<GameEvent> requiredEvent;
  std::string description;
  int32_t requiredScore = 0;

  // Called each time the mission becomes the current one.
  virtual void StartMission() {}
  virtual std::string Description() const { return description; }
  virtual int32_t RequiredScore() const { return requiredScore; }
  // Whether this raise of `gameEvent` completes the mission. May move the mission's own progress on.
  virtual bool IsComplete(GameEvent* gameEvent) { return false; }
};

// Complete when its channel is raised.
class EventMission : public Mission {
  TY_OBJECT(EventMission)
 public:
  bool IsComplete(GameEvent* gameEvent) override;
  void CheckContent(std::vector<std::string>& faults) const override;
};

// Complete when its channel is raised carrying at least the required score (an air score to beat,
// a combo count to reach).
class ScoreMission : public Mission {
  TY_OBJECT(ScoreMission)
 public:
  bool IsComplete(GameEvent* gameEvent) override;
  void CheckContent(std::vector<std::string>& faults) const override;
};

// Complete when its channels have been raised in order. A raise that is not the next one in order
// changes nothing; only the reset channel (or a new start) goes back to the first.
class MultipleEventsMission : public Mission {
  TY_OBJECT(MultipleEventsMission)
 public:
  std::vector<Ref<GameEvent>> requiredEvents;
  Ref<GameEvent> resetProgressEvent;
  int32_t currentEventIndex = 0;

  void StartMission() override;
  bool IsComplete(GameEvent* gameEvent) override;
  void ResetProgress(GameEvent*) { currentEventIndex = 0; }
  void CheckContent(std::vector<std::string>& faults) const override;
};

// One mode's missions, in the order they are played.
class MissionsData : public DataAsset {
  TY_OBJECT(MissionsData)
 public:
  std::vector<Ref<Mission>> missions;
  GameMode gameMode = GameMode::Sandbox;

  const std::vector<Ref<Mission>>& Values() const { return missions; }
  GameMode Mode() const { return gameMode; }
  void CheckContent(std::vector<std::string>& faults) const override;
};

}  // namespace ty
