#pragma once
// Things the UI draws: images (sprites of the atlas, plain colours, horizontal or vertical fills,
// 9-sliced panels), raw images (a texture made at run time) and rich-text labels.
#include <glm/mat3x3.hpp>
#include <string>
#include <vector>

#include "platform/core/gameobject.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/rich_text.h"

namespace ty::ui {

// Where and how a graphic draws this frame.
struct DrawContext {
  glm::mat3 toScreen{1};  // the graphic's own space (canvas units, Y up) to window pixels
  Rect rect;              // the graphic's rectangle in its own space
  float canvasScale = 1;  // pixels per canvas unit
  float alpha = 1;        // from the canvas groups above
  bool clip = false;
  Vec4 clipRect{0};
  std::vector<UIQuad>* out = nullptr;
  // Appends a quad covering `local` (in the graphic's space).
  void Quad(const Rect& local, Vec4 uv, Color color, UITextureId texture) const;
};

class Graphic : public Component {
  TY_OBJECT(Graphic)
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
  // A surface the rest of the screen may lie on: a bar, a box or a strip under other things. What is
  // drawn above it is meant to be there; what it hides beneath it is an overlap (see UISystem).
  bool backdrop = false;

  // The colour a selectable's transition lays over this graphic, faded over `duration` real seconds.
  void CrossFadeColor(Color target, float duration, bool instant = false);
  Color Tint() const { return tint_; }
  // The colour drawn: color times the tint.
  Color DrawColor(float alpha) const;

  // ---- used by the UI system ----
  void StepTint(float realDt);
  virtual void Populate(const DrawContext& ctx) = 0;
  // Whether it would draw differently from its last Populate in the same place: a field it draws
  // from changed, or its tint is on its way. NoteDrawn takes note after a Populate.
  virtual bool ChangedSinceDrawn() const;
  virtual void NoteDrawn();

 private:
  Color tint_{1, 1, 1, 1}, tintFrom_{1, 1, 1, 1}, tintTo_{1, 1, 1, 1};
  float tintTime_ = 0, tintDuration_ = 0;
  Color drawnColor_{0, 0, 0, 0}, drawnTint_{0, 0, 0, 0};
  bool drawn_ = false;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical };

class Image : public Graphic {
  TY_OBJECT(Image)
 public:
  std::string sprite;  // a sprite of the atlas by name; empty: a plain colour
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;  // 0: from the left (bottom), 1: from the right (top)
  float fillAmount = 1;
  bool preserveAspect = false;
  float pixelsPerUnitMultiplier = 1;  // sliced margins are border / this, in canvas units

  void SetSprite(std::string name) { sprite = std::move(name); }
  // The sprite drawn, or nullptr (unknown names give one warning each).
  const Sprite* GetSprite() const;
  void Populate(const DrawContext& ctx) override;
  bool ChangedSinceDrawn() const override;
  void NoteDrawn() override;

 private:
  struct Fields {
    ImageType type;
    FillMethod fillMethod;
    int fillOrigin;
    float fillAmount;
    bool preserveAspect;
    float pixelsPerUnitMultiplier;
    bool operator==(const Fields&) const = default;
  };
  Fields Current() const { return {type, fillMethod, fillOrigin, fillAmount, preserveAspect, pixelsPerUnitMultiplier}; }
  std::string drawnSprite_;
  Fields drawnFields_{};
};

// Draws a texture made at run time (a downloaded picture, a render).
class RawImage : public Graphic {
  TY_OBJECT(RawImage)
 public:
  UITextureId texture = 0;
  Vec4 uvRect{0, 0, 1, 1};  // u0, v0, u1, v1
  void Populate(const DrawContext& ctx) override;
  bool ChangedSinceDrawn() const override;
  void NoteDrawn() override;

 private:
  UITextureId drawnTexture_ = 0;
  bool drawnKnown_ = false;  // whether the texture existed when drawn
  Vec4 drawnUv_{0};
};

class Text : public Graphic {
  TY_OBJECT(Text)
 public:
  std::string text;
  float fontSize = 36;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  bool bold = false;
  bool italic = false;
  bool richText = true;
  float lineSpacing = 0;  // extra, in ems

  // Room for the layout of a caption from the start (a text on an object that stays off until
  // mid-game wakes only then), and at waking for a longer one: a counter or a notification shown
  // for the first time lays out in place.
  Text();
  void SetText(std::string t) { text = std::move(t); }
  void Awake() override;
  // The layout in the rectangle of the last UI layout (or `box` when given).
  const TextLayout& Layout();
  const TextLayout& Layout(Vec2 box);
  // Without a width limit: the widest line and the total height.
  Vec2 PreferredSize();
  void Populate(const DrawContext& ctx) override;
  bool ChangedSinceDrawn() const override;
  void NoteDrawn() override;

 private:
  TextSettings Settings(Vec2 box) const;
  static bool SameLayout(const TextSettings& a, const TextSettings& b);
  TextLayout layout_;
  std::string cachedText_;
  TextSettings cachedSettings_;
  bool cached_ = false;
  std::string drawnText_;
  TextSettings drawnSettings_;  // its box is not compared: a new box comes from a new layout
};

}  // namespace ty::ui

TY_ENUM(ty::ui::ImageType, Simple, Sliced, Filled)
TY_ENUM(ty::ui::FillMethod, Horizontal, Vertical)
