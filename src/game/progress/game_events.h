#pragma once
// Game-wide channels: shared assets that live for the whole process, raised by whoever announces
// something and heard by whoever added a listener. Missions tell channels apart by the asset itself,
// never by name or content.
#include <cstdint>

#include "game/progress/event_listeners.h"
#include "platform/core/asset.h"

namespace ty {

// A game happening (mounted, cannon fired, flight ended...) carrying an integer score.
class GameEvent : public DataAsset {
  TY_OBJECT(GameEvent)
 public:
  MissionEvent& Event() { return gameEvent; }
  // Set by a raiser right before raising; never reset, so it keeps whatever the last raiser left.
  int32_t Score() const { return score; }
  void SetScore(int32_t s) { score = s; }
  // Calls every listener with this channel. Level content binds this by name.
  void InvokeEvent() { gameEvent.Raise(this); }

  int32_t score = 0;

 private:
  MissionEvent gameEvent;
};

// An amount changed: listeners get (old, new). The coin balance uses it.
class AmountChangeEvent : public DataAsset {
  TY_OBJECT(AmountChangeEvent)
 public:
  AmountChange& Event() { return gameEvent; }

 private:
  AmountChange gameEvent;
};

// A yes/no answer changed: listeners get the new value. The advertising consent uses it.
class GpdrConsentChangedEvent : public DataAsset {
  TY_OBJECT(GpdrConsentChangedEvent)
 public:
  BoolEvent& Event() { return changeEvent; }

 private:
  BoolEvent changeEvent;
};

}  // namespace ty
