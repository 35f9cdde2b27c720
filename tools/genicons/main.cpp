// genicons: draws the item icons and the build props' icons into content/textures/icons/ (RGBA PNG,
// 96 x 96; the props' in props/).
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

// ---- the build props' icons ----

// Where both shapes cover (the larger distance), and where `a` covers but `b` does not.
float Both(float a, float b) { return std::max(a, b); }
float Without(float a, float b) { return std::max(a, -b); }

// The trampoline from the front: a dark mat on a blue frame, on four legs.
ty::Image Trampoline() {
  Canvas c;
  const Rgba leg{0.2f, 0.2f, 0.22f, 1}, frame{0.15f, 0.35f, 0.85f, 1}, mat{0.08f, 0.08f, 0.1f, 1};
  c.Fill(leg, [](float x, float y) {
    return std::min(std::min(Box(x, y, 16, 66, 4, 16), Box(x, y, 80, 66, 4, 16)),
                    std::min(Box(x, y, 36, 62, 3.5f, 12), Box(x, y, 60, 62, 3.5f, 12)));
  });
  c.Fill(frame, [](float x, float y) { return Box(x, y, 48, 48, 42, 9, 8); });
  c.Fill(
      mat, [](float x, float y) { return Box(x, y, 48, 46, 34, 4, 4); }, 0);
  c.Fill(
      {1, 1, 1, 0.9f}, [](float x, float y) { return Without(Disc(x, y, 48, 18, 12), Disc(x, y, 48, 26, 12)); }, 0);
  return c.ToImage();
}

// The bomb: a black ball with a red band and a burning fuse.
ty::Image Bomb() {
  Canvas c;
  const Rgba shell{0.07f, 0.07f, 0.08f, 1}, band{0.85f, 0.1f, 0.08f, 1}, fuse{0.62f, 0.55f, 0.45f, 1};
  const Rgba spark{1.0f, 0.72f, 0.1f, 1};
  c.Fill(fuse, [](float x, float y) { return TurnedBox(x, y, 60, 22, 3, 10, 30, 1.5f); });
  c.Fill(spark, [](float x, float y) { return Disc(x, y, 66, 11, 7); });
  c.Fill(shell, [](float x, float y) { return Disc(x, y, 46, 56, 30); });
  c.Fill(
      band, [](float x, float y) { return Both(Disc(x, y, 46, 56, 30), Box(x, y, 46, 56, 40, 5)); }, 0);
  c.Fill(
      {1, 1, 1, 0.5f}, [](float x, float y) { return Disc(x, y, 35, 43, 6); }, 0);
  return c.ToImage();
}

// The wind machine: a grey box with its fan, the air streaming up.
ty::Image WindMachine() {
  Canvas c;
  const Rgba base{0.35f, 0.37f, 0.42f, 1}, fan{0.8f, 0.82f, 0.86f, 1}, air{0.75f, 0.88f, 1.0f, 1};
  c.Fill(air, [](float x, float y) {
    return std::min(std::min(Box(x, y, 30, 28, 3, 18, 3), Box(x, y, 48, 22, 3, 20, 3)), Box(x, y, 66, 28, 3, 18, 3));
  });
  c.Fill(base, [](float x, float y) { return Box(x, y, 48, 72, 34, 16, 3); });
  c.Fill(fan, [](float x, float y) { return Box(x, y, 48, 58, 28, 4, 2); });
  return c.ToImage();
}

// The swing pole: a tall grey pole with the red bar at its top.
ty::Image SwingPole() {
  Canvas c;
  const Rgba pole{0.72f, 0.72f, 0.76f, 1}, bar{0.85f, 0.2f, 0.15f, 1}, foot{0.3f, 0.3f, 0.33f, 1};
  c.Fill(foot, [](float x, float y) { return Box(x, y, 36, 86, 18, 5, 2); });
  c.Fill(pole, [](float x, float y) { return Box(x, y, 36, 50, 5, 38, 2); });
  c.Fill(bar, [](float x, float y) { return Box(x, y, 58, 18, 24, 4, 2); });
  return c.ToImage();
}

