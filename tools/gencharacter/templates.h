#pragma once
#include <vector>

#include "clips.h"

namespace gen {

// The humanoid's animator controller and the player character's template.
std::vector<ClipFile> Templates();

}  // namespace gen
