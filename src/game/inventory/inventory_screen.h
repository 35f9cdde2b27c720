#pragma once
// The inventory screen: a panel with a grid of entries, one per item in the main inventory. Pressing
// an entry unfolds its command menu (Use, Drop, Cancel) and folds every other entry's; Use equips the
// item by its type and slot, Drop throws it away for the rest of the run. A top banner shows while
// the panel is open.
#include <memory>

#include "game/shared/item.h"
#include "game/ui/panel.h"
#include "game/ui/ui_button.h"
#include "platform/audio/audio_clip.h"
#include "platform/ui/graphic.h"

namespace ty {

class IItemContainer;

// The command menu under an entry.
class InventoryDropdownMenu : public Component {
  TY_OBJECT(InventoryDropdownMenu)
 public:
  Ref<UIButton> useButton, dropButton, cancelButton;
  UIButton* UseButton() const { return useButton.Get(); }
  UIButton* DropButton() const { return dropButton.Get(); }
  UIButton* CancelButton() const { return cancelButton.Get(); }
};

// One entry of the grid, made by the container from its entry template.
class InventoryItemUI : public Component {
  TY_OBJECT(InventoryItemUI)
 public:
  static constexpr float kUnfoldSeconds = 0.075f;
  static constexpr float kEquipVolume = 0.55f;

  // ---- level content ----
  Ref<Transform> dropDown;  // the command menu
  std::shared_ptr<AudioClip> equipAudioClip;
  Ref<ui::Image> itemImage;  // shows the item's icon

  // ---- state ----
  Ref<UIButton> button;  // the entry's own, on its object
  Ref<Item> item;
  bool addOnce = false;
  Ref<InventoryDropdownMenu> dropdownMenu;

  Item* CurrentItem() const { return item.Get(); }
  // The container that made the entry (none once it is gone).
  IItemContainer* Inventory() const { return inventoryOwner_ ? inventory_ : nullptr; }

  // Called by the container right after it makes the entry; later calls are ignored.
  void Initialize(Item* item, IItemContainer* inventory);
  void CloseDropdown();
  bool DropdownOpen() const;

  void ItemClicked(Item* clicked);
  void UseItem();
  void EquipWeapon();
  void EquipEngine();
  void DropItem();

 private:
  void GetLocalComponents();
  void RegisterDropdownEvents();
  IItemContainer* inventory_ = nullptr;
  Ref<Object> inventoryOwner_;  // the container's component, so a gone container reads as none
};

// Shows the top banner while open.
class InventoryPanel : public Panel {
  TY_OBJECT(InventoryPanel)
 public:
  void ShowPanel() override;
  void HidePanel() override;
};

}  // namespace ty
