#include "platform/ui/sprite_atlas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/ui/font.h"

namespace ty::ui {

namespace {

constexpr int kAtlasSize = 512;

// A small RGBA canvas for drawing the generated sprites with anti-aliased edges.
struct Canvas2D {
  int w, h;
  std::vector<float> px;  // straight RGBA, 0..1
  Canvas2D(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_) * 4, 0.f) {}
  // Composites colour `c` with coverage `a` over the pixel.
  void Blend(int x, int y, Color c, float a) {
    a = Clamp01(a) * c.a;
    if (a <= 0) return;
    float* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    float outA = a + p[3] * (1 - a);
    if (outA <= 0) return;
    for (int i = 0; i < 3; ++i) {
      float src = i == 0 ? c.r : i == 1 ? c.g : c.b;
      p[i] = (src * a + p[i] * p[3] * (1 - a)) / outA;
    }
    p[3] = outA;
  }
  // Fills where the signed distance (pixels, negative inside) is below zero.
  template <class F>
  void Fill(Color c, F&& dist) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Blend(x, y, c, 0.5f - dist(float(x) + 0.5f, float(y) + 0.5f));
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
      // Rounded half up, as lround does for these (non-negative) values, without its library call.
      const float v = Clamp01(px[i]) * 255.f;
      const int whole = int(v);
      out[i] = uint8_t(whole + (v - float(whole) >= 0.5f));
    }
    return out;
  }
};

// The length of (x, y) as the C library's hypotf gives it (in double, rounded once), without the
// call: every pixel of every sprite asks it.
float Hypot(float x, float y) { return float(std::sqrt(double(x) * double(x) + double(y) * double(y))); }

float Circle(float x, float y, float cx, float cy, float r) { return Hypot(x - cx, y - cy) - r; }

float RoundedBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
  float qx = std::abs(x - cx) - (hw - r), qy = std::abs(y - cy) - (hh - r);
  float outside = Hypot(std::max(qx, 0.f), std::max(qy, 0.f));
  return outside + std::min(std::max(qx, qy), 0.f) - r;
}

float Segment(float x, float y, float ax, float ay, float bx, float by) {
  float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  float t = Clamp01((px * dx + py * dy) / std::max(dx * dx + dy * dy, 1e-6f));
  return Hypot(px - dx * t, py - dy * t);
}

// A five-pointed star, point up, as a signed distance (negative inside).
struct Star {
  float vx[10], vy[10];
  Star(float cx, float cy, float outer, float inner) {
    for (int i = 0; i < 10; ++i) {
      float r = i % 2 ? inner : outer;
      float a = -1.5707963f + float(i) * 0.6283185f;  // from the top, a tenth of a turn each
      vx[i] = cx + r * std::cos(a);
      vy[i] = cy + r * std::sin(a);
    }
  }
  float operator()(float x, float y) const;
};

float Star::operator()(float x, float y) const {
  float d = 1e9f;
  bool inside = false;
  for (int i = 0, j = 9; i < 10; j = i++) {
    d = std::min(d, Segment(x, y, vx[j], vy[j], vx[i], vy[i]));
    if ((vy[i] > y) != (vy[j] > y) && x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i]) inside = !inside;
  }
  return inside ? -d : d;
}

}  // namespace

Vec4 Sprite::UV(float px0, float py0, float px1, float py1) const {
  const UITexture* t = UITextures::Get(texture);
  float W = t ? float(t->width) : 1.f, H = t ? float(t->height) : 1.f;
  return Vec4((float(x) + px0) / W, (float(y) + py0) / H, (float(x) + px1) / W, (float(y) + py1) / H);
}

SpriteAtlas& SpriteAtlas::Get() {
  static SpriteAtlas* a = new SpriteAtlas();
  return *a;
}

SpriteAtlas::SpriteAtlas() {
  // The texture has to exist before Generate, because Add writes into it.
  texture_ = UITextures::Create(kAtlasSize, kAtlasSize);
  Generate();
}

// The pointer survives later additions, since an unordered_map does not move its elements when it
// rehashes. Adding the same name again overwrites the sprite it points to.
const Sprite* SpriteAtlas::Find(std::string_view name) const {
  auto it = sprites_.find(std::string(name));
  return it == sprites_.end() ? nullptr : &it->second;
}

std::vector<std::string> SpriteAtlas::Names() const {
  std::vector<std::string> out;
  for (auto& [n, s] : sprites_) out.push_back(n);
  std::sort(out.begin(), out.end());
  return out;
}

const Sprite* SpriteAtlas::TextSprite(int index) const {
  if (index < 0 || size_t(index) >= textSprites_.size()) return nullptr;
  return Find(textSprites_[size_t(index)]);
}

