#pragma once
// A keyboard shortcut for an on-screen button: the key clicks the button on this object as a tap
// would (its onClick, so a UIButton pops and carries out the press). HUD shortcuts are for play:
// while a pause-like screen has stopped the game (time scale 0) they do nothing, as the screen
// covers the buttons.
#include "platform/core/gameobject.h"
#include "platform/core/input.h"
#include "platform/input/keycode_serde.h"

namespace ty {

class ButtonKey : public Component {
  TY_OBJECT(ButtonKey)
 public:
  KeyCode key = KeyCode::None;
  void Update() override;
};

}  // namespace ty
