#pragma once
// Small value types shared by the UI components.
#include "platform/core/reflect.h"
#include "platform/math/math.h"

namespace ty::ui {

// Where content sits in its rectangle.
enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
// 0, 0.5 or 1 across (x) and down from the top (y).
inline Vec2 AnchorFactors(TextAnchor a) {
  int i = int(a);
  return Vec2(float(i % 3) * 0.5f, float(i / 3) * 0.5f);
}

// A rectangle: x, y of its lower-left corner in its space (Y up), then its size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  Vec2 Min() const { return {x, y}; }
  Vec2 Max() const { return {x + width, y + height}; }
  Vec2 Size() const { return {width, height}; }
  Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
};

// Margins inside a rectangle.
struct RectOffset {
  TY_STRUCT(RectOffset)
  float left = 0, right = 0, top = 0, bottom = 0;
};

}  // namespace ty::ui

TY_ENUM(ty::ui::TextAnchor, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
        LowerCenter, LowerRight)