// The cannon: a barrel raised to the right on a wheel.
ty::Image Cannon() {
  Canvas c;
  const Rgba barrel{0.3f, 0.32f, 0.36f, 1}, wheel{0.55f, 0.35f, 0.18f, 1}, hub{0.2f, 0.2f, 0.22f, 1};
  c.Fill(barrel, [](float x, float y) { return TurnedBox(x, y, 50, 46, 32, 12, -30, 5); });
  c.Fill(hub, [](float x, float y) { return TurnedBox(x, y, 75, 31, 5, 14, -30, 2); });
  c.Fill(wheel, [](float x, float y) { return Disc(x, y, 38, 66, 18); });
  c.Fill(hub, [](float x, float y) { return Disc(x, y, 38, 66, 5); });
  return c.ToImage();
}

// The ramp from the side: a wedge rising to the right.
ty::Image Ramp() {
  Canvas c;
  const Rgba wood{0.6f, 0.52f, 0.44f, 1};
  c.Fill(wood, [](float x, float y) {
    // Below the slope from (10, 80) to (86, 24), above the ground and left of the back.
    float slope = ((y - 80) * 76 + (x - 10) * 56) / std::hypot(76.f, 56.f);
    return Both(Both(-slope, y - 82), x - 86);
  });
  return c.ToImage();
}

// The crate stack: two crates with a third on top.
ty::Image CrateStack() {
  Canvas c;
  const Rgba wood{0.74f, 0.52f, 0.28f, 1}, plank{0.55f, 0.36f, 0.18f, 1};
  const float crates[3][2] = {{28, 66}, {68, 66}, {48, 30}};
  for (auto& k : crates) {
    float cx = k[0], cy = k[1];
    c.Fill(wood, [cx, cy](float x, float y) { return Box(x, y, cx, cy, 17, 17, 2); });
    c.Fill(
        plank,
        [cx, cy](float x, float y) {
          return Both(Box(x, y, cx, cy, 13, 13),
                      std::min(TurnedBox(x, y, cx, cy, 2.5f, 18, 45), Box(x, y, cx, cy, 18, 2)));
        },
        0);
  }
  return c.ToImage();
}

// The wall: bricks in offset rows.
ty::Image Wall() {
  Canvas c;
  const Rgba brick{0.72f, 0.28f, 0.2f, 1}, mortar{0.82f, 0.78f, 0.7f, 1};
  c.Fill(mortar, [](float x, float y) { return Box(x, y, 48, 50, 42, 32, 2); });
  for (int row = 0; row < 4; ++row)
    for (int i = -1; i < 4; ++i) {
      float cy = 26 + 16 * float(row), cx = 18 + 26 * float(i) + (row % 2 ? 13 : 0);
      c.Fill(
          brick,
          [cx, cy](float x, float y) { return Both(Box(x, y, cx, cy, 11.5f, 6.5f, 1), Box(x, y, 48, 50, 40, 30)); }, 0);
    }
  return c.ToImage();
}

// The half-pipe from its end: a U of concrete.
ty::Image HalfPipe() {
  Canvas c;
  const Rgba concrete{0.68f, 0.7f, 0.74f, 1}, edge{0.95f, 0.75f, 0.2f, 1};
  c.Fill(concrete, [](float x, float y) {
    float ring = std::abs(Disc(x, y, 48, 36, 32)) - 7;
    return Both(ring, 36 - y);
  });
  c.Fill(edge, [](float x, float y) { return std::min(Box(x, y, 16, 36, 7, 4), Box(x, y, 80, 36, 7, 4)); });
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
  const Icon icons[] = {{"rifle.png", Rifle},
                        {"jetpack.png", Jetpack},
                        {"propeller.png", Propeller},
                        {"props/trampoline.png", Trampoline},
                        {"props/bomb.png", Bomb},
                        {"props/wind_machine.png", WindMachine},
                        {"props/swing_pole.png", SwingPole},
                        {"props/cannon.png", Cannon},
                        {"props/ramp.png", Ramp},
                        {"props/crate_stack.png", CrateStack},
                        {"props/wall.png", Wall},
                        {"props/half_pipe.png", HalfPipe}};
  std::filesystem::create_directories(dir / "props", ec);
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
