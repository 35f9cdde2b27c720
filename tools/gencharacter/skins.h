#pragma once
#include <vector>

#include "clips.h"

namespace gen {

// The character skins: one figure per skin (templates/skins/), in the customisation's order. Each
// is the humanoid in its own colours, some with a few extra parts (a hat, a helmet, a headband).
std::vector<ClipFile> SkinFiles();

}  // namespace gen
