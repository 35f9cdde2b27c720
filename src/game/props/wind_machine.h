#pragma once
// The wind machine drops the character into ragdoll and pushes it upward for as long as it stays in
// the air stream; any one of the character's colliders leaving the stream ends the push.
#include "game/player/active_prop.h"

namespace ty {

class WindMachine : public ActiveProp {
  TY_OBJECT(WindMachine)
 public:
  float power = 300;
  bool playerInside = false;

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void Update() override;
  void OnDisable() override { playerInside = false; }
};

}  // namespace ty
