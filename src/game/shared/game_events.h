#pragma once
// Game-wide channels: shared assets that live for the whole process, raised by whoever announces
// something and heard by whoever added a listener. Missions tell channels apart by the asset itself,
// never by name or content.
#include <cstdint>

#include "platform/core/asset.h"
#include "platform/core/events.h"

namespace ty {

class GameEvent;

// The listener lists the channels carry: the core's Signal. Channels outlive scenes and most
// listeners are never removed, so a listener whose owner has been destroyed (or is past its
// OnDestroy) is skipped and dropped: a reloaded scene never calls into the previous one.

// Listeners of a GameEvent: called with the channel that was raised.
class MissionEvent : public Signal<GameEvent*> {};
// Listeners of an AmountChangeEvent: called with (old amount, new amount).
class AmountChange : public Signal<int32_t, int32_t> {};
// Listeners of a GpdrConsentChangedEvent: called with the new value.
class BoolEvent : public Signal<bool> {};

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
