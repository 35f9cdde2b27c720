/*
 * Hands control back and forth between the character on foot and a hovering car. Trigger contacts
 * set inZone, Update reads it together with the E key and calls GetIn or GetOut, and those two
 * flip inVehicle and run the same helpers in opposite directions. While inVehicle holds, Update
 * also carries the hidden character along at the seat and turns the camera. Hiding has to come
 * before showing, because SetPlayerHidden(true) records the renderers that SetPlayerHidden(false)
 * switches back on.
 */
#include "game/props/drivable_car.h"

#include <cmath>

#include "game/inventory/player_equipment.h"
#include "game/mounts/customize_menu.h"
#include "game/mounts/engine_input.h"
#include "game/mounts/simple_car_physics.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/ragdoll.h"
#include "platform/audio/audio_source.h"
#include "platform/character/animator.h"
#include "platform/character/third_person_camera.h"
#include "platform/character/third_person_controller.h"
#include "platform/character/third_person_input.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(DrivableCar) {
  t.Base<ActiveProp>();
  t.Field("car", &DrivableCar::car);
  t.Field("driverFigure", &DrivableCar::driverFigure);
  t.Field("seatPoint", &DrivableCar::seatPoint);
  t.Field("getOutPoint", &DrivableCar::getOutPoint);
  t.Field("engineSound", &DrivableCar::engineSound);
  t.Field("cameraState", &DrivableCar::cameraState);
  t.Field("cameraFollow", &DrivableCar::cameraFollow);
}

namespace {

constexpr float kDoorReach = 1;     // above the get-out point, where the look for the ground starts
constexpr float kGroundReach = 10;  // below it, how far the ground may lie

// The renderers that draw a character's body: all of its tree but the equipment on the holders.
void CollectBody(Transform* t, std::vector<Ref<MeshRenderer>>& out) {
  // Returning here skips the whole subtree, so renderers under the holder are never recorded and
  // SetPlayerHidden leaves them to PlayerEquipment.
  if (t->gameObject()->Name() == "ItemHandler") return;
  for (MeshRenderer* r : t->gameObject()->GetComponents<MeshRenderer>()) out.emplace_back(r);
  for (Transform* c : t->Children()) CollectBody(c, out);
}

void ShowRenderers(GameObject* figure, bool shown) {
  if (figure)
    for (MeshRenderer* r : figure->GetComponentsInChildren<MeshRenderer>(true)) r->SetEnabled(shown);
}

}  // namespace

void DrivableCar::Awake() {
  Engine::Get().AddReport(this, [c = this](nlohmann::json& r) {
    Transform* t = c->CarTransform();
    SimpleCarPhysics* body = c->Car();
    Rigidbody* rb = body ? body->carRigidbody.Get() : nullptr;
    Vec3 p = t->Position();
    AudioSource* sound = c->engineSound.Get();
    r["car"] = {{"position", {p.x, p.y, p.z}},
                {"speed", rb ? Magnitude(rb->Velocity()) : 0.f},
                {"driven", c->InVehicle()},
                {"enginePitch", sound ? sound->pitch : 0.f}};
  });
}

void DrivableCar::Initialize() {
  if (!car) car = Ref<SimpleCarPhysics>(GetComponent<SimpleCarPhysics>());
  if (!car) Log::Error("{}: the car has no SimpleCarPhysics to drive", gameObject()->Path());
  ShowRenderers(driverFigure.Get(), false);
  // Parks the car from the start, whatever enabled state the level content gave its physics and
  // sound.
  SetDriving(false);
}

SimpleCarPhysics* DrivableCar::Car() const { return car.Get(); }

// Falls back to this object's own transform, so the report and the camera have a target even
// without a car body.
Transform* DrivableCar::CarTransform() const {
  SimpleCarPhysics* c = Car();
  return c ? c->transform() : transform();
}

// ---- zone -------------------------------------------------------------------------------------

