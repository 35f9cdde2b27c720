#pragma once
// A rideable figure the player sits on.
// Placeholder until the mounts step fills it in: it only offers the operations the player calls,
// and they do nothing yet.
#include "platform/core/gameobject.h"
#include "platform/physics/physics.h"

namespace ty {

class Mount : public Component {
  TY_OBJECT(Mount)
 public:
  // The mount falls limp with its rider.
  virtual void ActivateRagdoll() {}
  // Pushes the mount's own limp body.
  virtual void AddRagdollForce(Vec3 force, ForceMode mode) {}
  // The mount gets up again (and with it the rider).
  virtual void StandUp() {}
};

}  // namespace ty
