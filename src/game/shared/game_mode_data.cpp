#include "game/shared/game_mode_data.h"

#include <string>
#include <vector>

#include "platform/app/runtime.h"

namespace ty {

TY_REGISTER(GameModeData) {
  t.Base<DataAsset>();
  t.Field("gameMode", &GameModeData::gameMode);
}

std::string_view GameModeName(GameMode m) {
  std::string_view n = EnumName(m);
  return n.empty() ? std::string_view("Sandbox") : n;
}

namespace {
// --mode takes the modes by these names, checked when the command line is read.
[[maybe_unused]] const bool kLaunchModesNamed = [] {
  std::vector<std::string> names;
  for (const auto& [name, mode] : EnumNames<GameMode>::List()) names.emplace_back(name);
  SetLaunchModeNames(std::move(names));
  return true;
}();
}  // namespace

}  // namespace ty
