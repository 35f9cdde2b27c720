/*
 * Turns the selected mode into a running level and handles its end, pause and restart.
 * GameModeHandler maps the mode to a creator component on its own object; the creator prepares
 * objects, player and missions before it starts its processor. ActionMode adds up the run's time,
 * and Finish derives both money and score from it. Scene changes go through LoadSceneByIndex, and
 * GameManager ties pausing and leaving to the optional adverts.
 */
#include "game/flow/game_modes.h"
#include "game/flow/launch_mode.h"

#include <cfenv>
#include <cmath>

#include "game/data/data_manager.h"
#include "game/services/ads_manager.h"
#include "platform/character/third_person_camera.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_manager.h"

namespace ty {

TY_REGISTER(ModeProcessor) {
  t.Base<Component>();
  t.Field("cameraData", &ModeProcessor::cameraData);
}
TY_REGISTER(SandboxMode) { t.Base<ModeProcessor>(); }
TY_REGISTER(TutorialMode) { t.Base<ModeProcessor>(); }
TY_REGISTER(BuildMode) { t.Base<ModeProcessor>(); }
TY_REGISTER(ActionMode) {
  t.Base<ModeProcessor>();
  t.Field("finishPanel", &ActionMode::finishPanel);
  t.Method("Finish", &ActionMode::Finish);
  t.Method("NextLevel", &ActionMode::NextLevel);
  t.Method("MainMenu", &ActionMode::MainMenu);
}
TY_REGISTER(ModeCreator) {
  t.Base<Component>();
  t.Field("modeProcessor", &ModeCreator::modeProcessor);
  t.Field("objectsToEnable", &ModeCreator::objectsToEnable);
  t.Field("objectsToDisable", &ModeCreator::objectsToDisable);
  t.Field("spawnPoint", &ModeCreator::spawnPoint);
  t.Field("ragdollSettings", &ModeCreator::ragdollSettings);
  t.Field("missionsManager", &ModeCreator::missionsManager);
  t.Field("missionsData", &ModeCreator::missionsData);
  t.Method("CreateMode", &ModeCreator::CreateMode);
}
TY_REGISTER(SandboxModeCreatorCreator) { t.Base<ModeCreator>(); }
TY_REGISTER(BuildModeCreator) { t.Base<ModeCreator>(); }
TY_REGISTER(ActionModeCreator) { t.Base<ModeCreator>(); }
TY_REGISTER(TutorialModeCreator) { t.Base<ModeCreator>(); }
TY_REGISTER(GameModeHandler) {
  t.Base<Component>();
  t.Field("modeData", &GameModeHandler::modeData);
}
TY_REGISTER(GameManager) {
  t.Base<Component>();
  t.Field("pausePanel", &GameManager::pausePanel);
  t.Method("PauseGame", &GameManager::PauseGame);
  t.Method("ContinueGame", &GameManager::ContinueGame);
  t.Method("ReloadScene", &GameManager::ReloadScene);
  t.Method("MainMenu", &GameManager::MainMenu);
}
TY_REGISTER(LevelManager) { t.Base<Component>(); }

void LoadSceneByIndex(int index) { SceneManager::Of(Engine::Get()).LoadScene(index); }
int ActiveSceneIndex() {
  Scene* s = Engine::Get().ActiveScene();
  return s ? s->BuildIndex() : 0;
}

// ---- processors ----

void ModeProcessor::StartMode() {
  ThirdPersonCamera* cam = Services::Find<ThirdPersonCamera>();
  camera = Ref<Component>(cam);
  if (cam && cameraData) cam->SetCameraStateList(cameraData.Get());
}

void BuildMode::StartMode() {
  ModeProcessor::StartMode();
  buildRaycaster = Ref<BuildRaycaster>(GetComponent<BuildRaycaster>());
  if (BuildRaycaster* r = buildRaycaster.Get()) r->StartRaycasting();
  else Log::Error("{}: build mode without a build raycaster beside it", gameObject()->Path());
}

void ActionMode::Update() {
  if (modeRunning) timeElapsed += Time::DeltaTime();
}

// Rounds to the nearest whole number, halves to the even neighbour.
static float RoundHalfEven(float v) {
  // nearbyint follows the current rounding mode, so that is set first, and it stays set
  // afterwards. 2.5 gives 2 and 3.5 gives 4.
  std::fesetround(FE_TONEAREST);
  return std::nearbyint(v);
}

// Shorter runs earn more: 40 seconds give 250, and 32 seconds give 312.5, rounded to 312. A
// negative or NaN time fails the test below just as zero does.
int ActionMode::RewardFor(float seconds) {
  // A run that never counted a frame would divide by zero; it earns nothing.
  if (!(seconds > 0)) return 0;
  float r = RoundHalfEven(10000.f / seconds);
  // Times under about 5 microseconds take the quotient past 2e9, so it is capped before the cast
  // could overflow an int.
  return r > 2e9f ? 2000000000 : int(r);
}

float ActionMode::ScoreFor(float seconds) {
  // Storing through a volatile drops any extra precision the compiler may have kept before the
  // rounding. 10 seconds score 23, so unlike the reward the score grows with time.
  volatile float s = seconds * 2.3f;  // single precision, as the score has always been counted
  return RoundHalfEven(s);
}

void ActionMode::Finish() {
  int reward = RewardFor(timeElapsed);
  if (DataManager* dm = Services::Get<DataManager>(this)) dm->AddMoney(reward);
  float score = ScoreFor(timeElapsed);
  if (finishPanel) {
    finishPanel->SetData(timeElapsed, score, float(reward));
    finishPanel->ShowPanel();
  }
}

// Loads the scene that is already active once more.
void ActionMode::NextLevel() { LoadSceneByIndex(ActiveSceneIndex()); }
void ActionMode::MainMenu() { LoadSceneByIndex(0); }

// ---- creators ----

void ModeCreator::CreateMode() {
  // The order matters: SetRagdollSettings and SpawnPlayer both need the player found here, and the
  // processor starts last, once objects, player and missions have been dealt with.
  player = Ref<Player>(Services::Find<Player>());
  if (player) player->SetRagdollSettings(ragdollSettings.Get());
  SetObjects();
  SpawnPlayer();
  RegisterMissions();
  if (modeProcessor) modeProcessor->StartMode();
}

void ModeCreator::SetObjects() {
  // Enabling comes first, so an object in both lists ends up off.
  for (auto& o : objectsToEnable)
    if (o) o->SetActive(true);
  for (auto& o : objectsToDisable)
    if (o) o->SetActive(false);
}

void ModeCreator::SpawnPlayer() {
  // Leaving here when there is no player keeps the launch spawn, which is granted once per run,
  // unspent.
  if (!player) return;
  Vec3 position(0);
  Quat rotation = QuatIdentity();
  // A spawn from the command line wins over spawnPoint; with neither, the player stays where it
  // already is.
  if (!LaunchMode::TakeLaunchSpawn(gameObject()->GetScene(), position, rotation)) {
    Transform* at = spawnPoint.Get();
    if (!at) return;
    position = at->Position();
    rotation = at->Rotation();
  }
  player->transform()->SetPositionAndRotation(position, rotation);
}

void ModeCreator::RegisterMissions() {
  if (missionsManager) missionsManager->InitializeMissions(missionsData.Get());
}

void GameModeHandler::InitializeGameMode() {
  if (!modeData) return;
  const TypeInfo* type = nullptr;
  switch (modeData->Value()) {
    case GameMode::Sandbox: type = &SandboxModeCreatorCreator::StaticType(); break;
    case GameMode::Build: type = &BuildModeCreator::StaticType(); break;
    case GameMode::Action: type = &ActionModeCreator::StaticType(); break;
    case GameMode::Tutorial: type = &TutorialModeCreator::StaticType(); break;
    default: return;  // no creator for an unknown mode
  }
  // The creator must sit on the handler's own object. Each type chosen above derives from
  // ModeCreator, which the static_cast relies on; a null result stays null and starts nothing.
  _currentModeCreator = Ref<ModeCreator>(static_cast<ModeCreator*>(gameObject()->GetComponentByType(*type)));
  if (_currentModeCreator) _currentModeCreator->CreateMode();
}

// ---- scene services ----

// Adverts are optional in a scene: without a manager the game goes on without them.
void GameManager::Start() {
  // Neither ReloadScene nor MainMenu restores the time scale, so a scene entered from a paused one
  // relies on this.
  Time::SetTimeScale(1);
  DataManager* dm = Services::Get<DataManager>(this);
  // The first game clears the flag and shows no advert; later starts, or a scene without a
  // DataManager, go on to the interstitial.
  if (dm && dm->FirstGame()) {
    dm->SetFirstGame(false);
  } else if (AdsManager* ads = Services::Find<AdsManager>()) {
    ads->ShowInterstitial();
  }
}

void GameManager::PauseGame() {
  if (AdsManager* ads = Services::Find<AdsManager>(); ads && ads->AdOnPause()) ads->ShowInterstitial();
  if (pausePanel) pausePanel->ShowPanel();
}

void GameManager::ContinueGame() {
  if (AdsManager* ads = Services::Find<AdsManager>(); ads && ads->AdOnResume()) ads->ShowInterstitial();
  if (pausePanel) pausePanel->HidePanel();
}

// The restart is offered by the pause panel, whose top banner would otherwise stay up for the whole
// next run (the panel is never hidden: the scene goes first).
void GameManager::ReloadScene() {
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->HideBanner();
  LoadSceneByIndex(ActiveSceneIndex());
}

void GameManager::MainMenu() {
  // The load waits for the end of the frame, so the banner can still be hidden after it is asked
  // for.
  LoadSceneByIndex(0);
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->HideBanner();
}

void LevelManager::Awake() { Services::Offer(this, Services::kLastToWake); }

void LevelManager::Start() { Physics::SetGravity(kGravity); }

}  // namespace ty
