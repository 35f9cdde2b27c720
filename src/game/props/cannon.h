#pragma once
// The cannon: the player walks into its zone, climbs in with E, turns it and tilts the barrel with the
// "Horizontal" and "Vertical" axes, and fires with the pointer button. Firing drops the character
// into ragdoll at the muzzle with a push along the barrel; a shot closes the cannon for 2 s.
//
//   outside --enter zone--> in zone --E--> loaded --E--> outside (at getOutPoint, zone kept)
//                                             \--fire--> outside (at the muzzle, flying, zone left)
//
// While loaded the character is parked, hidden and frozen inside: its body renderers are off (the
// character is drawn by mesh renderers on its bones), its animator off, its body kinematic, its
// equipment and the back-engine control hidden, and a placeholder figure wearing the character's
// look shows in the barrel instead. Climbing out gives all of it back; firing gives back the look
// and the equipment and leaves the body to the ragdoll until it stands up. The cannon works from one
// second after its first frame, when it has found the character's parts.
#include <memory>
#include <vector>

#include "game/player/active_prop.h"
#include "platform/audio/audio_clip.h"
#include "platform/render/components.h"

namespace ty {

class Animator;
class EngineInput;
class PlayerEquipment;
class ThirdPersonController;
class vRagdoll;

class Cannon : public ActiveProp {
  TY_OBJECT(Cannon)
 public:
  // ---- level content ----
  Ref<GameObject> placeholderCharacter;  // figure in the barrel; its renderers show while loaded
  Ref<GameObject> cannonPipe;            // the barrel: it pitches, its forward is the firing direction
  Ref<Transform> playerSpawnPoint;       // the muzzle, where a fired character starts
  Ref<Transform> playerIdlePoint;        // where the hidden character is parked while loaded
  Ref<Transform> getOutPoint;            // where the character stands after climbing out
  float power = 200000;
  std::shared_ptr<AudioClip> shootClip;
  Ref<GameEvent> fireEvent;  // raised on every shot, past the event gate

  // ---- what play has made of it (runtime only: content never sets it, a clone starts afresh) ----
  bool InVehicle() const { return inVehicle; }              // the player is loaded
  bool InZone() const { return inZone; }                    // the player stands in the zone and may climb in
  bool EngineEnabled() const { return engineEnabled; }      // the back-engine control was showing at get-in
  bool ShootingEnabled() const { return shootingEnabled; }  // false for 2 s after a shot

  void GetIn() override;
  // Climbs out to getOutPoint; only while loaded.
  void GetOut() override;
  // Fires the loaded player; within 2 s of the last shot it does nothing (the player stays loaded).
  void Fire() override;
  void DetachFromProp() override { GetOut(); }

  void GetRagdollComponent();
  // Shows the back-engine control again if it was showing at get-in.
  void EnableItemsUsage();
  void EnableShooting() { shootingEnabled = true; }
  // Turns the cannon and tilts the barrel under the axes; the barrel stays between 60 degrees up
  // (pitch 300) and 15 down (clamped back to 14.9).
  void ControlRotation();
  // Every part of the placeholder figure that the character has too wears the character's colour.
  bool PlaceholderWearsPlayersLook() const;

  void Update() override;
  void OnTriggerEnter(Collider& other) override { ZoneContact(other); }
  void OnTriggerStay(Collider& other) override { ZoneContact(other); }
  void OnTriggerExit(Collider& other) override;

 protected:
  void Initialize() override;

 private:
  // ---- the character's parts, found one second after the first frame ----
  Ref<GameObject> playerObject;
  std::vector<Ref<MeshRenderer>> playerMeshRenderer;  // the body's renderers, equipment left out
  Ref<Rigidbody> playerRigidbody;
  Ref<ThirdPersonController> playerController;
  Ref<vRagdoll> ragdoll;
  Ref<Animator> playerAnimator;
  Ref<EngineInput> engineInput;
  Ref<PlayerEquipment> playerEquipment;

  // ---- its state ----
  bool inVehicle = false;       // the player is loaded
  bool inZone = false;          // the player stands in the zone and may climb in
  bool engineEnabled = false;   // the back-engine control was showing at get-in
  bool shootingEnabled = true;  // false for 2 s after a shot

  void ZoneContact(Collider& other);
  void LeaveZone();
  void SetPlayerMeshShown(bool shown);
  void SetPlaceholderShown(bool shown);
  void SetGetOutShown(bool shown);
  void MovePlayerTo(const Ref<Transform>& point);
  void DressPlaceholder();
  // The renderers of the character's body, wherever its limp bones hang.
  void CollectPlayerBody();
  bool Found() const { return playerObject.Get() != nullptr; }
  template <class T>
  T* FindOnce(bool& reported);
  bool reportedNoEngineInput_ = false, reportedNoEquipment_ = false, reportedNoCustomizeMenu_ = false;
};

}  // namespace ty
