#include "game/props/trampoline.h"

#include <random>

namespace ty {

struct TrampolineRegistration {
  static void Register(TypeBuilder<Trampoline>& t) {
    t.Base<ActiveProp>();
    t.Field("jumpAudioClip", &Trampoline::jumpAudioClip);
    t.Method("EnableTrampoline", &Trampoline::EnableTrampoline);
  }
};

TY_REGISTER(Trampoline) { TrampolineRegistration::Register(t); }

void Trampoline::OnTriggerEnter(Collider& other) {
  if (disabled || !other.CompareTag("Player")) return;
  static std::mt19937 rng{std::random_device{}()};
  int n = std::uniform_int_distribution<int>(170, 229)(rng);
  RagdollThrow(vec3::up * float(n), ForceMode::VelocityChange);
  props::ShakeCamera();
  props::PlayClip(jumpAudioClip, 0.5f);
  props::CountStatistic(AchievementType::TrampolinesJumped);
  disabled = true;
  Invoke("EnableTrampoline", 0.5f);
}

}  // namespace ty
