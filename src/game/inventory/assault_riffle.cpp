/*
 * Turns the held fire key into a burst. Update watches the key and the time since the last burst,
 * makes the character limp and starts a sequence that calls Shoot until the key goes up. Each shot
 * looks up its targets anew and skips those that are absent, so a rifle without flash, clip or
 * body still fires and is still counted.
 */
#include "game/inventory/assault_riffle.h"

#include "game/audio/audio_managers.h"
#include "game/inventory/player_equipment.h"
#include "game/player/player.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(AssaultRiffle) {
  t.Base<Component>();
  t.Field("muzzleFlash", &AssaultRiffle::muzzleFlash);
  t.Field("shootClip", &AssaultRiffle::shootClip);
  t.Field("fireRatePerSecond", &AssaultRiffle::fireRatePerSecond);
  t.Field("recoilPower", &AssaultRiffle::recoilPower);
  t.Field("timeElapsed", &AssaultRiffle::timeElapsed);
  t.Method("GetCharacterComponents", &AssaultRiffle::GetCharacterComponents);
}

void AssaultRiffle::Start() { After(kFindCharacterDelay, &AssaultRiffle::GetCharacterComponents); }

void AssaultRiffle::GetCharacterComponents() {
  player = Ref<Player>(Services::Get<Player>(this));
  recoilRigidbody = Ref<Rigidbody>(GetRecoilRigidbody(transform()));
  if (!recoilRigidbody) Log::Error("{}: the rifle hangs under no rigid body to take its recoil", gameObject()->Path());
}

Rigidbody* AssaultRiffle::GetRecoilRigidbody(Transform* trans) {
  // The search begins at the rifle's own object, so a body there would win over the hand's.
  for (Transform* t = trans; t; t = t->Parent())
    if (Rigidbody* rb = t->gameObject()->GetComponent<Rigidbody>()) return rb;
  return nullptr;
}

void AssaultRiffle::Update() {
  timeElapsed += Time::DeltaTime();
  const InputState& in = Input();
  // The rate is tested before it divides, so a rate of 0 disables the rifle. At 4 shots per second
  // a press needs more than 0.25 s on the timer.
  if (in.GetKeyDown(kFireKey) && !in.pressOnControl && Time::TimeScale() > 0 && fireRatePerSecond > 0 &&
      timeElapsed > 1.f / fireRatePerSecond) {
    Player* p = player.Get();
    if (!p) return;  // not yet found: the press fires nothing
    // Sitting in a prop the character is hidden inside it (or hangs from it): a shot would throw it
    // limp out of the prop's hold. The press belongs to the prop.
    if (p->HeldByPropThisFrame()) return;
    timeElapsed = 0;
    p->ActivateRagdoll(true);
    // The old sequence ends before its handle is overwritten, so two bursts never overlap.
    shootingSequence.Stop();
    shootingSequence = StartSequence(Shooting());
  } else if (in.GetKeyUp(kFireKey) && shootingSequence) {
    shootingSequence.Stop();
  }
}

Sequence AssaultRiffle::Shooting() {
  for (;;) {
    Shoot();
    co_await WaitSeconds{1.f / fireRatePerSecond};
  }
}

void AssaultRiffle::Shoot() {
  if (ParticleSystem* flash = muzzleFlash.Get()) flash->Play();
  if (shootClip)
    if (AllAudioManager* audio = Services::Get<AllAudioManager>(this)) audio->PlayClip(shootClip, kShotVolume);
  if (Rigidbody* rb = recoilRigidbody.Get()) rb->AddForce(transform()->Forward() * recoilPower, ForceMode::Impulse);
  if (PlayerEquipment* e = Services::Find<PlayerEquipment>()) e->CountShot();
}

}  // namespace ty
