#pragma once
// The on-screen throttle control of the back-slot engine, shown while an engine is worn on the back.
// Stand-in until the engines land: it shows, hides and reports the control's object and puts an
// equipped engine's icon on it; the throttle itself comes with the engines.
#include "game/player/player_input.h"
#include "platform/core/gameobject.h"

namespace ty {

class Item;

// A scene service (Services, the last to wake).
class EngineInput : public Component {
  TY_OBJECT(EngineInput)
 public:
  InputData spineEngineInput;  // the back-slot control (may be empty: then nothing shows)

  // The back-slot control is showing.
  bool IsActive() const;
  void HideInput();
  void UnhideInput();
  // Puts the item's icon on the back-slot control (the inventory calls it when an engine is equipped).
  void SetEngineDisplay(Item* item);

  void Awake() override;
};

}  // namespace ty
