#pragma once
// Small steps the props share: the camera shake, one-shot sounds, statistics and who counts as the player.
#include <memory>

#include "game/shared/scoring.h"
#include "platform/audio/audio_clip.h"
#include "platform/physics/physics.h"

namespace ty {

namespace props {
// Shakes the rotation of the player's camera for 0.35 s (0.6 degrees per axis, 10 vibrations,
// randomness 90, fading). The camera aims itself anew every frame, so the shake is played on a helper
// transform under the camera and laid over whatever rotation the camera chose that frame. Nothing
// while the player has switched camera shake off.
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
