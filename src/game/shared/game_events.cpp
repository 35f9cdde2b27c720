/*
 * Registers the channel assets; only GameEvent gives content a field to set and a method to bind.
 */
#include "game/shared/game_events.h"

namespace ty {

TY_REGISTER(GameEvent) {
  t.Base<DataAsset>();
  t.Field("score", &GameEvent::score);
  t.Method("InvokeEvent", &GameEvent::InvokeEvent);
}

TY_REGISTER(AmountChangeEvent) { t.Base<DataAsset>(); }

TY_REGISTER(GpdrConsentChangedEvent) { t.Base<DataAsset>(); }

}  // namespace ty
