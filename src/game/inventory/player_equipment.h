#pragma once
// What the character carries on its bones. PlayerEquipment sits on the character and owns one slot
// per body place; a slot holds one item and wears a clone of the item's template under the bone's
// "ItemHandler" holder. Which slot an item goes to is the inventory screen's choice (Use).
//
// The character's own body is drawn by mesh renderers too, so hiding the equipment (the cannon does
// while the character sits in the barrel) only touches renderers under the holders; the body is the
// cannon's to hide.
#include <string>
#include <vector>

#include "game/shared/item.h"
#include "platform/core/gameobject.h"
#include "platform/render/components.h"

namespace ty {

class Animator;

// One body place's holder: added at run time to a bone's "ItemHandler" object.
class ItemSlot : public Component {
  TY_OBJECT(ItemSlot)
 public:
  Ref<Item> equippedItem;
  Ref<GameObject> equippedItemObject;  // the clone of the item's template under this holder

  Item* EquippedItem() const { return equippedItem.Get(); }
  // Puts an item into the empty slot and its template's clone onto the holder; false when full.
  bool EquipItem(Item* item);
  // Takes out the item in the slot (its clone is destroyed), equips `item` instead and returns the
  // one that was there.
  Item* ReplaceItem(Item* item);
};

// The scene's equipment (the last one to wake) is found through the service lookup.
class PlayerEquipment : public Component {
  TY_OBJECT(PlayerEquipment)
 public:
  // Made on the first frame from the humanoid's bones; the feet have slots only when the level
  // content gives them.
  Ref<ItemSlot> rightHand, leftHand, leftFoot, rightFoot, spine;
  std::vector<Ref<GameObject>> equippedItemsObjects;  // the clones now on the character
  std::vector<Ref<MeshRenderer>> renderers;           // switched off by the last HideEquipment
  Ref<Animator> animator;
  int weaponShots = 0;  // shots fired by the weapons worn, for the run report

  ItemSlot* RightHand() const { return rightHand.Get(); }
  ItemSlot* LeftHand() const { return leftHand.Get(); }
  ItemSlot* LeftFoot() const { return leftFoot.Get(); }
  ItemSlot* RightFoot() const { return rightFoot.Get(); }
  ItemSlot* Spine() const { return spine.Get(); }
  // The slot for a body place, or none (EquipSlot::None, or a place the character has no slot for).
  ItemSlot* SlotFor(EquipSlot slot) const;

  void AddItemObject(GameObject* itemObject);
  void RemoveItemObject(GameObject* itemObject);
  // Switches off every shown renderer under the character's "ItemHandler" holders.
  void HideEquipment();
  // Switches the renderers of the last HideEquipment on again; nothing before the first one.
  void ShowEquipment();
  void CountShot() { ++weaponShots; }
  // How many renderers of the worn items draw now (none while a prop hides them), for the run report.
  int DrawnRenderers() const;

  void Awake() override;
  void Start() override { GetEquipTransforms(); }

 private:
  void GetEquipTransforms();
};

}  // namespace ty
