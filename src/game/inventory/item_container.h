#pragma once
// Containers of items and the pickups that fill them.
//
// An item is, at any time, in one of three places: lying in the level (a pickup), in the main
// inventory (with an entry on the inventory screen and a place in the run-long owned list), or on the
// character (equipped). The owned list is a shared asset: it outlives a reload of the play scene,
// which starts the inventory with what it still lists, and nothing of it is stored between runs.
#include <memory>
#include <string>
#include <vector>

#include "game/inventory/player_assets.h"
#include "game/shared/item.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/gameobject.h"
#include "platform/ui/rect_transform.h"

namespace ty {

class InventoryItemUI;

class IItemContainer {
 public:
  virtual ~IItemContainer() = default;
  // Puts an item in and makes its entry; false when full or (unless the check is off) already held.
  virtual bool AddItem(Item* item, bool disableExistingCheck) = 0;
  // Takes one of the item out of the lists; its entry is the caller's to remove.
  virtual bool RemoveItemFromMainInventory(Item* item) = 0;
  // Takes one of the item out of the lists and destroys every entry showing it.
  virtual bool DestroyItem(Item* item) = 0;
  // Not supported: fails with an error line.
  virtual bool SwapItems(Item* itemInPlace, Item* itemToPlace) = 0;
  // Folds the command menu of every entry that shows another item.
  virtual void CloseOtherDropdowns(Item* item) = 0;
};

class ItemContainer : public Component, public IItemContainer {
  TY_OBJECT(ItemContainer)
 public:
  // ---- level content ----
  Ref<ui::GridLayoutGroup> gridLayout;  // the entries are placed under it
  Ref<GameObject> itemUITemplate;       // one entry (carries an InventoryItemUI)
  int capacity = 16;
  Ref<OwnedItems> ownedItems;

  // ---- state ----
  std::vector<Ref<Item>> inventoryItems;  // in order of arrival
  std::vector<Ref<Item>> equippedItems;   // on the character
  Ref<ui::GridLayoutGroup> itemsLayout;   // the grid of the container's own object
  std::vector<Ref<InventoryItemUI>> itemUIs;

  bool AddItem(Item* item, bool disableExistingCheck) override;
  bool RemoveItemFromMainInventory(Item* item) override;
  bool DestroyItem(Item* item) override;
  bool SwapItems(Item* itemInPlace, Item* itemToPlace) override;
  void CloseOtherDropdowns(Item* item) override;
  void AddEquippedItem(Item* item);
  void RemoveEquippedItem(Item* item);

  void LoadItems();
  bool LoadItem(Item* item);
  void CreateItemUI(Item* item);
  // Drops the entries that have been destroyed.
  std::vector<Ref<InventoryItemUI>>& RefreshItemUIs();
  // The live entries (none that is being destroyed), in grid order.
  std::vector<InventoryItemUI*> Entries() const;

  void Start() override;
  // Names the entries by their place in the grid: "InventoryEntry0", "InventoryEntry1", ...
  void LateUpdate() override;

 protected:
  bool Holds(const std::vector<Ref<Item>>& list, const Item* item) const;
};

// The player's inventory; every other part reaches it through the service lookup (the last one to
// wake is the scene's).
class MainInventory : public ItemContainer {
  TY_OBJECT(MainInventory)
 public:
  // Items the command line may name (--give), by their names.
  std::vector<Ref<Item>> launchItems;
  void Awake() override;
  void Start() override;

 private:
  void GiveLaunchItems();
};

// An item lying in the level: it turns on the spot and goes into the main inventory when any part of
// the character touches it, once, whether or not the inventory has room for it.
class PickupItem : public Component {
  TY_OBJECT(PickupItem)
 public:
  Ref<Item> item;
  float rotationSpeed = 20;  // degrees per second / 5
  Vec3 rotationAxis{0, 1, 0};
  std::shared_ptr<AudioClip> pickupAudioClip;
  bool pickedUp = false;

  void Awake() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace ty
