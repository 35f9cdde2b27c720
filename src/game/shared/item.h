#pragma once
// Things the character can carry: weapons held in a hand, engines worn on the back. An item is a
// shared asset, compared by identity: the same asset is the same item, two assets with equal fields
// are two items.
#include <string>

#include "platform/core/asset.h"
#include "platform/core/gameobject.h"

namespace ty {

enum class ItemType { Consumable = 0, Weapon = 1, Engine = 2 };

enum class EquipSlot { None = 0, RightHand = 1, LeftHand = 2, LeftFoot = 3, RightFoot = 4, Spine = 5 };

// A UI sprite named by level content: a sprite of the atlas by name ("Knob"), or an image file under
// the content folder ("textures/icons/rifle.png"), which joins the atlas under that path when read.
struct SpriteRef {
  std::string name;
  const std::string& Name() const { return name; }
};

class Item : public DataAsset {
  TY_OBJECT(Item)
 public:
  int itemId = 0;  // no code reads it
  ItemType itemType = ItemType::Consumable;
  ty::EquipSlot equipSlot = ty::EquipSlot::None;
  std::string name;
  SpriteRef itemSprite;          // its icon, on the inventory entry and on the engine control
  Ref<GameObject> itemTemplate;  // cloned onto the character's bone when equipped

  int ItemId() const { return itemId; }
  // Decides what the inventory's Use does.
  ItemType GetItemType() const { return itemType; }
  ty::EquipSlot GetEquipSlot() const { return equipSlot; }
  const std::string& Name() const { return name; }
  const std::string& ItemSprite() const { return itemSprite.name; }
  GameObject* ItemTemplate() const { return itemTemplate.Get(); }
};

template <>
struct Serde<SpriteRef> {
  static void Read(SpriteRef& v, const json& j, LoadContext& ctx);
  static json Write(const SpriteRef& v, SaveContext&) { return v.name; }
  static void Copy(SpriteRef& d, const SpriteRef& s, CloneContext&) { d = s; }
};

}  // namespace ty

TY_ENUM(ty::ItemType, Consumable, Weapon, Engine)
TY_ENUM(ty::EquipSlot, None, RightHand, LeftHand, LeftFoot, RightFoot, Spine)
