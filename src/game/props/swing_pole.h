#pragma once
// The swing pole catches the character by the right hand, lets it swing and slings it away when the
// player lets go (pointer button 0): the spine's velocity is multiplied by 13, unboosted.
//
//   free --touch--> approaching (the hand glides to the grip over 1.75 s) --> hanging --fire--> released
//   released --3 s--> free;  after DetachFromProp the pole stays closed.
//
// Letting go during the approach ends the approach there: the hand is given back to the physics and
// never joined to the grip afterwards.
#include "game/player/active_prop.h"
#include "platform/physics/joints.h"

namespace ty {

class SwingPole : public ActiveProp {
  TY_OBJECT(SwingPole)
 public:
  Ref<Transform> GripPoint;
  Ref<GameEvent> catchEvent;  // raised each time the pole catches the character (may be empty)
  Ref<ConfigurableJoint> handJoint;
  bool swinging = false;  // on the pole, approach included
  bool canGetIn = true;
  static constexpr float kReopenSeconds = 3;

  void GetIn() override;
  void GetOut() override;
  void Fire() override;
  void DetachFromProp() override;

  void OnTriggerEnter(Collider& other) override;
  void Update() override;
  void OnDisable() override;

 private:
  Sequence Approach();
  void EnablePole() { canGetIn = true; }
  SequenceHandle approach_;
  Ref<Rigidbody> handBody_;
};

}  // namespace ty
