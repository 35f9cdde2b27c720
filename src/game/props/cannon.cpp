#include "game/props/cannon.h"

#include <functional>

#include "game/audio/audio_managers.h"
#include "game/inventory/player_equipment.h"
#include "game/mounts/customize_menu.h"
#include "game/mounts/engine_input.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/ragdoll.h"
#include "game/shared/game_events.h"
#include "platform/character/animator.h"
#include "platform/character/third_person_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(Cannon) {
  t.Base<ActiveProp>();
  t.Field("placeholderCharacter", &Cannon::placeholderCharacter);
  t.Field("cannonPipe", &Cannon::cannonPipe);
  t.Field("playerSpawnPoint", &Cannon::playerSpawnPoint);
  t.Field("playerIdlePoint", &Cannon::playerIdlePoint);
  t.Field("getOutPoint", &Cannon::getOutPoint);
  t.Field("power", &Cannon::power);
  t.Field("shootClip", &Cannon::shootClip);
  t.Field("fireEvent", &Cannon::fireEvent);
  t.Method("GetRagdollComponent", &Cannon::GetRagdollComponent);
  t.Method("EnableItemsUsage", &Cannon::EnableItemsUsage);
  t.Method("EnableShooting", &Cannon::EnableShooting);
}

namespace {

constexpr float kFindPlayerSeconds = 1.f;  // the character's parts are looked up this long after the first frame
constexpr float kThrowDelay = 0.225f;      // the limp body is counted as thrown this long after the shot
constexpr float kShootCooldown = 2.f;
constexpr float kPowerShare = 0.55f;  // share of `power` that reaches the body
constexpr float kShotVolume = 0.5f;

// The renderers that draw a character's body: all of its tree but the equipment on the holders.
void CollectBody(Transform* t, std::vector<Ref<MeshRenderer>>& out) {
  if (t->gameObject()->Name() == "ItemHandler") return;
  for (MeshRenderer* r : t->gameObject()->GetComponents<MeshRenderer>()) out.emplace_back(r);
  for (Transform* c : t->Children()) CollectBody(c, out);
}

}  // namespace

// The cannon works without these services; it says so once rather than on every use.
template <class T>
T* Cannon::FindOnce(bool& reported) {
  if (T* t = Services::Find<T>()) return t;
  if (!reported) Services::Get<T>(this);
  reported = true;
  return nullptr;
}

void Cannon::Initialize() {
  After(kFindPlayerSeconds, &Cannon::GetRagdollComponent);
  // The run report says, per cannon, whether it holds the player and whose look its figure wears.
  Engine::Get().AddReport(this, [c = this](nlohmann::json& r) {
    r["cannons"][c->gameObject()->Name()] = {{"loaded", c->InVehicle()},
                                                {"placeholderWearsPlayersLook", c->PlaceholderWearsPlayersLook()}};
  });
}

bool Cannon::PlaceholderWearsPlayersLook() const {
  GameObject* figure = placeholderCharacter.Get();
  if (!figure || !playerObject) return false;
  CharacterSkin own = CharacterSkin::Of(figure), players = CharacterSkin::Of(playerObject.Get());
  int compared = 0;
  for (const auto& [part, material] : own.parts) {
    auto it = players.parts.find(part);
    if (it == players.parts.end()) continue;
    if (!(it->second.color == material.color)) return false;
    ++compared;
  }
  return compared > 0;
}

void Cannon::CollectPlayerBody() {
  playerMeshRenderer.clear();
  GameObject* root = playerObject.Get();
  if (!root) return;
  CollectBody(root->transform(), playerMeshRenderer);
  // A limp character's bones hang outside it, in the ragdoll's container.
  if (vRagdoll* rd = ragdoll.Get())
    if (Transform* hips = rd->characterHips.Get(); hips && !hips->IsChildOf(root->transform()))
      CollectBody(hips, playerMeshRenderer);
}

