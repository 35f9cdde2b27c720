#include "game/props/wind_machine.h"

#include "game/player/player.h"
#include "game/props/prop_helpers.h"
#include "game/services/boost.h"

namespace ty {

TY_REGISTER(WindMachine) {
  t.Base<ActiveProp>();
  t.Field("power", &WindMachine::power);
}

void WindMachine::OnTriggerEnter(Collider& other) {
  if (!props::RootIsPlayer(other) || !player) return;
  // Going limp inside the stream brings every limb in at once: one throw per entry, not per limb.
  if (playerInside) return;
  player->ActivateRagdoll(false);
  RagdollThrow();
  playerInside = true;
}

void WindMachine::OnTriggerExit(Collider& other) {
  if (props::RootIsPlayer(other)) playerInside = false;
}

void WindMachine::Update() {
  if (!playerInside || !player) return;
  player->AddRagdollForce(vec3::up * power * Time::DeltaTime() * 30.f * Boost::Multiplier(), ForceMode::Force);
}

}  // namespace ty
