/*
 * Rotation, angle, smoothing and bounds helpers on top of glm, with angles in degrees at the
 * interface. Degenerate input such as zero-length directions gets a defined result instead of NaN.
 */
#include "platform/math/math.h"

namespace ty {

Quat Euler(Vec3 deg) {
  Quat qx = glm::angleAxis(deg.x * kDeg2Rad, Vec3(1, 0, 0));
  Quat qy = glm::angleAxis(deg.y * kDeg2Rad, Vec3(0, 1, 0));
  Quat qz = glm::angleAxis(deg.z * kDeg2Rad, Vec3(0, 0, 1));
  return qy * qx * qz;
}

static float Wrap360(float a) {
  a = std::fmod(a, 360.f);
  if (a < 0) a += 360.f;
  // A tiny negative remainder plus 360 rounds to exactly 360 in float, which must become 0.
  if (a >= 360.f) a -= 360.f;
  return a;
}

Vec3 EulerAngles(Quat q) {
  q = glm::normalize(q);
  // Rotation matrix of qy*qx*qz; element m[col][row].
  Mat4 m = glm::mat4_cast(q);
  // For R = Ry * Rx * Rz: R[2][1] (row 1, col 2) = -sin(x)
  float sx = -m[2][1];
  // Rounding can push the sine just past 1, where asin gives NaN.
  sx = Clamp(sx, -1.f, 1.f);
  float x = std::asin(sx);
  float y, z;
  // Within about 0.8 degrees of straight up or down, the atan2 arguments below shrink towards zero
  // and Y and Z turn about the same axis, so only their combination can be recovered.
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: put everything into Y.
    z = 0;
    y = std::atan2(-m[0][2], m[0][0]);
  }
  return Vec3(Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg));
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = Normalized(forward);
  if (SqrMagnitude(f) < 1e-10f) return QuatIdentity();
  Vec3 r = glm::cross(up, f);
  // With up parallel to forward the cross product vanishes, so another reference axis stands in:
  // world up, or right if forward is itself nearly vertical.
  if (SqrMagnitude(r) < 1e-10f) r = glm::cross(std::abs(f.y) < 0.9f ? vec3::up : vec3::right, f);
  r = Normalized(r);
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);
  return glm::normalize(glm::quat_cast(m));
}

Quat FromToRotation(Vec3 from, Vec3 to) {
  Vec3 a = Normalized(from), b = Normalized(to);
  if (SqrMagnitude(a) < 1e-10f || SqrMagnitude(b) < 1e-10f) return QuatIdentity();
  return glm::rotation(a, b);
}

float Angle(Quat a, Quat b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped.
  float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.f);
  // Angles below roughly 0.16 degrees count as 0, and RotateTowards then returns its target
  // outright.
  return d > 0.999999f ? 0.f : 2.f * std::acos(d) * kRad2Deg;
}

Quat RotateTowards(Quat from, Quat to, float maxDeg) {
  float angle = Angle(from, to);
  if (angle <= 0.f) return to;
  // With 90 degrees to go and maxDeg 30, t is 1/3; the cap at 1 prevents overshoot.
  return glm::slerp(from, to, std::min(1.f, maxDeg / angle));
}

float Angle(Vec3 a, Vec3 b) {
  float denom = std::sqrt(SqrMagnitude(a) * SqrMagnitude(b));
  if (denom < 1e-15f) return 0;
  return std::acos(Clamp(glm::dot(a, b) / denom, -1.f, 1.f)) * kRad2Deg;
}

float SignedAngle(Vec3 from, Vec3 to, Vec3 axis) {
  float a = Angle(from, to);
  Vec3 c = glm::cross(from, to);
  // Positive when the turn from `from` to `to` has its cross product along axis: forward to right
  // around up is +90.
  return glm::dot(axis, c) < 0 ? -a : a;
}

float MoveTowards(float cur, float target, float maxDelta) {
  if (std::abs(target - cur) <= maxDelta) return target;
  return cur + (target > cur ? maxDelta : -maxDelta);
}

Vec3 MoveTowards(Vec3 cur, Vec3 target, float maxDelta) {
  Vec3 d = target - cur;
  float m = glm::length(d);
  if (m <= maxDelta || m == 0.f) return target;
  return cur + d / m * maxDelta;
}

float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.f, length); }

// From 350 to 10, Repeat turns -340 into 20; from 10 to 350 it gives 340, which becomes -20.
float DeltaAngle(float a, float b) {
  float d = Repeat(b - a, 360.f);
  if (d > 180.f) d -= 360.f;
  return d;
}

// Advances a critically damped spring by one step; e approximates exp(-omega * dt). The caller
// keeps velocity between calls.
float SmoothDamp(float cur, float target, float& velocity, float smoothTime, float dt, float maxSpeed) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.f / smoothTime;
  float x = omega * dt;
  float e = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = cur - target;
  float orig = target;
  float maxChange = maxSpeed * smoothTime;
  change = Clamp(change, -maxChange, maxChange);
  target = cur - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // True once the step has passed the real target; the result then snaps to it and velocity
  // becomes 0.
  if ((orig - cur > 0.f) == (out > orig)) {
    out = orig;
    velocity = dt > 0 ? (out - orig) / dt : 0;
  }
  return out;
}

Vec3 SmoothDamp(Vec3 cur, Vec3 target, Vec3& velocity, float smoothTime, float dt) {
  return Vec3(SmoothDamp(cur.x, target.x, velocity.x, smoothTime, dt),
              SmoothDamp(cur.y, target.y, velocity.y, smoothTime, dt),
              SmoothDamp(cur.z, target.z, velocity.z, smoothTime, dt));
}

bool Bounds::Contains(Vec3 p) const {
  Vec3 mn = Min(), mx = Max();
  return p.x >= mn.x && p.y >= mn.y && p.z >= mn.z && p.x <= mx.x && p.y <= mx.y && p.z <= mx.z;
}

// A default Bounds is a point at the origin, so the origin stays included unless center is set
// first.
void Bounds::Encapsulate(Vec3 p) {
  Vec3 mn = glm::min(Min(), p), mx = glm::max(Max(), p);
  center = (mn + mx) * 0.5f;
  extents = (mx - mn) * 0.5f;
}

Mat4 TRS(Vec3 pos, Quat rot, Vec3 scale) {
  // Scaling the rotation's columns gives R * S directly, and writing the last column adds the
  // translation.
  Mat4 m = glm::mat4_cast(rot);
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = Vec4(pos, 1.f);
  return m;
}

}  // namespace ty