void Cannon::GetRagdollComponent() {
  Player* p = player.Get();
  if (!p) return;  // the base has said so on the first frame
  ragdoll = Ref<vRagdoll>(p->Ragdoll());
  playerObject = Ref<GameObject>(p->gameObject());
  playerController = Ref<ThirdPersonController>(p->Controller());
  GameObject* root = playerObject.Get();
  CollectPlayerBody();
  playerRigidbody = Ref<Rigidbody>(root->GetComponent<Rigidbody>());
  playerAnimator = Ref<Animator>(root->GetComponent<Animator>());
  engineInput = Ref<EngineInput>(FindOnce<EngineInput>(reportedNoEngineInput_));
  playerEquipment = Ref<PlayerEquipment>(FindOnce<PlayerEquipment>(reportedNoEquipment_));
}

// ---- zone -------------------------------------------------------------------------------------

void Cannon::ZoneContact(Collider& other) {
  if (!Found() || !other.CompareTag("Player")) return;
  if (ThirdPersonController* c = playerController.Get(); c && c->IsRagdolled()) return;
  inZone = true;
  SetGetInZone(true);
}

void Cannon::OnTriggerExit(Collider&) {
  if (!Found()) return;
  LeaveZone();
}

void Cannon::LeaveZone() {
  inZone = false;
  SetGetInZone(false);
}

// ---- per frame --------------------------------------------------------------------------------

void Cannon::Update() {
  InputState& in = Input();
  if (Time::TimeScale() == 0) return;  // a screen holds the game still: no getting in or firing under it
  if (inVehicle) {
    ControlRotation();
    if (in.GamePressDown()) Fire();  // not the press on the stick that aims it, nor on a button
  }
  // A character that goes limp in the zone leaves it: its capsule drops out of the physics world
  // without an exit report, and a limp body cannot climb in.
  if (inZone && !inVehicle)
    if (ThirdPersonController* c = playerController.Get(); c && c->IsRagdolled()) LeaveZone();
  if (in.GetKeyDown(KeyCode::E)) {
    if (inZone && !inVehicle) GetIn();
    else if (inVehicle) GetOut();
  }
}

void Cannon::ControlRotation() {
  InputState& in = Input();
  float horizontal = in.GetAxis("Horizontal");
  if (horizontal != 0) transform()->Rotate(Vec3(0, horizontal, 0), Space::Self);
  float vertical = in.GetAxis("Vertical");
  GameObject* pipeObject = cannonPipe.Get();
  if (vertical == 0 || !pipeObject) return;
  Transform* pipe = pipeObject->transform();
  auto pitch = [pipe] { return pipe->LocalEulerAngles().x; };
  if (pitch() >= 300 || pitch() <= 15) pipe->Rotate(Vec3(vertical, 0, 0), Space::Self);
  if (pitch() < 300 && pitch() > 100) pipe->SetLocalEulerAngles(Vec3(300, 360, 360));
  if (pitch() > 15 && pitch() < 275) pipe->SetLocalEulerAngles(Vec3(14.9f, 360, 360));
}

// ---- hand-over --------------------------------------------------------------------------------

void Cannon::GetIn() {
  if (!Found()) return;
  ActiveProp::GetIn();
  SetCollidersState(false);
  inVehicle = true;
  if (Animator* a = playerAnimator.Get()) a->SetEnabled(false);
  if (Rigidbody* rb = playerRigidbody.Get()) rb->SetIsKinematic(true);
  CollectPlayerBody();  // a change of skin may have added or taken off parts since the last time
  SetPlayerMeshShown(false);
  SetPlaceholderShown(true);
  MovePlayerTo(playerIdlePoint);
  if (PlayerEquipment* e = playerEquipment.Get()) e->HideEquipment();
  DressPlaceholder();
  if (EngineInput* e = engineInput.Get(); e && e->IsActive()) {
    engineEnabled = true;
    e->HideInput();
  }
  SetGetOutShown(true);  // a touch screen has no E: climbing out without a shot needs its button
}

void Cannon::SetGetOutShown(bool shown) {
  if (Player* p = player.Get())
    if (PlayerInput* in = p->GetPlayerInput()) in->SetGetOutButtonState(shown);
}

