// genicons: draws the item icons into content/textures/icons/ (RGBA PNG, 96 x 96).
//
//   genicons [output-dir]      (default: the content folder's textures/icons/)
//
// Each icon is a few filled shapes given by signed distances, drawn with anti-aliased edges and a
// dark outline so it reads on any background, so the files only change when this code does.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/render/image.h"

#ifndef TY_CONTENT_DIR
#define TY_CONTENT_DIR "content"
#endif

namespace {

constexpr int kSize = 96;
constexpr float kPi = 3.14159265f;

struct Rgba {
  float r, g, b, a;
};

// Distance functions: negative inside, in pixels.
using Shape = std::function<float(float x, float y)>;

float Box(float x, float y, float cx, float cy, float hw, float hh, float round = 0) {
  float qx = std::abs(x - cx) - (hw - round), qy = std::abs(y - cy) - (hh - round);
  float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
  return outside + std::min(std::max(qx, qy), 0.f) - round;
}

float Disc(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// A box turned by `deg` about its centre.
float TurnedBox(float x, float y, float cx, float cy, float hw, float hh, float deg, float round = 0) {
  float a = deg * kPi / 180.f, c = std::cos(a), s = std::sin(a);
  float dx = x - cx, dy = y - cy;
  return Box(c * dx + s * dy, -s * dx + c * dy, 0, 0, hw, hh, round);
}

class Canvas {
 public:
  Canvas() : px_(size_t(kSize) * kSize * 4, 0.f) {}

  // Composites `c` where `shape` covers the pixel, with a dark outline `outline` pixels wide.
  void Fill(Rgba c, const Shape& shape, float outline = 2.5f) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        float d = shape(float(x) + 0.5f, float(y) + 0.5f);
        if (outline > 0) Blend(x, y, {0.08f, 0.08f, 0.1f, 1}, 0.5f - (d - outline));
        Blend(x, y, c, 0.5f - d);
      }
  }

  ty::Image ToImage() const {
    ty::Image img;
    img.width = img.height = kSize;
    img.rgba.resize(px_.size());
    for (size_t i = 0; i < px_.size(); ++i) img.rgba[i] = uint8_t(std::lround(std::clamp(px_[i], 0.f, 1.f) * 255.f));
    return img;
  }

 private:
  void Blend(int x, int y, Rgba c, float cover) {
    float a = std::clamp(cover, 0.f, 1.f) * c.a;
    if (a <= 0) return;
    float* p = &px_[(size_t(y) * kSize + size_t(x)) * 4];
    float outA = a + p[3] * (1 - a);
    p[0] = (c.r * a + p[0] * p[3] * (1 - a)) / outA;
    p[1] = (c.g * a + p[1] * p[3] * (1 - a)) / outA;
    p[2] = (c.b * a + p[2] * p[3] * (1 - a)) / outA;
    p[3] = outA;
  }
  std::vector<float> px_;
};

// The rifle from the side, muzzle to the right: stock, body, magazine, grip, barrel, sight.
ty::Image Rifle() {
  Canvas c;
  const Rgba metal{0.32f, 0.34f, 0.38f, 1}, dark{0.18f, 0.19f, 0.22f, 1}, wood{0.62f, 0.38f, 0.18f, 1};
  c.Fill(wood, [](float x, float y) { return TurnedBox(x, y, 20, 50, 14, 7, -8, 2); });
  c.Fill(dark, [](float x, float y) { return TurnedBox(x, y, 42, 63, 5, 10, 12, 1.5f); });
  c.Fill(dark, [](float x, float y) { return TurnedBox(x, y, 55, 65, 5, 12, -10, 1.5f); });
  c.Fill(metal, [](float x, float y) { return Box(x, y, 46, 48, 18, 8, 2); });
  c.Fill(metal, [](float x, float y) { return Box(x, y, 75, 46, 16, 3); });
  c.Fill(dark, [](float x, float y) { return Box(x, y, 90, 46, 3, 4.5f, 1); });
  c.Fill(dark, [](float x, float y) { return Box(x, y, 44, 37, 8, 3, 1); });
  return c.ToImage();
}

// The jetpack from behind: two tanks on a back plate, flames below.
ty::Image Jetpack() {
  Canvas c;
  const Rgba plate{0.25f, 0.27f, 0.32f, 1}, tank{0.85f, 0.2f, 0.16f, 1}, nozzle{0.3f, 0.3f, 0.34f, 1};
  const Rgba flame{1.0f, 0.62f, 0.1f, 1}, core{1.0f, 0.93f, 0.45f, 1};
  c.Fill(
      flame, [](float x, float y) { return std::min(Disc(x, y, 34, 80, 8), Disc(x, y, 62, 80, 8)); }, 0);
  c.Fill(
      core, [](float x, float y) { return std::min(Disc(x, y, 34, 78, 4), Disc(x, y, 62, 78, 4)); }, 0);
  c.Fill(plate, [](float x, float y) { return Box(x, y, 48, 42, 10, 26, 3); });
  c.Fill(tank, [](float x, float y) { return std::min(Box(x, y, 32, 42, 11, 28, 10), Box(x, y, 64, 42, 11, 28, 10)); });
  c.Fill(nozzle, [](float x, float y) { return std::min(Box(x, y, 32, 71, 7, 4, 1), Box(x, y, 64, 71, 7, 4, 1)); });
  return c.ToImage();
}

// The propeller: three blades about a hub.
ty::Image Propeller() {
  Canvas c;
  const Rgba blade{0.95f, 0.78f, 0.2f, 1}, hub{0.3f, 0.32f, 0.38f, 1};
  c.Fill(blade, [](float x, float y) {
    float d = 1e9f;
    for (int i = 0; i < 3; ++i) {
      float deg = -90.f + 120.f * float(i), a = deg * kPi / 180.f;
      d = std::min(d, TurnedBox(x, y, 48 + std::cos(a) * 22, 48 + std::sin(a) * 22, 21, 8, deg, 7));
    }
    return d;
  });
  c.Fill(hub, [](float x, float y) { return Disc(x, y, 48, 48, 10); });
  return c.ToImage();
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(TY_CONTENT_DIR) / "textures" / "icons";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "genicons: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  struct Icon {
    const char* file;
    ty::Image (*make)();
  };
  const Icon icons[] = {{"rifle.png", Rifle}, {"jetpack.png", Jetpack}, {"propeller.png", Propeller}};
  int failed = 0;
  for (const Icon& i : icons) {
    std::string err;
    if (!ty::WritePng((dir / i.file).string(), i.make(), &err)) {
      std::fprintf(stderr, "genicons: %s\n", err.c_str());
      ++failed;
      continue;
    }
    std::printf("%s\n", i.file);
  }
  return failed ? 1 : 0;
}
