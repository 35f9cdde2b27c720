#pragma once
// Base of the props that take the player over or fling it: the cannon and the swing pole, which the
// player climbs into and leaves, and the trampoline, wind machine and explosives, which only throw.
//
// Take-over: a prop is in use exactly while Player.propInUse names it; GetIn writes it there,
// GetOut/Fire clear it through Player.RemoveProp. A throw always goes limp, cuts the ragdoll's
// colliders for 0.3 s, clears its velocity, pushes by force x Boost.boostMultiplier and starts the
// air score. The prop's gated events (its ragdoll-jump event and the like) are raised at most once
// every 2 s of game time; a second one within that time is dropped, not queued.
#include <vector>

#include "platform/core/gameobject.h"
#include "platform/physics/physics.h"

namespace ty {

class GameEvent;
class Player;

class ActiveProp : public Component {
  TY_OBJECT(ActiveProp)
 public:
  Ref<GameEvent> ragdollJumpEvent;       // raised through the gate whenever this prop throws the ragdoll
  std::vector<Ref<Collider>> colliders;  // the prop's own colliders, collected once on first use
  Ref<Player> player;                    // cached on the first frame
  bool eventsEnabled = true;             // the gate: false for 2 s after a gated event
  static constexpr float kEventGateSeconds = 2;

  // The player climbs into the prop: it becomes the prop in use, no standing up, no get-in button.
  virtual void GetIn();
  // The player leaves the prop (base: the prop in use becomes none).
  virtual void GetOut();
  virtual void Fire();
  virtual void DetachFromProp() {}

  void Start() override;

  // Goes limp, drops the ragdoll's colliders for 0.3 s, clears its vertical and hips velocity, pushes
  // it by force x boost, starts the air score and raises ragdollJumpEvent through the gate.
  void RagdollThrow(Vec3 force, ForceMode forceMode);
  // Only the air score and the gated event: the push happens elsewhere or later.
  void RagdollThrow();

 protected:
  // Shows or hides the on-screen get-in button.
  virtual void SetGetInZone(bool state);
  // Called once on the first frame, after the player is cached.
  virtual void Initialize() {}
  void SetCollidersState(bool state);
  // Raises `gameEvent` unless the gate is closed or the event is empty; closes the gate for 2 s.
  void InvokeEventSafely(GameEvent* gameEvent);

 private:
  void GetColliders();
  void EnableEvents() { eventsEnabled = true; }
};

}  // namespace ty
