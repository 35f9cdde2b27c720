#include "game/props/swing_pole.h"

#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/ragdoll.h"
#include "game/props/prop_helpers.h"
#include "game/shared/game_events.h"
#include "game/shared/scoring.h"
#include "platform/character/animator.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(SwingPole) {
  t.Base<ActiveProp>();
  t.Field("GripPoint", &SwingPole::GripPoint);
  t.Field("catchEvent", &SwingPole::catchEvent);
}

void SwingPole::OnTriggerEnter(Collider& other) {
  if (!canGetIn || swinging || !props::RootIsPlayer(other) || !player) return;
  GetIn();
  canGetIn = false;
}

void SwingPole::GetIn() {
  ActiveProp::GetIn();
  approach_ = StartSequence(Approach());
  swinging = true;
  if (AirScore* a = Services::Find<AirScore>()) a->Pause();
  if (GameEvent* e = catchEvent.Get()) e->InvokeEvent();
}

Sequence SwingPole::Approach() {
  swinging = true;
  const float duration = 1.75f;
  float elapsed = 0;
  if (!player) co_return;
  Animator* animator = player->GetAnimator();
  if (!animator && player->Ragdoll()) animator = player->Ragdoll()->animator.Get();
  Transform* hand = animator ? animator->GetBoneTransform(HumanBodyBones::RightHand) : nullptr;
  Rigidbody* body = hand ? hand->gameObject()->GetComponent<Rigidbody>() : nullptr;
  if (!body) {
    Log::Error("{}: the character has no right-hand body to hang by", gameObject()->Path());
    co_return;
  }
  if (!GripPoint) {
    Log::Error("{}: SwingPole has no GripPoint", gameObject()->Path());
    co_return;
  }
  handBody_ = Ref<Rigidbody>(body);

  vRagdoll* rd = player->Ragdoll();
  if (rd) rd->isHanging = true;
  player->ActivateRagdoll(false);
  if (rd) rd->TemporarilyDisableColliders(0.2f);
  player->AddRagdollForce(vec3::up * 5.f, ForceMode::Force);
  body->SetIsKinematic(true);

  while (elapsed < duration) {
    elapsed += Time::DeltaTime();
    if (!handBody_ || !GripPoint) co_return;
    body->SetPosition(Lerp(body->Position(), GripPoint->Position(), std::min(elapsed / duration, 1.f)));
    co_await NextFrame{};
  }
  if (!handBody_ || !GripPoint) co_return;

  body->SetPosition(GripPoint->Position());
  body->SetIsKinematic(false);
  auto* joint = hand->gameObject()->AddComponent<ConfigurableJoint>();
  joint->SetXMotion(ConfigurableJointMotion::Limited);
  joint->SetYMotion(ConfigurableJointMotion::Limited);
  joint->SetZMotion(ConfigurableJointMotion::Limited);
  joint->SetConnectedBody(nullptr);
  handJoint = Ref<ConfigurableJoint>(joint);
  if (PlayerInput* in = player->GetPlayerInput()) in->DisableStanding();
}

void SwingPole::Update() {
  if (swinging && Input().GamePressDown()) GetOut();
}

void SwingPole::GetOut() {
  if (!swinging) return;  // not holding the player: nothing to let go of
  canGetIn = false;
  After(kReopenSeconds, &SwingPole::EnablePole);
  ActiveProp::GetOut();
  Fire();
}

void SwingPole::Fire() {
  if (!swinging) return;  // a stray release must not fling a character that is not on the pole
  ActiveProp::Fire();
  // Let go during the approach (or the pole switched off then): the hand is not carried to the grip
  // any more and goes back to the physics.
  approach_.Stop();
  approach_ = {};
  if (Rigidbody* b = handBody_.Get()) b->SetIsKinematic(false);
  handBody_.Reset();
  vRagdoll* rd = player ? player->Ragdoll() : nullptr;
  if (rd) {
    rd->isHanging = false;
    if (Rigidbody* spine = rd->spine.Get()) spine->SetVelocity(spine->Velocity() * 13.f);
  }
  if (ConfigurableJoint* j = handJoint.Get()) {
    j->SetEnabled(false);  // lets go at once; the component goes at the end of the frame
    Destroy(j);
  }
  handJoint.Reset();
  swinging = false;
  if (AirScore* a = Services::Find<AirScore>()) a->Continue();
}

void SwingPole::DetachFromProp() {
  ActiveProp::DetachFromProp();
  Fire();
}

void SwingPole::OnDisable() {
  // A pole switched off with the character on it would hold it in the air with nothing to let go.
  if (swinging) Fire();
}

}  // namespace ty
