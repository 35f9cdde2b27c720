// How fast the game starts: the game binary run as a player's start would run it (headless, one
// frame, then quit), split at the game's own clocks into the time before main (exec, the dynamic
// loader, static initialisers) and the scene load up to the end of the first frame; and the play
// scene's load in this process, from its files to its first frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/app/platform_systems.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/scene/content.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/store_system.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Run {
  bool ok = false;
  double startedAt = 0, endedAt = 0;  // steady clock, around the child's whole life
  double cpuSeconds = 0;              // the child's user and system time
};

// Runs the game with `args`; its stdout is dropped, its stderr goes to `errFile` (or is dropped).
Run RunGame(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
            const std::string& errFile = "") {
  // TY_BENCH_GAME names another build of the game to measure, say one from before a change.
  const char* other = std::getenv("TY_BENCH_GAME");
  std::vector<std::string> argStore{other && *other ? other : TY_GAME_BINARY};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore(extraEnv);
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Run r;
  pid_t pid = 0;
  r.startedAt = SteadySeconds();
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.endedAt = SteadySeconds();
  auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  r.cpuSeconds = secs(usage.ru_utime) + secs(usage.ru_stime);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The number after `label` on the first line holding it, or -1.
double NumberAfter(const std::string& text, const std::string& label) {
  size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// What the dynamic loader did for a start: symbol relocations at start-up, shared objects loaded
// (the game and its libraries, without the loader and the vDSO) and the median of the loader's own
// time in millions of cycles over a few starts.
void LoaderCounters(benchmark::State& state, const std::vector<std::string>& args, const fs::path& dir) {
  fs::path err = dir / "loader.txt";
  std::vector<double> cycles;
  for (int i = 0; i < 7; ++i) {
    if (!RunGame(args, {"LD_DEBUG=statistics,files"}, err.string()).ok) return;
    std::string text = ReadText(err);
    cycles.push_back(NumberAfter(text, "total startup time in dynamic loader:") * 1e-6);
    if (i > 0) continue;
    state.counters["relocations"] = NumberAfter(text, "number of relocations:");
    int objects = 0;
    for (size_t at = text.find("generating link map"); at != std::string::npos;
         at = text.find("generating link map", at + 1))
      ++objects;
    state.counters["libraries"] = objects;
  }
  std::nth_element(cycles.begin(), cycles.begin() + cycles.size() / 2, cycles.end());
  state.counters["loader_mcycles"] = cycles[cycles.size() / 2];
}

struct TempDir {
  fs::path path;
  explicit TempDir(const char* name) {
    path = fs::temp_directory_path() / (std::string("ty-bench-") + name + "-" + std::to_string(getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The bare process: exec, the loader and static initialisers, then `--version` and out.
void BM_ProcessStart(benchmark::State& state) {
  TempDir dir("start");
  const std::vector<std::string> args{"--version"};
  double cpu = 0;
  for (auto _ : state) {
    Run r = RunGame(args);
    if (!r.ok) {
      state.SkipWithError("the game did not run");
      return;
    }
    state.SetIterationTime(r.endedAt - r.startedAt);
    cpu += r.cpuSeconds;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
  LoaderCounters(state, args, dir.path);
}
BENCHMARK(BM_ProcessStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From exec to the end of the first frame of scene N (0 the main menu, 1 the yard), as a returning
// player starts it (the saves exist). The time is the first frame's; the counters split it.
void BM_StartToFirstFrame(benchmark::State& state) {
  TempDir dir("first-frame");
  const fs::path report = dir.path / "report.json";
  const std::vector<std::string> args{"--headless",
                                      "--frames",
                                      "1",
                                      "--scene",
                                      std::to_string(state.range(0)),
                                      "--data-dir",
                                      (dir.path / "data").string(),
                                      "--report",
                                      report.string()};
  if (!RunGame(args).ok) {  // the first start makes the saves
    state.SkipWithError("the game did not run");
    return;
  }
  double beforeMain = 0, load = 0, exit = 0, cpu = 0;
  for (auto _ : state) {
    fs::remove(report);
    Run r = RunGame(args);
    nlohmann::json rep = nlohmann::json::parse(ReadText(report), nullptr, false);
    if (!r.ok || !rep.is_object() || !rep.contains("startup")) {
      state.SkipWithError("the game did not run or wrote no start-up clocks");
      return;
    }
    double mainAt = rep["startup"].value("mainAt", 0.0), firstFrameAt = rep["startup"].value("firstFrameAt", 0.0);
    state.SetIterationTime(firstFrameAt - r.startedAt);
    beforeMain += mainAt - r.startedAt;
    load += firstFrameAt - mainAt;
    exit += r.endedAt - firstFrameAt;
    cpu += r.cpuSeconds;
  }
  auto avg = [](double s) { return benchmark::Counter(s * 1e3, benchmark::Counter::kAvgIterations); };
  state.counters["before_main_ms"] = avg(beforeMain);
  state.counters["to_first_frame_ms"] = avg(load);
  state.counters["exit_ms"] = avg(exit);
  state.counters["cpu_ms"] = avg(cpu);  // the whole run's, exit included
  LoaderCounters(state, args, dir.path);
}
BENCHMARK(BM_StartToFirstFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The yard's load in this process: its files read and built (templates parsed and sounds decoded
// afresh, as in a new process; the glyph and sprite atlases stay as the first load left them), the
// scene set up and its first frame run. Tearing it down is not timed.
void BM_PlaySceneLoad(benchmark::State& state) {
  ty::Log::SetQuiet(true);
  TempDir dir("scene-load");
  ty::BuildList::Get().Load();
  for (auto _ : state) {
    ty::AssetDatabase::Get().Clear();
    ty::AudioClip::ClearCache();
    {
      ty::Engine engine;
      engine.headless = true;
      ty::AddPlatformSystems(engine);
      ty::SceneManager::Of(engine);
      auto* store = engine.AddSystem<ty::StoreSystem>();
      store->store.Open((dir.path / "prefs.sqlite").string());
      ty::SceneManager::Of(engine).LoadScene(1);
      engine.Frame(1.0 / 60.0);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlaySceneLoad)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
