#include "game/inventory/item.h"

namespace ty {
TY_REGISTER(Item) { t.Base<DataAsset>(); }
}  // namespace ty
