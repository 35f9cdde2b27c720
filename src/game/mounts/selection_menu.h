#pragma once
// The mount selection: a pause-the-game screen showing the mounts one at a time as a model on a stand,
// with the mount's name and "Mount", or "Locked" and the price in coins. Confirming an unlocked mount
// closes the screen and spawns it under the player; confirming a locked one buys it.
#include <string>
#include <vector>

#include "game/ui/panel.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class Mount;
class MountData;
class Player;
class PurchaseManager;

// A screen that pages through entries (no wrap-around at either end).
class SelectionMenu : public Component {
  TY_OBJECT(SelectionMenu)
 public:
  Ref<Panel> selectionPanel;
  std::vector<Ref<Panel>> panelsToHide;  // hidden while the screen is open, shown again on closing
  int lenght = 0;                        // number of entries
  int currentSelection = 0;

  virtual void ShowSelection();
  virtual void CloseSelection();
  // Moves by `change` if the result stays within the entries; otherwise nothing.
  virtual void ChangeSelection(int change);
  virtual void Purchase() {}
  virtual void UseSelected() { CloseSelection(); }
  // Starts a rewarded video whose reward is AdCallback.
  virtual void UnlockViaAd();

 protected:
  virtual void AdCallback() {}
  virtual void SetLength(int length) = 0;
};

class MountSelection : public SelectionMenu {
  TY_OBJECT(MountSelection)
 public:
  static constexpr std::string_view kCoinSprite = "<sprite=\"DollarIcon\" index=0>";

  // ---- level content ----
  Ref<Player> player;
  std::vector<Ref<MountData>> mounts;  // in display order
  Ref<GameObject> selectionCameraObject;
  Ref<PurchaseManager> purchaseManager;
  Ref<Transform> spawnPoint;  // the stand
  Ref<ui::Text> mountStateText;
  Ref<ui::Text> confirmationButtonText;
  std::vector<Ref<GameObject>> objectsToEnable;  // on while the screen is open

  // ---- state ----
  Ref<GameObject> currentShowcaseMount;
  Ref<Mount> currentMount;

  void ShowSelection() override;
  void CloseSelection() override;
  void ChangeSelection(int change) override;
  void Purchase() override;
  void UseSelected() override;

  void DisplayMount(int index);
  void PurchaseSuccessful();
  void PurchaseFailed();
  // Dismounts and destroys a ridden mount, then spawns the selected one under the player.
  void SpawnMount();

  void Awake() override;
  void Start() override;

 protected:
  void SetLength(int length) override { lenght = length; }

 private:
  MountData* Selected() const;
  Sequence RideOnLaunch(int index);
};

// The selection's panel: a top panel with the top banner while shown.
class MountSelectionPanel : public Panel {
  TY_OBJECT(MountSelectionPanel)
 public:
  static constexpr int kTopBanner = 16;
  MountSelectionPanel() { topPanel = true; }
  void ShowPanel() override;
  void HidePanel() override;
};

}  // namespace ty
