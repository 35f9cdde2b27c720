/*
 * Turns codepoints into text metrics and glyph pixels. Advances are read in design units and
 * scaled by the caller's font size, while Glyph rasterises at a whole pixel size, copies the
 * coverage into the shared atlas and remembers the place under size and codepoint. The atlas packs
 * glyphs in shelves and doubles its texture when they run out. Each face holds one current pixel
 * size and one loaded glyph at a time, shared by Glyph and Rasterize without locks, so two threads
 * must not use a font at once.
 */
#include "platform/ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/core/block_pool.h"
#include "platform/core/log.h"

namespace ty::ui {

namespace {

// FreeType's memory comes from the block pool: rendering a glyph frees and allocates its bitmap
// and working buffers every time, and the pool hands the same blocks back.
void* PoolAlloc(FT_Memory, long size) { return block_pool::AllocateSized(size_t(size)); }
void PoolFree(FT_Memory, void* block) { block_pool::FreeSized(block); }
void* PoolRealloc(FT_Memory, long, long size, void* block) { return block_pool::ReallocateSized(block, size_t(size)); }

FT_Library Library() {
  // Static because FreeType keeps the pointer to this record for as long as the library lives.
  static FT_MemoryRec_ memory{nullptr, PoolAlloc, PoolFree, PoolRealloc};
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_New_Library(&memory, &l) != 0) {
      Log::Error("ui: FreeType could not start; text will not be drawn");
      return FT_Library(nullptr);
    }
    // A library made with FT_New_Library has no modules yet; without the font drivers and
    // renderers added here no face would open.
    FT_Add_Default_Modules(l);
    FT_Set_Default_Properties(l);
    return l;
  }();
  return lib;
}

constexpr size_t kGlyphRoom = 2048;        // slots at load: a few hundred glyphs at a few sizes per face
constexpr size_t kRasterRoom = 160 * 160;  // one glyph's coverage, up to a large title's

// Folds the high half of the product into the low bits, which are the ones the callers' mask
// keeps. The pixel size sits above bit 32 and a product carries only upwards, so without the fold
// one letter would start at the same slot at every size.
size_t SlotOf(uint64_t key) {
  uint64_t h = key * 0x9E3779B97F4A7C15ull;
  return size_t(h ^ (h >> 32));
}

// The faces ship with the content, so every build (the browser's too) draws the same letters.
std::string FontPath(FontStyle s) {
  const char* file = "DejaVuSans.ttf";
  switch (s) {
    case FontStyle::Bold: file = "DejaVuSans-Bold.ttf"; break;
    case FontStyle::Italic: file = "DejaVuSans-Oblique.ttf"; break;
    case FontStyle::BoldItalic: file = "DejaVuSans-BoldOblique.ttf"; break;
    default: break;
  }
  return std::string(TY_CONTENT_DIR) + "/fonts/" + file;
}

}  // namespace

