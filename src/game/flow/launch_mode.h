#pragma once
// Carries the mode given on the command line (--mode) into the play scene: when the mode handler's
// object wakes, the selected mode becomes that one, once per process start (later scene loads keep
// whatever the main menu chose). Sits beside the GameModeHandler; also puts the mode in the run report.
#include "platform/core/gameobject.h"

namespace ty {

class LaunchMode : public Component {
  TY_OBJECT(LaunchMode)
 public:
  // Set once the launch mode has been handed over in this process.
  static bool applied;
  void Awake() override;
};

}  // namespace ty
