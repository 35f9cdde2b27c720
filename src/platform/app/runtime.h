#pragma once
// The game process: command-line options, engine set-up, the frame loop and the run report.
#include <array>
#include <functional>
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

// Runs the game; returns the process exit code.
int RunGame(int argc, char** argv);

}  // namespace ty
