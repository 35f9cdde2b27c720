/*
 * Turns a time into an eased value in two independent ways. EaseValue picks a fixed formula by
 * enum and first clamps its input to 0..1, while AnimationCurve::Evaluate interpolates between
 * keys on whatever time scale those keys use. Neither keeps state between calls, so order doesn't
 * matter. The registrations expose the keyframe and curve fields to reflection.
 */
#include "platform/tween/ease.h"

#include <algorithm>
#include <cmath>

namespace ty {

TY_REGISTER(Keyframe) {
  t.Field("time", &Keyframe::time);
  t.Field("value", &Keyframe::value);
}

TY_REGISTER(AnimationCurve) {
  t.Field("keys", &AnimationCurve::keys);
  t.Field("smooth", &AnimationCurve::smooth);
}

namespace {
constexpr float kPi = 3.14159265358979f;

// Four parabolas of the same steepness, each shifted and raised so that neighbours meet at 1. At t
// = 2/d the second arc gives n * (0.5/d)^2 + 0.75 = 0.25 + 0.75 = 1, and the last one ends on 1 at
// t = 1.
float OutBounce(float t) {
  const float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}
}  // namespace

float EaseValue(Ease e, float t) {
  t = std::clamp(t, 0.f, 1.f);
  const float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
  const float c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5f;
  // Builds an in-out curve from its ease-in half: the second half is the first rotated about (0.5,
  // 0.5). With x * x, t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
  auto inOut = [t](float (*in)(float)) { return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2; };
  switch (e) {
    case Ease::Linear:
    // No curve is passed in here, so Custom yields just the clamped fraction; its keys take effect
    // only through Evaluate.
    case Ease::Custom: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad: return inOut([](float x) { return x * x; });
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3.f);
    case Ease::InOutCubic: return inOut([](float x) { return x * x * x; });
    case Ease::InQuart: return std::pow(t, 4.f);
    case Ease::OutQuart: return 1 - std::pow(1 - t, 4.f);
    case Ease::InOutQuart: return inOut([](float x) { return x * x * x * x; });
    case Ease::InQuint: return std::pow(t, 5.f);
    case Ease::OutQuint: return 1 - std::pow(1 - t, 5.f);
    case Ease::InOutQuint: return inOut([](float x) { return x * x * x * x * x; });
    // The power alone would start at 2^-10, about 0.001, so the end is pinned to exactly 0.
    case Ease::InExpo: return t <= 0 ? 0.f : std::exp2(10 * t - 10);
    case Ease::OutExpo: return t >= 1 ? 1.f : 1 - std::exp2(-10 * t);
    case Ease::InOutExpo:
      if (t <= 0 || t >= 1) return t;
      return t < 0.5f ? std::exp2(20 * t - 10) / 2 : (2 - std::exp2(-20 * t + 10)) / 2;
    case Ease::InCirc: return 1 - std::sqrt(std::max(0.f, 1 - t * t));
    case Ease::OutCirc: return std::sqrt(std::max(0.f, 1 - (t - 1) * (t - 1)));
    case Ease::InOutCirc: return inOut([](float x) { return 1 - std::sqrt(std::max(0.f, 1 - x * x)); });
    case Ease::InElastic:
      if (t <= 0 || t >= 1) return t;
      return -std::exp2(10 * t - 10) * std::sin((t * 10 - 10.75f) * c4);
    case Ease::OutElastic:
      if (t <= 0 || t >= 1) return t;
      return std::exp2(-10 * t) * std::sin((t * 10 - 0.75f) * c4) + 1;
    case Ease::InOutElastic:
      if (t <= 0 || t >= 1) return t;
      return t < 0.5f ? -(std::exp2(20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                      : (std::exp2(-20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
    // Dips below 0 before rising: t = 0.5 gives about -0.088.
    case Ease::InBack: return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: return 1 + c3 * std::pow(t - 1, 3.f) + c1 * std::pow(t - 1, 2.f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2 * t, 2.f) * ((c2 + 1) * 2 * t - c2)) / 2
                      : (std::pow(2 * t - 2, 2.f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
  }
  // Reached only by a value outside the enum, which then eases linearly.
  return t;
}

float AnimationCurve::Evaluate(float t) const {
  if (keys.empty()) return t;
  if (keys.size() == 1) return keys[0].value;
  const std::vector<Keyframe>* k = &keys;
  std::vector<Keyframe> sorted;
  auto byTime = [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; };
  // Keys may come in any order. Only an unsorted list costs a copy, and the stable sort keeps keys
  // of equal time in their listed order.
  if (!std::is_sorted(keys.begin(), keys.end(), byTime)) {
    sorted = keys;
    std::stable_sort(sorted.begin(), sorted.end(), byTime);
    k = &sorted;
  }
  const auto& K = *k;
  if (!(t > K.front().time)) return K.front().value;  // NaN too
  if (t >= K.back().time) return K.back().value;
  // First key later than t. The two returns above keep i between 1 and size - 1, so both
  // neighbours exist. With keys at 0, 1 and 2, t = 1 gives i = 2 and s = 0.
  size_t i = size_t(std::upper_bound(K.begin(), K.end(), t, [](float v, const Keyframe& f) { return v < f.time; }) -
                    K.begin());
  const Keyframe& a = K[i - 1];
  const Keyframe& b = K[i];
  float h = b.time - a.time;
  // Avoids dividing by a near-zero gap.
  if (h <= 1e-9f) return b.value;
  float s = (t - a.time) / h;
  if (!smooth) return a.value + (b.value - a.value) * s;
  // Hermite with slopes from the neighbours; flat at the first and last key.
  auto slope = [&K](size_t j) {
    if (j == 0 || j + 1 >= K.size()) return 0.f;
    float dt = K[j + 1].time - K[j - 1].time;
    return dt > 1e-9f ? (K[j + 1].value - K[j - 1].value) / dt : 0.f;
  };
  // Slopes are per unit of time, but the polynomial runs over s in 0..1, hence the scaling by h.
  float m0 = slope(i - 1) * h, m1 = slope(i) * h;
  float s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * m1;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  AnimationCurve c;
  c.keys = {{t0, v0}, {t1, v1}};
  c.smooth = false;
  return c;
}

// Both keys are end keys, so both slopes are 0 and the blend reduces to 3s^2 - 2s^3: a quarter of
// the way in time covers 0.15625 of the change in value.
AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  AnimationCurve c;
  c.keys = {{t0, v0}, {t1, v1}};
  c.smooth = true;
  return c;
}

}  // namespace ty
