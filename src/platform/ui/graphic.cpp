/*
 * Turns UI graphics into quads for the draw list and tells when they need drawing again. A
 * graphic's Populate works out rectangles in local units, Y up, with their texture coordinates,
 * and DrawContext::Quad carries each into window pixels, Y down. Colours are multiplied by a tint,
 * which CrossFadeColor aims and StepTint moves, and by the context's alpha. NoteDrawn copies the
 * state just drawn and ChangedSinceDrawn compares against that copy, so a new field that alters
 * the look has to go into both.
 */
#include "platform/ui/graphic.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/core/log.h"

namespace ty::ui {

void DrawContext::Quad(const Rect& local, Vec4 uv, Color c, UITextureId texture) const {
  if (!out || local.width <= 0 || local.height <= 0 || c.a <= 0) return;
  // These columns show where local +x and +y land on the screen, so their lengths are the scale
  // along each axis. A quad holds only a size and an angle, so shear is not carried over.
  Vec2 ax(toScreen[0]), ay(toScreen[1]);
  float sx = glm::length(ax), sy = glm::length(ay);
  if (sx <= 1e-9f || sy <= 1e-9f) return;
  UIQuad q;
  // The centre is what gets transformed, because a quad turns about its centre and its position is
  // the corner before rotation.
  Vec2 centre(toScreen * Vec3(local.Center(), 1));
  q.size = Vec2(local.width * sx, local.height * sy);
  q.position = centre - q.size * 0.5f;
  // Local +x gives the on-screen angle; a local +y that points down the screen means a mirror image.
  q.rotation = std::atan2(ax.y, ax.x) * kRad2Deg;
  if (std::abs(q.rotation) < 1e-4f) q.rotation = 0;
  // Upright, ax is (1, 0) and ay is (0, -1), and the cross product is -1. A positive one means a
  // mirror image, which rotation alone cannot express, so the texture is flipped top to bottom.
  if (ax.x * ay.y - ax.y * ay.x > 0) std::swap(uv.y, uv.w);
  q.uv = uv;
  q.color = c;
  q.texture = texture;
  q.clip = clip;
  q.clipRect = clipRect;
  out->push_back(q);
}

// ---- Graphic ----

TY_REGISTER(Graphic) {
  t.Base<Component>().Role(TypeInfo::kRoleGraphic);
  t.Field("color", &Graphic::color);
  t.Field("raycastTarget", &Graphic::raycastTarget);
  t.Field("backdrop", &Graphic::backdrop);
}

void Graphic::CrossFadeColor(Color target, float duration, bool instant) {
  if (instant || duration <= 0) {
    tint_ = tintFrom_ = tintTo_ = target;
    tintTime_ = tintDuration_ = 0;
    return;
  }
  // Asking again for the same target, even every frame, leaves a running fade alone instead of
  // restarting its clock.
  if (target == tintTo_) return;
  // Starts from the tint of this moment, so a fade that interrupts another carries on without a
  // jump.
  tintFrom_ = tint_;
  tintTo_ = target;
  tintTime_ = 0;
  tintDuration_ = duration;
}

void Graphic::StepTint(float dt) {
  if (tintDuration_ <= 0) return;
  tintTime_ += dt;
  float k = Clamp01(tintTime_ / tintDuration_);
  tint_ = Color(tintFrom_.r + (tintTo_.r - tintFrom_.r) * k, tintFrom_.g + (tintTo_.g - tintFrom_.g) * k,
                tintFrom_.b + (tintTo_.b - tintFrom_.b) * k, tintFrom_.a + (tintTo_.a - tintFrom_.a) * k);
  // A duration of 0 marks the fade as over. The last tint still gets drawn, because it differs
  // from drawnTint_.
  if (k >= 1) tintDuration_ = 0;
}

bool Graphic::ChangedSinceDrawn() const {
  return !drawn_ || tintDuration_ > 0 || drawnColor_ != color || drawnTint_ != tint_;
}

void Graphic::NoteDrawn() {
  drawn_ = true;
  drawnColor_ = color;
  drawnTint_ = tint_;
}

Color Graphic::DrawColor(float alpha) const {
  return Color(color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a * alpha);
}

// ---- Image ----

TY_REGISTER(Image) {
  t.Base<Graphic>();
  t.Field("sprite", &Image::sprite);
  t.Field("type", &Image::type);
  t.Field("fillMethod", &Image::fillMethod);
  t.Field("fillOrigin", &Image::fillOrigin);
  t.Field("fillAmount", &Image::fillAmount);
  t.Field("preserveAspect", &Image::preserveAspect);
  t.Field("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier);
}

const Sprite* Image::GetSprite() const {
  if (sprite.empty()) return nullptr;
  const Sprite* s = SpriteAtlas::Get().Find(sprite);
  if (!s) {
    static std::unordered_set<std::string> warned;
    // The set is shared by all images, so a missing sprite is reported once per name and not on
    // every draw.
    if (warned.insert(sprite).second) Log::Warn("ui: no sprite \"{}\" (image on \"{}\")", sprite, gameObject()->Path());
  }
  return s;
}

void Image::Populate(const DrawContext& ctx) {
  const Sprite* sp = GetSprite();
  // Without a sprite, or with an unknown one, the image is a plain rectangle in its colour.
  UITextureId tex = sp ? sp->texture : 0;
  Vec4 uv = sp ? sp->UV() : Vec4(0, 0, 1, 1);
  Color c = DrawColor(ctx.alpha);
  Rect r = ctx.rect;
  if (preserveAspect && sp && sp->width > 0 && sp->height > 0 && r.width > 0 && r.height > 0) {
    float aspect = float(sp->width) / float(sp->height);
    // A square sprite in a 100 x 50 rectangle has aspect 1 against 2, so the width becomes 50 and
    // x moves by 25 to keep it centred.
    if (r.width / r.height > aspect) {
      float w = r.height * aspect;
      r.x += (r.width - w) * 0.5f;
      r.width = w;
    } else {
      float h = r.width / aspect;
      r.y += (r.height - h) * 0.5f;
      r.height = h;
    }
  }
  switch (type) {
    case ImageType::Filled: {
      // The quad and its UVs are cut by the same fraction, so the picture is uncovered and not
      // squeezed. For a full texture 200 wide, 0.25 from the right gives a quad 50 wide, 150
      // further along, with u from 0.75 to 1. An origin other than 1 counts as left or bottom.
      float f = Clamp01(fillAmount);
      if (f <= 0) return;
      Rect q = r;
      Vec4 u = uv;
      if (fillMethod == FillMethod::Horizontal) {
        q.width = r.width * f;
        if (fillOrigin == 1) {
          q.x = r.x + r.width - q.width;
          u.x = uv.z - (uv.z - uv.x) * f;
        } else {
          u.z = uv.x + (uv.z - uv.x) * f;
        }
      } else {
        q.height = r.height * f;
        if (fillOrigin == 1) {  // from the top: texture rows start at the top
          q.y = r.y + r.height - q.height;
          u.w = uv.y + (uv.w - uv.y) * f;
        } else {
          // Texture rows run down, so filling from the bottom moves the upper v: 0.25 of a full
          // texture shows v from 0.75 to 1.
          u.y = uv.w - (uv.w - uv.y) * f;
        }
      }
      ctx.Quad(q, u, c, tex);
      return;
    }
    case ImageType::Sliced: {
      // Without a border there is nothing to slice, and the plain quad after the switch is drawn.
      if (!sp || sp->border == Vec4(0)) break;
      // The multiplier changes only the margins on screen: 2 halves them, while the pixels taken
      // from the sprite stay the same.
      float k = pixelsPerUnitMultiplier > 0 ? 1.f / pixelsPerUnitMultiplier : 1.f;
      float L = sp->border.x * k, B = sp->border.y * k, R = sp->border.z * k, T = sp->border.w * k;
      // Margins larger than the rectangle shrink together.
      float sxm = L + R > r.width && L + R > 0 ? r.width / (L + R) : 1.f;
      float sym = B + T > r.height && B + T > 0 ? r.height / (B + T) : 1.f;
      // Margins of 30 and 30 in a width of 40 are scaled by 2/3 to 20 each, which leaves the
      // middle column no width, and Quad skips empty cells.
      L *= sxm;
      R *= sxm;
      B *= sym;
      T *= sym;
      float xs[4] = {r.x, r.x + L, r.x + r.width - R, r.x + r.width};
      float ys[4] = {r.y, r.y + B, r.y + r.height - T, r.y + r.height};  // Y up
      float W = float(sp->width), H = float(sp->height);
      float pxs[4] = {0, sp->border.x, W - sp->border.z, W};
      float pys[4] = {H, H - sp->border.y, sp->border.w, 0};  // sprite rows run down
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          Rect q{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
          // ys climbs while pys falls, so pys[j + 1] is the cell's upper row and goes first. With
          // a height of 32 and a bottom border of 8, the lowest cells take rows 24 to 32.
          ctx.Quad(q, sp->UV(pxs[i], pys[j + 1], pxs[i + 1], pys[j]), c, tex);
        }
      return;
    }
    case ImageType::Simple: break;
  }
  ctx.Quad(r, uv, c, tex);
}

bool Image::ChangedSinceDrawn() const {
  return Graphic::ChangedSinceDrawn() || drawnSprite_ != sprite || !(drawnFields_ == Current());
}

void Image::NoteDrawn() {
  Graphic::NoteDrawn();
  drawnSprite_ = sprite;
  drawnFields_ = Current();
}

// ---- RawImage ----

TY_REGISTER(RawImage) {
  t.Base<Graphic>();
  t.Field("uvRect", &RawImage::uvRect);
}

void RawImage::Populate(const DrawContext& ctx) {
  // A destroyed or unknown texture falls back to plain white, so the rectangle is still drawn in
  // its colour.
  UITextureId tex = UITextures::Get(texture) ? texture : 0;
  ctx.Quad(ctx.rect, uvRect, DrawColor(ctx.alpha), tex);
}

// A texture made (or destroyed) under the same id draws differently too.
bool RawImage::ChangedSinceDrawn() const {
  return Graphic::ChangedSinceDrawn() || drawnTexture_ != texture || drawnUv_ != uvRect ||
         drawnKnown_ != (UITextures::Get(texture) != nullptr);
}

void RawImage::NoteDrawn() {
  Graphic::NoteDrawn();
  drawnTexture_ = texture;
  drawnUv_ = uvRect;
  drawnKnown_ = UITextures::Get(texture) != nullptr;
}

// ---- Text ----

TY_REGISTER(Text) {
  t.Base<Graphic>();
  t.Field("text", &Text::text);
  t.Field("fontSize", &Text::fontSize);
  t.Field("alignment", &Text::alignment);
  t.Field("wrap", &Text::wrap);
  t.Field("bold", &Text::bold);
  t.Field("italic", &Text::italic);
  t.Field("richText", &Text::richText);
  t.Field("lineSpacing", &Text::lineSpacing);
}

TextSettings Text::Settings(Vec2 box) const {
  TextSettings s;
  s.fontSize = std::max(0.f, fontSize);
  s.color = color;
  // The bits match FontStyle: bold 1, italic 2, both 3.
  s.style = FontStyle((bold ? 1 : 0) | (italic ? 2 : 0));
  s.richText = richText;
  s.wrap = wrap;
  s.alignment = alignment;
  s.box = box;
  s.lineSpacing = lineSpacing;
  return s;
}

namespace {
constexpr size_t kTextRoom = 24;  // glyphs: "Mission Complete!", "Combo x12", a balance with its coin
}  // namespace

Text::Text() {
  layout_.glyphs.reserve(kTextRoom);
  layout_.lines.reserve(2);
  cachedText_.reserve(kTextRoom);
  drawnText_.reserve(kTextRoom);
}

void Text::Awake() {
  // The text may by now be longer than the constructor's room; reserving less than is already
  // there changes nothing.
  layout_.glyphs.reserve(std::max(text.size(), kTextRoom));
  cachedText_.reserve(std::max(text.size(), kTextRoom));
  drawnText_.reserve(std::max(text.size(), kTextRoom));
}

const TextLayout& Text::Layout() {
  auto* rt = GetComponent<RectTransform>();
  return Layout(rt && rt->LaidOut() ? rt->Size() : Vec2(0));
}

// Leaves out the box, which Layout compares by itself and the drawn-state check sets to 0 on both
// sides. A new setting that affects layout must be added here, or Layout would go on returning the
// old result.
bool Text::SameLayout(const TextSettings& a, const TextSettings& b) {
  return a.fontSize == b.fontSize && a.color == b.color && a.style == b.style && a.richText == b.richText &&
         a.wrap == b.wrap && a.alignment == b.alignment && a.lineSpacing == b.lineSpacing;
}

bool Text::ChangedSinceDrawn() const {
  return Graphic::ChangedSinceDrawn() || drawnText_ != text || !SameLayout(drawnSettings_, Settings(Vec2(0)));
}

void Text::NoteDrawn() {
  Graphic::NoteDrawn();
  drawnText_ = text;
  drawnSettings_ = Settings(Vec2(0));
}

// Lays the text out only when the text, a setting or the box differs from last time. The reference
// is to the one cached layout, so a later call with another box overwrites what it shows.
const TextLayout& Text::Layout(Vec2 box) {
  TextSettings s = Settings(box);
  bool same = cached_ && cachedText_ == text && SameLayout(cachedSettings_, s) && cachedSettings_.box == s.box;
  if (!same) {
    LayoutText(text, s, layout_);
    cachedText_ = text;
    cachedSettings_ = s;
    cached_ = true;
  }
  return layout_;
}

Vec2 Text::PreferredSize() {
  TextSettings s = Settings(Vec2(0));
  // Measures the lines unwrapped, in storage of its own, so the cached layout stays valid for
  // drawing.
  s.wrap = false;
  static thread_local TextLayout measure;  // its storage serves every measurement
  LayoutText(text, s, measure);
  return measure.size;
}

void Text::Populate(const DrawContext& ctx) {
  if (text.empty()) return;
  const TextLayout& L = Layout(ctx.rect.Size());
  float left = ctx.rect.x, top = ctx.rect.y + ctx.rect.height;  // the box's top-left, Y up
  Color tint = Tint();
  UITextureId glyphTex = GlyphAtlas::Get().Texture();
  for (const LaidGlyph& g : L.glyphs) {
    if (!g.visible) continue;
    if (g.sprite) {
      Vec4 b = g.SpriteBox();
      // The sprite's box is measured down from the top, while a Rect starts at its lower edge:
      // with top 100, an offset of 10 and a height of 20, y is 70.
      Rect q{left + b.x, top - (b.y + b.w), b.z, b.w};
      Color c(g.color.r * tint.r, g.color.g * tint.g, g.color.b * tint.b, g.color.a * color.a * tint.a * ctx.alpha);
      ctx.Quad(q, g.sprite->UV(), c, g.sprite->texture);
      continue;
    }
    // Glyphs are rasterised at their size on screen: size 15 at a canvas scale of 1.5 is 22.5,
    // rounded to 23. Dividing by the rounded size below (23 / 15 pixels per unit) keeps the glyph
    // at its laid-out size.
    int px = int(std::lround(g.size * ctx.canvasScale));
    if (px < 1) continue;
    const GlyphBitmap* bm = Font::Get(g.style).Glyph(g.codepoint, px);
    if (!bm || bm->width == 0 || bm->height == 0) continue;
    float ppu = float(px) / g.size;  // glyph pixels per canvas unit
    float w = float(bm->width) / ppu, h = float(bm->height) / ppu;
    float gx = left + g.x + float(bm->left) / ppu;
    float gtop = top - (g.baseline - float(bm->top) / ppu);
    // Read after Glyph, which may just have grown the atlas: x = 256 is u 0.5 at a width of 512
    // but 0.25 at 1024.
    const UITexture* at = UITextures::Get(glyphTex);
    Vec4 uv(float(bm->x) / float(at->width), float(bm->y) / float(at->height),
            float(bm->x + bm->width) / float(at->width), float(bm->y + bm->height) / float(at->height));
    Color c(g.color.r * tint.r, g.color.g * tint.g, g.color.b * tint.b, g.color.a * tint.a * ctx.alpha);
    ctx.Quad(Rect{gx, gtop - h, w, h}, uv, c, glyphTex);
  }
}

}  // namespace ty::ui
