/*
 * Drives the main menu and the way from it into a level. SetGameMode stores the chosen mode for
 * the play scene to read, and LevelLoader loads a scene in a coroutine that feeds the progress bar
 * frame by frame. On start, MainMenu reports a level that failed to load and shows the graphics
 * panel on the first launch. Quitting only raises a flag on the engine.
 */
#include "game/flow/main_menu.h"

#include <algorithm>

#include "game/data/data_manager.h"
#include "game/services/ads_manager.h"
#include "game/ui/notifications.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/scene/scene_manager.h"

namespace ty {

TY_REGISTER(LevelLoader) {
  t.Base<Component>();
  t.Field("slider", &LevelLoader::slider);
  t.Field("loadingPanel", &LevelLoader::loadingPanel);
  t.Method("LoadLevel", &LevelLoader::LoadLevel);
  t.Method("QuitApplication", &LevelLoader::QuitApplication);
}

TY_REGISTER(MainMenu) {
  t.Base<Component>();
  t.Field("gameModeData", &MainMenu::gameModeData);
  t.Field("settingsPanel", &MainMenu::settingsPanel);
  t.Field("startupSettingsPanel", &MainMenu::startupSettingsPanel);
  t.Field("gpdrConsentPanel", &MainMenu::gpdrConsentPanel);
  t.Field("initialGraphicsSelected", &MainMenu::initialGraphicsSelected);
  t.Field("gpdrConsentChangedEvent", &MainMenu::gpdrConsentChangedEvent);
  t.Method("SetGameMode", &MainMenu::SetGameMode);
  t.Method("QuitGame", &MainMenu::QuitGame);
}

TY_REGISTER(MenuManager) { t.Base<Component>(); }

// ---- LevelLoader ----

void LevelLoader::Start() { Input().cursorLocked = false; }

void LevelLoader::QuitApplication() { Engine::Get().quitRequested = true; }

// Rescales 0 to 0.9 onto 0 to 1: a progress of 0.45 gives 0.5, and 0.95 is clamped to 1.
float LevelLoader::BarValue(float progress) { return std::clamp(progress / 0.9f, 0.f, 1.f); }

// Started by LoadLevel. An empty op means the load never began; it skips the loop and takes the
// same path as a failed one, which hides the panel again.
Sequence LevelLoader::LoadScene(int index) {
  auto op = SceneManager::Of(Engine::Get()).LoadSceneAsync(index);
  if (loadingPanel) loadingPanel->SetActive(true);
  while (op && !op->isDone && !op->failed) {
    if (slider) slider->SetValue(BarValue(op->progress));
    // Gives the frame back to the engine so the bar can be drawn; without it the loop would hold
    // up the frame.
    co_await NextFrame{};
  }
  if (!op || op->failed) {
    // The menu stays; the loader has logged what it could not read.
    if (loadingPanel) loadingPanel->SetActive(false);
  }
}

// ---- MainMenu ----

void MainMenu::Start() {
  Input().cursorVisible = true;
  // Back here because the level asked for could not be loaded: say so.
  if (std::string notice = SceneManager::Of(Engine::Get()).TakeNotice(); !notice.empty()) {
    if (MessageSystem* messages = Services::Find<MessageSystem>()) messages->ShowMessage(notice);
    else Log::Warn("{}", notice);
  }
  DataManager* dm = Services::Get<DataManager>(this);
  if (dm && dm->FirstLaunch()) {
    if (startupSettingsPanel) startupSettingsPanel->ShowPanel();
    // Cleared even if no panel is assigned, so the first-launch step runs only once.
    dm->SetFirstLaunch(false);
  }
}

void MainMenu::SetGameMode(int modeId) {
  // The id is cast without a range check; GameModeHandler creates nothing for a value it does not
  // know. The mode must be stored before the play scene starts, because the handler reads it then.
  if (gameModeData) gameModeData->SetValue(GameMode(modeId));
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->HideBanner();
}

void MainMenu::QuitGame() { Engine::Get().quitRequested = true; }

}  // namespace ty
