#include "game/player/mount.h"

namespace ty {

TY_REGISTER(Mount) {
  t.Base<Component>();
  t.Method("ActivateRagdoll", &Mount::ActivateRagdoll);
  t.Method("StandUp", &Mount::StandUp);
}

}  // namespace ty
