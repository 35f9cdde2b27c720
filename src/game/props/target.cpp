/*
 * Judges where the player's limp body touches the target and calls out a word for it. Both physics
 * callbacks filter for a limp player and hand a world point to Hit, which applies the cooldown and
 * asks Judge.
 */
#include "game/props/target.h"

#include <cmath>

#include "game/feedback/feedback.h"
#include "game/player/player.h"
#include "game/player/ragdoll.h"
#include "game/props/prop_helpers.h"
#include "platform/core/engine.h"
#include "platform/core/services.h"
#include "platform/physics/physics.h"

namespace ty {

TY_REGISTER(Target) {
  t.Base<Component>();
  t.Field("radius", &Target::radius);
  t.Field("bullseyeRadius", &Target::bullseyeRadius);
  t.Field("cooldown", &Target::cooldown);
}

const char* Target::Judge(Vec3 point) const {
  Vec3 local = transform()->InverseTransformPoint(point);
  // Local height is ignored. With the default rings, local x 0.03 and z 0.04 give 0.05, a
  // bullseye; x 0.3 and z 0 give a plain hit.
  float off = std::hypot(local.x, local.z);
  if (off <= bullseyeRadius) return "Bullseye!";
  if (off <= radius) return "Target!";
  return nullptr;
}

void Target::Hit(Vec3 point) {
  // A hit outside the rings leaves last_ alone, so it does not start the cooldown.
  if (Time::Now() - last_ < cooldown) return;
  const char* word = Judge(point);
  if (!word) return;
  last_ = Time::Now();
  bool bullseye = word[0] == 'B';
  feedback::Play(FeedbackEvent::Callout(point + vec3::up * 1.6f, word, bullseye ? CalloutTone::Big : CalloutTone::Plain,
                                        {}, this));
}

namespace {
bool PlayerLimp() {
  Player* p = Services::Find<Player>();
  return p && p->Ragdoll() && p->Ragdoll()->Ragdolled();
}
}  // namespace

void Target::OnCollisionEnter(const Collision& c) {
  if (!c.collider || !props::RootIsPlayer(*c.collider) || !PlayerLimp()) return;
  Hit(c.contacts.empty() ? c.collider->transform()->Position() : c.contacts.front().point);
}

void Target::OnTriggerEnter(Collider& other) {
  if (!props::RootIsPlayer(other) || !PlayerLimp()) return;
  Hit(other.transform()->Position());
}

}  // namespace ty
