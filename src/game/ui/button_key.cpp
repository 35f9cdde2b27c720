/*
 * Polls its key every frame and passes a fresh press to the ui::Button on its object, if any.
 */
#include "game/ui/button_key.h"

#include "platform/core/engine.h"
#include "platform/ui/widgets.h"

namespace ty {

TY_REGISTER(ButtonKey) {
  t.Base<Component>();
  t.Field("key", &ButtonKey::key);
}

void ButtonKey::Update() {
  if (key == KeyCode::None || !Input().GetKeyDown(key) || Time::TimeScale() <= 0) return;
  if (auto* button = GetComponent<ui::Button>()) button->Press();
}

}  // namespace ty
