#pragma once
// The main menu (build index 0): choosing a mode, loading a level behind a loading panel with a
// progress bar, the first-run graphics panel and quitting.
#include "game/shared/game_events.h"
#include "game/shared/game_mode_data.h"
#include "game/ui/panel.h"
#include "platform/core/gameobject.h"
#include "platform/ui/widgets.h"

namespace ty {

class LevelLoader : public Component {
  TY_OBJECT(LevelLoader)
 public:
  Ref<ui::Slider> slider;
  Ref<GameObject> loadingPanel;

  void Start() override;
  void LoadLevel(int index) { StartSequence(LoadScene(index)); }
  void QuitApplication();
  // The bar's value for an engine load progress: full at 0.9, where only activation is left.
  static float BarValue(float progress);

 private:
  Sequence LoadScene(int index);
};

class MainMenu : public Component {
  TY_OBJECT(MainMenu)
 public:
  Ref<GameModeData> gameModeData;
  Ref<Panel> settingsPanel;
  Ref<Panel> startupSettingsPanel;
  Ref<Panel> gpdrConsentPanel;
  Ref<GameEvent> initialGraphicsSelected;
  Ref<GpdrConsentChangedEvent> gpdrConsentChangedEvent;

  void Start() override;
  void SetGameMode(int modeId);
  void QuitGame();
};

class MenuManager : public Component {
  TY_OBJECT(MenuManager)
};

}  // namespace ty
