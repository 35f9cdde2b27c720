#pragma once
// Trigger volumes placed in the level: switching objects on and off, raising a channel, the one-time
// finish of a run, the level's outer bounds (a full reload) and self-switching-off effects.
//
// The character enters with many colliders (the walking capsule, ragdoll limbs), so most triggers look
// at the tag of the collider's root object; the bounds look at the collider's own tag instead.
#include <string>
#include <vector>

#include "platform/core/events.h"
#include "platform/core/gameobject.h"

namespace ty {

class GameEvent;

// Switches objects on and off every time the player enters.
class ActivationTrigger : public Component {
  TY_OBJECT(ActivationTrigger)
 public:
  std::vector<Ref<GameObject>> objectsToActivate;
  std::vector<Ref<GameObject>> objectsToDeactivate;

  void Start() override;
  void OnTriggerEnter(Collider& other) override;
};

// Raises a channel every time the player enters.
class EventTrigger : public Component {
  TY_OBJECT(EventTrigger)
 public:
  Ref<GameEvent> eventToInvoke;  // may be empty: then nothing happens
  std::string callout;           // called out where the trigger stands when it raises (a hoop's "Hoop!")

  void OnTriggerEnter(Collider& other) override;
};

// The finish line: the first entry of the player raises onFinish, later ones do not.
class FinishTrigger : public Component {
  TY_OBJECT(FinishTrigger)
 public:
  ContentEvent onFinish;  // listeners are bound in the level content (the end of an Action run)
  bool finished = false;

  // Raises onFinish whatever `finished` says (content and buttons may call it directly).
  void Finish();
  void OnTriggerEnter(Collider& other) override;
};

// The level's outer bounds: a player collider (its own tag) reloads the level.
class BoundsTrigger : public Component {
  TY_OBJECT(BoundsTrigger)
 public:
  void OnTriggerEnter(Collider& other) override;

 private:
  // A falling ragdoll enters with many bodies before the new level takes over: one reload is enough.
  bool reloadRequested_ = false;
};

// Switches its own object off a fixed time after each switch-on (pooled effects go back this way).
class DeactivateAfterSeconds : public Component {
  TY_OBJECT(DeactivateAfterSeconds)
 public:
  float secondsToDeactivate = 3;

  void OnEnable() override;
  void OnDisable() override;
  // Ends every pending delay of this component and switches its object off.
  void DeactivateObject();
  // Waits `delay` seconds of game time, then DeactivateObject.
  Sequence DisableWithDelay(float delay);
};

}  // namespace ty
