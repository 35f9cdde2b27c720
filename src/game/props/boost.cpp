/*
 * Holds the static Boost reference, which the latest Awake sets.
 */
#include "game/props/boost.h"

namespace ty {

Ref<Boost> Boost::instance;

TY_REGISTER(Boost) { t.Base<Component>(); }

}  // namespace ty
