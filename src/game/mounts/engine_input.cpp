#include "game/mounts/engine_input.h"

#include "game/shared/item.h"
#include "platform/core/services.h"

namespace ty {

void EngineInput::Awake() { Services::Offer(this, Services::kLastToWake); }

TY_REGISTER(EngineInput) {
  t.Base<Component>();
  t.Field("spineEngineInput", &EngineInput::spineEngineInput);
  t.Method("HideInput", &EngineInput::HideInput);
  t.Method("UnhideInput", &EngineInput::UnhideInput);
}

bool EngineInput::IsActive() const {
  GameObject* o = spineEngineInput.InputObject();
  return o && o->ActiveInHierarchy();
}

void EngineInput::HideInput() { spineEngineInput.SetActive(false); }

void EngineInput::UnhideInput() { spineEngineInput.SetActive(true); }

void EngineInput::SetEngineDisplay(Item* item) {
  if (!item) return;
  if (ui::Image* icon = spineEngineInput.InputIconImage()) icon->SetSprite(item->ItemSprite());
}

}  // namespace ty
