#pragma once
#include <vector>

#include "clips.h"

namespace gen {

// The mounts' animator controllers, their riding templates and the showcase models of the
// selection screen.
std::vector<ClipFile> MountFiles();

}  // namespace gen
