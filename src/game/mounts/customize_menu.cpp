#include "game/mounts/customize_menu.h"

#include <functional>

#include "platform/core/services.h"

namespace ty {

void CustomizeMenu::Awake() { Services::Offer(this, Services::kLastToWake); }

TY_REGISTER(CustomizeMenu) {
  t.Base<Component>();
  t.Field("playerMesh", &CustomizeMenu::playerMesh);
}

CharacterSkin CharacterSkin::Of(const GameObject* figure) {
  CharacterSkin skin;
  if (!figure) return skin;
  std::function<void(const Transform*)> walk = [&](const Transform* t) {
    const GameObject* go = t->gameObject();
    if (go->GetName() == "ItemHandler") return;
    if (MeshRenderer* r = go->GetComponent<MeshRenderer>()) skin.parts[go->GetName()] = r->GetMaterial();
    for (const Transform* c : t->Children()) walk(c);
  };
  walk(figure->transform());
  return skin;
}

void CharacterSkin::ApplyTo(GameObject* figure) const {
  if (!figure) return;
  for (MeshRenderer* r : figure->GetComponentsInChildren<MeshRenderer>(true))
    if (auto it = parts.find(r->gameObject()->GetName()); it != parts.end()) r->SetMaterial(it->second);
}

}  // namespace ty
