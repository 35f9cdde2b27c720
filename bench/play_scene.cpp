// One frame of the whole yard as the game runs it headless (physics, animation, UI, sound, scripts,
// the renderer's CPU side): standing idle, flying through the air after a cannon's throw, and a
// player's minutes of throws one after another (landings, coins paid and saved, notifications,
// scenery streaming in and out as the character crosses the yard).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "game/player/player.h"
#include "game/progress/air_score_system.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "testkit/alloc_count.h"
#include "testkit/headless_yard.h"

namespace {

bool Scoring() {
  auto* air = ty::Services::Find<ty::AirScoreSystem>();
  return air && air->Scoring();
}

// `back`: the other way along the yard, so that throws in a row cross it to and fro and the scenery
// far from the character streams out and in again.
void Launch(bool back = false) {
  ty::Player* p = ty::Services::Find<ty::Player>();
  if (!p) return;
  p->ActivateRagdoll(false);
  // As a cannon shot: 110000 along a barrel raised about 60 degrees.
  p->AddRagdollForce(glm::normalize(ty::Vec3(0, 1.7f, back ? -1 : 1)) * 110000.f, ty::ForceMode::Force);
  if (auto* air = ty::Services::Find<ty::AirScoreSystem>()) air->StartCalculation();
}

enum class Play { Idle, Flight, Flights };

void BM_PlaySceneFrame(benchmark::State& state, Play play) {
  const bool flying = play != Play::Idle;
  ty::Log::SetQuiet(true);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "tumbleyard-bench-play";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    ty::Engine engine;
    ty::test::LoadYardHeadless(engine, dir);
    const double dt = 1.0 / 60.0;
    for (int i = 0; i < 120; ++i) engine.Frame(dt);  // settle: managers, pools, first stream check

    // Throws again 30 frames after landing, as a player keeps doing.
    int idle = 0, throws = 0;
    auto frame = [&] {
      engine.Frame(dt);
      bool scoring = Scoring();
      idle = scoring ? 0 : idle + 1;
      if (flying && idle > 30) {
        ++throws;
        Launch(play == Play::Flights && throws % 2 == 1);
        idle = 0;
      }
      return scoring;
    };
    if (flying) {
      // Warm-up: one whole throw up to its landing and payout (a throw flies for 8 to 15 s) and the
      // next throw, so that every buffer of a throw has grown once, as in a player's first throw.
      Launch();
      for (int i = 0; i < 3000 && throws == 0; ++i) frame();
    }
    int airborne = 0, frames = 0;
    throws = 0;
    long long allocs = ty::testkit::AllocationCount();
    ty::testkit::ArmAllocationTrap(true);
    for (auto _ : state) {
      airborne += frame();
      ++frames;
    }
    ty::testkit::ArmAllocationTrap(false);
    allocs = ty::testkit::AllocationCount() - allocs;
    if (play == Play::Flights) state.counters["throws"] = throws + 1;
    state.counters["flying_share"] = frames ? double(airborne) / frames : 0;
    state.counters["objects"] = engine.ActiveScene() ? double(engine.ActiveScene()->Objects().size()) : 0;
    if (ty::testkit::CountingAllocations() && frames) state.counters["allocs_per_frame"] = double(allocs) / frames;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_PlaySceneFrame, idle, Play::Idle)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_PlaySceneFrame, flight, Play::Flight)->Unit(benchmark::kMillisecond)->Iterations(600);
// About ten throws in a row, each from where the last one landed.
BENCHMARK_CAPTURE(BM_PlaySceneFrame, flights, Play::Flights)->Unit(benchmark::kMillisecond)->Iterations(6000);

}  // namespace
