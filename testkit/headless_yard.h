#pragma once
// The yard as a headless run of the game starts it: the platform systems, the scene manager, the saves
// in `dir` and the build list, then the yard (build index 1) loaded.
#include <filesystem>

#include "platform/app/platform_systems.h"
#include "platform/core/engine.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/store_system.h"

namespace ty::test {

inline void LoadYardHeadless(Engine& engine, const std::filesystem::path& dir) {
  engine.headless = true;
  AddPlatformSystems(engine);
  SceneManager::Of(engine);
  engine.AddSystem<StoreSystem>()->store.Open((dir / "prefs.sqlite").string());
  BuildList::Get().Load();
  SceneManager::Of(engine).LoadScene(1);
}

}  // namespace ty::test
