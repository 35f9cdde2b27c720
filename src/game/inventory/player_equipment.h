#pragma once
// What the character carries on its bones: the clones of equipped items under its "ItemHandler"
// holders. Stand-in until equipment lands: it only hides and shows what hangs there (the cannon hides
// it while the character sits in the barrel); slots and equipping come with the equipment step.
//
// The character's own body is drawn by mesh renderers too, so only renderers under the holders count
// as equipment; the body is the cannon's to hide.
#include <vector>

#include "platform/core/gameobject.h"
#include "platform/render/components.h"

namespace ty {

// A scene service (Services, the last to wake).
class PlayerEquipment : public Component {
  TY_OBJECT(PlayerEquipment)
 public:
  std::vector<Ref<MeshRenderer>> renderers;  // switched off by the last HideEquipment

  // Switches off every shown renderer under the character's "ItemHandler" holders.
  void HideEquipment();
  // Switches the renderers of the last HideEquipment on again; nothing before the first one.
  void ShowEquipment();

  void Awake() override;
};

}  // namespace ty
