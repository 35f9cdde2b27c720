#pragma once
// The current mode's missions in the play scene: exactly one is current; the channels the observer
// forwards are offered to it, and on completion a notification shows, the progress is stored for the
// mode and the next mission starts at once (after the last, the first again). The mission panel shows
// the current mission on request and freezes the game while it is open.
#include <cstdint>

#include "game/progress/missions.h"
#include "game/shared/game_mode_data.h"
#include "game/ui/panel.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class MissionPanel : public Panel {
  TY_OBJECT(MissionPanel)
 public:
  static constexpr int kTopBanner = 16;
  Ref<ui::Text> titleText;
  Ref<ui::Text> descriptionText;

  using Panel::ShowPanel;
  // Opens the panel with that mission, freezes time and asks for the top banner.
  void ShowPanel(const std::string& description, int32_t missionIndex);
  // Refreshes the texts without showing the panel: "Mission {n}" counts from 1.
  void UpdatePanel(const std::string& description, int32_t missionIndex);
  // Closes the panel, resumes time at scale 1 and hides the banner.
  void HidePanel() override;
  void Awake() override;
};

class MissionsManager : public Component {
  TY_OBJECT(MissionsManager)
 public:
  Ref<MissionPanel> missionPanel;
  bool debug = false;
  int32_t debugMissionIndex = 0;
  Ref<GameModeData> gameModeData;
  Ref<MissionsData> missionsData;
  int32_t currentMissionIndex = 0;

  // The running mode's creator hands over that mode's missions once, during scene set-up.
  void InitializeMissions(MissionsData* data);
  // Listener of every channel the observer forwards.
  void Proceed(GameEvent* gameEvent);
  // The current mission; past the end, the list starts again from the first. None without missions.
  Mission* CurrentMission();
  // Opens the mission panel with the current mission (a HUD button).
  void ShowMissionPanel();

  void Awake() override;

 private:
  void StartMission(Mission* mission);
  void MissionComplete();
  GameMode Mode() const;
};

// Forwards its channels to the MissionsManager on its own object.
class MissionEventObserver : public Component {
  TY_OBJECT(MissionEventObserver)
 public:
  std::vector<Ref<GameEvent>> missionEvents;
  Ref<MissionsManager> missionsManager;

  void Start() override;
};

}  // namespace ty
