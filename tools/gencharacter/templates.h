#pragma once
#include <vector>

#include "clips.h"

namespace gen {

// The animator controllers and the templates of the player character and the mount.
std::vector<ClipFile> Templates();

}  // namespace gen
