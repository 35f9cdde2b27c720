#include "platform/ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstring>

#include "platform/core/log.h"

namespace ty::ui {

namespace {

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) {
      Log::Error("ui: FreeType could not start; text will not be drawn");
      return FT_Library(nullptr);
    }
    return l;
  }();
  return lib;
}

const char* FontPath(FontStyle s) {
  switch (s) {
    case FontStyle::Bold: return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    case FontStyle::Italic: return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
    case FontStyle::BoldItalic: return "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
    default: return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  }
}

}  // namespace

Font& Font::Get(FontStyle style) {
  // Fonts live for the whole process (the glyph atlas refers to them).
  static Font* fonts[4] = {};
  int i = int(style) & 3;
  if (!fonts[i]) {
    std::string path = FontPath(FontStyle(i));
    fonts[i] = new Font(path);
    // The oblique faces are optional: fall back to the upright ones.
    if (!fonts[i]->Loaded() && (i & 2)) {
      delete fonts[i];
      fonts[i] = &Get(FontStyle(i & 1));
    }
  }
  return *fonts[i];
}

Font::Font(const std::string& path) {
  FT_Library lib = Library();
  if (!lib) return;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0 || !face) {
    Log::Error("ui: cannot open the font {}; text lays out with fallback metrics and is not drawn", path);
    return;
  }
  face_ = face;
  float em = float(std::max<int>(face->units_per_EM, 1));
  ascender_ = float(face->ascender) / em;
  descender_ = float(face->descender) / em;
  lineHeight_ = float(face->height) / em;
  if (lineHeight_ <= 0) lineHeight_ = ascender_ - descender_;
}

Font::~Font() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

float Font::Advance(uint32_t cp, float size) {
  auto it = advances_.find(cp);
  if (it != advances_.end()) return it->second * size;
  float adv = 0.55f;
  if (face_) {
    FT_Face face = static_cast<FT_Face>(face_);
    FT_UInt index = FT_Get_Char_Index(face, cp);
    FT_Fixed a = 0;
    if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &a) == 0)
      adv = float(a) / float(std::max<int>(face->units_per_EM, 1));
  }
  advances_.emplace(cp, adv);
  return adv * size;
}

const GlyphBitmap* Font::Glyph(uint32_t cp, int pixelSize) {
  if (!face_ || pixelSize <= 0) return nullptr;
  pixelSize = std::min(pixelSize, 512);
  uint64_t key = (uint64_t(uint32_t(pixelSize)) << 32) | cp;
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return &it->second;

  FT_Face face = static_cast<FT_Face>(face_);
  if (currentPixelSize_ != pixelSize) {
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) return nullptr;
    currentPixelSize_ = pixelSize;
  }
  GlyphBitmap g;
  if (FT_Load_Char(face, cp, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      int x = 0, y = 0;
      GlyphAtlas& atlas = GlyphAtlas::Get();
      if (!atlas.Allocate(int(bm.width), int(bm.rows), x, y)) return nullptr;
      UITexture* tex = UITextures::Mutable(atlas.Texture());
      for (unsigned r = 0; r < bm.rows; ++r) {
        const uint8_t* src = bm.buffer + ptrdiff_t(r) * bm.pitch;
        uint8_t* dst = &tex->rgba[(size_t(y + int(r)) * size_t(tex->width) + size_t(x)) * 4];
        for (unsigned c = 0; c < bm.width; ++c) {
          dst[c * 4 + 0] = 255;
          dst[c * 4 + 1] = 255;
          dst[c * 4 + 2] = 255;
          dst[c * 4 + 3] = src[c];
        }
      }
      UITextures::Touch(atlas.Texture());
      g.x = x;
      g.y = y;
      g.width = int(bm.width);
      g.height = int(bm.rows);
    }
  }
  return &glyphs_.emplace(key, g).first->second;
}

bool Font::Rasterize(uint32_t cp, int pixelSize, std::vector<uint8_t>& alpha, GlyphBitmap& box) {
  if (!face_ || pixelSize <= 0) return false;
  FT_Face face = static_cast<FT_Face>(face_);
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::min(pixelSize, 512))) != 0) return false;
  currentPixelSize_ = std::min(pixelSize, 512);
  if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) return false;
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  box = GlyphBitmap{0, 0, int(bm.width), int(bm.rows), face->glyph->bitmap_left, face->glyph->bitmap_top};
  alpha.assign(size_t(bm.width) * bm.rows, 0);
  for (unsigned r = 0; r < bm.rows; ++r)
    std::memcpy(&alpha[size_t(r) * bm.width], bm.buffer + ptrdiff_t(r) * bm.pitch, bm.width);
  return true;
}

// ---- glyph atlas ----

GlyphAtlas& GlyphAtlas::Get() {
  static GlyphAtlas* a = new GlyphAtlas();
  return *a;
}

GlyphAtlas::GlyphAtlas() { texture_ = UITextures::Create(512, 512); }

int GlyphAtlas::Width() const { return UITextures::Get(texture_)->width; }
int GlyphAtlas::Height() const { return UITextures::Get(texture_)->height; }

bool GlyphAtlas::Allocate(int w, int h, int& x, int& y) {
  for (;;) {
    int W = Width(), H = Height();
    if (w + 2 > W) {
      if (!Grow()) return false;
      continue;
    }
    if (shelfX_ + w + 1 > W) {  // next shelf
      shelfY_ += shelfH_ + 1;
      shelfX_ = 1;
      shelfH_ = 0;
    }
    if (shelfY_ + h + 1 > H) {
      if (!Grow()) return false;
      continue;
    }
    x = shelfX_;
    y = shelfY_;
    shelfX_ += w + 1;
    shelfH_ = std::max(shelfH_, h);
    return true;
  }
}

bool GlyphAtlas::Grow() {
  UITexture* t = UITextures::Mutable(texture_);
  if (t->width >= kMaxSize) {
    static bool warned = false;
    if (!warned) Log::Warn("ui: the glyph atlas is full; further glyphs are not drawn");
    warned = true;
    return false;
  }
  int nw = t->width * 2, nh = t->height * 2;
  std::vector<uint8_t> px(size_t(nw) * size_t(nh) * 4, 0);
  for (int r = 0; r < t->height; ++r)
    std::memcpy(&px[size_t(r) * size_t(nw) * 4], &t->rgba[size_t(r) * size_t(t->width) * 4], size_t(t->width) * 4);
  // Placed glyphs keep their pixel places; the shelves continue to the right of the old width.
  t->rgba = std::move(px);
  t->width = nw;
  t->height = nh;
  UITextures::Touch(texture_);
  return true;
}

}  // namespace ty::ui
