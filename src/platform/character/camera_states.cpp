/*
 * Looks up camera states by name and brings their loaded numbers into range. OnLoaded repairs the
 * states in place, so the state that ThirdPersonCamera later gets from Find and copies is already
 * within its limits.
 */
#include "platform/character/camera_states.h"

#include <cmath>

#include "platform/core/log.h"

namespace ty {

// When two states share a name, the first wins. The pointer goes into the states vector, so
// resizing that vector can leave it dangling.
const CameraState* CameraStateList::Find(std::string_view name) const {
  for (auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

void CameraStateList::OnLoaded() {
  // Out-of-range numbers in the content get safe values rather than a camera inside out.
  for (auto& s : states) {
    auto fix = [&](float& v, float lo, float hi, float fallback) {
      // Tested before the clamp, which cannot be relied on to remove a NaN; an infinity also
      // becomes the fallback, not the nearer limit.
      if (!std::isfinite(v)) v = fallback;
      v = Clamp(v, lo, hi);
    };
    fix(s.distance, 0, 1000, 4);
    fix(s.minDistance, 0, 1000, 0.6f);
    fix(s.maxDistance, 0, 1000, 8);
    // Both ends are finite by now, so the comparison holds: limits of 5 and 2 become 2 and 5.
    if (s.maxDistance < s.minDistance) std::swap(s.maxDistance, s.minDistance);
    fix(s.fov, 1, 179, 60);
    fix(s.smoothFollow, 0, 1000, 10);
    fix(s.height, -100, 100, 1.6f);
    fix(s.rightOffset, -100, 100, 0);
    fix(s.yMinLimit, -89, 89, -40);
    fix(s.yMaxLimit, -89, 89, 80);
    if (s.yMaxLimit < s.yMinLimit) std::swap(s.yMaxLimit, s.yMinLimit);
    fix(s.xMinLimit, -360, 360, -360);
    fix(s.xMaxLimit, -360, 360, 360);
    fix(s.xMouseSensitivity, -100, 100, 3);
    fix(s.yMouseSensitivity, -100, 100, 3);
    fix(s.cullingHeight, 0, 10, 0.2f);
    fix(s.cullingMinDist, 0, 10, 0.1f);
    // The low bound keeps values below -90 intact, since SetCameraStateList takes them as no pitch
    // given.
    fix(s.startPitch, -1000, 89, -100);
  }
  if (!Find("Default")) Log::Warn("{}: the camera state list has no \"Default\" state", AssetPath());
}

TY_REGISTER(CameraState) {
  t.Field("name", &CameraState::name);
  t.Field("distance", &CameraState::distance);
  t.Field("minDistance", &CameraState::minDistance);
  t.Field("maxDistance", &CameraState::maxDistance);
  t.Field("height", &CameraState::height);
  t.Field("rightOffset", &CameraState::rightOffset);
  t.Field("fov", &CameraState::fov);
  t.Field("smoothFollow", &CameraState::smoothFollow);
  t.Field("xMouseSensitivity", &CameraState::xMouseSensitivity);
  t.Field("yMouseSensitivity", &CameraState::yMouseSensitivity);
  t.Field("yMinLimit", &CameraState::yMinLimit);
  t.Field("yMaxLimit", &CameraState::yMaxLimit);
  t.Field("xMinLimit", &CameraState::xMinLimit);
  t.Field("xMaxLimit", &CameraState::xMaxLimit);
  t.Field("cullingHeight", &CameraState::cullingHeight);
  t.Field("cullingMinDist", &CameraState::cullingMinDist);
  t.Field("startPitch", &CameraState::startPitch);
}

TY_REGISTER(CameraStateList) {
  t.Base<DataAsset>();
  t.Field("states", &CameraStateList::states);
}

}  // namespace ty
