#include "game/build/build_raycaster.h"

namespace ty {
TY_REGISTER(BuildRaycaster) { t.Base<Component>(); }
}  // namespace ty
