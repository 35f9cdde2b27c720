#pragma once
// UI fonts: DejaVu Sans (regular, bold, oblique, bold oblique) through FreeType, with glyphs rasterised
// lazily into one shared glyph atlas. A glyph met for the first time mid-game (a new digit of a
// counter, a notification's first words) allocates nothing: the caches get their room when the font
// loads and FreeType works in memory it reuses. Metrics come from the font's design units, so text lays out the
// same whatever pixel size it is drawn at, and headless runs lay out exactly like windowed ones.
// A missing font file gives one error line and fallback metrics (text then lays out but draws nothing).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/draw_list.h"

namespace ty::ui {

enum class FontStyle : uint8_t { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

// A glyph in the glyph atlas, at one pixel size.
struct GlyphBitmap {
  int x = 0, y = 0;           // top-left in the atlas
  int width = 0, height = 0;  // 0 for blank glyphs (space)
  int left = 0, top = 0;      // bitmap offset from the pen: right, and up from the baseline
};

class Font {
 public:
  static Font& Get(FontStyle style);
  bool Loaded() const { return face_ != nullptr; }

  // Metrics in the units of `size` (the font size: one em).
  float Advance(uint32_t codepoint, float size);
  float Ascender(float size) const { return ascender_ * size; }
  float Descender(float size) const { return descender_ * size; }  // negative: below the baseline
  float LineHeight(float size) const { return lineHeight_ * size; }

  // The glyph rasterised at `pixelSize` (pixels per em); nullptr if it cannot be (no font, atlas full).
  const GlyphBitmap* Glyph(uint32_t codepoint, int pixelSize);
  // The coverage of one glyph outside the atlas (for generated sprites); false without a font.
  bool Rasterize(uint32_t codepoint, int pixelSize, std::vector<uint8_t>& alpha, GlyphBitmap& box);

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

 private:
  explicit Font(const std::string& path);
  void* face_ = nullptr;  // FT_Face
  float ascender_ = 0.76f, descender_ = -0.24f, lineHeight_ = 1.17f;
  // Em fractions of the codepoints below kDenseAdvances (negative: not read yet); others are read
  // from the font each time.
  static constexpr uint32_t kDenseAdvances = 0x800;
  std::vector<float> advances_;
  // Rasterised glyphs, open addressing on (pixel size << 32) | codepoint + 1 (0: an empty slot).
  struct GlyphSlot {
    uint64_t key = 0;
    GlyphBitmap glyph;
  };
  std::vector<GlyphSlot> glyphs_;
  size_t glyphCount_ = 0;
  GlyphBitmap* FindGlyph(uint64_t key);
  GlyphBitmap* AddGlyph(uint64_t key, const GlyphBitmap& g);
  std::vector<uint8_t> raster_;  // the coverage of the glyph being drawn
  int currentPixelSize_ = 0;
};

// The shared glyph atlas: white RGBA pixels whose alpha is the glyph's coverage.
class GlyphAtlas {
 public:
  static GlyphAtlas& Get();
  UITextureId Texture() const { return texture_; }
  // Reserves a w x h block (with a 1-pixel gap); false when the atlas is full at its largest size.
  bool Allocate(int w, int h, int& x, int& y);
  int Width() const;
  int Height() const;
  static constexpr int kMaxSize = 2048;

 private:
  GlyphAtlas();
  bool Grow();
  UITextureId texture_ = 0;
  int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
};

}  // namespace ty::ui
