// gentextures: draws the yard's surface textures into content/textures/ (RGBA PNG). Each one tiles
// seamlessly: every noise in it repeats over the picture's width.
//
//   gentextures [output-dir]      (default: the content folder's textures/)
//
// Made from periodic value noise with a fixed seed, so the files only change when this code does.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/image.h"

#ifndef TY_CONTENT_DIR
#define TY_CONTENT_DIR "content"
#endif

namespace {

// A lattice of random values `period` cells across, eased between: it wraps round at the edges.
class Noise {
 public:
  Noise(int period, uint32_t seed) : period_(period), v_(size_t(period) * size_t(period)) {
    uint32_t s = seed * 2654435761u + 1;
    for (float& x : v_) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      x = float(s & 0xFFFFFF) / float(0xFFFFFF);
    }
  }
  // At (u, v) in 0..1 of the picture.
  float At(float u, float v) const {
    float x = u * float(period_), y = v * float(period_);
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto cell = [this](int i, int j) {
      i = ((i % period_) + period_) % period_;
      j = ((j % period_) + period_) % period_;
      return v_[size_t(j) * size_t(period_) + size_t(i)];
    };
    float a = cell(x0, y0) + (cell(x0 + 1, y0) - cell(x0, y0)) * fx;
    float b = cell(x0, y0 + 1) + (cell(x0 + 1, y0 + 1) - cell(x0, y0 + 1)) * fx;
    return a + (b - a) * fy;
  }

 private:
  int period_;
  std::vector<float> v_;
};

struct Rgb {
  float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Short-cut grass seen from a few metres: a soft green, blotches of lusher and drier, a fine grain of
// blades, and a sprinkle of small flecks. Kept quiet, for the clean style.
ty::Image Grass(int size) {
  const Rgb lush{0.36f, 0.62f, 0.27f}, dry{0.55f, 0.68f, 0.3f}, dark{0.27f, 0.5f, 0.22f}, fleck{0.7f, 0.78f, 0.42f};
  Noise broad(4, 1), mid(12, 2), fine(64, 3), grain(128, 4), flecks(96, 5);
  ty::Image img;
  img.width = img.height = size;
  img.rgba.resize(size_t(size) * size_t(size) * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
      float patch = 0.6f * broad.At(u, v) + 0.4f * mid.At(u, v);
      Rgb c = Mix(lush, dry, std::clamp((patch - 0.35f) * 1.6f, 0.f, 1.f));
      // Blades: a grain stretched a little along one slant, darker in the gaps between them.
      float blade = 0.5f * fine.At(u + v * 0.25f, v) + 0.5f * grain.At(u, v + u * 0.3f);
      c = Mix(c, dark, std::clamp((0.42f - blade) * 2.2f, 0.f, 0.55f));
      float f = flecks.At(u, v);
      if (f > 0.86f) c = Mix(c, fleck, std::clamp((f - 0.86f) * 9.f, 0.f, 0.6f));
      float shade = 0.93f + 0.14f * blade;
      uint8_t* p = &img.rgba[(size_t(y) * size_t(size) + size_t(x)) * 4];
      p[0] = uint8_t(std::lround(std::clamp(c.r * shade, 0.f, 1.f) * 255));
      p[1] = uint8_t(std::lround(std::clamp(c.g * shade, 0.f, 1.f) * 255));
      p[2] = uint8_t(std::lround(std::clamp(c.b * shade, 0.f, 1.f) * 255));
      p[3] = 255;
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(TY_CONTENT_DIR) / "textures";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string why;
  std::string file = (dir / "grass.png").string();
  if (!ty::WritePng(file, Grass(256), &why)) {
    std::fprintf(stderr, "gentextures: cannot write %s: %s\n", file.c_str(), why.c_str());
    return 1;
  }
  std::printf("gentextures: wrote %s\n", file.c_str());
  return 0;
}
