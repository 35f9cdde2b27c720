#pragma once
// The game process: command-line options, engine set-up, the frame loop and the run report.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ty {

class Engine;

struct LaunchOptions {
  bool headless = false;
  int frames = -1;                // quit after N frames; -1 runs until asked to quit
  std::optional<double> fixedDt;  // each frame advances real time by exactly this
  int scene = 0;
  std::string mode;               // one of LaunchModeNames(); empty: as stored
  std::string spawn;              // a named spawn point of the play scene; empty: the mode's own
  std::string ride;               // a mount to start riding in the play scene (for this run only); empty: none
  std::vector<std::string> give;  // items put into the inventory at the start of the play scene
  std::string dataDir;            // the data folder; once the game runs, the one in use (the default when not given)
  std::string reportFile;
  std::string scriptFile;
  std::string screenshotFile;
  int screenWidth = 0, screenHeight = 0;  // --screen: the drawable's pixels; 0: the platform's own
  std::string replayExportFile;  // at the end of the run, the last flight's clip goes there
  bool printStore = false;
  bool help = false;
  bool version = false;
  // A point of the play scene to start the player at instead of a spawn point (x, y, z), and the
  // way it faces (degrees clockwise from north, +z); none: as --spawn says.
  std::optional<std::array<float, 4>> spawnAt;
  // What the game has taken of --mode, --spawn/--spawn-at and --give: each is handed over once per
  // run (a yard loaded again keeps what the menu chose, the saves and the pickups), and every run of
  // the game starts with nothing taken.
  struct Taken {
    bool mode = false, spawn = false, give = false;
  } taken;
  // Pixels at the screen's left, top, right and bottom edges the UI keeps clear of; none: the
  // platform's own (a browser's safe area, nothing on the desktop).
  std::optional<std::array<float, 4>> safeArea;
};

// The options of this run (the game reads --mode from here).
const LaunchOptions& Launch();
LaunchOptions& MutableLaunch();

// Parses argv; false with a one-line error on a bad flag.
bool ParseLaunchOptions(int argc, char** argv, LaunchOptions& out, std::string& error);
std::string UsageText();

// The names --mode accepts, given by the game at start-up; the first is the one a run reports when
// it was given none. Before any are given, --mode takes any name.
void SetLaunchModeNames(std::vector<std::string> names);
const std::vector<std::string>& LaunchModeNames();

// The spawn point names --help lists for --spawn, given by the game at start-up.
void SetLaunchSpawnNames(std::vector<std::string> names);
const std::vector<std::string>& LaunchSpawnNames();

// A run of the game: the options, the engine and its first scene, stepped a frame at a time by its
// host (the desktop's loop, or the browser's animation frames). The engine lives on the heap: in the
// browser the run outlives main.
class GameRun {
 public:
  // Parses the flags, opens the saves and loads the first scene. Null when there is nothing to run
  // (--help, --version, --print-store, a bad flag, script or start scene): `exitCode` says how it ended.
  static std::unique_ptr<GameRun> Start(int argc, char** argv, int& exitCode);
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // One frame (real time measured, or the fixed step); false once the run is over: --frames
  // reached, the game asked to quit, or a signal.
  bool Frame();
  bool Over() const;
  // Whether the next frame should wait: a fixed-frame-time run keeps the wall clock with it while a
  // download is out (each frame lasts its time or until the answer comes).
  bool HeldForDownload() const;
  // The next frame's real time counts from now (after a pause of the host's).
  void ResetClock();
  // The frame-rate cap the host paces frames to; -1 for none (headless runs go as fast as they can).
  int FrameRate() const;
  Engine& GetEngine();

  // What --report writes.
  nlohmann::json Report() const;
  std::string ReportText() const;
  // Writes the report when one was asked for; the process exit code.
  int Finish();

 private:
  GameRun();
  struct State;
  std::unique_ptr<State> state_;
};

// Runs the game; returns the process exit code.
int RunGame(int argc, char** argv);

#ifdef __EMSCRIPTEN__
// Hands a started run to the browser's animation frames (platform/app/browser_host.cpp); without
// one, tells the page at once how the start ended.
void HandToBrowser(std::unique_ptr<GameRun> run, int exitCode);
#endif

}  // namespace ty
