#include "platform/character/third_person_camera.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/engine.h"  // physics.h uses System without including it
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

namespace ty {

Ref<ThirdPersonCamera> ThirdPersonCamera::instance;

namespace {
float Ease(float rate, float dt) { return rate <= 0 ? 1.f : 1.f - std::exp(-rate * std::max(dt, 0.f)); }

// Smooth noise in -1..1 along t: gradients at whole numbers, eased between them (one channel a seed).
float Noise(float t, uint32_t seed) {
  auto grad = [seed](int32_t i) {
    uint32_t h = uint32_t(i) * 0x27d4eb2du ^ seed * 0x9E3779B9u;
    h ^= h >> 15;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return float(h & 0xFFFF) / 32767.5f - 1.f;
  };
  float f = std::floor(t);
  int32_t i = int32_t(f);
  float x = t - f;
  float a = grad(i) * x, b = grad(i + 1) * (x - 1);
  float u = x * x * x * (x * (x * 6 - 15) + 10);
  return Clamp((a + (b - a) * u) * 2.f, -1.f, 1.f);
}

void Blend(CameraState& cur, const CameraState& to, float k) {
  auto mix = [k](float& a, float b) { a += (b - a) * k; };
  mix(cur.distance, to.distance);
  mix(cur.minDistance, to.minDistance);
  mix(cur.maxDistance, to.maxDistance);
  mix(cur.height, to.height);
  mix(cur.rightOffset, to.rightOffset);
  mix(cur.fov, to.fov);
  mix(cur.cullingHeight, to.cullingHeight);
  mix(cur.cullingMinDist, to.cullingMinDist);
  // Rates and limits switch at once: easing them would only delay the new state's feel.
  cur.name = to.name;
  cur.smoothFollow = to.smoothFollow;
  cur.xMouseSensitivity = to.xMouseSensitivity;
  cur.yMouseSensitivity = to.yMouseSensitivity;
  cur.yMinLimit = to.yMinLimit;
  cur.yMaxLimit = to.yMaxLimit;
  cur.xMinLimit = to.xMinLimit;
  cur.xMaxLimit = to.xMaxLimit;
}
}  // namespace

void ThirdPersonCamera::Awake() {
  instance = Ref<ThirdPersonCamera>(this);
  std::string start = defaultState;
  if (cameraStateList && !cameraStateList->Find(start) && !cameraStateList->states.empty())
    start = cameraStateList->states.front().name;
  if (!ChangeState(start, false)) {
    currentState = targetState = CameraState{};
    currentStateName = currentState.name;
  }
  snapNext_ = true;
}

void ThirdPersonCamera::Start() {
  if (mainTarget) Snap();
}

void ThirdPersonCamera::OnDestroy() {
  if (instance.Get() == this) instance.Reset();
}

void ThirdPersonCamera::SetMainTarget(Transform* target) {
  if (mainTarget.Get() == target) return;
  bool first = !mainTarget;
  mainTarget = Ref<Transform>(target);
  if (first) snapNext_ = true;
}

void ThirdPersonCamera::SetCameraStateList(CameraStateList* list) {
  cameraStateList = Ref<CameraStateList>(list);
  std::string keep = currentStateName;
  if (!list || !list->Find(keep)) keep = defaultState;
  if (list && !list->Find(keep) && !list->states.empty()) keep = list->states.front().name;
  if (!ChangeState(keep, false)) {
    currentState = targetState = CameraState{};
    currentStateName = currentState.name;
  }
}

bool ThirdPersonCamera::ChangeState(std::string_view name, bool smooth) {
  const CameraState* s = cameraStateList ? cameraStateList->Find(name) : nullptr;
  CameraState builtin;
  if (!s && !cameraStateList && name == builtin.name) s = &builtin;
  if (!s) {
    Log::Warn("{}: the camera has no state \"{}\"", gameObject() ? gameObject()->Path() : "camera", name);
    return false;
  }
  targetState = *s;
  currentStateName = s->name;
  if (!smooth) currentState = targetState;
  mouseY = Clamp(mouseY, targetState.yMinLimit, targetState.yMaxLimit);
  return true;
}

void ThirdPersonCamera::AddTrauma(float amount) {
  if (!shakeEnabled || !(amount > 0)) return;
  trauma = Clamp01(trauma + amount);
}

void ThirdPersonCamera::SetShakeEnabled(bool on) {
  shakeEnabled = on;
  if (!on) trauma = 0;
}

Quat ThirdPersonCamera::ShakeOffset() {
  float dt = Time::unscaledDeltaTime();
  if (trauma <= 0) return QuatIdentity();
  shakeTime_ += dt * shakeFrequency;
  float k = trauma * trauma * std::max(maxShakeAngle, 0.f);
  trauma = std::max(0.f, trauma - std::max(traumaDecay, 0.f) * dt);
  return Euler(Noise(shakeTime_, 1) * k, Noise(shakeTime_, 2) * k, Noise(shakeTime_, 3) * k * 0.5f);
}

void ThirdPersonCamera::RotateCamera(float x, float y) {
  if (lockCamera || !std::isfinite(x) || !std::isfinite(y)) return;
  const CameraState& s = targetState;
  mouseX += x * s.xMouseSensitivity;
  mouseY += y * s.yMouseSensitivity;
  mouseY = Clamp(mouseY, s.yMinLimit, s.yMaxLimit);
  if (s.xMinLimit > -360 || s.xMaxLimit < 360) mouseX = Clamp(mouseX, s.xMinLimit, s.xMaxLimit);
  else mouseX = std::fmod(mouseX, 360.f);
}

Vec3 ThirdPersonCamera::Forward() const { return transform() ? transform()->Forward() : vec3::forward; }
Vec3 ThirdPersonCamera::Right() const { return transform() ? transform()->Right() : vec3::right; }

void ThirdPersonCamera::Snap() {
  snapNext_ = true;
  Place(0, true);
}

void ThirdPersonCamera::LateUpdate() {
  bool snap = snapNext_;
  Place(Time::deltaTime(), snap);
}

void ThirdPersonCamera::Place(float dt, bool snap) {
  Transform* target = mainTarget.Get();
  if (!target) return;
  snapNext_ = false;
  if (!anglesSet_) {
    // Start behind the target, looking the way it faces.
    float yaw = EulerAngles(target->Rotation()).y;
    mouseX = yaw > 180 ? yaw - 360 : yaw;
    mouseY = Clamp(startPitch, targetState.yMinLimit, targetState.yMaxLimit);
    anglesSet_ = true;
  }
  if (snap) currentState = targetState;
  else Blend(currentState, targetState, Ease(smoothBetweenState, dt));

  Vec3 tp = target->Position();
  if (!IsFinite(tp)) return;
  if (snap || !hasPivot_) follow_ = tp;
  else follow_ = follow_ + (tp - follow_) * Ease(currentState.smoothFollow, dt);
  hasPivot_ = true;

  Quat rot = Euler(mouseY, mouseX, 0);
  Vec3 right = rot * vec3::right;
  Vec3 back = rot * vec3::back;
  pivot_ = follow_ + vec3::up * currentState.height + right * currentState.rightOffset;

  // Pull in in front of whatever stands between the pivot and the camera; ease back out.
  float want = std::max(currentState.distance, 0.f);
  float allowed = want;
  RaycastHit hit;
  if (want > 0 && Physics::SphereCast(pivot_, std::max(cullingRadius, 0.01f), back, hit, want, cullingLayer))
    allowed = std::max(hit.distance - currentState.cullingMinDist, std::min(currentState.minDistance, want));
  allowed = std::max(allowed, 0.f);
  if (snap || allowed < distance) distance = allowed;
  else distance += (allowed - distance) * Ease(4, dt);
  float pulled = want > 1e-4f ? Clamp01(1 - distance / want) : 0.f;

  Vec3 pos = pivot_ + back * distance + vec3::up * (currentState.cullingHeight * pulled);
  Quat look = rot;
  if (pulled > 0 && SqrMagnitude(pivot_ - pos) > 1e-6f) look = LookRotation(pivot_ - pos);
  transform()->SetPositionAndRotation(pos, look * ShakeOffset());
  ApplyFov();
}

void ThirdPersonCamera::ApplyFov() {
  if (auto* cam = GetComponent<Camera>()) cam->fieldOfView = currentState.fov;
}

TY_REGISTER(ThirdPersonCamera) {
  t.Base<Component>();
  t.Field("mainTarget", &ThirdPersonCamera::mainTarget);
  t.Field("cameraStateList", &ThirdPersonCamera::cameraStateList);
  t.Field("defaultState", &ThirdPersonCamera::defaultState);
  t.Field("smoothBetweenState", &ThirdPersonCamera::smoothBetweenState);
  t.Field("cullingRadius", &ThirdPersonCamera::cullingRadius);
  t.Field("cullingLayer", &ThirdPersonCamera::cullingLayer);
  t.Field("startPitch", &ThirdPersonCamera::startPitch);
  t.Field("lockCamera", &ThirdPersonCamera::lockCamera);
  t.Field("maxShakeAngle", &ThirdPersonCamera::maxShakeAngle);
  t.Field("traumaDecay", &ThirdPersonCamera::traumaDecay);
  t.Field("shakeFrequency", &ThirdPersonCamera::shakeFrequency);
  t.Method("ResetState", &ThirdPersonCamera::ResetState);
  t.Method("Snap", &ThirdPersonCamera::Snap);
}

}  // namespace ty
