#pragma once
// Shared assets that carry the player's look and belongings through scene loads. Held in memory only:
// nothing here is written to the preference store.
#include <string>
#include <vector>

#include "game/shared/item.h"
#include "platform/core/asset.h"

namespace ty {

// The character mesh the player currently wears, by the name a MeshRenderer takes.
class PlayerData : public DataAsset {
  TY_OBJECT(PlayerData)
 public:
  const std::string& CurrentMesh() const { return currentMesh; }
  void SetCurrentMesh(std::string mesh) { currentMesh = std::move(mesh); }

  std::string currentMesh;
};

// The items the player owns; the item container adds and removes entries.
class OwnedItems : public DataAsset {
  TY_OBJECT(OwnedItems)
 public:
  std::vector<Ref<Item>>& Items() { return items; }
  const std::vector<Ref<Item>>& Items() const { return items; }

  std::vector<Ref<Item>> items;
};

}  // namespace ty
