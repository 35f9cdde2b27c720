#pragma once
// The third-person camera: orbits a target at the distance, height and side offset of its current
// named state, turns with the look input, and pulls in when something stands between the target and
// itself (a sphere cast from the pivot back to the camera). One per scene, reachable class-wide;
// the last to wake wins.
//
// States come from a CameraStateList asset that game modes replace at run time; a change of state can
// blend (the distances, height, offset and field of view ease over) or cut.
//
// Shake: knocks and blasts add trauma (0..1), which drains over real time; the view turns by smooth
// noise scaled by the trauma squared, never more than maxShakeAngle. The player can switch it off.
#include <string>
#include <string_view>

#include "platform/character/camera_states.h"
#include "platform/core/gameobject.h"

namespace ty {

class ThirdPersonCamera : public Component {
  TY_OBJECT(ThirdPersonCamera)
 public:
  static Ref<ThirdPersonCamera> instance;

  // ---- level content ----
  Ref<Transform> mainTarget;
  Ref<CameraStateList> cameraStateList;
  std::string defaultState = "Default";
  float smoothBetweenState = 6;  // 1/s
  float cullingRadius = 0.2f;
  int cullingLayer = ~((1 << 8) | (1 << 9) | (1 << 10) | (1 << 11));
  float startPitch = 12;
  bool lockCamera = false;     // ignores look input
  float maxShakeAngle = 2.5f;  // degrees of turn at full trauma
  float traumaDecay = 1.1f;    // trauma lost per real second
  float shakeFrequency = 13;   // how fast the shake's noise moves, 1/s

  // ---- state ----
  float mouseX = 0;  // yaw, degrees
  float mouseY = 0;  // pitch, degrees (positive looks down)
  CameraState currentState;
  CameraState targetState;
  std::string currentStateName;
  float distance = 0;  // after pulling in
  float trauma = 0;    // 0..1
  bool shakeEnabled = true;

  // ---- operations ----
  void SetMainTarget(Transform* target);
  Transform* MainTarget() const { return mainTarget.Get(); }
  void SetCameraStateList(CameraStateList* list);
  CameraStateList* CameraStates() const { return cameraStateList.Get(); }
  // False (and no change) when the list has no such state.
  bool ChangeState(std::string_view name, bool smooth = true);
  void ResetState() { ChangeState(defaultState, true); }
  // Look input: degrees before the state's sensitivity.
  void RotateCamera(float x, float y);
  // More shake, capped at 1; none while shaking is switched off.
  void AddTrauma(float amount);
  // Off: no shake from now on (a running one stops at once).
  void SetShakeEnabled(bool on);
  // Puts the camera where it belongs now, without easing.
  void Snap();
  // The camera's own forward and right, for movement relative to it.
  Vec3 Forward() const;
  Vec3 Right() const;
  // The point the camera orbits (target plus height and side offset).
  Vec3 Pivot() const { return pivot_; }

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void Place(float dt, bool snap);
  Quat ShakeOffset();
  void ApplyFov();
  float shakeTime_ = 0;
  bool snapNext_ = true;
  bool hasPivot_ = false;
  Vec3 follow_{0};
  Vec3 pivot_{0};
  bool anglesSet_ = false;
};

}  // namespace ty
