/*
 * Turns a command line into a played run of the game and an exit code. GameRun::Start parses the
 * flags into one global set of options, checks the folders and files they name, then builds the
 * engine, opens the saves and loads the first scene; a null result means there is nothing to play.
 * Frame advances the engine one step at a time until Over says to stop, and Finish then writes the
 * clip and the report, for which the engine must still exist. RunGame drives that loop on the
 * desktop and hands the run to the page in the browser.
 */
#include "platform/app/runtime.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/heap.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/app/frame_pacer.h"
#include "platform/app/platform_systems.h"
#include "platform/app/script_input.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/net/http.h"
#include "platform/render/render_system.h"
#include "platform/replay/clip_export.h"
#include "platform/scene/scene_manager.h"
#include "platform/store/store_system.h"

namespace ty {

namespace {
LaunchOptions g_launch;
// A signal handler may do little more than write a volatile sig_atomic_t, so it only raises this
// flag. Over() polls it between frames, which lets an interrupted run still go through Finish and
// write its report.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Seconds on the steady clock, which is the same for every process: a parent that notes the time
// before it starts the game can tell how long the loader, the scene load and the first frame took.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 4 << 20 is 4,194,304 bytes; a script of exactly that size is still accepted.
constexpr std::uintmax_t kMaxScriptBytes = 4u << 20;

// A script is a regular file of bounded size; why not otherwise.
bool ReadFile(const std::string& path, std::string& out, std::string& why) {
  // Each failing return uses the comma operator: it stores the reason in `why`, then returns
  // false.
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return why = "it does not exist", false;
  // Tested before the file is opened, since opening a named pipe could block for as long as nobody
  // writes to it. status() follows symbolic links, so a link to a regular file passes.
  if (!std::filesystem::is_regular_file(status)) return why = "it is not a file", false;
  if (std::filesystem::file_size(path, ec) > kMaxScriptBytes) return why = "it is larger than 4 MiB", false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return why = "it cannot be opened", false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Writes all of `text` to `path`; false with the reason when any of it does not reach the file (a full
// disk, a device that takes nothing, a folder).
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& why) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return why = std::strerror(errno), false;
  for (size_t done = 0; done < text.size();) {
    // write may take fewer bytes than it is given, so `done` counts what has been taken and the
    // loop offers the rest. With 10 bytes of text and a first write of 6, the second call starts
    // at offset 6 and asks for 4.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // The call was interrupted before any byte moved, so the same piece is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes counts as a failure too, or the loop could spin forever without progress. The
    // reason is taken from errno before close, which may change it.
    if (n <= 0) {
      why = n < 0 ? std::strerror(errno) : "nothing was written";
      ::close(fd);
      return false;
    }
    done += size_t(n);
  }
  // Some file systems report a failed write only at close, so success is not claimed before this
  // has gone through.
  if (::close(fd) != 0) return why = std::strerror(errno), false;
  return true;
}

// A file the game writes from a flag (the report, the screenshot) never goes into the data folder:
// it would overwrite the saves, or a creation, under a name of the player's choosing.
bool InDataFolder(const std::string& file, const std::string& dataDir, const std::string& storePath) {
  namespace fs = std::filesystem;
  std::error_code ec, ec2;
  // The weakly canonical form resolves links and ".." and accepts a path whose last parts do not
  // exist yet, as is usual for a report about to be written.
  fs::path f = fs::weakly_canonical(fs::absolute(file, ec), ec);
  fs::path d = fs::weakly_canonical(fs::absolute(dataDir, ec2), ec2);
  if (!ec && !ec2) {
    // Compares whole path components, not characters: with the data folder /home/a/data, the file
    // /home/a/data/r.json is inside, while /home/a/data2/r.json differs at the third name and is
    // not. Reaching d's end means that every component of the folder begins the file's path. The
    // bounded form of mismatch also copes with a file path shorter than the folder's.
    auto [dEnd, fAt] = std::mismatch(d.begin(), d.end(), f.begin(), f.end());
    if (dEnd == d.end()) return true;
  }
  // Reached when the file lies elsewhere or a path could not be resolved; the store's own check
  // then decides.
  return PrefStore::IsStoreFile(file, storePath);
}

// What the heap holds: in use by the game, and taken from the system (in the browser, the wasm memory).
struct HeapUse {
  uint64_t inUse = 0, reserved = 0;
};
HeapUse Heap() {
#ifdef __EMSCRIPTEN__
  struct mallinfo m = mallinfo();
  return {uint64_t(m.uordblks), uint64_t(emscripten_get_heap_size())};
#else
  struct mallinfo2 m = mallinfo2();
  // Large blocks that malloc maps on their own are counted in hblkhd and not in the other two
  // fields, so it is added to both sums. mallinfo2 has size_t fields, where the older mallinfo's
  // int ones wrap on a big heap.
  return {uint64_t(m.uordblks + m.hblkhd), uint64_t(m.arena + m.hblkhd)};
#endif
}

// Text from outside (scripts, paths, stored strings) may hold invalid UTF-8: it is replaced, never fatal.
std::string Dump(const nlohmann::json& j, int indent) {
  // An indent of -1 gives the single line of --print-store, 2 the readable layout of the report.
  // With the library's default handler, dump would throw on invalid UTF-8.
  return j.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

const LaunchOptions& Launch() { return g_launch; }
LaunchOptions& MutableLaunch() { return g_launch; }

namespace {
std::vector<std::string>& ModeNames() {
  // Built on first use, so the names can be set from another file's static initialisation without
  // depending on the order in which files are initialised.
  static std::vector<std::string> names;
  return names;
}
// "A, B, C or D".
std::string OneOf(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return out;
}
}  // namespace

// Set these before GameRun::Start: the parser checks --mode against them, the help lists them, and
// the first is what the report falls back to as the mode. While the list is empty any mode name is
// accepted.
void SetLaunchModeNames(std::vector<std::string> names) { ModeNames() = std::move(names); }
const std::vector<std::string>& LaunchModeNames() { return ModeNames(); }

namespace {
std::vector<std::string>& SpawnNames() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

// These names only fill in the help text here; the parser takes any non-empty --spawn without
// comparing it to them.
void SetLaunchSpawnNames(std::vector<std::string> names) { SpawnNames() = std::move(names); }
const std::vector<std::string>& LaunchSpawnNames() { return SpawnNames(); }

std::string UsageText() {
  const std::string modes = LaunchModeNames().empty() ? std::string("a game mode") : OneOf(LaunchModeNames());
  std::string spawns;
  for (const std::string& n : LaunchSpawnNames()) spawns += (spawns.empty() ? "" : ", ") + n;
  return "Usage: tumbleyard [options]\n"
         "  --headless           no window and no sound device; the whole game loop still runs\n"
         "  --frames N           quit after N frames\n"
         "  --fixed-dt S         each frame advances real time by exactly S seconds (headless default 1/60)\n"
         "  --scene INDEX        start in that build index instead of 0 (the main menu)\n"
         "  --mode MODE          " +
         modes +
         ": the mode a play scene starts in\n"
         "  --spawn NAME         start the player at a named spawn point of the play scene\n" +
         (spawns.empty() ? std::string() : "                       (" + spawns + ")\n") +
         "  --spawn-at X,Y,Z,H   start the player at that point of the play scene, facing H degrees from north\n"
         "  --ride NAME          start the play scene riding that mount (unlocked for this run only)\n"
         "  --give ITEM[,ITEM]   put those items into the inventory at the start of the play scene\n"
         "  --data-dir DIR       where the saves live (default ~/.local/share/tumbleyard)\n"
         "  --report FILE        at exit, write a JSON summary of the run\n"
         "  --script FILE        scripted input: lines of \"TIME ACTION ARGS\"\n"
         "  --screenshot FILE    save the last frame as PNG\n"
         "  --screen WxH         the screen's size in pixels (headless; a window's starting size)\n"
         "  --safe-area L,T,R,B  pixels at the screen's edges the UI keeps clear of (a phone's notch)\n"
         "  --replay-export FILE at the end of the run, write the last flight's replay as an animated WebP\n"
         "  --print-store        print the saves as one JSON object and exit\n"
         "  --help               this text\n"
         "  --version            the game's version\n";
}

namespace {
// "A,B,C,D": four finite numbers of a sensible size.
bool FourNumbers(const std::string& v, std::array<float, 4>& out) {
  // `n` counts the parts read and must end at exactly four. "1,2,3" leaves it at 3 and fails; in
  // "1,2,3,4,5" the fifth part arrives with n = 4 and is refused before anything is stored. An
  // empty part makes stof throw, which also ends in false. `out` may be partly filled after a
  // failure, so callers use it only on success.
  size_t n = 0, start = 0;
  bool ok = true;
  for (bool more = true; more && ok; ++n) {
    size_t comma = v.find(',', start);
    more = comma != std::string::npos;
    std::string part = v.substr(start, more ? comma - start : std::string::npos);
    start = comma + 1;
    try {
      size_t used = 0;
      float x = std::stof(part, &used);
      // The test on n comes first and guards the write to out[n] below. `used` must cover the
      // whole part, as stof stops quietly at the first character it cannot read: "5m" gives 5 with
      // used = 1 of 2. "nan" and "inf" do parse, hence isfinite.
      ok = n < out.size() && used == part.size() && std::isfinite(x) && std::abs(x) <= 1e6f;
      if (ok) out[n] = x;
    } catch (...) {
      ok = false;
    }
  }
  return ok && n == out.size();
}
}  // namespace

bool ParseLaunchOptions(int argc, char** argv, LaunchOptions& o, std::string& error) {
  // Takes the next argument as it stands, even if it begins with a dash, so that a value such as
  // -3,0,5,90 works for --spawn-at. `i` is a reference: moving it on keeps the loop from reading
  // the value as a flag.
  auto need = [&](int& i, const char* flag, std::string& value) {
    if (i + 1 >= argc) {
      error = std::string(flag) + " needs a value";
      return false;
    }
    value = argv[++i];
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i], v;
    if (a == "--headless") o.headless = true;
    else if (a == "--print-store") o.printStore = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--version") o.version = true;
    else if (a == "--frames" || a == "--scene") {
      if (!need(i, a.c_str(), v)) return false;
      try {
        size_t used = 0;
        int n = std::stoi(v, &used);
        // stoi reads "12x" as 12 with used = 2, so the length is compared as well. The throw joins
        // stoi's own exceptions, for text without a number or one out of range, in a single error
        // message. Zero is allowed: --frames 0 ends the run before its first frame.
        if (used != v.size() || n < 0) throw std::invalid_argument(v);
        (a == "--frames" ? o.frames : o.scene) = n;
      } catch (...) {
        error = a + " needs a whole number, not \"" + v + "\"";
        return false;
      }
    } else if (a == "--fixed-dt") {
      if (!need(i, a.c_str(), v)) return false;
      try {
        size_t used = 0;
        double d = std::stod(v, &used);
        // Written as !(d > 0) so that NaN, for which every comparison is false, is refused too;
        // infinity falls to the upper limit of 10.
        if (used != v.size() || !(d > 0) || d > 10) throw std::invalid_argument(v);
        o.fixedDt = d;
      } catch (...) {
        error = "--fixed-dt needs a number of seconds above 0, not \"" + v + "\"";
        return false;
      }
    } else if (a == "--mode") {
      if (!need(i, a.c_str(), v)) return false;
      const auto& modes = LaunchModeNames();
      if (!modes.empty() && std::find(modes.begin(), modes.end(), v) == modes.end()) {
        error = "--mode is " + OneOf(modes) + ", not \"" + v + "\"";
        return false;
      }
      o.mode = v;
    } else if (a == "--spawn") {
      if (!need(i, a.c_str(), o.spawn)) return false;
      if (o.spawn.empty()) {
        error = "--spawn needs the name of a spawn point";
        return false;
      }
    } else if (a == "--spawn-at") {
      if (!need(i, a.c_str(), v)) return false;
      std::array<float, 4> at{};
      if (!FourNumbers(v, at)) {
        error = "--spawn-at needs X,Y,Z,HEADING (four numbers), not \"" + v + "\"";
        return false;
      }
      o.spawnAt = at;
    } else if (a == "--safe-area") {
      if (!need(i, a.c_str(), v)) return false;
      std::array<float, 4> insets{};
      if (!FourNumbers(v, insets) || *std::min_element(insets.begin(), insets.end()) < 0) {
        error = "--safe-area needs LEFT,TOP,RIGHT,BOTTOM (four pixel counts, 0 or more), not \"" + v + "\"";
        return false;
      }
      o.safeArea = insets;
    } else if (a == "--ride") {
      if (!need(i, a.c_str(), o.ride)) return false;
      if (o.ride.empty()) {
        error = "--ride needs the name of a mount";
        return false;
      }
    } else if (a == "--give") {
      if (!need(i, a.c_str(), v)) return false;
      std::vector<std::string> names;
      size_t start = 0;
      for (;;) {
        size_t comma = v.find(',', start);
        // Empty pieces are kept so that they can be refused below: "A,,B" gives "A", "" and "B",
        // and "A," ends with an empty name.
        names.push_back(v.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      for (auto& n : names)
        if (n.empty()) {
          error = "--give needs item names separated by commas, not \"" + v + "\"";
          return false;
        }
      // Appends, so several --give flags add up, whereas for the other flags that take a value the
      // last one given wins.
      o.give.insert(o.give.end(), names.begin(), names.end());
    } else if (a == "--screen") {
      if (!need(i, a.c_str(), v)) return false;
      int w = 0, h = 0;
      char x = 0, rest = 0;
      // The final %c is there to catch trailing text: "2532x1170" fills three fields, "2532x1170p"
      // fills four and "2532x" only two, so exactly 3 is right.
      if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 1 || h < 1 || w > 16384 ||
          h > 16384) {
        error = "--screen needs a size in pixels such as 2532x1170, not \"" + v + "\"";
        return false;
      }
      o.screenWidth = w;
      o.screenHeight = h;
    } else if (a == "--data-dir" || a == "--report" || a == "--script" || a == "--screenshot" ||
               a == "--replay-export") {
      std::string& target = a == "--data-dir"     ? o.dataDir
                            : a == "--report"     ? o.reportFile
                            : a == "--script"     ? o.scriptFile
                            : a == "--screenshot" ? o.screenshotFile
                                                  : o.replayExportFile;
      if (!need(i, a.c_str(), target)) return false;
      if (target.empty()) {
        error = a + (a == "--data-dir" ? " needs a folder, not an empty name" : " needs a file, not an empty name");
        return false;
      }
    } else {
      error = "unknown option \"" + a + "\" (see --help)";
      return false;
    }
  }
  // Checked after the loop, so the order of the two flags does not matter.
  if (!o.spawn.empty() && o.spawnAt) {
    error = "--spawn and --spawn-at both say where the player starts: give one";
    return false;
  }
  return true;
}

// ---- a run ----

struct GameRun::State {
  // Steady-clock seconds at the start of Start and at the end of the first frame; firstFrameAt
  // stays 0 until a frame has run, which is also how Frame recognises the first one.
  double mainAt = 0;
  double firstFrameAt = 0;
  // The frames' own time on the steady clock, the first (the scene's start) left out.
  double frameSeconds = 0, slowestFrame = 0;
  int framesTimed = 0;
  double fixedDt = 0;  // > 0: every frame advances exactly this
  // Where the next frame's measured time starts from. It moves only when frames follow the real
  // clock, while `began` below is set by every frame and serves HeldForDownload.
  std::chrono::steady_clock::time_point last;
  std::chrono::steady_clock::time_point began;  // when the last frame began
  std::unique_ptr<Engine> engine;
};

GameRun::GameRun() : state_(std::make_unique<State>()) {}

// Also runs when Start gives up after making the engine, so a failed start leaves no click handler
// behind. The engine goes first, while the rest of the state is still there.
GameRun::~GameRun() {
  state_->engine.reset();
  ScriptInput::clickHandler = nullptr;  // it points into this run's UI
}

// A null result with exit code 0 means the request was answered without playing (--help,
// --version, --print-store); with 2 it means an error already printed to stderr. Flags, folders
// and the script are checked before the engine is made, so a mistake in them ends the run before
// any system starts.
std::unique_ptr<GameRun> GameRun::Start(int argc, char** argv, int& exitCode) {
  exitCode = 0;
  // Read before anything else, so that the report's start-up times include parsing and loading.
  const double mainAt = SteadySeconds();
  LaunchOptions& o = g_launch;
  o = LaunchOptions{};
  std::string error;
  if (!ParseLaunchOptions(argc, argv, o, error)) {
    std::fprintf(stderr, "tumbleyard: %s\n", error.c_str());
    exitCode = 2;
    return nullptr;
  }
  if (o.help) {
    std::fputs(UsageText().c_str(), stdout);
    return nullptr;
  }
  if (o.version) {
    std::printf("tumbleyard %s\n", TY_VERSION);
    return nullptr;
  }

  std::string dataDir = o.dataDir.empty() ? PrefStore::DefaultDataDir() : o.dataDir;
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) {
    std::fprintf(stderr, "tumbleyard: cannot use data directory \"%s\": %s\n", dataDir.c_str(), ec.message().c_str());
    exitCode = 2;
    return nullptr;
  }
  o.dataDir = dataDir;  // the game keeps more than the store there (a build creation)
  const std::string storePath = (std::filesystem::path(dataDir) / PrefStore::kFileName).string();
  for (const auto& [flag, file] : {std::pair{"--report", o.reportFile}, std::pair{"--screenshot", o.screenshotFile}})
    if (!file.empty() && InDataFolder(file, dataDir, storePath)) {
      std::fprintf(stderr, "tumbleyard: %s \"%s\" is in the data folder \"%s\", where the saves live\n", flag,
                   file.c_str(), dataDir.c_str());
      exitCode = 2;
      return nullptr;
    }

  if (o.printStore) {
    PrefStore store;
    store.Open(storePath);
    std::printf("%s\n", Dump(store.ToJson(), -1).c_str());
    return nullptr;
  }

  // Parsed in full here, so a bad line anywhere in the script is reported before the game starts.
  std::vector<ScriptAction> script;
  if (!o.scriptFile.empty()) {
    std::string text, why;
    if (!ReadFile(o.scriptFile, text, why)) {
      std::fprintf(stderr, "tumbleyard: cannot read script \"%s\": %s\n", o.scriptFile.c_str(), why.c_str());
      exitCode = 2;
      return nullptr;
    }
    if (!ParseInputScript(text, script, error)) {
      std::fprintf(stderr, "tumbleyard: %s: %s\n", o.scriptFile.c_str(), error.c_str());
      exitCode = 2;
      return nullptr;
    }
  }

  // Every run starts from the content files and a clean error list: assets that play changed (a mode
  // chosen, a mount ridden) belong to the run that changed them, also where one process runs the
  // game twice (a test).
  AssetDatabase::Get().Clear();
  Log::ClearErrors();
  if (!BuildList::Get().Load()) {
    std::fprintf(stderr, "tumbleyard: the content's build list cannot be read (content folder: %s)\n",
                 ContentRoot().c_str());
    exitCode = 2;
    return nullptr;
  }
  // Only the upper end needs a test, as the parser has refused negative numbers. The build list
  // must be loaded by now for its count to mean anything.
  if (o.scene >= BuildList::Get().Count()) {
    std::fprintf(stderr, "tumbleyard: --scene %d: the build has %d scenes\n", o.scene, BuildList::Get().Count());
    exitCode = 2;
    return nullptr;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  std::unique_ptr<GameRun> run(new GameRun());
  State& st = *run->state_;
  st.mainAt = mainAt;
  st.engine = std::make_unique<Engine>();
  Engine& engine = *st.engine;
  // Set before any system is added, so that one can already read it while it is being made.
  engine.headless = o.headless;
  AddPlatformSystems(engine);
  if (!script.empty()) engine.AddSystem<ScriptInput>(std::move(script));
  SceneManager::Of(engine);
  auto* store = engine.AddSystem<StoreSystem>();
  // The saves are open before the first scene loads, so code that runs during the load can use
  // them.
  store->store.Open(storePath);

  // A start scene that cannot be read ends a headless run (it has nothing to play); a player is taken back
  // to the main menu, which tells them.
  SceneManager& scenes = SceneManager::Of(engine);
  if (!scenes.LoadScene(o.scene)) {
    std::string what = fmt::format("scene {} ({}) cannot be loaded", o.scene, BuildList::Get().PathOf(o.scene));
    // The order of the tests matters: the menu is tried only in a run with a window whose failed
    // scene was not the menu itself. With --scene 3 unreadable, a player lands in scene 0 with the
    // notice and exit code 0, while a headless run stops with 2.
    if (o.headless || o.scene == 0 || !scenes.LoadScene(0)) {
      std::fprintf(stderr, "tumbleyard: %s\n", what.c_str());
      exitCode = 2;
      return nullptr;
    }
    scenes.SetNotice("The level could not be loaded.");
  }
  // 0 stands for the real clock: Frame then measures the time between frames itself.
  st.fixedDt = o.fixedDt ? *o.fixedDt : (o.headless ? 1.0 / 60.0 : 0.0);
  // Taken after the scene has loaded, so the first frame's time does not include the loading.
  st.last = std::chrono::steady_clock::now();
  return run;
}

Engine& GameRun::GetEngine() { return *state_->engine; }

bool GameRun::Over() const {
  const Engine& engine = *state_->engine;
  const LaunchOptions& o = g_launch;
  return engine.quitRequested || g_stop || (o.frames >= 0 && engine.clock.frameCount >= o.frames);
}

// Returns whether another frame should follow, not whether this one ran: with --frames 3 the third
// call runs its frame and returns false. The check at the top covers a run that is over before it
// starts or was stopped between calls.
bool GameRun::Frame() {
  if (Over()) return false;
  State& st = *state_;
  double dt = st.fixedDt;
  st.began = std::chrono::steady_clock::now();
  if (dt <= 0) {
    dt = std::chrono::duration<double>(st.began - st.last).count();
    st.last = st.began;
  }
  const double began = SteadySeconds();
  st.engine->Frame(dt);
  const double ended = SteadySeconds();
  if (st.firstFrameAt == 0) {
    st.firstFrameAt = ended;
  } else {
    // Only the engine's work is timed; the pacing and waiting happen outside this method and do
    // not count.
    st.frameSeconds += ended - began;
    st.slowestFrame = std::max(st.slowestFrame, ended - began);
    ++st.framesTimed;
  }
  return !Over();
}

// On a fixed frame time the frames run as fast as they can, far ahead of the real clock; while a
// request is out, each lasts its time (or until the answer comes), so that what the network
// answers arrives in game time as it would at that frame rate, however quick the frames are.
bool GameRun::HeldForDownload() const {
  // Before the first frame `began` is still the clock's zero point, so the browser, which asks
  // this ahead of every frame, is not held at the start by a frame that never ran.
  const State& st = *state_;
  if (st.fixedDt <= 0) return false;
  const auto* http = st.engine->GetSystem<net::HttpService>();
  return http && http->Waiting() &&
         std::chrono::steady_clock::now() < st.began + std::chrono::duration<double>(st.fixedDt);
}

// Matters only on the real clock: without it the frame after a pause would advance the game by the
// whole time away.
void GameRun::ResetClock() { state_->last = std::chrono::steady_clock::now(); }

// -1 means no cap, which the pacer treats as always due; a run that shows no window has no reason
// to wait.
int GameRun::FrameRate() const {
  const Engine& engine = *state_->engine;
  if (engine.headless) return -1;
  RenderSystem* rs = engine.GetSystem<RenderSystem>();
  return rs && rs->GetWindow() ? rs->TargetFrameRate() : -1;
}

nlohmann::json GameRun::Report() const {
  const State& st = *state_;
  const LaunchOptions& o = g_launch;
  nlohmann::json r = st.engine->BuildReport();
  r["startup"] = {{"mainAt", st.mainAt}, {"firstFrameAt", st.firstFrameAt}};
  // The mean in milliseconds: 0.1 s over 50 timed frames gives 0.1 * 1000 / 50 = 2. After one
  // frame or none nothing has been timed, and the test avoids dividing by zero.
  r["frameCpu"] = {{"meanMs", st.framesTimed ? st.frameSeconds * 1000 / st.framesTimed : 0.0},
                   {"maxMs", st.slowestFrame * 1000},
                   {"frames", st.framesTimed}};
  const HeapUse heap = Heap();
  r["memory"] = {{"heapBytes", heap.inUse}, {"reservedBytes", heap.reserved}};
  // A mode that a system has already reported stands. Otherwise it is the one from --mode, then
  // the first registered name, or an empty string when there are no names.
  if (!r.contains("mode")) r["mode"] = !o.mode.empty() || LaunchModeNames().empty() ? o.mode : LaunchModeNames().front();
  return r;
}

std::string GameRun::ReportText() const { return Dump(Report(), 2); }

// Call it while the run still exists, as both the clip and the report come from its engine. A
// failed clip sets the code to 2 but does not stop the report from being written.
int GameRun::Finish() {
  const LaunchOptions& o = g_launch;
  int code = 0;
  if (!o.replayExportFile.empty()) {
    std::string why;
    if (ExportLastFlight(*state_->engine, o.replayExportFile, &why)) {
      Log::Info("replay: the last flight's clip is in {}", o.replayExportFile);
    } else {
      std::fprintf(stderr, "tumbleyard: no replay clip written to \"%s\": %s\n", o.replayExportFile.c_str(),
                   why.c_str());
      code = 2;
    }
  }
  if (o.reportFile.empty()) return code;
  if (std::string why; !WriteWholeFile(o.reportFile, ReportText() + "\n", why)) {
    std::fprintf(stderr, "tumbleyard: cannot write report \"%s\": %s\n", o.reportFile.c_str(), why.c_str());
    return 2;
  }
  return code;
}

int RunGame(int argc, char** argv) {
  int code = 0;
  std::unique_ptr<GameRun> run = GameRun::Start(argc, argv, code);
#ifdef __EMSCRIPTEN__
  // The browser calls the frames from now on; main returns at once.
  HandToBrowser(std::move(run), code);
  return code;
#else
  if (!run) return code;
  FramePacer pacer;
  while (run->Frame()) {
    while (run->HeldForDownload()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Comes after any hold for a download, so the pacer sees the time already spent there and
    // sleeps only for what is left. No wait follows the last frame.
    pacer.Wait(run->FrameRate());
  }
  return run->Finish();
#endif
}

}  // namespace ty
