/*
 * Registers ActiveProp as a Component, with GetOut reachable by name.
 */
#include "game/props/active_prop.h"

namespace ty {

TY_REGISTER(ActiveProp) {
  t.Base<Component>();
  t.Method("GetOut", &ActiveProp::GetOut);
}

}  // namespace ty
