/*
 * Joins the character's parts behind one component and passes actions on to whichever of them
 * apply. Awake caches the components beside it, and Start fetches the camera and sets the standing
 * state. Falling, jumping, pushing and standing up go to the ragdoll, to the ridden mount, or to
 * both, depending on the call. The prop in use and the mount are kept here as shared state that
 * ActiveProp and Mount write through the setters.
 */
#include "game/player/player.h"

#include <cmath>

#include "game/player/active_prop.h"
#include "game/player/mount.h"
#include "game/player/player_input.h"
#include "game/player/ragdoll.h"
#include "game/services/boost.h"
#include "platform/character/animator.h"
#include "platform/character/third_person_camera.h"
#include "platform/character/third_person_controller.h"
#include "platform/character/third_person_input.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/render/components.h"

namespace ty {

TY_REGISTER(Player) {
  t.Base<Component>();
  t.Field("playerStateData", &Player::playerStateData);
  t.Field("ragdollSettings", &Player::ragdollSettings);
  t.Method("RemoveProp", &Player::RemoveProp);
  t.Method("LeaveCurrentProp", &Player::LeaveCurrentProp);
  t.Method("SetPlayerComponentsState", &Player::SetPlayerComponentsState);
  t.Method("ActivateRagdoll", &Player::ActivateRagdoll);
  t.Method("Jump", &Player::Jump);
  t.Method("StandUp", &Player::StandUp);
  t.Method("Explode", &Player::Explode);
}

ThirdPersonController* Player::Controller() const { return controller.Get(); }
ThirdPersonCamera* Player::Camera() const { return camera.Get(); }
ThirdPersonInput* Player::Input() const { return input.Get(); }
Animator* Player::GetAnimator() const { return animator.Get(); }
Mount* Player::GetMount() const { return mount.Get(); }
void Player::SetMount(Mount* m) { mount = Ref<Mount>(m); }
PlayerInput* Player::GetPlayerInput() const { return playerInput.Get(); }

void Player::Awake() {
  Services::Offer(this, Services::kLastToWake);
  ragdoll = Ref<vRagdoll>(GetComponent<vRagdoll>());
  controller = Ref<ThirdPersonController>(GetComponent<ThirdPersonController>());
  input = Ref<ThirdPersonInput>(GetComponent<ThirdPersonInput>());
  animator = Ref<Animator>(GetComponent<ty::Animator>());
  playerInput = Ref<PlayerInput>(GetComponent<ty::PlayerInput>());

  // The run report shows what the player would see of the character.
  Engine::Get().AddReport(this, [p = this](nlohmann::json& r) {
    if (p->playerStateData) r["playerState"] = std::string(EnumName(p->playerStateData->GetPlayerState()));
    if (vRagdoll* rd = p->Ragdoll()) {
      r["ragdoll"] = {{"state", std::string(EnumName(rd->state))}, {"isLyingDown", rd->isLyingDown}};
      // How fast the limp body goes over the ground: its spine's horizontal speed.
      if (Rigidbody* spine = rd->spine.Get(); spine && rd->Ragdolled()) {
        Vec3 v = spine->Velocity();
        // Horizontal speed to three decimals: x 3 and z 4 give 5, whatever the vertical speed.
        r["ragdoll"]["speed"] = std::round(std::hypot(v.x, v.z) * 1000) / 1000;
        // Every part of the limp body in the camera's picture.
        if (const ty::Camera* cam = ty::Camera::Main()) {
          Vec2 screen = ty::Camera::ScreenSize();
          // One part outside the picture makes the whole result false. The depth test is needed
          // because a point behind the camera can still project to coordinates within the screen.
          bool all = true;
          for (Rigidbody* rb : rd->RagdollBodies()) {
            Vec3 s = cam->WorldToScreenPoint(rb->transform()->Position(), screen);
            all = all && s.z > cam->nearClipPlane && s.x >= 0 && s.y >= 0 && s.x <= screen.x && s.y <= screen.y;
          }
          r["ragdoll"]["inFrame"] = all;
        }
      }
    }
    ActiveProp* prop = p->PropInUse();
    r["propInUse"] = prop ? nlohmann::json(prop->gameObject()->Name()) : nlohmann::json(nullptr);
  });
}

void Player::Start() {
  camera = Ref<ThirdPersonCamera>(Services::Find<ThirdPersonCamera>());
  if (playerStateData) playerStateData->SetPlayerState(PlayerState::Standing);
}

void Player::SetActiveProp(ActiveProp* prop) {
  // Tested before propInUse is overwritten, as it needs the old value. Only going from a prop to
  // none stamps the frame; swapping one prop for another, or clearing when there is none, does
  // not.
  if (propInUse && !prop) propLeftFrame_ = Time::FrameCount();
  propInUse = Ref<ActiveProp>(prop);
  if (PlayerInput* in = playerInput.Get()) in->SetHeldByProp(prop != nullptr);
}

void Player::RemoveProp() { SetActiveProp(nullptr); }

ActiveProp* Player::PropInUse() const { return propInUse.Get(); }

// Still true for the rest of the frame in which the prop was left: left in frame 120, it answers
// true throughout 120 and false from 121.
bool Player::HeldByPropThisFrame() const { return propInUse || propLeftFrame_ == Time::FrameCount(); }

void Player::LeaveCurrentProp() {
  // Does not clear propInUse itself; that is up to the prop's GetOut, which overrides must keep
  // doing through RemoveProp.
  if (ActiveProp* p = propInUse.Get()) p->GetOut();
}

void Player::SetPlayerComponentsState(bool state) {
  if (controller) controller->SetEnabled(state);
}

void Player::SetControlsEnabled(bool enabled) {
  controlsEnabled_ = enabled;
  // Third-person input is locked rather than disabled, because Mount uses its enabled flag to
  // silence the rider. Giving the controls back during a ride therefore does not switch the
  // player's own walking input on.
  if (ThirdPersonInput* in = input.Get()) in->lockInput = !enabled;
  if (PlayerInput* in = playerInput.Get()) in->SetEnabled(enabled);
  if (Mount* m = mount.Get())  // a ridden mount walks on its own input
    if (ThirdPersonInput* in = m->input.Get()) in->lockInput = !enabled;
}

void Player::ActivateRagdoll(bool mountDisabled) {
  if (ragdoll) ragdoll->ActivateRagdoll();
  if (playerStateData) playerStateData->SetPlayerState(PlayerState::Ragdoll);
  // Passing true leaves a ridden mount on its feet while the rider goes limp; false brings both
  // down.
  if (mount && !mountDisabled) mount->ActivateRagdoll();
}

void Player::Jump() {
  if (ragdoll) ragdoll->Jump();
  if (Mount* m = mount.Get()) {
    m->ActivateRagdoll();
    // Scaled by the boost: a multiplier of 2 makes it 60000 upwards. Mount's own AddRagdollForce
    // ignores the push, so it matters only to an override.
    m->AddRagdollForce(vec3::up * 30000.f * Boost::Multiplier(), ForceMode::Force);
  }
}

void Player::StandUp() {
  // During a ride only the mount gets up. The rider has to stay limp in its joints, so neither its
  // ragdoll nor the player state is touched.
  if (Mount* m = mount.Get()) {
    m->StandUp();
    return;
  }
  if (playerStateData) playerStateData->SetPlayerState(PlayerState::Standing);
  if (ragdoll) ragdoll->StandUp(0.8f);
}

void Player::AddRagdollForce(Vec3 force, ForceMode forceMode) {
  // The push goes into the spine alone and reaches the other parts through the ragdoll's joints.
  if (ragdoll && ragdoll->spine) ragdoll->spine->AddForce(force, forceMode);
  if (Mount* m = mount.Get()) m->AddRagdollForce(force, forceMode);
}

Vec3 Player::BodyCentre() const {
  // The hips are preferred because a limp body can lie away from the object's origin. Without them
  // the centre is taken one unit above the origin: height 2 gives 3.
  if (vRagdoll* rd = ragdoll.Get(); rd && rd->characterHips) return rd->characterHips->Position();
  return transform()->Position() + vec3::up;
}

void Player::Explode() {
  if (!ragdoll) return;
  ragdoll->ActivateRagdoll();
  ragdoll->Explode();
}

void Player::OnCollisionEnter(const Collision& c) {
  // A car of the traffic knocks the character over without counting as a fall of the player.
  GameObject* other = c.collider ? c.collider->gameObject() : c.gameObject;
  // Goes straight to the ragdoll instead of through Player::ActivateRagdoll, so the player state
  // keeps its value and a ridden mount is not made limp.
  if (other && other->CompareTag("TrafficCar") && ragdoll) ragdoll->ActivateRagdoll();
}

}  // namespace ty