void Cannon::GetOut() {
  // Only a loaded player climbs out: anyone else would be teleported and unfrozen mid-flight.
  if (!inVehicle) return;
  ActiveProp::GetOut();
  SetCollidersState(true);
  inVehicle = false;
  SetGetOutShown(false);
  SetPlayerMeshShown(true);
  // A character knocked limp inside climbs out limp: the ragdoll keeps its body (a walking body
  // would drop through the ground with its capsule off) until it stands up.
  const bool limp = ragdoll && ragdoll->Ragdolled();
  if (!limp) {
    if (Animator* a = playerAnimator.Get()) a->SetEnabled(true);
    if (Rigidbody* rb = playerRigidbody.Get()) rb->SetIsKinematic(false);
  }
  SetPlaceholderShown(false);
  MovePlayerTo(getOutPoint);
  if (PlayerEquipment* e = playerEquipment.Get()) e->ShowEquipment();
  EnableItemsUsage();
}

void Cannon::Fire() {
  // Only a loaded player is fired: anyone else would be teleported to the muzzle and launched.
  if (!inVehicle) return;
  // Within the cooldown the shot waits: the player stays loaded, and the cannon stays its prop so
  // that nothing else takes the hidden character (a mount, a jump) while it sits in the barrel.
  if (!shootingEnabled) return;
  ActiveProp::Fire();
  if (GameEvent* e = fireEvent.Get()) e->InvokeEvent();
  After(kThrowDelay, &Cannon::RagdollThrow);
  SetCollidersState(true);
  inVehicle = false;
  SetGetOutShown(false);
  SetPlaceholderShown(false);
  MovePlayerTo(playerSpawnPoint);
  SetPlayerMeshShown(true);
  if (Player* p = player.Get()) {
    p->ActivateRagdoll(false);
    // The boost does not reach the cannon: the push is always power x 0.55 along the barrel.
    Vec3 direction = cannonPipe ? cannonPipe->transform()->Forward() : transform()->Forward();
    p->AddRagdollForce(direction * power * kPowerShare, ForceMode::Force);
  }
  if (AllAudioManager* audio = Services::Get<AllAudioManager>(this))
    if (shootClip) audio->PlayClip(shootClip, kShotVolume);
  shootingEnabled = false;
  After(kShootCooldown, &Cannon::EnableShooting);
  if (PlayerEquipment* e = playerEquipment.Get()) e->ShowEquipment();
  EnableItemsUsage();
  LeaveZone();
}

void Cannon::EnableItemsUsage() {
  if (!engineEnabled) return;
  if (EngineInput* e = engineInput.Get()) e->UnhideInput();
  engineEnabled = false;
}

// ---- helpers ----------------------------------------------------------------------------------

void Cannon::SetPlayerMeshShown(bool shown) {
  for (auto& r : playerMeshRenderer)
    if (MeshRenderer* m = r.Get()) m->SetEnabled(shown);
}

void Cannon::SetPlaceholderShown(bool shown) {
  if (GameObject* figure = placeholderCharacter.Get())
    for (MeshRenderer* r : figure->GetComponentsInChildren<MeshRenderer>(true)) r->SetEnabled(shown);
}

void Cannon::MovePlayerTo(const Ref<Transform>& point) {
  GameObject* root = playerObject.Get();
  if (!root) return;
  Transform* t = point.Get();
  if (!t) {
    Log::Error("{}: a point the player is moved to is not set", gameObject()->Path());
    return;
  }
  Vec3 offset = t->Position() - root->transform()->Position();
  root->transform()->SetPosition(t->Position());
  // A limp body hangs outside the root, and the root follows it each step: it comes along, at rest.
  if (vRagdoll* rd = ragdoll.Get(); rd && rd->Ragdolled())
    if (Transform* hips = rd->characterHips.Get(); hips && !hips->IsChildOf(root->transform())) {
      hips->SetPosition(hips->Position() + offset);
      rd->ResetVelocity();
      rd->ResetAngularVelocity();
    }
}

// The placeholder wears the current character's look (the customisation's figure; the player's own
// figure when there is no customisation in the scene).
void Cannon::DressPlaceholder() {
  GameObject* figure = placeholderCharacter.Get();
  if (!figure) return;
  CustomizeMenu* menu = FindOnce<CustomizeMenu>(reportedNoCustomizeMenu_);
  CharacterSkin skin = menu ? menu->GetCurrentMesh() : CharacterSkin::Of(playerObject.Get());
  skin.ApplyTo(figure);
}

}  // namespace ty
