#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "platform/render/image.h"

namespace ty::test {

// Distinct colours in a sample of the box, every `step` pixels; a blank or single-colour frame has
// one or two.
inline size_t ColourCount(const Image& img, int x0, int y0, int x1, int y1, int step) {
  std::set<uint32_t> seen;
  for (int y = y0; y < y1; y += step)
    for (int x = x0; x < x1; x += step) {
      const uint8_t* p = img.Pixel(x, y);
      seen.insert(uint32_t(p[0] >> 3) << 10 | uint32_t(p[1] >> 3) << 5 | uint32_t(p[2] >> 3));
    }
  return seen.size();
}

inline size_t ColourCount(const Image& img) { return ColourCount(img, 0, 0, img.width, img.height, 8); }

// The share of the pixels in a box (fractions of the picture, every `step` pixels) for which `match`
// holds of their red, green and blue.
inline double Share(const Image& img, double x0, double y0, double x1, double y1,
                    const std::function<bool(int, int, int)>& match, int step = 2) {
  int hits = 0, all = 0;
  for (int y = int(y0 * img.height); y < int(y1 * img.height); y += step)
    for (int x = int(x0 * img.width); x < int(x1 * img.width); x += step) {
      const uint8_t* p = img.Pixel(x, y);
      hits += match(p[0], p[1], p[2]);
      ++all;
    }
  return all ? double(hits) / all : 0;
}

}  // namespace ty::test
