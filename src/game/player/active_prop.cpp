/*
 * Hands the player over to a prop and back, and throws it as a ragdoll. Start caches the player
 * before calling Initialize. GetIn registers the prop with the player, and GetOut and Fire clear
 * that entry through RemoveProp. The throw that takes a force pushes the ragdoll and then calls
 * the plain throw, which starts the air score and raises the event through a gate kept per prop.
 */
#include "game/player/active_prop.h"

#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/ragdoll.h"
#include "game/services/boost.h"
#include "game/shared/game_events.h"
#include "game/shared/scoring.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(ActiveProp) {
  t.Base<Component>();
  t.Field("ragdollJumpEvent", &ActiveProp::ragdollJumpEvent);
  t.Method("GetIn", &ActiveProp::GetIn);
  t.Method("GetOut", &ActiveProp::GetOut);
  t.Method("Fire", &ActiveProp::Fire);
  t.Method("DetachFromProp", &ActiveProp::DetachFromProp);
  t.Method("RagdollThrow", static_cast<void (ActiveProp::*)()>(&ActiveProp::RagdollThrow));
}

void ActiveProp::Start() {
  player = Ref<Player>(Services::Get<Player>(this));
  Initialize();
}

void ActiveProp::GetIn() {
  if (!player) return;
  player->SetActiveProp(this);
  if (PlayerInput* in = player->GetPlayerInput()) in->DisableStanding();
  SetGetInZone(false);
}

void ActiveProp::GetOut() {
  if (player) player->RemoveProp();
}

void ActiveProp::Fire() {
  if (player) player->RemoveProp();
}

void ActiveProp::SetGetInZone(bool state) {
  if (player)
    if (PlayerInput* in = player->GetPlayerInput()) in->SetGetInButtonState(state);
}

void ActiveProp::GetColliders() {
  for (Collider* c : gameObject()->GetComponentsInChildren<Collider>()) colliders.emplace_back(c);
}

void ActiveProp::SetCollidersState(bool state) {
  // A prop without colliders leaves the list empty and so searches again on each call.
  if (colliders.empty()) GetColliders();
  for (auto& c : colliders)
    if (c) c->SetEnabled(state);
}

void ActiveProp::RagdollThrow(Vec3 force, ForceMode forceMode) {
  if (!player) return;
  // Passing false makes a ridden mount go limp along with the player.
  player->ActivateRagdoll(false);
  if (vRagdoll* rd = player->Ragdoll()) {
    rd->TemporarilyDisableColliders(0.3f);
    // Earlier motion is cleared before the push, so the speed of a fall does not eat into the
    // throw.
    rd->SetYVelocity(0);
    if (rd->characterHips)
      if (Rigidbody* hips = rd->characterHips->gameObject()->GetComponent<Rigidbody>()) hips->SetVelocity(Vec3(0));
  }
  player->AddRagdollForce(force * Boost::Multiplier(), forceMode);
  RagdollThrow();
}

void ActiveProp::RagdollThrow() {
  if (AirScore* score = Services::Get<AirScore>(this)) score->StartCalculation();
  InvokeEventSafely(ragdollJumpEvent.Get());
}

void ActiveProp::InvokeEventSafely(GameEvent* gameEvent) {
  if (!eventsEnabled || !gameEvent) return;
  gameEvent->InvokeEvent();
  // The gate covers different events too: one raised at 0 s shuts out another at 1 s, and it
  // reopens at 2 s.
  eventsEnabled = false;
  After(kEventGateSeconds, &ActiveProp::EnableEvents);
}

}  // namespace ty
