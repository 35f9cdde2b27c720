#include "game/mounts/engine_input.h"

namespace ty {

Ref<EngineInput> EngineInput::instance;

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

}  // namespace ty
