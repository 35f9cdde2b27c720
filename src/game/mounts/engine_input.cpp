/*
 * Passes requests to show, hide or label the throttle control on to a single InputData field, the
 * one for the spine slot.
 */
#include "game/mounts/engine_input.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(EngineInput) {
  t.Base<Component>();
  t.Field("spineEngineInput", &EngineInput::spineEngineInput);
  t.Method("HideInput", &EngineInput::HideInput);
  t.Method("UnhideInput", &EngineInput::UnhideInput);
}

void EngineInput::Awake() {
  Services::Offer(this, Services::kLastToWake);
  // A worn engine reports itself; without one the field is null.
  Engine::Get().AddReport(this, [](nlohmann::json& r) {
    // Fills the key only when it is missing, so an engine's entry written earlier is not wiped
    // out.
    if (!r.contains("engine")) r["engine"] = nullptr;
  });
}

void EngineInput::EnableInput(bool state, EquipSlot slot) {
  Log::Info("Enabling engine input for: {}", EnumName(slot));
  if (slot == EquipSlot::Spine) spineEngineInput.SetActive(state);
}

bool EngineInput::IsActive() const {
  // Asks for the hierarchy state, so a control under a switched-off parent counts as not showing,
  // as does a missing one.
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