void DrivableCar::ZoneContact(Collider& other) {
  // Runs on enter and on stay, so a character who stands up again inside the zone, or has just got
  // out there, regains inZone from the next contact without walking out first.
  if (inVehicle || !player || !other.CompareTag("Player")) return;
  if (ThirdPersonController* c = player->Controller(); c && c->IsRagdolled()) return;
  inZone = true;
  SetGetInZone(true);
}

void DrivableCar::OnTriggerExit(Collider& other) {
  if (!other.CompareTag("Player")) return;
  // Cleared even while driving, so that leaving the car far from its zone does not allow getting
  // in again until a new contact.
  inZone = false;
  if (!inVehicle) SetGetInZone(false);
}

// ---- per frame --------------------------------------------------------------------------------

void DrivableCar::Update() {
  // A character that goes limp in the zone leaves it: a limp body cannot get in.
  if (inZone && !inVehicle)
    if (ThirdPersonController* c = player ? player->Controller() : nullptr; c && c->IsRagdolled()) {
      inZone = false;
      SetGetInZone(false);
    }
  // One if/else chain handles the key, so a single press cannot get in and straight out again in
  // the same frame.
  if (Input().GetKeyDown(KeyCode::E) && Time::TimeScale() > 0) {  // not under a screen holding the game still
    if (inZone && !inVehicle) GetIn();
    else if (inVehicle) GetOut();
  }
  if (!inVehicle) return;
  // The hidden character rides along, so that whatever follows the player (the streaming, the
  // walked distance) follows the car.
  if (Transform* seat = seatPoint.Get())
    if (Player* p = player.Get()) p->transform()->SetPosition(seat->Position());
  FollowWithCamera();
}

void DrivableCar::FollowWithCamera() {
  Player* p = player.Get();
  ThirdPersonCamera* cam = p ? p->Camera() : nullptr;
  if (!cam) return;
  cam->SetMainTarget(CarTransform());
  // Look input turns the camera as on foot; without it the camera swings round behind the car.
  Vec2 look = Input().lookDelta;
  // Any look input in this frame suspends the swing below, so the two never pull on the camera
  // together.
  if (look.x != 0 || look.y != 0) {
    ThirdPersonInput* in = p->Input();
    float scale = in ? in->lookScale : 0.1f;
    cam->RotateCamera(look.x * scale, look.y * scale);
    return;
  }
  float carYaw = EulerAngles(CarTransform()->Rotation()).y;
  // The remainder lies within -180 to 180 and so gives the short way round: car yaw 350 and camera
  // 10 differ by 340, which becomes -20.
  float delta = std::remainder(carYaw - cam->MouseX(), 360.f);
  // Capped at 1 so that a long frame lands on the car's yaw instead of swinging past it. With
  // cameraFollow 2.5 and a 0.02 s frame the share is 0.05, so a difference of -20 turns the camera
  // by -1 degree.
  float share = std::min(1.f, cameraFollow * Time::DeltaTime());
  cam->SetMouseX(std::remainder(cam->MouseX() + delta * share, 360.f));
}

// ---- hand-over --------------------------------------------------------------------------------

void DrivableCar::GetIn() {
  Player* p = player.Get();
  if (!p || !Car()) return;
  ActiveProp::GetIn();
  inVehicle = true;
  SetPlayerHidden(true);
  if (GameObject* figure = driverFigure.Get()) {
    CustomizeMenu* menu = Services::Find<CustomizeMenu>();
    CharacterSkin skin = menu ? menu->GetCurrentMesh() : CharacterSkin::Of(p->gameObject());
    skin.ApplyTo(figure);
    ShowRenderers(figure, true);
  }
  // Remembered only when the control was showing, so GetOut does not bring up one that was already
  // hidden.
  if (EngineInput* e = Services::Find<EngineInput>(); e && e->IsActive()) {
    engineWasShowing_ = true;
    e->HideInput();
  }
  SetDriving(true);
  if (PlayerInput* in = p->GetPlayerInput()) in->SetGetOutButtonState(true);
  if (ThirdPersonCamera* cam = p->Camera()) {
    cam->SetMainTarget(CarTransform());
    cam->ChangeState(cameraState, true);
  }
}

