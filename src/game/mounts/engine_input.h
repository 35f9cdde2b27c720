#pragma once
// The on-screen throttle control of the engine worn on the back. An engine shows it when it is
// switched on (put on the character) and hides it when switched off; the cannon hides it while the
// player sits inside; the inventory puts the equipped engine's icon on it. Only the back has a
// control: asking for another slot only says so in the log.
#include "game/player/player_input.h"
#include "game/shared/item.h"
#include "platform/core/gameobject.h"

namespace ty {

// A scene service (Services, the last to wake). Also reports `engine` (null until an engine is worn).
class EngineInput : public Component {
  TY_OBJECT(EngineInput)
 public:
  InputData spineEngineInput;  // the back-slot control (may be empty: then nothing shows)

  // Logs "Enabling engine input for: SLOT"; for the spine, shows (true) or hides the control.
  void EnableInput(bool state, EquipSlot slot);
  // The back-slot control is showing.
  bool IsActive() const;
  void HideInput();
  void UnhideInput();
  // Puts the item's icon on the back-slot control (the inventory calls it when an engine is equipped).
  void SetEngineDisplay(Item* item);

  void Awake() override;
};

}  // namespace ty
