#include "game/shared/game_mode_data.h"

namespace ty {

TY_REGISTER(GameModeData) {
  t.Base<DataAsset>();
  t.Field("gameMode", &GameModeData::gameMode);
}

std::string_view GameModeName(GameMode m) {
  std::string_view n = EnumName(m);
  return n.empty() ? std::string_view("Sandbox") : n;
}

}  // namespace ty
