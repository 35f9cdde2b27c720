#pragma once
// A bomb (static) or a car (moving; its parent object is the car) that explodes when the character
// touches it: the pooled big explosion plays there, the character is thrown away from it and upward,
// and the object vanishes for a while (the car's parent 10 s, the bomb itself 55 s) before coming back.
#include <memory>

#include "game/player/active_prop.h"
#include "platform/audio/audio_clip.h"

namespace ty {

class ExplosiveObject : public ActiveProp {
  TY_OBJECT(ExplosiveObject)
 public:
  Ref<GameEvent> movingObjectExplodeEvent;
  Ref<GameEvent> staticObjectExplodeEvent;
  std::shared_ptr<AudioClip> explosionClip;
  bool movingObject = false;
  float upForce = 600;
  bool disabled = false;  // ignores the player
  Vec3 directionModifier{0, 0.6f, 0};

  // The throw direction from an explosion at `from` for a character at `to`: away from it, lifted by
  // `lift` before normalising (straight up when they coincide).
  static Vec3 ThrowDirection(Vec3 from, Vec3 to, float lift);

  void OnTriggerEnter(Collider& other) override;
};

}  // namespace ty