Font& Font::Get(FontStyle style) {
  // Fonts live for the whole process (the glyph atlas refers to them).
  static Font* fonts[4] = {};
  int i = int(style) & 3;
  if (!fonts[i]) {
    std::string path = FontPath(FontStyle(i));
    // The oblique faces are optional (the content ships the upright ones): italics fall back to those.
    std::error_code ec;
    if ((i & 2) && !std::filesystem::is_regular_file(path, ec)) {
      // Dropping bit 2 turns BoldItalic (3) into Bold (1) and Italic (2) into Regular (0), so the
      // recursion goes one step deep. Both entries then point to one Font, sharing its glyph
      // cache.
      fonts[i] = &Get(FontStyle(i & 1));
    } else {
      // An upright face that fails to open is kept all the same, so its error is logged once and
      // later calls get the fallback metrics.
      fonts[i] = new Font(path);
      if (!fonts[i]->Loaded() && (i & 2)) {
        delete fonts[i];
        fonts[i] = &Get(FontStyle(i & 1));
      }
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
  advances_.assign(kDenseAdvances, -1.f);
  // The probes wrap with a mask, so the slot count must stay a power of two: kGlyphRoom is one,
  // and AddGlyph only doubles it.
  glyphs_.resize(kGlyphRoom);
  raster_.reserve(kRasterRoom);
  float em = float(std::max<int>(face->units_per_EM, 1));
  ascender_ = float(face->ascender) / em;
  descender_ = float(face->descender) / em;
  lineHeight_ = float(face->height) / em;
  // The descender is negative, so the subtraction adds the depth below the baseline to the height
  // above it.
  if (lineHeight_ <= 0) lineHeight_ = ascender_ - descender_;
}

Font::~Font() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

// Gives the pen's step in the units of `size`: 1024 design units in an em of 2048 are 0.5, or 10
// at size 20. Without a face, or when FreeType fails, it is 0.55 em.
float Font::Advance(uint32_t cp, float size) {
  if (cp < advances_.size() && advances_[cp] >= 0) return advances_[cp] * size;
  float adv = 0.55f;
  if (face_) {
    FT_Face face = static_cast<FT_Face>(face_);
    FT_UInt index = FT_Get_Char_Index(face, cp);
    FT_Fixed a = 0;
    // FT_LOAD_NO_SCALE returns design units, so the pixel size Glyph last set on the face has no
    // influence on the layout.
    if (FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &a) == 0)
      adv = float(a) / float(std::max<int>(face->units_per_EM, 1));
  }
  if (cp < advances_.size()) advances_[cp] = adv;
  return adv * size;
}

// Linear probing. Slots are never freed one by one, so the first empty slot proves the key absent,
// and AddGlyph keeps a quarter of the table empty, so the loop ends.
GlyphBitmap* Font::FindGlyph(uint64_t key) {
  if (glyphs_.empty()) return nullptr;
  size_t mask = glyphs_.size() - 1;
  for (size_t i = SlotOf(key) & mask;; i = (i + 1) & mask) {
    if (glyphs_[i].key == key) return &glyphs_[i].glyph;
    if (glyphs_[i].key == 0) return nullptr;
  }
}

// The key must not be in the table yet, as no check is made here. The pointer returned, like those
// from FindGlyph, is good only until the table next grows. With 2048 slots that happens on adding
// glyph 1537.
GlyphBitmap* Font::AddGlyph(uint64_t key, const GlyphBitmap& g) {
  if ((glyphCount_ + 1) * 4 > glyphs_.size() * 3) {  // over three quarters full: twice the room
    std::vector<GlyphSlot> old(glyphs_.size() * 2);
    // After the swap glyphs_ is the larger, empty table. Every entry is placed afresh because the
    // mask, and with it the slot, has changed; the doubled table has room enough not to grow again
    // meanwhile.
    old.swap(glyphs_);
    glyphCount_ = 0;
    for (const GlyphSlot& s : old)
      if (s.key) AddGlyph(s.key, s.glyph);
  }
  size_t mask = glyphs_.size() - 1;
  size_t i = SlotOf(key) & mask;
  while (glyphs_[i].key != 0) i = (i + 1) & mask;
  glyphs_[i] = GlyphSlot{key, g};
  ++glyphCount_;
  return &glyphs_[i].glyph;
}

// A glyph that FreeType cannot load or draw is cached as a blank one and not tried again. A full
// atlas or a refused pixel size returns nullptr before anything is cached, so the next call tries
// once more.
const GlyphBitmap* Font::Glyph(uint32_t cp, int pixelSize) {
  if (!face_ || pixelSize <= 0) return nullptr;
  pixelSize = std::min(pixelSize, 512);
  uint64_t key = ((uint64_t(uint32_t(pixelSize)) << 32) | cp) + 1;
  if (GlyphBitmap* known = FindGlyph(key)) return known;

  FT_Face face = static_cast<FT_Face>(face_);
  if (currentPixelSize_ != pixelSize) {
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) return nullptr;
    currentPixelSize_ = pixelSize;
  }
  GlyphBitmap g;
  if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) {
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap* out = nullptr;
    FT_Bitmap own{};
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      // Drawn into the font's own buffer, as FreeType's renderer would draw it (the same box,
      // rounded out to whole pixels), without the bitmap it allocates for every glyph.
      FT_BBox box;
      FT_Outline_Get_CBox(&slot->outline, &box);
      // Outline units are 1/64 pixel, so clearing the low six bits rounds down and adding 63 first
      // rounds up. A box from -10 to 530 becomes -64 to 576: ten pixels wide, with left at -1.
      FT_Pos x0 = box.xMin & ~FT_Pos(63), y0 = box.yMin & ~FT_Pos(63);
      FT_Pos x1 = (box.xMax + 63) & ~FT_Pos(63), y1 = (box.yMax + 63) & ~FT_Pos(63);
      own.width = unsigned((x1 - x0) >> 6);
      own.rows = unsigned((y1 - y0) >> 6);
      own.pitch = int(own.width);
      own.num_grays = 256;
      own.pixel_mode = FT_PIXEL_MODE_GRAY;
      g.left = int(x0 >> 6);
      g.top = int(y1 >> 6);
      if (own.width > 0 && own.rows > 0) {
        // Cleared for each glyph, as FreeType draws only the covered spans and the last glyph's
        // coverage would show between them.
        raster_.assign(size_t(own.width) * own.rows, 0);
        own.buffer = raster_.data();
        // FreeType draws into the bitmap from the origin, so the box's corner is moved there;
        // g.left and g.top already hold the offset that this takes away.
        FT_Outline_Translate(&slot->outline, -x0, -y0);
        if (FT_Outline_Get_Bitmap(Library(), &slot->outline, &own) == 0) out = &own;
      }
    } else if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      out = &slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
    }
    static const FT_Bitmap kBlank{};
    const FT_Bitmap& bm = out ? *out : kBlank;
    if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      int x = 0, y = 0;
      GlyphAtlas& atlas = GlyphAtlas::Get();
      if (!atlas.Allocate(int(bm.width), int(bm.rows), x, y)) return nullptr;
      // Fetched after Allocate, which may have grown the atlas: the row length used below must be
      // the new width.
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
  return AddGlyph(key, g);
}

bool Font::Rasterize(uint32_t cp, int pixelSize, std::vector<uint8_t>& alpha, GlyphBitmap& box) {
  if (!face_ || pixelSize <= 0) return false;
  FT_Face face = static_cast<FT_Face>(face_);
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::min(pixelSize, 512))) != 0) return false;
  // Keeps the note in step with the face; otherwise the next Glyph call could skip setting its
  // size and draw at this one.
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

// Fills shelves from left to right, each as high as its tallest block, and starts over after each
// growth. A 10 x 14 block placed at x = 1 puts the next one at x = 12.
bool GlyphAtlas::Allocate(int w, int h, int& x, int& y) {
  for (;;) {
    int W = Width(), H = Height();
    // A block wider than an empty shelf must grow the atlas first, since opening new shelves would
    // never make it fit.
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
  // Testing the width is enough: the atlas starts square at 512 and both sides double together, so
  // it grows twice at most.
  if (t->width >= kMaxSize) {
    static bool warned = false;
    if (!warned) Log::Warn("ui: the glyph atlas is full; further glyphs are not drawn");
    warned = true;
    return false;
  }
  int nw = t->width * 2, nh = t->height * 2;
  std::vector<uint8_t> px(size_t(nw) * size_t(nh) * 4, 0);
  // Copied row by row because each row is now twice as long; the new right half and the rows below
  // stay transparent.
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