bool SpriteAtlas::Add(const std::string& name, int width, int height, const uint8_t* rgba, Vec4 border) {
  if (width <= 0 || height <= 0 || !rgba) return false;
  // Each sprite is surrounded by a copy of its edge pixels so that filtering never blends in a neighbour.
  int bw = width + 2, bh = height + 2;
  // Starts a new row below the tallest sprite of the current one. The generated sprites up to the
  // star use 488 columns, so the coin (66 with its border) would reach 554 and opens the second
  // row at y = 130, below the stick's base.
  if (shelfX_ + bw > kAtlasSize) {
    shelfY_ += shelfH_;
    shelfX_ = 0;
    shelfH_ = 0;
  }
  if (bw > kAtlasSize || shelfY_ + bh > kAtlasSize) {
    Log::Error("ui: no room for the sprite \"{}\" ({}x{}) in the sprite atlas", name, width, height);
    return false;
  }
  int ox = shelfX_, oy = shelfY_;
  shelfX_ += bw;
  shelfH_ = std::max(shelfH_, bh);
  UITexture* t = UITextures::Mutable(texture_);
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      // The clamp makes the border: for a width of 8, x = 0..9 reads source columns 0, 0, 1, ...,
      // 7, 7.
      int sx = std::clamp(x - 1, 0, width - 1), sy = std::clamp(y - 1, 0, height - 1);
      const uint8_t* s = rgba + (size_t(sy) * size_t(width) + size_t(sx)) * 4;
      uint8_t* d = &t->rgba[(size_t(oy + y) * kAtlasSize + size_t(ox + x)) * 4];
      std::copy(s, s + 4, d);
    }
  UITextures::Touch(texture_);
  Sprite sp;
  sp.name = name;
  sp.texture = texture_;
  // The recorded position skips the border, so UV covers just the sprite's own pixels.
  sp.x = ox + 1;
  sp.y = oy + 1;
  sp.width = width;
  sp.height = height;
  sp.border = border;
  sprites_[name] = sp;
  return true;
}

void SpriteAtlas::Generate() {
  const Color white{1, 1, 1, 1};
  auto add = [this](const char* name, const Canvas2D& c, Vec4 border = Vec4(0)) {
    auto bytes = c.Bytes();
    Add(name, c.w, c.h, bytes.data(), border);
  };
  {
    Canvas2D c(8, 8);
    c.Fill(white, [](float, float) { return -1.f; });
    add("UISprite", c);
  }
  {
    Canvas2D c(64, 64);
    c.Fill(white, [](float x, float y) { return Circle(x, y, 32, 32, 31); });
    add("Knob", c);
  }
  {
    // The stick's base: a faint disc with a solid rim.
    Canvas2D c(128, 128);
    c.Fill(Color(1, 1, 1, 0.3f), [](float x, float y) { return Circle(x, y, 64, 64, 62); });
    c.Fill(white, [](float x, float y) { return std::abs(Circle(x, y, 64, 64, 59)) - 3.f; });
    add("StickBase", c);
  }
  {
    // The stick's handle: a disc, a little darker towards its rim.
    Canvas2D c(64, 64);
    c.Fill(Color(0.82f, 0.82f, 0.82f, 1), [](float x, float y) { return Circle(x, y, 32, 32, 31); });
    c.Fill(white, [](float x, float y) { return Circle(x, y, 32, 32, 25); });
    add("StickHandle", c);
  }
  {
    Canvas2D c(64, 64);
    c.Fill(white, [](float x, float y) { return RoundedBox(x, y, 32, 32, 32, 32, 16); });
    add("Panel", c, Vec4(20, 20, 20, 20));
  }
  {
    Canvas2D c(48, 48);
    c.Fill(white, [](float x, float y) {
      return std::min(Segment(x, y, 8, 25, 19, 36), Segment(x, y, 19, 36, 40, 12)) - 3.5f;
    });
    add("Checkmark", c);
  }
  {
    Canvas2D c(32, 32);
    // A downward triangle: flat top at y = 10, apex at (16, 23).
    c.Fill(white,
           [](float x, float y) { return std::max(10.f - y, (std::abs(x - 16.f) - (23.f - y) * 0.923f) * 0.735f); });
    add("DropdownArrow", c);
  }
  {
    Canvas2D c(64, 64);
    c.Fill(white, Star(32, 33, 31, 12.5f));
    add("Star", c);
  }
  {
    // A pointer to the right: a triangle, tip at (58, 32), its back at x = 12.
    Canvas2D c(64, 64);
    c.Fill(white, [](float x, float y) {
      float back = 12.f - x;
      float upper = (x - 12.f) * 0.447f - (y - 10.f) * 0.894f;
      float lower = (x - 12.f) * 0.447f + (y - 54.f) * 0.894f;
      return std::max({back, upper, lower});
    });
    add("MarkerArrow", c);
  }
  {
    // The coin: a gold disc with a darker rim and a "$" from the bold font.
    Canvas2D c(64, 64);
    c.Fill(Color(0.82f, 0.53f, 0.05f, 1), [](float x, float y) { return Circle(x, y, 32, 32, 31); });
    c.Fill(Color(1.0f, 0.80f, 0.18f, 1), [](float x, float y) { return Circle(x, y, 32, 32, 26.5f); });
    std::vector<uint8_t> alpha;
    GlyphBitmap box;
    if (Font::Get(FontStyle::Bold).Rasterize('$', 40, alpha, box)) {
      int ox = 32 - box.width / 2, oy = 32 - box.height / 2;
      for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
          int X = ox + x, Y = oy + y;
          if (X < 0 || Y < 0 || X >= c.w || Y >= c.h) continue;
          c.Blend(X, Y, Color(0.60f, 0.36f, 0.02f, 1), float(alpha[size_t(y) * size_t(box.width) + size_t(x)]) / 255.f);
        }
    }
    add("DollarIcon", c);
  }
  textSprites_ = {"DollarIcon"};
}

}  // namespace ty::ui
