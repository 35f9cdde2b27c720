#pragma once
// Easing: the standard curves, and custom curves of keyframes for level content.
#include <vector>

#include "platform/core/reflect.h"

namespace ty {

// clang-format off
enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Custom,  // an AnimationCurve
};
// clang-format on

// The eased fraction for t in [0, 1] (Back and Elastic leave [0, 1] on the way).
float EaseValue(Ease e, float t);

struct Keyframe {
  TY_STRUCT(Keyframe)
  float time = 0;
  float value = 0;
};

// A curve through keyframes: straight between them, or smooth (flat at the ends, like an ease in
// and out between two keys). Outside the keys it holds the first or last value.
struct AnimationCurve {
  TY_STRUCT(AnimationCurve)
  std::vector<Keyframe> keys;
  bool smooth = true;

  float Evaluate(float t) const;
  bool Empty() const { return keys.empty(); }
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
};

}  // namespace ty

TY_ENUM(ty::Ease, Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic,
        InQuart, OutQuart, InOutQuart, InQuint, OutQuint, InOutQuint, InExpo, OutExpo, InOutExpo, InCirc, OutCirc,
        InOutCirc, InElastic, OutElastic, InOutElastic, InBack, OutBack, InOutBack, InBounce, OutBounce, InOutBounce,
        Custom)
