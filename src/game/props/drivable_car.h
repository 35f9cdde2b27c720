#pragma once
// The hovering car as the player meets it: walk into its zone and press E to get in, drive with the
// four axes (W S D A or the stick), press E again (or GET OUT, shown while driving) to get out beside
// it. Parked, the car rests on the ground with its engine off; getting in starts the engine (it
// rises to hover) and the camera follows the car, swinging round behind it as it turns.
//
//   outside --enter zone--> in zone --E--> driving --E--> outside (at getOutPoint)
//
// While driving the character rides hidden inside: its body renderers, animator, capsule and own
// input are off, its body kinematic, its equipment and the back-engine control hidden, and a
// driver figure wearing the character's look sits in the seat instead.
#include <string>
#include <vector>

#include "game/player/active_prop.h"
#include "platform/render/components.h"

namespace ty {

class Animator;
class AudioSource;
class EngineInput;
class PlayerEquipment;
class SimpleCarPhysics;
class ThirdPersonController;
class ThirdPersonInput;

class DrivableCar : public ActiveProp {
  TY_OBJECT(DrivableCar)
 public:
  // ---- level content ----
  Ref<SimpleCarPhysics> car;        // the car body it drives (none: the one on this object)
  Ref<GameObject> driverFigure;     // shown in the seat while driving
  Ref<Transform> seatPoint;         // where the hidden character rides
  Ref<Transform> getOutPoint;       // where the character stands after getting out
  Ref<AudioSource> engineSound;     // switched on while the car is driven
  std::string cameraState = "Car";  // the camera's state while driving
  float cameraFollow = 2.5f;        // 1/s: how quickly the camera swings round behind the car

  // ---- what play has made of it (runtime only: content never sets it, a clone starts afresh) ----
  bool InVehicle() const { return inVehicle; }  // the player drives
  bool InZone() const { return inZone; }        // the player stands in the zone and may get in

  void GetIn() override;
  // Gets out at getOutPoint; only while driving.
  void GetOut() override;
  void DetachFromProp() override { GetOut(); }

  void Awake() override;
  void Update() override;
  void OnTriggerEnter(Collider& other) override { ZoneContact(other); }
  void OnTriggerStay(Collider& other) override { ZoneContact(other); }
  void OnTriggerExit(Collider& other) override;

 protected:
  void Initialize() override;

 private:
  bool inVehicle = false;
  bool inZone = false;
  void ZoneContact(Collider& other);
  void SetDriving(bool driving);
  void SetPlayerHidden(bool hidden);
  void FollowWithCamera();
  SimpleCarPhysics* Car() const;
  Transform* CarTransform() const;
  std::vector<Ref<MeshRenderer>> playerBody_;
  bool engineWasShowing_ = false;
};

}  // namespace ty
