#pragma once
// The trampoline throws the character straight up with a random strength (a velocity change of
// 170..229 before the boost), shakes the camera, plays its sound and counts a jump. It ignores the
// character for 0.5 s after each bounce.
//
// Also the small steps the throwing props share: the camera shake, the prop sounds and the test of
// whether a collider belongs to the player character.
#include <memory>

#include "game/progress/achievement_system.h"
#include "game/props/active_prop.h"
#include "platform/audio/audio_clip.h"

namespace ty {

class Trampoline : public ActiveProp {
  TY_OBJECT(Trampoline)
 public:
  std::shared_ptr<AudioClip> jumpAudioClip;
  bool disabled = false;  // true for 0.5 s after each bounce

  void OnTriggerEnter(Collider& other) override;

 private:
  void EnableTrampoline() { disabled = false; }
  friend struct TrampolineRegistration;
};

namespace props {
// Shakes the rotation of the player's camera for 0.35 s (0.6 degrees per axis, 10 vibrations,
// randomness 90, fading). The camera aims itself anew every frame, so the shake is played on a helper
// transform under the camera and laid over whatever rotation the camera chose that frame.
void ShakeCamera();
// Plays a one-shot prop sound through the shared sources (nothing for no clip).
void PlayClip(const std::shared_ptr<AudioClip>& clip, float volume);
// One more of a lifetime statistic.
void CountStatistic(AchievementType type);
// The collider's root is tagged "Player". While limp the character's limbs hang under its ragdoll
// container, outside the character: they still count as the player's.
bool RootIsPlayer(const Collider& c);
}  // namespace props

}  // namespace ty
