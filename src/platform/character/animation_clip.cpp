/*
 * Turns the raw [time, x, y, z] keys of a clip into sorted, typed keys once, then samples them by
 * binary search. Prepare fills rot_ and pos_ parallel to curves, so an index from FindCurve serves
 * the samplers as well. It runs on load and must run again after curves or length change in code;
 * until the first run both samplers return false.
 */
#include "platform/character/animation_clip.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/scene/content.h"

namespace ty {

void AnimationClip::OnLoaded() { Prepare(); }

void AnimationClip::Prepare() {
  if (!std::isfinite(length) || length <= 0) {
    Log::Warn("Animation clip \"{}\" has length {}; 1 s is used", AssetPath(), length);
    length = 1;
  }
  rot_.assign(curves.size(), {});
  pos_.assign(curves.size(), {});
  auto finite = [](const Vec4& k) {
    return std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.z) && std::isfinite(k.w);
  };
  for (size_t i = 0; i < curves.size(); ++i) {
    auto& rk = rot_[i];
    // Keys with a non-finite part are dropped and times are pulled into the clip: with length 1, a
    // key at 1.2 lands at 1.
    for (const Vec4& k : curves[i].rotation)
      if (finite(k)) rk.push_back({Clamp(k.x, 0.f, length), Euler(Vec3(k.y, k.z, k.w))});
    // Sorting comes before the sign pass, which compares neighbours in time; being stable, it
    // keeps keys of equal time in their given order.
    std::stable_sort(rk.begin(), rk.end(), [](const RotKey& a, const RotKey& b) { return a.t < b.t; });
    // Neighbouring keys on the same hemisphere, so that interpolation takes the shorter arc.
    for (size_t k = 1; k < rk.size(); ++k)
      if (glm::dot(rk[k - 1].q, rk[k].q) < 0) rk[k].q = -rk[k].q;
    auto& pk = pos_[i];
    for (const Vec4& k : curves[i].position)
      if (finite(k)) pk.push_back({Clamp(k.x, 0.f, length), Vec3(k.y, k.z, k.w)});
    std::stable_sort(pk.begin(), pk.end(), [](const PosKey& a, const PosKey& b) { return a.t < b.t; });
  }
  prepared_ = true;
}

float AnimationClip::WrapTime(float t) const {
  if (!std::isfinite(t)) return 0;
  if (loop) return Repeat(t, length);
  return Clamp(t, 0.f, length);
}

template <class K, class V, class Mix>
static bool SampleKeys(const std::vector<K>& keys, float t, V& out, V K::*val, Mix mix) {
  // On false `out` is untouched, so a rest pose the caller put there survives.
  if (keys.empty()) return false;
  if (t <= keys.front().t) {
    out = keys.front().*val;
    return true;
  }
  if (t >= keys.back().t) {
    out = keys.back().*val;
    return true;
  }
  // A finite t now lies strictly between the first and last key, so the key found has one before
  // it. With keys at 0.5 and 1, t = 0.6 gives f = 0.2.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const K& k) { return v < k.t; });
  const K& b = *it;
  const K& a = *(it - 1);
  float span = b.t - a.t;
  float f = span > 1e-6f ? (t - a.t) / span : 1.f;
  out = mix(a.*val, b.*val, f);
  return true;
}

bool AnimationClip::SampleRotation(size_t i, float t, Quat& out) const {
  if (!prepared_ || i >= rot_.size()) return false;
  return SampleKeys(rot_[i], t, out, &RotKey::q,
                    [](Quat a, Quat b, float f) { return glm::normalize(glm::slerp(a, b, f)); });
}

bool AnimationClip::SamplePosition(size_t i, float t, Vec3& out) const {
  if (!prepared_ || i >= pos_.size()) return false;
  return SampleKeys(pos_[i], t, out, &PosKey::p, [](Vec3 a, Vec3 b, float f) { return a + (b - a) * f; });
}

int AnimationClip::FindCurve(const std::string& bone) const {
  for (size_t i = 0; i < curves.size(); ++i)
    if (curves[i].bone == bone) return int(i);
  return -1;
}

AnimationClip* AnimationClip::Load(const std::string& path) {
  DataAsset* a = AssetDatabase::Get().LoadAsset(path);
  if (!a) return nullptr;
  auto* clip = Cast<AnimationClip>(a);
  if (!clip) Log::Error("{} is a {}, not an animation clip", path, a->Type().name);
  return clip;
}

TY_REGISTER(BoneCurve) {
  t.Field("bone", &BoneCurve::bone);
  t.Field("rotation", &BoneCurve::rotation);
  t.Field("position", &BoneCurve::position);
}

TY_REGISTER(AnimationClip) {
  t.Base<DataAsset>();
  t.Field("length", &AnimationClip::length);
  t.Field("loop", &AnimationClip::loop);
  t.Field("curves", &AnimationClip::curves);
}

}  // namespace ty
