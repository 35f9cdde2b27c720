#pragma once
// Setting up a play scene for the selected mode: the handler picks the mode's creator, the creator
// switches level objects, hands over the ragdoll settings, places the player and starts the mode's
// processor. Also the scene-wide GameManager and LevelManager.
#include <functional>
#include <vector>

#include "game/build/build_raycaster.h"
#include "game/player/player.h"
#include "game/progress/finish_panel.h"
#include "game/progress/missions_manager.h"
#include "game/shared/game_mode_data.h"
#include "platform/character/camera_states.h"
#include "platform/core/gameobject.h"

namespace ty {

class ModeProcessor : public Component {
  TY_OBJECT(ModeProcessor)
 public:
  Ref<CameraStateList> cameraData;
  Ref<Component> camera;  // the third-person camera, found by StartMode
  virtual void StartMode();
};

class SandboxMode : public ModeProcessor {
  TY_OBJECT(SandboxMode)
};

class TutorialMode : public ModeProcessor {
  TY_OBJECT(TutorialMode)
};

// Starts the build raycaster on its own object.
class BuildMode : public ModeProcessor {
  TY_OBJECT(BuildMode)
 public:
  Ref<BuildRaycaster> buildRaycaster;  // found by StartMode
  void StartMode() override;
};

class ActionMode : public ModeProcessor {
  TY_OBJECT(ActionMode)
 public:
  Ref<FinishPanel> finishPanel;
  bool modeRunning = false;
  float timeElapsed = 0;
  void StartMode() override { modeRunning = true; }
  void Update() override;
  void Finish();
  void NextLevel();
  void MainMenu();
  // The reward and score of a run of `seconds`, as Finish computes them.
  static int RewardFor(float seconds);
  static float ScoreFor(float seconds);
};

class ModeCreator : public Component {
  TY_OBJECT(ModeCreator)
 public:
  Ref<ModeProcessor> modeProcessor;
  std::vector<Ref<GameObject>> objectsToEnable;
  std::vector<Ref<GameObject>> objectsToDisable;
  Ref<Transform> spawnPoint;
  Ref<RagdollSettings> ragdollSettings;
  Ref<MissionsManager> missionsManager;
  Ref<MissionsData> missionsData;
  Ref<Player> player;

  virtual void CreateMode();

 protected:
  void SetObjects();
  void SpawnPlayer();
  void RegisterMissions();
};

class SandboxModeCreatorCreator : public ModeCreator {
  TY_OBJECT(SandboxModeCreatorCreator)
 public:
  void CreateMode() override { ModeCreator::CreateMode(); }
};
class BuildModeCreator : public ModeCreator {
  TY_OBJECT(BuildModeCreator)
 public:
  void CreateMode() override { ModeCreator::CreateMode(); }
};
class ActionModeCreator : public ModeCreator {
  TY_OBJECT(ActionModeCreator)
 public:
  void CreateMode() override { ModeCreator::CreateMode(); }
};
class TutorialModeCreator : public ModeCreator {
  TY_OBJECT(TutorialModeCreator)
};

class GameModeHandler : public Component {
  TY_OBJECT(GameModeHandler)
 public:
  Ref<GameModeData> modeData;
  Ref<ModeCreator> _currentModeCreator;
  void Start() override { InitializeGameMode(); }
  void InitializeGameMode();
};

class GameManager : public Component {
  TY_OBJECT(GameManager)
 public:
  Ref<Panel> pausePanel;
  void Start() override;
  void PauseGame();
  void ContinueGame();
  void ReloadScene();
  void MainMenu();
};

// Sets the level's gravity. A scene service (Services, the last to wake).
class LevelManager : public Component {
  TY_OBJECT(LevelManager)
 public:
  void Awake() override;
  void Start() override;
  static constexpr Vec3 kGravity{0.f, -4.2f, 0.f};
};

// Scene changes by build index, at the end of the frame.
void LoadSceneByIndex(int index);
int ActiveSceneIndex();

}  // namespace ty
