#pragma once
// A character's look. A character here is drawn by mesh renderers on its bones, and a skin is the
// material of each body part (the part named by its object: "HeadMesh", "ChestMesh", ...) plus the
// extra parts it wears (a hat, a helmet), marked with SkinPart. Dressing a figure in a skin colours
// its parts, adds the skin's extra parts beside the part they hang on and takes off the extra parts
// of the skin it wore before.
#include <map>
#include <string>

#include "platform/core/gameobject.h"
#include "platform/render/components.h"

namespace ty {

// Marks a part a skin adds to the figure it dresses.
class SkinPart : public Component {
  TY_OBJECT(SkinPart)
};

struct CharacterSkin {
  struct Extra {
    std::string anchor;  // the body part it sits beside ("HeadMesh")
    std::string mesh;
    Material material;
    Vec3 offset{0};  // from the anchor, in the space of their parent bone
    Quat rotation{1, 0, 0, 0};
    Vec3 scale{1};
  };
  std::map<std::string, Material> parts;  // body parts by object name
  std::map<std::string, Extra> extras;    // extra parts by object name

  // The look of `figure`: every renderer of its tree (and of its limp bones, wherever they hang),
  // equipment under "ItemHandler" holders left out.
  static CharacterSkin Of(const GameObject* figure);
  // Parts of `figure` named in the skin take its material (the others keep theirs); the skin's extra
  // parts are put on and other extra parts taken off.
  void ApplyTo(GameObject* figure) const;
  bool Empty() const { return parts.empty() && extras.empty(); }
};

}  // namespace ty
