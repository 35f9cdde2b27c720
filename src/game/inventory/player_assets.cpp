/*
 * Registers the two shared player assets and their fields by name.
 */
#include "game/inventory/player_assets.h"

namespace ty {

TY_REGISTER(PlayerData) {
  t.Base<DataAsset>();
  t.Field("currentMesh", &PlayerData::currentMesh);
}

TY_REGISTER(OwnedItems) {
  t.Base<DataAsset>();
  t.Field("items", &OwnedItems::items);
}

}  // namespace ty
