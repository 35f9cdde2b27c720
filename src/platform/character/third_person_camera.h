#pragma once
// The third-person camera: orbits a target at the distance, height and side offset of its current
// named state, turns with the look input, and pulls in when something stands between the target and
// itself (a sphere cast from the pivot back to the camera). One per scene, a scene service
// (Services::Find<ThirdPersonCamera>()); the last to wake wins.
//
// States come from a CameraStateList asset that game modes replace at run time; a change of state can
// blend (the distances, height, offset and field of view ease over) or cut.
//
// Shake: knocks and blasts add trauma (0..1), which drains over real time; the view turns by smooth
// noise scaled by the trauma squared, never more than maxShakeAngle. The player can switch it off.
//
// The view is kept clear: the sweep back from the pivot is as wide as the camera's near plane (so no
// wall slips into the picture at its edges), starts from inside the target's body when the pivot
// itself is inside something, and the camera never stops inside what it met. A body handed over with
// FrameBody (the limp character, its limbs flung about) is kept whole in the picture: the pivot
// follows its middle, never more than maxFollowLag behind, and the camera backs off to fit it.
#include <string>
#include <string_view>

#include "platform/character/camera_states.h"
#include "platform/core/gameobject.h"
#include "platform/physics/layers.h"

namespace ty {

class ThirdPersonCamera : public Component {
  TY_OBJECT(ThirdPersonCamera)
 public:
  // ---- level content ----
  Ref<Transform> mainTarget;
  Ref<CameraStateList> cameraStateList;
  std::string defaultState = "Default";
  float smoothBetweenState = 6;  // 1/s
  float cullingRadius = 0.2f;
  int cullingLayer = ~Layers::kCharacters;
  float startPitch = 12;
  bool lockCamera = false;     // ignores look input
  float maxFollowLag = 0.6f;   // metres the pivot may trail what it follows
  float bodyLift = 0.35f;      // the pivot above a framed body's middle
  float maxShakeAngle = 2.5f;  // degrees of turn at full trauma
  float traumaDecay = 1.1f;    // trauma lost per real second
  float shakeFrequency = 13;   // how fast the shake's noise moves, 1/s

  // ---- what play has made of it (runtime only) ----
  float MouseX() const { return mouseX; }  // yaw, degrees
  float MouseY() const { return mouseY; }  // pitch, degrees (positive looks down)
  void SetMouseX(float yaw) { mouseX = yaw; }
  const CameraState& CurrentState() const { return currentState; }
  const std::string& CurrentStateName() const { return currentStateName; }
  float Distance() const { return distance; }  // after pulling in
  float Trauma() const { return trauma; }      // 0..1
  void SetTrauma(float t) { trauma = Clamp(t, 0.f, 1.f); }
  bool ShakeEnabled() const { return shakeEnabled; }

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
  // A body to keep whole in view this frame (its middle and the radius round it that it fills);
  // handed over every frame it lasts, and for none once it is given no more.
  void FrameBody(Vec3 centre, float radius);
  // The radius of a sphere round the camera that its near plane fits in.
  float NearRadius() const;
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

 private:
  float mouseX = 0;  // yaw, degrees
  float mouseY = 0;  // pitch, degrees (positive looks down)
  CameraState currentState;
  CameraState targetState;
  std::string currentStateName;
  float distance = 0;  // after pulling in
  float trauma = 0;    // 0..1
  bool shakeEnabled = true;
  void Place(float dt, bool snap);
  Quat ShakeOffset();
  void ApplyFov();
  // Where the pivot may stand: from `from` (inside the target) up to `want`, short of what is between.
  Vec3 ClearPivot(Vec3 from, Vec3 want, float radius) const;
  float HorizontalFov(float verticalFov) const;
  // The widest of `radius`, its half, quarter and eighth that a sphere at `at` has room for (with two
  // centimetres to spare); 0: none.
  float FreeRadius(Vec3 at, float radius) const;
  // Neither the eye (within a few centimetres) nor a corner of the near plane is inside a solid.
  bool NearPlaneClear(Vec3 eye, Quat rotation) const;
  float shakeTime_ = 0;
  Vec3 bodyCentre_{0};
  float bodyRadius_ = 0;
  int bodyFrame_ = -1;  // the frame the body was last handed over
  float lift_ = -1;     // the pivot's height above what it follows, eased between standing and a body
  bool snapNext_ = true;
  bool hasPivot_ = false;
  Vec3 follow_{0};
  Vec3 pivot_{0};
  bool anglesSet_ = false;
  bool pitchGiven_ = false;  // a state list set the pitch before the first placement
};

}  // namespace ty
