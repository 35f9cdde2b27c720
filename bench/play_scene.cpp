// One frame of the whole yard as the game runs it headless (physics, animation, UI, sound, scripts,
// the renderer's CPU side, the replay's recorder): standing idle, flying through the air after a
// cannon's throw, and a player's minutes of throws one after another (landings, coins paid and
// saved, notifications, scenery streaming in and out as the character crosses the yard). The same
// three with the replay's recorder switched off show what recording costs; BM_ReplayClip makes the
// clip of ten seconds of a flight that SHARE would.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "game/build/build_creations.h"
#include "game/player/player.h"
#include "game/progress/air_score_system.h"
#include "platform/app/runtime.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render_system.h"
#include "platform/replay/clip_export.h"
#include "platform/scene/content.h"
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

std::filesystem::path FreshDir(const char* name) {
  ty::Log::SetQuiet(true);
  // One folder a process: scripts/instructions runs the idle and the flight frames side by side.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / (name + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_PlaySceneFrame(benchmark::State& state, Play play, bool recording) {
  const bool flying = play != Play::Idle;
  std::filesystem::path dir = FreshDir("tumbleyard-bench-play-");
  {
    ty::Engine engine;
    ty::test::LoadYardHeadless(engine, dir);
    ty::ReplayRecorder& recorder = ty::ReplayRecorder::Of(engine);
    recorder.SetEnabled(recording);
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
    if (recording) {
      // What the recorder holds, and how much of its ring the seconds kept take.
      double seconds = recorder.FrameCount() ? recorder.Now() - recorder.FrameTime(0) : 0;
      state.counters["recorder_MB"] = double(recorder.MemoryBytes()) / (1 << 20);
      state.counters["recorded_s"] = seconds;
      state.counters["ring_MB_per_20s"] =
          seconds > 0 ? double(recorder.RingBytesUsed()) / (1 << 20) * 20 / std::min(seconds, 20.0) : 0;
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_PlaySceneFrame, idle, Play::Idle, true)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK_CAPTURE(BM_PlaySceneFrame, flight, Play::Flight, true)->Unit(benchmark::kMillisecond)->Iterations(600);
// About ten throws in a row, each from where the last one landed.
BENCHMARK_CAPTURE(BM_PlaySceneFrame, flights, Play::Flights, true)->Unit(benchmark::kMillisecond)->Iterations(6000);
BENCHMARK_CAPTURE(BM_PlaySceneFrame, idle_unrecorded, Play::Idle, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);
BENCHMARK_CAPTURE(BM_PlaySceneFrame, flight_unrecorded, Play::Flight, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(600);
BENCHMARK_CAPTURE(BM_PlaySceneFrame, flights_unrecorded, Play::Flights, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6000);

// Ten seconds of a flight, recorded, then made into the clip SHARE makes (480 pixels high, 30 frames
// a second: 300 frames drawn on the GPU, llvmpipe here, and encoded by libwebp on its worker thread).
void BM_ReplayClip(benchmark::State& state) {
  std::filesystem::path dir = FreshDir("tumbleyard-bench-clip-");
  {
    ty::Engine engine;
    ty::test::LoadYardHeadless(engine, dir);
    const double dt = 1.0 / 60.0;
    for (int i = 0; i < 120; ++i) engine.Frame(dt);
    Launch();
    for (int i = 0; i < 600; ++i) engine.Frame(dt);
    ty::ReplayRecorder& recorder = ty::ReplayRecorder::Of(engine);
    ty::ReplayView view(recorder);
    double end = recorder.Now();
    ty::RenderSystem& rs = ty::RenderSystem::Of(engine);
    if (!rs.EnsureGpu()) {
      state.SkipWithError("no GPU for the clip's frames");
      return;
    }
    size_t bytes = 0;
    int frames = 0;
    double draw = 0, encode = 0;
    for (auto _ : state) {
      ty::ClipExport clip(rs, view, end - 10, end, ty::ClipExport::Options{});
      if (!clip.RunToEnd()) {
        state.SkipWithError(clip.Error().c_str());
        return;
      }
      bytes = clip.Bytes().size();
      frames = clip.Frames();
      draw = clip.DrawSeconds();
      encode = clip.EncodeSeconds();
    }
    state.counters["frames"] = frames;
    state.counters["clip_kB"] = double(bytes) / 1024;
    state.counters["draw_s"] = draw;      // on the game's thread, a few frames each game frame
    state.counters["encode_s"] = encode;  // on the worker
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReplayClip)->Unit(benchmark::kMillisecond)->Iterations(1);

// The yard drawn for real at 1280x720 at a quality level (0 Low .. 3 Ultra), standing idle, the frame
// rate uncapped: with a display (llvmpipe under Xvfb, say) it gives the frames a second the yard
// draws at; without one only the CPU side runs. The consent is stored as answered, so no form covers it.
void BM_YardDrawn(benchmark::State& state) {
  std::filesystem::path dir = FreshDir("tumbleyard-bench-drawn-");
  {
    ty::Engine engine;
    const char* display = std::getenv("DISPLAY");
    engine.headless = !(display && *display);
    ty::AddPlatformSystems(engine);
    ty::RenderSystem& rs = ty::RenderSystem::Of(engine);
    if (!engine.headless) {
      ty::WindowOptions o;
      o.width = 1280;
      o.height = 720;
      if (!rs.OpenWindow(o)) engine.headless = true;
    }
    ty::SceneManager::Of(engine);
    auto* store = engine.AddSystem<ty::StoreSystem>();
    store->store.Open((dir / "prefs.sqlite").string());
    store->store.SetInt("GraphicsKey", int(state.range(0)));
    store->store.SetInt("AdsConsentStatus", 1);
    ty::BuildList::Get().Load();
    ty::SceneManager::Of(engine).LoadScene(1);
    for (int i = 0; i < 60; ++i) engine.Frame(1.0 / 60.0);
    rs.SetTargetFrameRate(-1);  // the settings applied the stored cap
    int draws = 0;
    for (auto _ : state) {
      engine.Frame(1.0 / 60.0);
      draws = rs.Stats().drawCalls;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = draws;
    state.SetLabel(std::string(ty::QualityLevels()[size_t(rs.QualityLevel())].name) +
                   (engine.headless ? " headless" : " windowed"));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_YardDrawn)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();

}  // namespace

// ---- piles ---------------------------------------------------------------------------------------

// The yard with a pile on one spot: a Build mode creation of 2000 props of one kind in one place,
// loaded with its Load button, or a thousand always-awake spheres (the swing rope's anchor) that the
// yard's content starts with. Time per frame after the pile came; `loadMs` the frame it came in,
// `rssMB` the memory then, `exitMs` taking the engine down as the game does when it quits.
enum class Pile { Cannons, HalfPipes, CrateStacks, Bombs, Spheres };

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

double ResidentMB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void BM_PileInTheYard(benchmark::State& state, Pile pile) {
  namespace fs = std::filesystem;
  ty::Log::SetQuiet(true);
  const fs::path dir = fs::temp_directory_path() / "tumbleyard-bench-pile";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string savedRoot = ty::ContentRoot();
  const ty::LaunchOptions savedLaunch = ty::Launch();
  if (pile == Pile::Spheres) {
    fs::copy(savedRoot, dir / "content", fs::copy_options::recursive);
    const fs::path skills = dir / "content/scenes/yard/skills.json";
    nlohmann::json piece = nlohmann::json::parse(std::ifstream(skills));
    nlohmann::json& children = piece["objects"][0]["children"];
    nlohmann::json anchor;
    for (const auto& c : children)
      if (c.value("id", "") == "skillsRopeAnchor") anchor = c;
    for (int i = 0; i < 1000; ++i) {
      nlohmann::json copy = anchor;
      copy["id"] = "pileAnchor" + std::to_string(i);
      children.push_back(copy);
    }
    std::ofstream(skills) << piece.dump();
    ty::SetContentRoot((dir / "content").string());
  } else {
    const char* names[] = {"Cannon", "HalfPipe", "CrateStack", "Bomb"};
    nlohmann::json props = nlohmann::json::array();
    for (int i = 0; i < 2000; ++i) props.push_back({{"template", names[int(pile)]}, {"position", {0, 0, 30}}});
    std::ofstream(dir / "creation.json")
        << nlohmann::json{{"format", "tumbleyard-creation"}, {"version", 1}, {"props", props}}.dump();
    ty::MutableLaunch().mode = "Build";
  }
  ty::MutableLaunch().dataDir = dir.string();
  double loadMs = 0, rss = 0, exitMs = 0;
  {
    auto engine = std::make_unique<ty::Engine>();
    const double dt = 1.0 / 60.0;
    auto t = std::chrono::steady_clock::now();
    ty::test::LoadYardHeadless(*engine, dir);
    engine->Frame(dt);
    loadMs = MsSince(t);
    for (int i = 0; i < 30; ++i) engine->Frame(dt);
    if (pile != Pile::Spheres) {
      t = std::chrono::steady_clock::now();
      ty::BuildCreations* creations = nullptr;
      for (auto& o : engine->ActiveScene()->Objects())
        if (!creations) creations = o->GetComponent<ty::BuildCreations>();
      if (creations) creations->LoadCreation();
      engine->Frame(dt);
      loadMs = MsSince(t);
    }
    for (auto _ : state) engine->Frame(dt);
    rss = ResidentMB();
    state.counters["props"] = double(engine->BuildReport()["build"]["placed"].size());
    state.counters["bodies"] = ty::PhysicsWorld::Of(*engine).BodyCount();
    t = std::chrono::steady_clock::now();
    engine.reset();
    exitMs = MsSince(t);
  }
  state.counters["loadMs"] = loadMs;
  state.counters["rssMB"] = rss;
  state.counters["exitMs"] = exitMs;
  ty::SetContentRoot(savedRoot);
  ty::MutableLaunch() = savedLaunch;
  fs::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_PileInTheYard, cannons, Pile::Cannons)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_PileInTheYard, halfPipes, Pile::HalfPipes)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_PileInTheYard, crateStacks, Pile::CrateStacks)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_PileInTheYard, bombs, Pile::Bombs)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(BM_PileInTheYard, spheres, Pile::Spheres)->Unit(benchmark::kMillisecond)->Iterations(30);
