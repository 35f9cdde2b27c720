/*
 * Throws the player on touch, then stays disabled briefly so that limbs arriving together give one
 * throw.
 */
#include "game/props/trampoline.h"

namespace ty {

TY_REGISTER(Trampoline) {
  t.Base<ActiveProp>();
  t.Field("jumpAudioClip", &Trampoline::jumpAudioClip);
}

void Trampoline::OnTriggerEnter(Collider& other) {
  // The collider's own tag decides here, not its root's.
  if (disabled || !other.CompareTag("Player")) return;
  int n = std::uniform_int_distribution<int>(170, 229)(rng_);
  RagdollThrow(vec3::up * float(n), ForceMode::VelocityChange);
  props::ShakeCamera();
  props::PlayClip(jumpAudioClip, 0.5f);
  props::CountStatistic(AchievementType::TrampolinesJumped);
  disabled = true;
  After(kRestSeconds, &Trampoline::EnableTrampoline);
}

}  // namespace ty
