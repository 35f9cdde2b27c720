#pragma once
// Engines worn on the character's back. While the throttle (key L, or the on-screen control that
// holds it) is down, the character flies limp: its spine body cannot turn and is pushed along the
// engine's own axis every frame. A crash (the engine's crash event, raised while throttling faster
// than 6) cuts the engine for downTimeOnCrash seconds of game time.
//
//   idle --L held--> throttling (startThrottle once, rotation frozen, effects on)
//        <--L released / crash-- (stopThrottle, rotation free)
//
// The jetpack pushes along its up axis, the propeller along its left axis and spins its blades.
// The thrust is given once per rendered frame, scaled by the frame time.
#include <vector>

#include "game/shared/item.h"
#include "platform/core/events.h"
#include "platform/core/gameobject.h"
#include "platform/physics/physics.h"

namespace ty {

class GameEvent;
class Player;
struct Collision;
struct RagdollImpact;

// The engine family has a namespace of its own: the frame loop's Engine already has the name in ty.
namespace vehicles {

class Engine : public Component {
  TY_OBJECT(Engine)
 public:
  EquipSlot engineSlot = EquipSlot::None;  // level content: where the engine is worn
  bool inputEnabled = true;                // the throttle is accepted
  Ref<Player> player;                      // cached on the first frame

  virtual void Throttle(float power) {}
  virtual void StopThrottle() {}

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;

 protected:
  virtual void Initialize() {}

 private:
  bool throttleHeld_ = false;  // Throttle was called since the last StopThrottle from the key
};

// The part the jetpack and the propeller share; they differ only in the way they push (and the
// propeller's blades).
class ThrustEngine : public Engine {
  TY_OBJECT(ThrustEngine)
 public:
  std::vector<Ref<GameObject>> thrusterParticles;  // exhaust effects, shown while throttling
  float power = 150;
  float downTimeOnCrash = 3;
  Ref<GameEvent> eventToStop;  // the crash signal; none: the engine never crashes
  ContentEvent startThrottle;  // a throttle run starts
  ContentEvent stopThrottle;   // throttling stops
  Ref<Rigidbody> spineRigidbody;
  bool onThrottle = false;

  static constexpr float kCrashSpeed = 6;  // a crash slower than this does not stop the engine

  ContentEvent& StartThrottleEvent() { return startThrottle; }
  ContentEvent& StopThrottleEvent() { return stopThrottle; }

  void Throttle(float power) override;
  void StopThrottle() override;
  void SetThrusterParticles(bool state);
  // No throttle for `duration` seconds of game time; a run in progress stops now.
  void DisableInputFor(float duration);
  void EnableInput() { inputEnabled = true; }

  void Awake() override;
  // Taken off mid-run: the spine turns freely again.
  void OnDisable() override;

 protected:
  void Initialize() override;
  // The push of one frame's throttle, in world space, before power and frame time.
  virtual Vec3 ThrustDirection() const = 0;
  virtual void Spin() {}

 private:
  void OnCrash(GameEvent*);
};

class Jetpack : public ThrustEngine {
  TY_OBJECT(Jetpack)
 protected:
  Vec3 ThrustDirection() const override { return transform()->Up(); }
};

class Propeller : public ThrustEngine {
  TY_OBJECT(Propeller)
 public:
  Ref<Transform> PropellerTransform;  // the blades
  static constexpr float kSpinDegreesPerSecond = 1600;

 protected:
  Vec3 ThrustDirection() const override { return -transform()->Right(); }
  void Spin() override;
};

}  // namespace vehicles

using vehicles::Jetpack;
using vehicles::Propeller;
using vehicles::ThrustEngine;

// The yard's crash source: a hard knock of any part of the limp character (against something that is
// not itself) raises the crash event the engines listen on. Sits on the character.
class CrashSensor : public Component {
  TY_OBJECT(CrashSensor)
 public:
  Ref<GameEvent> crashEvent;
  float impactSpeed = 8;  // closing speed of a knock that counts as a crash
  int crashes = 0;        // raised so far, for the run report

  static float KnockSpeed(const Collision& c);

  void Awake() override;
  void Start() override;

 private:
  void Listen();
  void Knock(const RagdollImpact& impact);
  float lastCrash_ = -1000;
};

}  // namespace ty
