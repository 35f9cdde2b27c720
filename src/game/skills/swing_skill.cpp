#include "game/skills/swing_skill.h"

#include "game/player/active_prop.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/ragdoll.h"
#include "game/props/moving_objects.h"
#include "game/shared/game_events.h"
#include "platform/character/animator.h"
#include "platform/character/third_person_controller.h"
#include "platform/core/engine.h"
#include "platform/core/input.h"
#include "platform/core/log.h"

namespace ty {

TY_REGISTER(SwingSkill) {
  t.Base<Component>();
  t.Field("rope", &SwingSkill::rope);
  t.Field("swingingRagdollSettings", &SwingSkill::swingingRagdollSettings);
  t.Field("maxLinearLimit", &SwingSkill::maxLinearLimit);
  t.Field("swingEvent", &SwingSkill::swingEvent);
  t.Method("UseSkill", &SwingSkill::UseSkill);
  t.Method("LetGo", &SwingSkill::LetGo);
}

void SwingSkill::Awake() {
  animator = Ref<Animator>(GetComponent<Animator>());
  player = Ref<Player>(GetComponent<Player>());
  rigidbody = Ref<Rigidbody>(GetComponent<Rigidbody>());
  Engine::Get().AddReport(this, [s = this](nlohmann::json& r) { r["skills"]["swing"] = s->State(); });
}

void SwingSkill::Start() {
  Transform* hand = animator ? animator->GetBoneTransform(HumanBodyBones::RightHand) : nullptr;
  if (hand) {
    handRigidbody = Ref<Rigidbody>(hand->gameObject()->GetComponent<Rigidbody>());
    handConfigurableJoint = Ref<ConfigurableJoint>(hand->gameObject()->GetComponent<ConfigurableJoint>());
  }
  if (!handConfigurableJoint) Log::Error("{}: the right hand has no joint for the swing's rope", gameObject()->Path());
}

void SwingSkill::Update() {
  // With the controls taken away (the run's result, a screen) the key is not the player's.
  if (player && !player->ControlsEnabled()) return;
  if (Input().GetKeyDown(KeyCode::M)) {
    UseSkill();
    return;
  }
  // LET GO on screen is the key Y; not under a screen that holds the game still.
  if (onRope_ && Input().GetKeyDown(KeyCode::Y) && Time::TimeScale() > 0) {
    LetGo();
    return;
  }
  // Standing up again (or anything else that ends the limp body) leaves the rope behind, so that a
  // later fall is not yanked back to where the swing hung.
  if (onRope_ && !inUse && !Limp()) LetGo();
}

void SwingSkill::UseSkill() {
  if (inUse) return;
  if (!player || !rigidbody || !animator || !rope) {
    Log::Error("{}: SwingSkill is missing its player, body, animator or rope", gameObject()->Path());
    return;
  }
  // A prop or a mount holds the character where it is: there is nothing to swing from.
  if (player->PropInUse() || player->GetMount()) return;
  inUse = true;
  StartSequence(StartSwingSequence());
}

bool SwingSkill::Limp() const {
  vRagdoll* rd = player ? player->Ragdoll() : nullptr;
  return rd && rd->isActive;
}

float SwingSkill::ClipLength(bool incoming) const {
  if (!animator) return 0;
  auto clips = incoming && animator->IsInTransition(0) ? animator->GetNextAnimatorClipInfo(0)
                                                       : animator->GetCurrentAnimatorClipInfo(0);
  return clips.empty() || !clips.front().clip ? 0.f : clips.front().clip->length;
}

void SwingSkill::SetLetGoShown(bool shown) {
  if (PlayerInput* in = player ? player->GetPlayerInput() : nullptr) {
    in->SetLetGoButtonState(shown);
    // Hanging is not lying: STAND waits for the fall's landing.
    if (shown) in->DisableStanding();
  }
}

Sequence SwingSkill::StartSwingSequence() {
  // While limp the limp body keeps the main body still and without its collider: it is left so.
  ThirdPersonController* controller = player->Controller();
  if (controller) controller->SetEnabled(false);
  animator->SetTrigger("Jump");
  // Off the ground: with the controller off nobody else tells the animator, and a grounded jump
  // falls straight back to the idle.
  animator->SetBool("Grounded", false);
  rigidbody->AddForce(vec3::up * kJumpAcceleration, ForceMode::Acceleration);
  co_await NextFrame{};  // the animator takes the trigger as this frame ends: the jump fades in
  co_await WaitSeconds(ClipLength(true));

  frozen_ = !Limp();
  if (frozen_) rigidbody->SetIsKinematic(true);  // hangs still in the air
  co_await WaitSeconds(ClipLength(false));        // the jump, as the fall takes over from it

  Transform* hand = animator->GetBoneTransform(HumanBodyBones::RightHand);
  ConfigurableJoint* joint = handConfigurableJoint.Get();
  if (joint && joint->ConnectedBody() && rope && joint->ConnectedBody().Get() != rope->anchor.Get())
    wrist_ = joint->ConnectedBody();
  if (joint && !joint->Enabled()) joint->SetEnabled(true);  // let go of earlier without a wrist to go back to
  if (Rope* r = rope.Get(); r && hand) {
    r->SetRope(hand, AnchorFor(transform()->Position()), joint);
    onRope_ = true;
    if (vRagdoll* rd = player->Ragdoll()) rd->isLyingDown = false;
    SetLetGoShown(true);
  }
  if (frozen_) rigidbody->SetIsKinematic(false);
  frozen_ = false;
  if (swingingRagdollSettings) player->SetRagdollSettings(swingingRagdollSettings.Get());
  if (controller) controller->SetEnabled(true);
  player->ActivateRagdoll(false);
  if (vRagdoll* rd = player->Ragdoll(); rd && rd->spine)
    player->AddRagdollForce(rd->spine->transform()->Forward() * kFlingSpeed, ForceMode::VelocityChange);
  inUse = false;
  if (onRope_ && swingEvent) swingEvent->InvokeEvent();
}

void SwingSkill::OnDisable() {
  // The set-up stops with the character's object: it comes back unfrozen and able to swing again.
  if (!inUse) return;
  inUse = false;
  if (frozen_ && rigidbody) rigidbody->SetIsKinematic(false);
  frozen_ = false;
  if (ThirdPersonController* controller = player ? player->Controller() : nullptr) controller->SetEnabled(true);
}

void SwingSkill::LetGo() {
  if (!onRope_) return;
  onRope_ = false;
  SetLetGoShown(false);
  if (Rope* r = rope.Get()) r->CancelRope();
  ConfigurableJoint* j = handConfigurableJoint.Get();
  if (!j) return;
  // Tied back at the wrist as the character came; with no wrist to go back to the joint rests.
  if (wrist_) j->SetConnectedBody(wrist_.Get());
  else j->SetEnabled(false);
}

}  // namespace ty
