/*
 * Applies the command line's mode and spawn choices, each at most once per run, tracked by the
 * taken flags of the shared launch state. Awake writes the mode into the GameModeData that
 * GameModeHandler reads to pick a creator, and ModeCreator::SpawnPlayer asks TakeLaunchSpawn for a
 * place before using its own.
 */
#include "game/flow/launch_mode.h"

#include "game/flow/game_modes.h"
#include "platform/app/runtime.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty {

namespace {
// The spawn points of the play scenes (their LaunchSpawnPoint names), as --help lists them. The yard
// carries exactly these; a scenario test holds the yard and the README to this list.
[[maybe_unused]] const bool kLaunchSpawnsNamed = [] {
  SetLaunchSpawnNames({"cannon", "trampoline", "wind", "pole", "bomb", "car", "traffic", "finish", "edge", "pickup",
                       "hovercar", "football", "pendulum", "sky"});
  return true;
}();
}  // namespace

TY_REGISTER(LaunchMode) { t.Base<Component>(); }
TY_REGISTER(LaunchSpawnPoint) {
  t.Base<Component>();
  t.Field("spawnName", &LaunchSpawnPoint::spawnName);
}

bool LaunchMode::TakeLaunchSpawn(Scene* scene, Vec3& position, Quat& rotation) {
  const std::string& name = Launch().spawn;
  const auto& at = Launch().spawnAt;
  if ((name.empty() && !at) || Launch().taken.spawn || !scene) return false;
  // Marked as used before the search, so an unknown name is reported once and not tried again in
  // later scenes.
  MutableLaunch().taken.spawn = true;
  // Coordinates win over a name when both are given; the fourth value is the heading in degrees
  // about the y axis.
  if (at) {
    position = Vec3((*at)[0], (*at)[1], (*at)[2]);
    rotation = Euler(0, (*at)[3], 0);
    return true;
  }
  std::string known;
  for (const auto& go : scene->Objects()) {
    LaunchSpawnPoint* p = go->GetComponent<LaunchSpawnPoint>();
    if (!p) continue;
    if (p->spawnName == name) {
      position = p->transform()->Position();
      rotation = p->transform()->Rotation();
      return true;
    }
    known += (known.empty() ? "" : ", ") + p->spawnName;
  }
  Log::Error("--spawn \"{}\": this scene's spawn points are {}", name, known.empty() ? "none" : known);
  return false;
}

void LaunchMode::Awake() {
  GameModeHandler* handler = GetComponent<GameModeHandler>();
  if (!handler) {
    Log::Error("{}: LaunchMode belongs beside a GameModeHandler", gameObject()->Path());
    return;
  }
  if (!Launch().taken.mode) {
    // Set even when no mode was given or the name is unknown, so later wakes leave the selected
    // mode alone.
    MutableLaunch().taken.mode = true;
    const std::string& name = Launch().mode;
    if (!name.empty() && handler->modeData) {
      if (auto m = EnumParse<GameMode>(name)) handler->modeData->SetValue(*m);
      else Log::Error("--mode \"{}\" is not a game mode", name);
    }
  }
  // Added on each wake that finds a handler, whatever the flag says, and reads the handler's mode
  // when called.
  Engine::Get().AddReport(handler, [handler](nlohmann::json& r) {
    if (handler->modeData) r["mode"] = std::string(EnumName(handler->modeData->Value()));
  });
}

}  // namespace ty
