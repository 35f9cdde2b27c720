#pragma once
// The keyboard's way into the pause panel: the key (Escape) pauses the game, or continues it while
// the pause panel is open, through the game manager like the on-screen pause button. While another
// screen holds the game still the key does nothing.
#include "game/flow/game_modes.h"
#include "platform/core/gameobject.h"
#include "platform/core/input.h"
#include "platform/input/keycode_serde.h"

namespace ty {

class PauseKey : public Component {
  TY_OBJECT(PauseKey)
 public:
  Ref<GameManager> gameManager;
  KeyCode key = KeyCode::Escape;
  void Update() override;
};

}  // namespace ty
