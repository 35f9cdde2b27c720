/*
 * Moves a mode's mission list forward as channels are raised. MissionEventObserver adds Proceed as
 * a listener to its channels; Proceed offers the raise to the mission CurrentMission returns, and
 * a completed one leads through MissionComplete to the next StartMission. The index is shared by
 * all these steps, and CurrentMission is the place that brings it back into range, so it is called
 * before the index is shown. Until InitializeMissions has supplied a list, CurrentMission gives
 * null and raises change nothing.
 */
#include "game/progress/missions_manager.h"

#include <fmt/format.h>

#include "game/data/data_manager.h"
#include "game/feedback/feedback.h"
#include "game/player/player.h"
#include "game/services/ads_manager.h"
#include "game/ui/notifications.h"
#include "game/ui/ui_system_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(MissionPanel) {
  t.Base<Panel>();
  t.Field("titleText", &MissionPanel::titleText);
  t.Field("descriptionText", &MissionPanel::descriptionText);
}
// missionsData is not registered here: it arrives through InitializeMissions.
TY_REGISTER(MissionsManager) {
  t.Base<Component>();
  t.Field("missionPanel", &MissionsManager::missionPanel);
  t.Field("debug", &MissionsManager::debug);
  t.Field("debugMissionIndex", &MissionsManager::debugMissionIndex);
  t.Field("gameModeData", &MissionsManager::gameModeData);
  t.Method("ShowMissionPanel", &MissionsManager::ShowMissionPanel);
}
TY_REGISTER(MissionEventObserver) {
  t.Base<Component>();
  t.Field("missionEvents", &MissionEventObserver::missionEvents);
}

namespace {
std::string TextOf(const Ref<ui::Text>& t) { return t ? t->text : std::string(); }
}  // namespace

// ---- panel ----

void MissionPanel::Awake() {
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    auto* el = GetComponent<UIElement>();
    r["missionPanel"] = {
        {"shown", el && !el->IsHidden()}, {"title", TextOf(titleText)}, {"description", TextOf(descriptionText)}};
  });
}

void MissionPanel::UpdatePanel(const std::string& description, int32_t missionIndex) {
  // Widened before adding 1 so that the largest int32 index cannot overflow; index 0 reads
  // "Mission 1".
  if (ui::Text* t = titleText.Get()) t->SetText(fmt::format("Mission {}", int64_t(missionIndex) + 1));
  if (ui::Text* t = descriptionText.Get()) t->SetText(description);
}

void MissionPanel::ShowPanel(const std::string& description, int32_t missionIndex) {
  Panel::ShowPanel();
  UpdatePanel(description, missionIndex);
  Time::SetTimeScale(0);
  // Looked up with Find and tested, so the panel also opens and freezes time where there is no ads
  // service.
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->ShowBanner(kTopBanner);
}

void MissionPanel::HidePanel() {
  Panel::HidePanel();
  Time::SetTimeScale(1);
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->HideBanner();
}

// ---- manager ----

void MissionsManager::Awake() {
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    if (!missionsData) return;
    Mission* m = CurrentMission();
    r["mission"] = {{"mode", std::string(GameModeName(Mode()))},
                    {"index", currentMissionIndex},
                    {"description", m ? m->Description() : std::string()}};
  });
}

GameMode MissionsManager::Mode() const {
  if (GameModeData* d = gameModeData.Get()) return d->Value();
  // Without the shared mode asset the missions' own mode is the best guess.
  if (MissionsData* m = missionsData.Get()) return m->Mode();
  return GameMode::Sandbox;
}

void MissionsManager::InitializeMissions(MissionsData* data) {
  // Stored before Mode() is first asked, because without gameModeData the mode comes from this
  // list.
  missionsData = Ref<MissionsData>(data);
  if (!data) {
    Log::Error("{}: MissionsManager was given no missions", gameObject()->Path());
    return;
  }
  if (!gameModeData) Log::Error("{}: MissionsManager has no gameModeData", gameObject()->Path());
  if (DataManager* dm = Services::Get<DataManager>(this)) currentMissionIndex = dm->MissionsProgress(Mode());
  // The debug index replaces the stored one, and later completions count on from it.
  if (debug) currentMissionIndex = debugMissionIndex;
  StartMission(CurrentMission());
}

Mission* MissionsManager::CurrentMission() {
  MissionsData* data = missionsData.Get();
  if (!data || data->missions.empty()) return nullptr;
  // A stored index below zero can only come from a damaged store: it starts over like one past the end.
  if (currentMissionIndex < 0 || size_t(currentMissionIndex) >= data->missions.size()) currentMissionIndex = 0;
  // An empty slot in the list gives null too, so callers test the result even when there are
  // missions.
  return data->missions[size_t(currentMissionIndex)].Get();
}

void MissionsManager::StartMission(Mission* mission) {
  if (!mission) return;
  // A mission asset holds its own progress, so one that comes round again has to be started anew
  // before it is offered raises.
  mission->StartMission();
  if (MissionPanel* p = missionPanel.Get()) p->UpdatePanel(mission->Description(), currentMissionIndex);
}

void MissionsManager::Proceed(GameEvent* gameEvent) {
  Mission* m = CurrentMission();
  // IsComplete may advance the mission's progress, so it is asked once per raise. The mission that
  // follows is not offered the same raise.
  if (m && m->IsComplete(gameEvent)) MissionComplete();
}

void MissionsManager::MissionComplete() {
  if (NotificationSystem* n = Services::Get<NotificationSystem>(this))
    n->ShowNotification("Mission Complete!", 3.f, true);
  if (Player* p = Services::Find<Player>())
    feedback::Play(FeedbackEvent::Callout(p->BodyCentre() + vec3::up * 1.8f, "Mission Complete!", CalloutTone::Big));
  // With three missions, finishing index 2 makes this 3, and 3 is what gets saved. The
  // CurrentMission call below then turns it into 0, and the panel reads "Mission 1". A stored 3 is
  // wrapped the same way when it is loaded.
  ++currentMissionIndex;
  // The count of missions done in this round, before the list starts again; the looks count them all.
  if (DataManager* dm = Services::Get<DataManager>(this)) {
    dm->AddCompletedMission(Mode());
    dm->SaveMissionsProgress(currentMissionIndex, Mode());
  }
  Mission* next = CurrentMission();
  if (MissionPanel* p = missionPanel.Get(); p && next) p->UpdatePanel(next->Description(), currentMissionIndex);
  StartMission(next);
}

void MissionsManager::ShowMissionPanel() {
  MissionPanel* p = missionPanel.Get();
  if (!p) {
    Log::Error("{}: MissionsManager has no missionPanel", gameObject()->Path());
    return;
  }
  // Fetched before the index is passed on, since this call may wrap it. Without missions the panel
  // still opens, with an empty description.
  Mission* m = CurrentMission();
  p->ShowPanel(m ? m->Description() : std::string(), currentMissionIndex);
}

// ---- observer ----

void MissionEventObserver::Start() {
  missionsManager = Ref<MissionsManager>(GetComponent<MissionsManager>());
  MissionsManager* m = missionsManager.Get();
  if (!m) {
    Log::Error("{}: MissionEventObserver has no MissionsManager on its object", gameObject()->Path());
    return;
  }
  // Empty slots are skipped. The manager itself is the listener, so raises do not pass through
  // this component.
  for (auto& e : missionEvents)
    if (GameEvent* channel = e.Get()) channel->Event().AddListener(m, &MissionsManager::Proceed);
}

}  // namespace ty
