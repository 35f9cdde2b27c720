#include "platform/character/third_person_camera.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/engine.h"  // physics.h uses System without including it
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

namespace ty {

namespace {
constexpr float kEyeRadius = 0.12f;  // the room the eye itself needs

// Share of the gap to close in this step. The exponential makes it independent of frame rate: at
// rate 6 a step of 1/60 s closes about 9.5%, and two half steps close as much as one whole step. A
// rate of 0 or less closes it at once.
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
  Services::Offer(this, Services::kLastToWake);
  // "camera" in the run report: whether its near plane lies inside a solid, and whether anything
  // stands between the point it orbits and itself.
  if (Engine* e = Engine::Current())
    e->AddReport(this, [this](nlohmann::json& r) {
      if (Services::Find<ThirdPersonCamera>() != this || !hasPivot_) return;
      Vec3 pos = transform()->Position();
      RaycastHit hit;
      // The eye within a few centimetres of a solid, or a corner of the near plane inside one.
      bool in = !NearPlaneClear(pos, transform()->Rotation());
      r["camera"]["inWall"] = in;
      r["camera"]["sightBlocked"] = Physics::Linecast(pivot_, pos, hit, cullingLayer);
      r["camera"]["distance"] = std::round(distance * 1000) / 1000;
    });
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
  if (targetState.startPitch >= -90) {
    mouseY = Clamp(targetState.startPitch, targetState.yMinLimit, targetState.yMaxLimit);
    pitchGiven_ = true;
  }
}

bool ThirdPersonCamera::ChangeState(std::string_view name, bool smooth) {
  const CameraState* s = cameraStateList ? cameraStateList->Find(name) : nullptr;
  CameraState builtin;
  // The built-in state stands in only when no list is set; a list without that name makes the call
  // fail.
  if (!s && !cameraStateList && name == builtin.name) s = &builtin;
  if (!s) {
    Log::Warn("{}: the camera has no state \"{}\"", gameObject() ? gameObject()->Path() : "camera", name);
    return false;
  }
  targetState = *s;
  currentStateName = s->name;
  if (!smooth) currentState = targetState;
  // The pitch must fit the new limits even while the rest blends: 70 degrees drops to 40 at once
  // if yMaxLimit is now 40.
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
  float dt = Time::UnscaledDeltaTime();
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
  // A yaw range narrower than the full circle is a hard stop. Otherwise the angle wraps, 370
  // becoming 10, so it cannot grow without end.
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
  Place(Time::DeltaTime(), snap);
}

void ThirdPersonCamera::Place(float dt, bool snap) {
  Transform* target = mainTarget.Get();
  if (!target) return;
  snapNext_ = false;
  if (!anglesSet_) {
    // Start behind the target, looking the way it faces.
    float yaw = EulerAngles(target->Rotation()).y;
    mouseX = yaw > 180 ? yaw - 360 : yaw;
    if (!pitchGiven_) mouseY = Clamp(startPitch, targetState.yMinLimit, targetState.yMaxLimit);
    anglesSet_ = true;
  }
  if (snap) currentState = targetState;
  else Blend(currentState, targetState, Ease(smoothBetweenState, dt));

  // A body handed over this frame (or the last) is what the camera follows, lower than a standing
  // target's head height.
  bool body = bodyRadius_ > 0 && Time::FrameCount() - bodyFrame_ <= 1;
  Vec3 tp = body ? bodyCentre_ : target->Position();
  if (!IsFinite(tp)) return;
  float wantLift = body ? bodyLift : currentState.height;
  if (snap || lift_ < 0) lift_ = wantLift;
  else lift_ += (wantLift - lift_) * Ease(smoothBetweenState, dt);
  if (snap || !hasPivot_) follow_ = tp;
  else follow_ = follow_ + (tp - follow_) * Ease(currentState.smoothFollow, dt);
  // However fast it goes (a blast flings it at hundreds of metres a second), it stays in the picture.
  if (Vec3 lag = tp - follow_; SqrMagnitude(lag) > maxFollowLag * maxFollowLag)
    follow_ = tp - Normalized(lag) * std::max(maxFollowLag, 0.f);
  hasPivot_ = true;

  Quat rot = Euler(mouseY, mouseX, 0);
  Vec3 right = rot * vec3::right;
  Vec3 back = rot * vec3::back;
  // A pivot inside a solid (the body lying against a wall) is brought back towards the body, short
  // of it.
  float nearRadius = std::max(cullingRadius, NearRadius());
  Vec3 wantPivot = follow_ + vec3::up * lift_ + right * currentState.rightOffset;
  float narrow = std::max(cullingRadius, kEyeRadius);
  float room = FreeRadius(wantPivot, narrow);
  pivot_ = wantPivot;
  if (room <= 0) {
    pivot_ = ClearPivot(follow_ + vec3::up * 0.3f, wantPivot, kEyeRadius * 0.5f);
    room = FreeRadius(pivot_, narrow);
  }

  // Far enough back for the whole body to fit the narrower half of the view.
  float want = std::max(currentState.distance, 0.f);
  if (body) {
    float half = 0.5f * std::min(currentState.fov, HorizontalFov(currentState.fov)) * kDeg2Rad;
    float fit = (bodyRadius_ + 0.3f) / std::max(std::sin(half), 0.1f);
    want = std::min(std::max(want, fit), std::max(currentState.maxDistance, want));
  }
  // Pull in in front of whatever stands between the pivot and the camera, never into it (a sweep
  // starting against a solid would not see it: it is as wide as there is room for). A solid close
  // beside the way, which the wider near plane could cut into, pulls it in further only as far as
  // the near plane really meets it. Eases back out.
  float allowed = room > 0 ? want : 0.f;
  RaycastHit hit;
  if (allowed > 0 && Physics::SphereCast(pivot_, room, back, hit, allowed, cullingLayer))
    allowed = std::max(hit.distance - currentState.cullingMinDist, 0.f);
  if (allowed > 0 && nearRadius > room && Physics::SphereCast(pivot_, nearRadius, back, hit, allowed, cullingLayer)) {
    float wide = std::max(hit.distance - currentState.cullingMinDist, 0.f);
    for (int i = 1; i <= 4 && !NearPlaneClear(pivot_ + back * allowed, rot); ++i)
      allowed = wide + (allowed - wide) * (1.f - 0.25f * float(i));
  }
  if (snap || allowed < distance) distance = allowed;
  else distance += (allowed - distance) * Ease(4, dt);
  float pulled = want > 1e-4f ? Clamp01(1 - distance / want) : 0.f;

  Vec3 pos = pivot_ + back * distance;
  // Rising as it is pulled in, only where the rise is clear too.
  float rise = currentState.cullingHeight * pulled;
  if (rise > 0 && Physics::SphereCast(pos, FreeRadius(pos, narrow), vec3::up, hit, rise, cullingLayer))
    rise = std::max(hit.distance - currentState.cullingMinDist, 0.f);
  pos += vec3::up * rise;
  // Looking on past the pivot by as much as it was pulled in: the view keeps its heading, tipped down
  // over the target, and never turns straight down onto it.
  Quat look = rot;
  Vec3 aim = pivot_ + (rot * vec3::forward) * (want - distance) - pos;
  if (pulled > 0 && SqrMagnitude(aim) > 1e-6f) look = LookRotation(aim);
  transform()->SetPositionAndRotation(pos, look * ShakeOffset());
  ApplyFov();
}

void ThirdPersonCamera::FrameBody(Vec3 centre, float radius) {
  if (!IsFinite(centre) || !std::isfinite(radius)) return;
  bodyCentre_ = centre;
  bodyRadius_ = std::max(radius, 0.f);
  bodyFrame_ = Time::FrameCount();
}

float ThirdPersonCamera::NearRadius() const {
  const Camera* cam = GetComponent<Camera>();
  if (!cam) return 0;
  Vec2 screen = Camera::ScreenSize();
  float aspect = screen.y > 0 ? screen.x / screen.y : 16.f / 9.f;
  float t = std::tan(Clamp(cam->fieldOfView, 1.f, 179.f) * 0.5f * kDeg2Rad);
  return std::max(cam->nearClipPlane, 0.f) * std::sqrt(1 + t * t * (1 + aspect * aspect)) * 1.05f;
}

float ThirdPersonCamera::HorizontalFov(float verticalFov) const {
  Vec2 screen = Camera::ScreenSize();
  float aspect = screen.y > 0 ? screen.x / screen.y : 16.f / 9.f;
  return 2 * std::atan(std::tan(Clamp(verticalFov, 1.f, 179.f) * 0.5f * kDeg2Rad) * aspect) * kRad2Deg;
}

Vec3 ThirdPersonCamera::ClearPivot(Vec3 from, Vec3 want, float radius) const {
  Vec3 up = want - from;
  float len = Magnitude(up);
  if (len < 1e-4f) return want;
  RaycastHit hit;
  if (!Physics::SphereCast(from, radius, up / len, hit, len, cullingLayer)) return want;
  return from + up / len * std::max(hit.distance - currentState.cullingMinDist, 0.f);
}

bool ThirdPersonCamera::NearPlaneClear(Vec3 eye, Quat rotation) const {
  const Camera* cam = GetComponent<Camera>();
  if (!cam) return !Physics::CheckSphere(eye, 0.05f, cullingLayer, QueryTriggerInteraction::Ignore);
  Vec2 screen = Camera::ScreenSize();
  float h = std::tan(Clamp(cam->fieldOfView, 1.f, 179.f) * 0.5f * kDeg2Rad) * cam->nearClipPlane;
  float w = h * (screen.y > 0 ? screen.x / screen.y : 1.f);
  Vec3 mid = eye + rotation * Vec3(0, 0, cam->nearClipPlane);
  if (Physics::CheckSphere(eye, 0.05f, cullingLayer, QueryTriggerInteraction::Ignore)) return false;
  for (float sx : {-1.f, 1.f})
    for (float sy : {-1.f, 1.f})
      if (Physics::CheckSphere(mid + rotation * Vec3(w * sx, h * sy, 0), 0.01f, cullingLayer,
                               QueryTriggerInteraction::Ignore))
        return false;
  return true;
}

float ThirdPersonCamera::FreeRadius(Vec3 at, float radius) const {
  // With a little to spare: a sweep starting against a solid would not see it either.
  for (int i = 0; i < 4; ++i, radius *= 0.5f)
    if (!Physics::CheckSphere(at, radius + 0.02f, cullingLayer, QueryTriggerInteraction::Ignore)) return radius;
  return 0;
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
  t.FieldWith<LayerMaskField>("cullingLayer", &ThirdPersonCamera::cullingLayer);
  t.Field("startPitch", &ThirdPersonCamera::startPitch);
  t.Field("lockCamera", &ThirdPersonCamera::lockCamera);
  t.Field("maxFollowLag", &ThirdPersonCamera::maxFollowLag);
  t.Field("bodyLift", &ThirdPersonCamera::bodyLift);
  t.Field("maxShakeAngle", &ThirdPersonCamera::maxShakeAngle);
  t.Field("traumaDecay", &ThirdPersonCamera::traumaDecay);
  t.Field("shakeFrequency", &ThirdPersonCamera::shakeFrequency);
  t.Method("ResetState", &ThirdPersonCamera::ResetState);
  t.Method("Snap", &ThirdPersonCamera::Snap);
}

}  // namespace ty
