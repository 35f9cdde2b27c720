#pragma once
// The selected game mode, carried from the main menu into the play scene by a shared asset.
#include "platform/core/asset.h"

namespace ty {

enum class GameMode : int { Sandbox = 0, Build = 1, Action = 2, Tutorial = 3 };

class GameModeData : public DataAsset {
  TY_OBJECT(GameModeData)
 public:
  GameMode gameMode = GameMode::Sandbox;
  GameMode Value() const { return gameMode; }
  void SetValue(GameMode m) { gameMode = m; }
};

// "Sandbox", "Build", "Action", "Tutorial": stored keys append these names.
std::string_view GameModeName(GameMode m);

}  // namespace ty

TY_ENUM(ty::GameMode, Sandbox, Build, Action, Tutorial)
