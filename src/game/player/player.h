#pragma once
// The single player of a play scene: every prop, mount, skill and weapon acts on the character
// through it. It finds the character's parts when it wakes, keeps the mount and the prop in use, and
// offers jump, explode, go limp, stand up and push.
#include "game/player/player_data.h"
#include "game/player/ragdoll.h"
#include "platform/core/gameobject.h"
#include "platform/physics/physics.h"

namespace ty {

class ActiveProp;
class Animator;
class Mount;
class PlayerInput;
class ThirdPersonCamera;
class ThirdPersonController;
class ThirdPersonInput;

// A scene service (Services, the last to wake).
class Player : public Component {
  TY_OBJECT(Player)
 public:
  // ---- level content ----
  Ref<PlayerStateData> playerStateData;
  Ref<RagdollSettings> ragdollSettings;

  // ---- properties (the parts it found when it woke, the mount and the prop in use) ----
  RagdollSettings* GetRagdollSettings() const { return ragdollSettings.Get(); }
  void SetRagdollSettings(RagdollSettings* s) { ragdollSettings = Ref<RagdollSettings>(s); }
  vRagdoll* Ragdoll() const { return ragdoll.Get(); }
  ThirdPersonController* Controller() const;
  ThirdPersonCamera* Camera() const;
  ThirdPersonInput* Input() const;
  Animator* GetAnimator() const;
  Mount* GetMount() const;
  void SetMount(Mount* m);
  PlayerInput* GetPlayerInput() const;
  // Where the body is: the hips (limp or not), or above the root without them.
  Vec3 BodyCentre() const;
  // The prop that has taken the player over, or none (SetActiveProp, RemoveProp).
  ActiveProp* PropInUse() const;

  // ---- operations ----
  void SetActiveProp(ActiveProp* prop);
  void RemoveProp();
  void LeaveCurrentProp();
  // A prop holds the player, or let it go in this frame (the press that fires a cannon is the
  // cannon's, whichever of the two reads it first).
  bool HeldByPropThisFrame() const;
  void SetPlayerComponentsState(bool state);
  // The player's hands on the character: walking, looking, steering the limp body and the action
  // keys. Off while a screen that ends play (the run's result) is up.
  void SetControlsEnabled(bool enabled);
  bool ControlsEnabled() const { return controlsEnabled_; }
  // Limp, and the player counts as a ragdoll. `mountDisabled` leaves the mount's own body as it is.
  void ActivateRagdoll(bool mountDisabled);
  void Jump();
  void StandUp();
  void AddRagdollForce(Vec3 force, ForceMode forceMode);
  void Explode();

  void Awake() override;
  void Start() override;
  void OnCollisionEnter(const Collision& c) override;

 private:
  Ref<vRagdoll> ragdoll;
  Ref<ThirdPersonController> controller;
  Ref<ThirdPersonCamera> camera;
  Ref<ThirdPersonInput> input;
  Ref<Animator> animator;
  Ref<Mount> mount;
  Ref<ActiveProp> propInUse;
  Ref<PlayerInput> playerInput;
  bool controlsEnabled_ = true;
  int propLeftFrame_ = -1;
};

}  // namespace ty
