/*
 * Pairs a generated JSON document with the path main writes it to.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rig.h"

namespace ty {
using json = nlohmann::json;
}

namespace gen {

struct ClipFile {
  std::string path;  // under content/
  ty::json doc;
};

std::vector<ClipFile> Clips();

}  // namespace gen
