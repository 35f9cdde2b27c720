#pragma once
// An item the player can own and equip.
// Placeholder: only the type exists so that owned-item lists can hold items; the items step fills it in.
#include "platform/core/asset.h"

namespace ty {

class Item : public DataAsset {
  TY_OBJECT(Item)
};

}  // namespace ty
