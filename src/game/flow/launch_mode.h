#pragma once
// Carries the mode given on the command line (--mode) into the play scene: when the mode handler's
// object wakes, the selected mode becomes that one, once per run of the game (later scene loads keep
// whatever the main menu chose). Sits beside the GameModeHandler; also puts the mode in the run report.
#include <string>

#include "platform/core/gameobject.h"

namespace ty {

class LaunchMode : public Component {
  TY_OBJECT(LaunchMode)
 public:
  void Awake() override;

  // Where --spawn (the scene's point of that name) or --spawn-at (a point and a heading) starts the
  // player, the first time a play scene asks in this run; false when neither was given (or it
  // was used already). An unknown name is an error line naming the points the scene has, and the
  // mode's own spawn point is used.
  static bool TakeLaunchSpawn(Scene* scene, Vec3& position, Quat& rotation);
};

// A place the player can be started at by name from the command line (--spawn NAME).
class LaunchSpawnPoint : public Component {
  TY_OBJECT(LaunchSpawnPoint)
 public:
  std::string spawnName;
};

}  // namespace ty
