#pragma once
// The trampoline throws the character straight up with a random strength (a velocity change of
// 170..229 before the boost), shakes the camera, plays its sound and counts a jump. It ignores the
// character for 0.5 s after each bounce.
//
// Also the small steps the throwing props share: the camera shake, the prop sounds and the test of
// whether a collider belongs to the player character.
#include <memory>
#include <random>

#include "game/player/active_prop.h"
#include "game/props/prop_helpers.h"
#include "platform/audio/audio_clip.h"

namespace ty {

class Trampoline : public ActiveProp {
  TY_OBJECT(Trampoline)
 public:
  std::shared_ptr<AudioClip> jumpAudioClip;
  bool disabled = false;  // true for 0.5 s after each bounce
  static constexpr float kRestSeconds = 0.5f;

  void OnTriggerEnter(Collider& other) override;

 private:
  void EnableTrampoline() { disabled = false; }
  // Each bounce has its own strength, drawn from a generator of fixed seed that lives with this
  // trampoline: every run of a script bounces alike, a second run in one process too.
  std::mt19937 rng_{0x7A3B01u};
};

}  // namespace ty
