// genappicon: draws the game's icon for a phone's home screen into web/page/ (icon-192.png and
// icon-512.png): a figure tumbling through the sky on the dotted arc of a cannon shot.
//
//   genappicon [output-dir]      (default: the source tree's web/page/)
//
// The picture fills the whole square (a launcher may cut it to a circle or a rounded square), with
// everything that matters inside the middle four fifths. Shapes are signed distances in units of
// the icon's side, so both sizes are the same drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/render/image.h"

#ifndef TY_SOURCE_DIR
#define TY_SOURCE_DIR "."
#endif

namespace {

constexpr float kPi = 3.14159265f;

struct Rgb {
  float r, g, b;
};

float Disc(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// A capsule from (ax, ay) to (bx, by) of radius r.
float Capsule(float x, float y, float ax, float ay, float bx, float by, float r) {
  float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  float t = std::clamp((px * dx + py * dy) / (dx * dx + dy * dy), 0.f, 1.f);
  return std::hypot(px - dx * t, py - dy * t) - r;
}

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

ty::Image Draw(int size) {
  ty::Image img;
  img.width = size;
  img.height = size;
  img.rgba.assign(size_t(size) * size_t(size) * 4, 255);
  const float px = 1.f / float(size);  // one pixel, in icon units
  // The figure: head, torso and limbs, turned as if halfway through a somersault.
  const float turn = -35.f * kPi / 180.f, c = std::cos(turn), s = std::sin(turn);
  const float fx = 0.56f, fy = 0.42f;  // its middle
  auto figure = [&](float x, float y) {
    float u = c * (x - fx) + s * (y - fy), v = -s * (x - fx) + c * (y - fy);
    float d = Disc(u, v, 0, -0.16f, 0.07f);
    d = std::min(d, Capsule(u, v, 0, -0.08f, 0, 0.07f, 0.045f));             // torso
    d = std::min(d, Capsule(u, v, 0, -0.05f, -0.15f, -0.12f, 0.03f));        // arms flung up
    d = std::min(d, Capsule(u, v, 0, -0.05f, 0.16f, -0.09f, 0.03f));
    d = std::min(d, Capsule(u, v, -0.01f, 0.07f, -0.11f, 0.2f, 0.034f));     // legs
    d = std::min(d, Capsule(u, v, 0.01f, 0.07f, 0.14f, 0.17f, 0.034f));
    return d;
  };
  // The shot's arc: a parabola from the cannon's mouth, drawn as dots.
  auto arc = [&](float x, float y) {
    float best = 1e9f;
    for (int i = 0; i < 7; ++i) {
      float t = float(i) / 7.f;
      float ax = 0.33f + t * 0.17f, ay = 0.63f - t * (0.26f - 0.05f * t);
      best = std::min(best, Disc(x, y, ax, ay, 0.018f));
    }
    return best;
  };
  // The cannon: a barrel tilted up on a wheel, at the bottom left.
  auto cannon = [&](float x, float y) {
    float d = Capsule(x, y, 0.19f, 0.79f, 0.29f, 0.69f, 0.055f);
    return std::min(d, Disc(x, y, 0.21f, 0.82f, 0.05f));
  };
  const Rgb skyTop{0.16f, 0.42f, 0.78f}, skyLow{0.55f, 0.8f, 0.97f}, grass{0.3f, 0.66f, 0.27f};
  const Rgb body{1.f, 0.62f, 0.12f}, outline{0.1f, 0.1f, 0.13f}, dots{1.f, 1.f, 1.f}, iron{0.22f, 0.22f, 0.26f};
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i) {
      const float x = (float(i) + 0.5f) * px, y = (float(j) + 0.5f) * px;
      Rgb col = Mix(skyTop, skyLow, y);
      // Rolling ground along the bottom.
      float ground = y - (0.84f + 0.03f * std::sin(x * 7.f));
      col = Mix(col, grass, std::clamp(0.5f + ground / px, 0.f, 1.f));
      auto paint = [&](float d, Rgb fill, float edge) {
        col = Mix(col, outline, std::clamp(0.5f - (d - edge) / px, 0.f, 1.f));
        col = Mix(col, fill, std::clamp(0.5f - d / px, 0.f, 1.f));
      };
      paint(arc(x, y), dots, 0.f);
      paint(cannon(x, y), iron, 0.012f);
      paint(figure(x, y), body, 0.014f);
      uint8_t* p = &img.rgba[(size_t(j) * size_t(size) + size_t(i)) * 4];
      p[0] = uint8_t(std::lround(std::clamp(col.r, 0.f, 1.f) * 255));
      p[1] = uint8_t(std::lround(std::clamp(col.g, 0.f, 1.f) * 255));
      p[2] = uint8_t(std::lround(std::clamp(col.b, 0.f, 1.f) * 255));
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(TY_SOURCE_DIR) / "web" / "page";
  int failed = 0;
  for (int size : {192, 512}) {
    std::string err, file = (dir / ("icon-" + std::to_string(size) + ".png")).string();
    if (!ty::WritePng(file, Draw(size), &err)) {
      std::fprintf(stderr, "genappicon: %s\n", err.c_str());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
