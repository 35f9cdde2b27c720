/*
 * Runs a paused screen that shows one look at a time on showcase figures and dresses the playing
 * character in the chosen one. Opening stops the clock, swaps the play camera and controls for the
 * menu's and starts from the look stored for the current mode. Stepping moves currentMaterial and
 * then works out locked again; that order matters, because closing relies on locked to decide
 * whether the look is stored and worn. The rewarded video returns through a closing path of its
 * own, which wears the look without storing it.
 */
#include "game/mounts/customize_menu.h"

#include "game/data/data_manager.h"
#include "game/services/rewarded_ads_manager.h"
#include "game/ui/panel.h"
#include "platform/ads/ads.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

#include "platform/core/services.h"

namespace ty {

TY_REGISTER(CustomizeMenu) {
  t.Base<Component>();
  t.Field("gameModeData", &CustomizeMenu::gameModeData);
  t.Field("objectsToDisable", &CustomizeMenu::objectsToDisable);
  t.Field("sandboxModeObjectsToDisable", &CustomizeMenu::sandboxModeObjectsToDisable);
  t.Field("buildModeObjectsToDisable", &CustomizeMenu::buildModeObjectsToDisable);
  t.Field("actionModeObjectsToDisable", &CustomizeMenu::actionModeObjectsToDisable);
  t.Field("playerSkin", &CustomizeMenu::playerSkin);
  t.Field("menuPlayerSkin", &CustomizeMenu::menuPlayerSkin);
  t.Field("menuPlayer", &CustomizeMenu::menuPlayer);
  t.Field("controlPanel", &CustomizeMenu::controlPanel);
  t.Field("customizeCharacterPanel", &CustomizeMenu::customizeCharacterPanel);
  t.Field("playerMesh", &CustomizeMenu::playerMesh);
  t.Field("playerCamera", &CustomizeMenu::playerCamera);
  t.Field("menuCamera", &CustomizeMenu::menuCamera);
  t.Field("watchAdButton", &CustomizeMenu::watchAdButton);
  t.Field("watchAdPanel", &CustomizeMenu::watchAdPanel);
  t.Field("statusText", &CustomizeMenu::statusText);
  t.Method("EnableCustomizeMenu", &CustomizeMenu::EnableCustomizeMenu);
  t.Method("DisableCustomizeMenu", &CustomizeMenu::DisableCustomizeMenu);
  t.Method("ChangeMaterial", &CustomizeMenu::ChangeMaterial);
  t.Method("WatchAd", &CustomizeMenu::WatchAd);
  t.Method("DisableCustomizeMenuAfterVideo", &CustomizeMenu::DisableCustomizeMenuAfterVideo);
  t.Method("CheckForAvailability", &CustomizeMenu::CheckForAvailability);
  t.Method("SetObjectsState", &CustomizeMenu::SetObjectsState);
}

namespace {

// A reference that resolves to nothing is skipped, so a scene can leave slots of the menu
// unfilled.
void SetActive(const Ref<GameObject>& o, bool on) {
  if (GameObject* go = o.Get()) go->SetActive(on);
}

void SetAll(const std::vector<Ref<GameObject>>& list, bool on) {
  for (auto& o : list) SetActive(o, on);
}

ads::AdsService& Ads() { return ads::AdsService::Of(Engine::Get()); }

}  // namespace

void CustomizeMenu::Awake() {
  Services::Offer(this, Services::kLastToWake);
  Engine::Get().AddReport(this, [m = this](nlohmann::json& r) {
    // "skin" is the look the character wears, while "look" below is the one on show; the two
    // differ while the player browses.
    r["skin"] = m->wornSkin;
    // The screen as the player reads it: the look on show, whether it is locked and why.
    ui::Text* status = m->statusText.Get();
    GameObject* panel = m->customizeCharacterPanel.Get();
    // ActiveInHierarchy also counts the parents, so a panel switched on under an inactive parent
    // is reported as closed.
    r["looks"] = {{"open", panel && panel->ActiveInHierarchy()},
                  {"look", m->currentMaterial},
                  {"locked", m->locked},
                  {"status", status ? status->text : std::string()}};
  });
}

// Without mode data everything keyed by mode (stored look, mission count, object list) follows
// Sandbox.
GameMode CustomizeMenu::Mode() const { return gameModeData ? gameModeData->Value() : GameMode::Sandbox; }

void CustomizeMenu::Start() {
  DataManager* dm = Services::Get<DataManager>(this);
  // With no DataManager the character starts in skin 0, the one that needs no missions.
  currentMaterial = dm ? dm->CurrentCharacterIndex(Mode()) : 0;
  Wear(currentMaterial);
}

void CustomizeMenu::Wear(int index) {
  if (index < 0 || index >= SkinCount()) return;
  GameObject* skin = playerSkin[size_t(index)].Get();
  if (!skin) {
    Log::Error("{}: skin {} has no figure", gameObject()->Path(), index);
    return;
  }
  // The look is read from the template figure on each call and applied to the character. wornSkin
  // moves only after that, so a refused index or a missing figure leaves it naming the look still
  // worn.
  CharacterSkin::Of(skin).ApplyTo(playerMesh.Get());
  wornSkin = index;
}

void CustomizeMenu::ShowOnlyFigure(int index) {
  // An index outside the list matches no figure, so all of them are switched off.
  for (size_t i = 0; i < menuPlayerSkin.size(); ++i) SetActive(menuPlayerSkin[i], int(i) == index);
}

void CustomizeMenu::CheckForAvailability() {
  int required = RequiredMissions(currentMaterial);
  DataManager* dm = Services::Get<DataManager>(this);
  // Without a DataManager the count is 0, which leaves only skin 0 open.
  int done = dm ? dm->MissionsCompleted(Mode()) : 0;
  ui::Text* text = statusText.Get();
  // Reaching the number is enough: skin 2 needs 3 x 2 + 3 = 9, so it is locked with 8 completed
  // missions and open with 9.
  if (done >= required) {
    if (text) text->SetText("");
    locked = false;
    SetActive(watchAdButton, false);
  } else {
    if (text) text->SetText("Complete Mission " + std::to_string(required) + " To Unlock");
    locked = true;
    SetActive(watchAdButton, true);
  }
}

void CustomizeMenu::EnableCustomizeMenu() {
  // A time scale of 0 halts game time while the screen is up. Both ways of closing set it to 1,
  // not to the value it had before.
  Time::SetTimeScale(0);
  Ads().Show(kTopBanner);
  if (PanelsManager* pm = Services::Get<PanelsManager>(this)) pm->HideActivePanels();
  SetActive(controlPanel, false);
  SetActive(playerCamera, false);
  SetActive(menuCamera, true);
  SetActive(customizeCharacterPanel, true);
  SetActive(menuPlayer, true);
  DataManager* dm = Services::Get<DataManager>(this);
  // Read again on each opening, so a locked look left on show last time does not come back as the
  // current one.
  currentMaterial = dm ? dm->CurrentCharacterIndex(Mode()) : 0;
  ShowOnlyFigure(currentMaterial);
  SetObjectsState(false);
  // Has to follow the change of currentMaterial, or the text, the video button and locked would
  // describe another look.
  CheckForAvailability();
}

void CustomizeMenu::ChangeMaterial(int change) {
  int next = currentMaterial + change;
  // The list does not wrap. With 4 skins, a step of +1 from index 3 gives 4 and is refused,
  // leaving the figure and the lock state as they were.
  if (next < 0 || next >= SkinCount()) return;
  currentMaterial = next;
  ShowOnlyFigure(currentMaterial);
  CheckForAvailability();
}

// Shared by both ways of closing; the clock and the object lists are left to the callers.
void CustomizeMenu::BackToGame() {
  SetActive(controlPanel, true);
  SetActive(menuCamera, false);
  SetActive(playerCamera, true);
  SetActive(customizeCharacterPanel, false);
  SetActive(menuPlayer, false);
}

void CustomizeMenu::DisableCustomizeMenu() {
  Ads().Hide(ads::AdType::Banner);
  Time::SetTimeScale(1);
  BackToGame();
  // A locked skin is neither stored nor worn.
  if (!locked) {
    // Stored under the current mode, so each mode keeps its own choice.
    if (DataManager* dm = Services::Get<DataManager>(this)) dm->SetCurrentCharacter(currentMaterial, Mode());
    Wear(currentMaterial);
  }
  SetObjectsState(true);
}

void CustomizeMenu::WatchAd() {
  RewardedAdsManager* ads = Services::Get<RewardedAdsManager>(this);
  if (!ads) return;
  // The callback holds a Ref instead of a bare pointer because the video can end after this menu
  // has gone; then nothing happens.
  ads->ShowRewardedAd([menu = Ref<CustomizeMenu>(this)] {
    if (CustomizeMenu* m = menu.Get()) m->DisableCustomizeMenuAfterVideo();
  });
}

// Does not look at locked: this path exists to wear a look that is still locked.
void CustomizeMenu::DisableCustomizeMenuAfterVideo() {
  Time::SetTimeScale(1);
  SetActive(watchAdPanel, false);
  SetActive(watchAdButton, false);
  BackToGame();
  // Worn, not stored: the scene's next load dresses the character in the stored skin again.
  Wear(currentMaterial);
  SetObjectsState(true);
}

// False switches the listed objects off, true switches them on, whatever state they were in
// before. Tutorial has no list of its own, so only the shared objects change there.
void CustomizeMenu::SetObjectsState(bool state) {
  SetAll(objectsToDisable, state);
  switch (Mode()) {
    case GameMode::Sandbox: SetAll(sandboxModeObjectsToDisable, state); break;
    case GameMode::Build: SetAll(buildModeObjectsToDisable, state); break;
    case GameMode::Action: SetAll(actionModeObjectsToDisable, state); break;
    case GameMode::Tutorial: break;
  }
}

}  // namespace ty
