#pragma once
// Character customisation: a pause-the-game screen that shows the skins one at a time on a figure
// of their own. Skin 0 is always there; skin i needs 3 x i + 3 completed missions of the current game
// mode (every completion counts, in later rounds of the mode's list too, so an open skin stays open). Closing on an unlocked skin stores it for the mode and dresses the character in it; a locked
// one can be worn (not stored) until the scene is loaded again by watching a rewarded video.
#include <string>
#include <vector>

#include "game/mounts/character_skin.h"
#include "game/shared/game_mode_data.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

// A scene service (Services, the last to wake).
class CustomizeMenu : public Component {
  TY_OBJECT(CustomizeMenu)
 public:
  static constexpr int kTopBanner = 16;

  // ---- level content ----
  Ref<GameModeData> gameModeData;
  std::vector<Ref<GameObject>> objectsToDisable;  // off while the screen is open, in every mode
  std::vector<Ref<GameObject>> sandboxModeObjectsToDisable, buildModeObjectsToDisable, actionModeObjectsToDisable;
  std::vector<Ref<GameObject>> playerSkin;      // the skins' figures (templates), by index
  std::vector<Ref<GameObject>> menuPlayerSkin;  // one showcase figure per skin, same order
  Ref<GameObject> menuPlayer;                   // the showcase
  Ref<GameObject> controlPanel;                 // the in-game controls
  Ref<GameObject> customizeCharacterPanel;      // the screen
  Ref<GameObject> playerMesh;                   // the playing character's figure
  Ref<GameObject> playerCamera, menuCamera;
  Ref<GameObject> watchAdButton, watchAdPanel;  // the rewarded-video offer
  Ref<ui::Text> statusText;                     // the unlock condition

  // ---- state ----
  bool locked = false;      // the shown skin is locked
  int currentMaterial = 0;  // the shown skin
  int wornSkin = 0;         // the skin the character wears (the character's own figure is skin 0)

  // The current character's look.
  CharacterSkin GetCurrentMesh() const { return CharacterSkin::Of(playerMesh.Get()); }
  // Completed missions skin `index` needs: 0 for skin 0, else 3 x index + 3.
  static int RequiredMissions(int index) { return index == 0 ? 0 : 3 * index + 3; }
  int SkinCount() const { return int(playerSkin.size()); }

  void EnableCustomizeMenu();
  void DisableCustomizeMenu();
  void ChangeMaterial(int change);
  void WatchAd();
  void DisableCustomizeMenuAfterVideo();
  void CheckForAvailability();
  void SetObjectsState(bool state);

  void Awake() override;
  void Start() override;

 private:
  GameMode Mode() const;
  // Dresses the character in skin `index`; an index outside the list changes nothing.
  void Wear(int index);
  void ShowOnlyFigure(int index);
  // Back to the game: the controls, the game camera, no screen and no showcase.
  void BackToGame();
};

}  // namespace ty
