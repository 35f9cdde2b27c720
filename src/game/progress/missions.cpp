/*
 * Decides when a raised channel completes a mission, and lists the faults of mission assets whose
 * references are missing. MissionsManager offers each raise it hears to the current mission
 * through IsComplete. The single-channel kinds answer from that raise alone, while the ordered
 * kind keeps its place in currentEventIndex between raises and so depends on StartMission to begin
 * from the first channel.
 */
#include "game/progress/missions.h"

namespace ty {

TY_REGISTER(Mission) {
  t.Base<DataAsset>();
  t.Field("requiredEvent", &Mission::requiredEvent);
  t.Field("description", &Mission::description);
  t.Field("requiredScore", &Mission::requiredScore);
}
TY_REGISTER(EventMission) { t.Base<Mission>(); }
TY_REGISTER(ScoreMission) { t.Base<Mission>(); }
TY_REGISTER(MultipleEventsMission) {
  t.Base<Mission>();
  t.Field("requiredEvents", &MultipleEventsMission::requiredEvents);
  t.Field("resetProgressEvent", &MultipleEventsMission::resetProgressEvent);
  t.Field("currentEventIndex", &MultipleEventsMission::currentEventIndex);
}
TY_REGISTER(MissionsData) {
  t.Base<DataAsset>();
  t.Field("missions", &MissionsData::missions);
  t.Field("gameMode", &MissionsData::gameMode);
}

bool EventMission::IsComplete(GameEvent* gameEvent) { return gameEvent && requiredEvent == gameEvent; }

void EventMission::CheckContent(std::vector<std::string>& faults) const {
  if (!requiredEvent) faults.push_back("an EventMission needs its requiredEvent");
}

// The score is read from the channel during the raise, so the raiser must set it first. The bound
// is inclusive: with requiredScore 50, a raise carrying 50 completes the mission and 49 does not.
bool ScoreMission::IsComplete(GameEvent* gameEvent) {
  return gameEvent && gameEvent->Score() >= requiredScore && requiredEvent == gameEvent;
}

void ScoreMission::CheckContent(std::vector<std::string>& faults) const {
  if (!requiredEvent) faults.push_back("a ScoreMission needs its requiredEvent");
}

void MultipleEventsMission::StartMission() {
  currentEventIndex = 0;
  if (GameEvent* reset = resetProgressEvent.Get()) {
    // The mission is an asset that outlives scenes and starts again in every one: one reset listener
    // is enough, not one more per start.
    reset->Event().RemoveListener(this, &MultipleEventsMission::ResetProgress);
    reset->Event().AddListener(this, &MultipleEventsMission::ResetProgress);
  }
}

// With channels A, B, C, raising A moves the index to 1 and B moves it to 2, both answering false;
// C then answers true. The index stays on the last channel after that, until StartMission or
// ResetProgress puts it back to 0.
bool MultipleEventsMission::IsComplete(GameEvent* gameEvent) {
  const int n = int(requiredEvents.size());
  if (n == 0 || !gameEvent) return false;
  // The index is a registered field, so it can arrive with a value that does not fit the list;
  // going back to 0 keeps the subscript below valid.
  if (currentEventIndex < 0 || currentEventIndex >= n) currentEventIndex = 0;
  const int i = currentEventIndex;
  const bool isNext = requiredEvents[size_t(i)] == gameEvent;
  if (isNext && i < n - 1) {
    currentEventIndex = i + 1;
    return false;
  }
  if (i >= n - 1) return isNext;
  return false;
}

// A missing resetProgressEvent is no fault: StartMission then simply adds no reset listener.
void MultipleEventsMission::CheckContent(std::vector<std::string>& faults) const {
  if (requiredEvents.empty()) faults.push_back("a MultipleEventsMission needs at least one of requiredEvents");
  for (size_t i = 0; i < requiredEvents.size(); ++i)
    if (!requiredEvents[i]) faults.push_back("requiredEvents[" + std::to_string(i) + "] is empty");
}

void MissionsData::CheckContent(std::vector<std::string>& faults) const {
  if (missions.empty()) faults.push_back("MissionsData needs at least one mission");
  for (size_t i = 0; i < missions.size(); ++i)
    if (!missions[i]) faults.push_back("missions[" + std::to_string(i) + "] is empty");
}

}  // namespace ty
