#include "game/flow/launch_mode.h"

#include "game/flow/game_modes.h"
#include "platform/app/runtime.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty {

bool LaunchMode::applied = false;

TY_REGISTER(LaunchMode) { t.Base<Component>(); }

void LaunchMode::Awake() {
  GameModeHandler* handler = GetComponent<GameModeHandler>();
  if (!handler) {
    Log::Error("{}: LaunchMode belongs beside a GameModeHandler", gameObject()->Path());
    return;
  }
  if (!applied) {
    applied = true;
    const std::string& name = Launch().mode;
    if (!name.empty() && handler->modeData) {
      if (auto m = EnumParse<GameMode>(name))
        handler->modeData->SetValue(*m);
      else
        Log::Error("--mode \"{}\" is not a game mode", name);
    }
  }
  Engine::Get().reportProviders.push_back([self = Ref<GameModeHandler>(handler)](nlohmann::json& r) {
    if (GameModeHandler* h = self.Get(); h && h->modeData)
      r["mode"] = std::string(EnumName(h->modeData->Value()));
  });
}

}  // namespace ty
