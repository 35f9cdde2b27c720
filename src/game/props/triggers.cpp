#include "game/props/triggers.h"

#include "game/feedback/feedback.h"
#include "game/player/player.h"
#include "game/player/ragdoll.h"
#include "game/props/prop_helpers.h"
#include "game/shared/game_events.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene_manager.h"

namespace ty {

TY_REGISTER(ActivationTrigger) {
  t.Base<Component>();
  t.Field("objectsToActivate", &ActivationTrigger::objectsToActivate);
  t.Field("objectsToDeactivate", &ActivationTrigger::objectsToDeactivate);
}

TY_REGISTER(EventTrigger) {
  t.Base<Component>();
  t.Field("eventToInvoke", &EventTrigger::eventToInvoke);
  t.Field("callout", &EventTrigger::callout);
}

TY_REGISTER(FinishTrigger) {
  t.Base<Component>();
  t.Field("onFinish", &FinishTrigger::onFinish);
  t.Field("finished", &FinishTrigger::finished);
  t.Method("Finish", &FinishTrigger::Finish);
}

TY_REGISTER(BoundsTrigger) { t.Base<Component>(); }

TY_REGISTER(DeactivateAfterSeconds) {
  t.Base<Component>();
  t.Field("secondsToDeactivate", &DeactivateAfterSeconds::secondsToDeactivate);
  t.Method("DeactivateObject", &DeactivateAfterSeconds::DeactivateObject);
}

namespace {
constexpr const char* kPlayerTag = "Player";

using props::RootIsPlayer;
}  // namespace

// ---- activation ----

void ActivationTrigger::Start() {
  // Empty entries are a content fault: named once here, skipped on every entry.
  auto report = [this](const std::vector<Ref<GameObject>>& list, const char* field) {
    for (size_t i = 0; i < list.size(); ++i)
      if (!list[i]) Log::Error("{}: ActivationTrigger.{}[{}] is empty", gameObject()->Path(), field, i);
  };
  report(objectsToActivate, "objectsToActivate");
  report(objectsToDeactivate, "objectsToDeactivate");
}

void ActivationTrigger::OnTriggerEnter(Collider& other) {
  if (!RootIsPlayer(other)) return;
  // Switched on first, then off: an object in both lists ends off.
  for (auto& o : objectsToActivate)
    if (GameObject* go = o.Get()) go->SetActive(true);
  for (auto& o : objectsToDeactivate)
    if (GameObject* go = o.Get()) go->SetActive(false);
}

// ---- event ----

void EventTrigger::OnTriggerEnter(Collider& other) {
  if (!RootIsPlayer(other)) return;
  if (GameEvent* e = eventToInvoke.Get()) e->InvokeEvent();
  // Every limb passing through raises the event; one callout tells of them all.
  if (!callout.empty())
    feedback::Play(FeedbackEvent::Callout(transform()->Position(), callout, CalloutTone::Plain, {}, this));
}

// ---- finish ----

void FinishTrigger::Finish() {
  onFinish.Invoke();
  finished = true;
}

void FinishTrigger::OnTriggerEnter(Collider& other) {
  if (finished || !RootIsPlayer(other)) return;
  Finish();
}

// ---- bounds ----

void BoundsTrigger::OnTriggerEnter(Collider& other) {
  // The collider's own tag: the character's bodies carry it, stray props under it do not.
  if (reloadRequested_ || !other.CompareTag(kPlayerTag)) return;
  SceneManager& sm = SceneManager::Of(Engine::Get());
  reloadRequested_ = sm.LoadScene(sm.ActiveBuildIndex());
}

// ---- deactivate after seconds ----

void DeactivateAfterSeconds::OnEnable() { StartSequence(DisableWithDelay(secondsToDeactivate)); }

// Switching off (the object or only this component) ends the pending delay; the next switch-on
// starts a full one.
void DeactivateAfterSeconds::OnDisable() { StopAllSequences(); }

void DeactivateAfterSeconds::DeactivateObject() {
  StopAllSequences();
  gameObject()->SetActive(false);
}

Sequence DeactivateAfterSeconds::DisableWithDelay(float delay) {
  co_await WaitSeconds{delay};
  DeactivateObject();
}

}  // namespace ty
