// One frame of the whole yard as the game runs it headless (physics, animation, UI, sound, scripts,
// the renderer's CPU side), with the character flying through the air after a throw.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "game/player/player.h"
#include "game/progress/air_score_system.h"
#include "platform/app/platform_systems.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/store_system.h"

namespace {

void BM_PlaySceneFrame(benchmark::State& state) {
  ty::Log::SetQuiet(true);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "tumbleyard-bench-play";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    ty::Engine engine;
    engine.headless = true;
    ty::AddPlatformSystems(engine);
    ty::SceneManager::Of(engine);
    auto* store = engine.AddSystem<ty::StoreSystem>();
    store->store.Open((dir / "prefs.sqlite").string());
    ty::BuildList::Get().Load();
    ty::SceneManager::Of(engine).LoadScene(1);
    const double dt = 1.0 / 60.0;
    for (int i = 0; i < 120; ++i) engine.Frame(dt);  // settle: managers, pools, first stream check

    auto launch = [] {
      ty::Player* p = ty::Services::Find<ty::Player>();
      if (!p) return;
      p->ActivateRagdoll(false);
      // As a cannon shot: 110000 along a barrel raised about 60 degrees.
      p->AddRagdollForce(glm::normalize(ty::Vec3(0, 1.7f, 1)) * 110000.f, ty::ForceMode::Force);
      if (ty::Services::Find<ty::AirScoreSystem>()) ty::Services::Find<ty::AirScoreSystem>()->StartCalculation();
    };
    launch();
    int flying = 0, frames = 0, idle = 0;
    for (auto _ : state) {
      engine.Frame(dt);
      ++frames;
      bool scoring = ty::Services::Find<ty::AirScoreSystem>() && ty::Services::Find<ty::AirScoreSystem>()->Scoring();
      flying += scoring;
      idle = scoring ? 0 : idle + 1;
      if (idle > 30) {  // landed (or never started): throw again, as a player keeps doing
        launch();
        idle = 0;
      }
    }
    state.counters["flying_share"] = frames ? double(flying) / frames : 0;
    state.counters["objects"] = engine.ActiveScene() ? double(engine.ActiveScene()->Objects().size()) : 0;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlaySceneFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
BENCHMARK_MAIN();
