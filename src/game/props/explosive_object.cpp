/*
 * Sets off an explosion when a collider tagged Player enters the trigger. The handler raises
 * events, places a pooled effect, throws the character along the vector from ThrowDirection, and
 * finally hands the object or its parent to ObjectStateUtility to be switched off for a time.
 * Without a pool or that utility only its own step is skipped, while without a player nothing
 * happens at all.
 */
#include "game/props/explosive_object.h"

#include "game/player/player.h"
#include "game/props/prop_helpers.h"
#include "game/shared/game_events.h"
#include "game/world/object_state_utility.h"
#include "game/world/pooling_system.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(ExplosiveObject) {
  t.Base<ActiveProp>();
  t.Field("movingObjectExplodeEvent", &ExplosiveObject::movingObjectExplodeEvent);
  t.Field("staticObjectExplodeEvent", &ExplosiveObject::staticObjectExplodeEvent);
  t.Field("explosionClip", &ExplosiveObject::explosionClip);
  t.Field("movingObject", &ExplosiveObject::movingObject);
  t.Field("upForce", &ExplosiveObject::upForce);
  t.Field("disabled", &ExplosiveObject::disabled);
  t.Field("directionModifier", &ExplosiveObject::directionModifier);
}

// The offset is normalised before the lift is added, so distance does not change the angle: from
// the origin to (3, 0, 4) with lift 0.6 gives (0.6, 0.6, 0.8), then about (0.51, 0.51, 0.69). The
// second length check covers a lift that cancels a straight downward offset.
Vec3 ExplosiveObject::ThrowDirection(Vec3 from, Vec3 to, float lift) {
  Vec3 d = to - from;
  float len = glm::length(d);
  d = len > 1e-5f ? d / len : vec3::up;
  d.y += lift;
  len = glm::length(d);
  return len > 1e-5f ? d / len : vec3::up;
}

void ExplosiveObject::OnTriggerEnter(Collider& other) {
  // Several limbs may touch in one step: only the first sets it off.
  if (disabled || !gameObject()->ActiveInHierarchy() || !other.CompareTag("Player") || !player) return;
  GameEvent* staticEvent = staticObjectExplodeEvent.Get();
  InvokeEventSafely(staticEvent);

  Vec3 here = transform()->Position();
  if (PoolingSystem* pool = Services::Find<PoolingSystem>()) {
    if (GameObject* fx = pool->GetObject("BigExplosion")) {
      fx->transform()->SetPosition(here);
      fx->SetActive(true);
    }
  }

  Vec3 dir = ThrowDirection(here, player->transform()->Position(), directionModifier.y);
  // VelocityChange ignores mass, so the default upForce of 600 throws at 600 * 0.55 = 330 whatever
  // the body weighs.
  RagdollThrow(dir * upForce * 0.55f, ForceMode::VelocityChange);
  props::ShakeCamera();
  props::PlayClip(explosionClip, 0.7f);

  // For a car the parent must go, or only this trigger object would vanish; with no parent, the
  // object itself goes for 10 s.
  GameObject* vanish = gameObject();
  float seconds = 55;
  if (movingObject) {
    Transform* parent = transform()->Parent();
    if (parent) vanish = parent->gameObject();
    else Log::Error("{}: a moving explosive has no parent car to switch off", gameObject()->Path());
    seconds = 10;
  }
  if (ObjectStateUtility* osu = Services::Get<ObjectStateUtility>(this)) osu->DisableObjectFor(vanish, seconds);

  props::CountStatistic(movingObject ? AchievementType::CarsExploded : AchievementType::BombsExploded);
  if (movingObject) {
    if (GameEvent* e = movingObjectExplodeEvent.Get()) e->InvokeEvent();
  } else if (staticEvent) {
    staticEvent->InvokeEvent();
  }
}

}  // namespace ty
