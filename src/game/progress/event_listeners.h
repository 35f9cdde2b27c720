#pragma once
// The listener lists the game's channels carry: MissionEvent (the raised GameEvent), AmountChange
// (old and new amount) and BoolEvent (the new value). They are the core's Signal: channels outlive
// scenes and most listeners are never removed, so a listener whose owner has been destroyed (or is
// past its OnDestroy) is skipped and dropped, and a reloaded scene never calls into the previous one.
#include <cstdint>

#include "platform/core/events.h"

namespace ty {

class GameEvent;

// Listeners of a GameEvent: called with the channel that was raised.
class MissionEvent : public Signal<GameEvent*> {};
// Listeners of an AmountChangeEvent: called with (old amount, new amount).
class AmountChange : public Signal<int32_t, int32_t> {};
// Listeners of a GpdrConsentChangedEvent: called with the new value.
class BoolEvent : public Signal<bool> {};

}  // namespace ty
