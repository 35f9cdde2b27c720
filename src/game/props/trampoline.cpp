/*
 * Turns a touch by the player into one bounce with its effects, then closes itself until a timer
 * calls EnableTrampoline.
 */
#include "game/props/trampoline.h"

#include <random>

namespace ty {

TY_REGISTER(Trampoline) {
  t.Base<ActiveProp>();
  t.Field("jumpAudioClip", &Trampoline::jumpAudioClip);
}

void Trampoline::OnTriggerEnter(Collider& other) {
  if (disabled || !other.CompareTag("Player")) return;
  static std::mt19937 rng{std::random_device{}()};
  // Both ends are included: 60 equally likely whole strengths.
  int n = std::uniform_int_distribution<int>(170, 229)(rng);
  RagdollThrow(vec3::up * float(n), ForceMode::VelocityChange);
  props::ShakeCamera();
  props::PlayClip(jumpAudioClip, 0.5f);
  props::CountStatistic(AchievementType::TrampolinesJumped);
  disabled = true;
  After(kRestSeconds, &Trampoline::EnableTrampoline);
}

}  // namespace ty
