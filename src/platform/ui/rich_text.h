#pragma once
// Rich-text layout for UI labels.
//
// Tags (anything else between < and > is shown as written):
//   <sprite="DollarIcon" index=0>  an inline sprite one em high (the coin icon); also <sprite=0>
//                                 (the text sprites in order) and <sprite name="Knob">; tint=1 takes
//                                 the text colour, color=#rrggbb gives one
//   <color=#rrggbb> <color=#rrggbbaa> <color=red> ... </color>
//   <size=N> (font units), <size=N%>, <size=+N> / <size=-N> ... </size>
//   <b> ... </b>, <i> ... </i>, <br>
// Layout is in the label's units (canvas units): x right from the left of the box, y down from its top.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/sprite_atlas.h"
#include "platform/ui/types.h"

namespace ty::ui {

struct TextSettings {
  float fontSize = 36;
  Color color{1, 1, 1, 1};
  FontStyle style = FontStyle::Regular;
  bool richText = true;
  bool wrap = true;
  TextAnchor alignment = TextAnchor::UpperLeft;
  Vec2 box{0, 0};         // the label's width and height; a width of 0 never wraps
  float lineSpacing = 0;  // extra space between lines, in ems of fontSize
};

struct LaidGlyph {
  uint32_t codepoint = 0;  // 0 for a sprite
  const Sprite* sprite = nullptr;
  float x = 0;  // pen position
  float baseline = 0;
  float advance = 0;
  float size = 0;  // the font size in force
  Color color{1, 1, 1, 1};
  FontStyle style = FontStyle::Regular;
  int line = 0;
  bool visible = true;  // false for spaces
  // A sprite's box: left x, top y, width, height.
  Vec4 SpriteBox() const;
};

struct TextLine {
  float top = 0, baseline = 0, height = 0, width = 0;
  int first = 0, count = 0;  // into glyphs
};

struct TextLayout {
  std::vector<LaidGlyph> glyphs;
  std::vector<TextLine> lines;
  Vec2 size{0, 0};  // the widest line and the height of all lines
};

TextLayout LayoutText(std::string_view text, const TextSettings& settings);
// The same into `out`, reusing its storage.
void LayoutText(std::string_view text, const TextSettings& settings, TextLayout& out);
// The text without its tags (sprites dropped).
std::string PlainText(std::string_view text);
// Appends one code point in UTF-8.
void AppendUtf8(std::string& out, uint32_t cp);
// "#rgb", "#rrggbb", "#rrggbbaa" or a colour name; false if it is none of them.
bool ParseColor(std::string_view s, Color& out);

}  // namespace ty::ui
