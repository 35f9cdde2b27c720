#pragma once
// The game's space: Y up, Z forward, X right (left-handed), angles in degrees.
// Euler angles apply Z, then X, then Y; read back they lie in [0, 360).
// Quaternion arithmetic is the standard one; only the renderer flips Z for GL.
#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <limits>

namespace ty {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  bool operator==(const Color&) const = default;
};

constexpr float kDeg2Rad = 0.017453292519943295f;
constexpr float kRad2Deg = 57.29577951308232f;

namespace vec3 {
inline constexpr Vec3 zero{0, 0, 0};
inline constexpr Vec3 one{1, 1, 1};
inline constexpr Vec3 up{0, 1, 0};
inline constexpr Vec3 down{0, -1, 0};
inline constexpr Vec3 forward{0, 0, 1};
inline constexpr Vec3 back{0, 0, -1};
inline constexpr Vec3 right{1, 0, 0};
inline constexpr Vec3 left{-1, 0, 0};
}  // namespace vec3

inline Quat QuatIdentity() { return Quat(1, 0, 0, 0); }
inline Quat AngleAxis(float deg, Vec3 axis) { return glm::angleAxis(deg * kDeg2Rad, glm::normalize(axis)); }

// Z first, then X, then Y.
Quat Euler(Vec3 deg);
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }
// Inverse of Euler(), each angle in [0, 360).
Vec3 EulerAngles(Quat q);

// Rotation whose forward (Z) points along `forward` with Y as close to `up` as possible.
Quat LookRotation(Vec3 forward, Vec3 up = vec3::up);
Quat FromToRotation(Vec3 from, Vec3 to);
Quat RotateTowards(Quat from, Quat to, float maxDeg);
float Angle(Quat a, Quat b);  // degrees
float Angle(Vec3 a, Vec3 b);  // degrees, unsigned
float SignedAngle(Vec3 from, Vec3 to, Vec3 axis);

inline float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
inline float Clamp01(float v) { return Clamp(v, 0.f, 1.f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline Color Lerp(Color a, Color b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * Clamp01(t); }
inline Quat Slerp(Quat a, Quat b, float t) { return glm::slerp(a, b, Clamp01(t)); }
float MoveTowards(float cur, float target, float maxDelta);
Vec3 MoveTowards(Vec3 cur, Vec3 target, float maxDelta);
float DeltaAngle(float a, float b);  // shortest signed difference in degrees
float Repeat(float t, float length);
float SmoothDamp(float cur, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed = std::numeric_limits<float>::infinity());
Vec3 SmoothDamp(Vec3 cur, Vec3 target, Vec3& velocity, float smoothTime, float dt);
inline float Magnitude(Vec3 v) { return glm::length(v); }
inline float SqrMagnitude(Vec3 v) { return glm::dot(v, v); }
inline Vec3 Normalized(Vec3 v) {
  float m = glm::length(v);
  return m > 1e-5f ? v / m : Vec3(0);
}
inline Vec3 ProjectOnPlane(Vec3 v, Vec3 n) { return v - n * glm::dot(v, n) / std::max(glm::dot(n, n), 1e-12f); }
inline float Distance(Vec3 a, Vec3 b) { return glm::length(a - b); }
inline bool IsFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool IsFinite(Quat q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};
  Vec3 GetPoint(float d) const { return origin + direction * d; }
};

struct Bounds {
  Vec3 center{0};
  Vec3 extents{0};
  Vec3 Min() const { return center - extents; }
  Vec3 Max() const { return center + extents; }
  bool Contains(Vec3 p) const;
  void Encapsulate(Vec3 p);
};

// Position, rotation, scale composed as T * R * S.
Mat4 TRS(Vec3 pos, Quat rot, Vec3 scale);

}  // namespace ty