// Undoes GetIn. The character is placed beside the car before SetPlayerHidden(false) turns its
// capsule and physics back on, otherwise it would become solid at the seat, inside the car.
void DrivableCar::GetOut() {
  // Only a driver gets out: anyone else would be teleported beside the car.
  if (!inVehicle) return;
  ActiveProp::GetOut();
  inVehicle = false;
  SetDriving(false);
  ShowRenderers(driverFigure.Get(), false);
  Player* p = player.Get();
  if (p)
    if (PlayerInput* in = p->GetPlayerInput()) in->SetGetOutButtonState(false);
  if (p) {
    if (Transform* out = getOutPoint.Get()) {
      // On the ground below the door, wherever the car hovers.
      Vec3 at = out->Position();
      RaycastHit ground;
      // The ray starts 1 above the point and is 11 long, so it finds ground from 1 above to 10
      // below. For a point at height 3 it runs from 4 down to -7, and ground at 0 puts the
      // character at 0. Without a hit the point itself is used.
      if (Physics::Raycast(at + vec3::up * kDoorReach, vec3::down, ground, kDoorReach + kGroundReach))
        at = ground.point;
      Vec3 ahead = CarTransform()->Forward();
      // The car's forward is flattened so that the character stands upright even when the car is
      // pitched.
      p->transform()->SetPositionAndRotation(at, LookRotation(Vec3(ahead.x, 0, ahead.z)));
    } else {
      // The rest of the hand-back still runs, so the character reappears where the seat last
      // carried it.
      Log::Error("{}: the car has no point to get out at", gameObject()->Path());
    }
  }
  SetPlayerHidden(false);
  if (p)
    if (ThirdPersonCamera* cam = p->Camera()) {
      cam->SetMainTarget(p->transform());
      cam->ResetState();
    }
  if (engineWasShowing_) {
    if (EngineInput* e = Services::Find<EngineInput>()) e->UnhideInput();
    engineWasShowing_ = false;
  }
}

// The car's engine: on, the car rises and answers the axes; off, it settles on the ground.
void DrivableCar::SetDriving(bool driving) {
  if (SimpleCarPhysics* c = Car()) {
    c->SetEnabled(driving);
    // A sleeping body is not simulated, so it has to be woken to rise or settle after the switch.
    if (Rigidbody* rb = c->carRigidbody.Get()) rb->WakeUp();
  }
  if (AudioSource* s = engineSound.Get()) s->SetEnabled(driving);
}

void DrivableCar::SetPlayerHidden(bool hidden) {
  Player* p = player.Get();
  if (!p) return;
  GameObject* root = p->gameObject();
  if (hidden) {
    // Collected afresh at each hiding, so renderers that changed since the last ride are included.
    // The list is kept for the matching show.
    playerBody_.clear();
    CollectBody(root->transform(), playerBody_);
  }
  for (auto& r : playerBody_)
    if (MeshRenderer* m = r.Get()) m->SetEnabled(!hidden);
  if (Animator* a = p->GetAnimator()) a->SetEnabled(!hidden);
  if (Rigidbody* rb = root->GetComponent<Rigidbody>()) {
    // Walking speed is dropped while the body is still dynamic, before it turns kinematic for the
    // ride.
    if (hidden) rb->SetVelocity(Vec3(0));
    rb->SetIsKinematic(hidden);
  }
  if (CapsuleCollider* capsule = root->GetComponent<CapsuleCollider>()) capsule->SetEnabled(!hidden);
  if (ThirdPersonInput* in = p->Input()) in->SetEnabled(!hidden);
  if (PlayerEquipment* e = Services::Find<PlayerEquipment>()) {
    if (hidden) e->HideEquipment();
    else e->ShowEquipment();
  }
}

}  // namespace ty
