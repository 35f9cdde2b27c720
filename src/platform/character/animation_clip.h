#pragma once
// Keyframe animation clips: per bone, local rotations as Euler keys and, for the hips (or any bone),
// local position keys. A clip is a shared data asset, loaded once per path:
//
//   {"type": "AnimationClip", "fields": {"length": 1.0, "loop": true, "curves": [
//     {"bone": "Hips", "position": [[t, x, y, z], ...], "rotation": [[t, ex, ey, ez], ...]},
//     {"bone": "LeftUpperLeg", "rotation": [[0, -20, 0, 0], [0.5, 20, 0, 0], [1, -20, 0, 0]]}]}}
//
// Keys are sampled linearly (rotations by the shorter arc); before the first key the first holds,
// after the last the last. A looping clip wraps its time into [0, length).
#include <string>
#include <vector>

#include "platform/core/asset.h"

namespace ty {

struct BoneCurve {
  TY_STRUCT(BoneCurve)
  std::string bone;            // transform name (for a humanoid, the bone's name: "LeftUpperLeg")
  std::vector<Vec4> rotation;  // [time, ex, ey, ez], local Euler degrees
  std::vector<Vec4> position;  // [time, x, y, z], local position
};

class AnimationClip : public DataAsset {
  TY_OBJECT(AnimationClip)
 public:
  float length = 1;
  bool loop = false;
  std::vector<BoneCurve> curves;

  void OnLoaded() override;
  // Sorts the keys and prepares the rotations; call after filling a clip in code.
  void Prepare();

  // The clip time `t` seconds in: wrapped for loops, clamped otherwise.
  float WrapTime(float t) const;
  // Samples curve `i` at clip time `t` (already wrapped). False when it has no such keys.
  bool SampleRotation(size_t i, float t, Quat& out) const;
  bool SamplePosition(size_t i, float t, Vec3& out) const;
  int FindCurve(const std::string& bone) const;

  // Clips by content path, loaded once (the asset database keeps them); nullptr with an error line
  // when the file cannot be used.
  static AnimationClip* Load(const std::string& path);

 private:
  struct RotKey {
    float t;
    Quat q;
  };
  struct PosKey {
    float t;
    Vec3 p;
  };
  std::vector<std::vector<RotKey>> rot_;
  std::vector<std::vector<PosKey>> pos_;
  bool prepared_ = false;
};

}  // namespace ty
