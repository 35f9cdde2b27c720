#pragma once
// Character customisation. Stand-in until the customisation screen lands: it only names the playing
// character's visible figure, so that others (the cannon's placeholder) can wear the current look.
//
// A character here is drawn by mesh renderers on its bones, and a skin is a palette: one material per
// body part, the part named by its object ("HeadMesh", "ChestMesh", ...).
#include <map>
#include <string>

#include "platform/core/gameobject.h"
#include "platform/render/components.h"

namespace ty {

struct CharacterSkin {
  std::map<std::string, Material> parts;  // by part object name

  // The look of `figure`: every renderer of its tree, equipment under "ItemHandler" holders left out.
  static CharacterSkin Of(const GameObject* figure);
  // Parts of `figure` named in the skin take its material; the others keep theirs.
  void ApplyTo(GameObject* figure) const;
  bool Empty() const { return parts.empty(); }
};

// A scene service (Services, the last to wake).
class CustomizeMenu : public Component {
  TY_OBJECT(CustomizeMenu)
 public:
  Ref<GameObject> playerMesh;  // the playing character's visible figure

  // The current character's look; empty without a figure.
  CharacterSkin GetCurrentMesh() const { return CharacterSkin::Of(playerMesh.Get()); }

  void Awake() override;
};

}  // namespace ty
