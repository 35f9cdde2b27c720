#pragma once
// Lets the level content answer a yes/no channel: each raise calls the bound operations with the new
// value (the consent-changed channel restarts the adverts with the player's answer this way).
#include "game/shared/game_events.h"
#include "platform/core/events.h"
#include "platform/core/gameobject.h"

namespace ty {

class BoolEventListener : public Component {
  TY_OBJECT(BoolEventListener)
 public:
  Ref<GpdrConsentChangedEvent> channel;
  // Calls without a constant argument of their own get the raised value.
  ContentEvent response;

  void OnEnable() override;
  void OnDisable() override;

 private:
  void Heard(bool value);
};

}  // namespace ty
