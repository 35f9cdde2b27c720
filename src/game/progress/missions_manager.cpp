#include "game/progress/missions_manager.h"

namespace ty {
TY_REGISTER(MissionsData) { t.Base<DataAsset>(); }
TY_REGISTER(MissionsManager) { t.Base<Component>(); }
}  // namespace ty
