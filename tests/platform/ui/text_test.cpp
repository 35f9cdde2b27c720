/*
 * Lays out short marked-up strings and compares the glyphs, lines and sizes that come back. Most
 * expected positions come from a second layout under the same settings or from the font size, so
 * they do not rest on the font's own widths. The wrapping tests lay text out twice: once unwrapped
 * to measure it, then in a box one unit narrower.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/rich_text.h"

namespace ty::ui {
namespace {

TextSettings Settings(float size = 40) {
  TextSettings s;
  s.fontSize = size;
  s.wrap = false;
  return s;
}

TEST(RichTextTest, SpriteTagIsOneGlyphSizedIconThatShiftsTheRestOfTheLine) {
  TextLayout plain = LayoutText("AB", Settings());
  TextLayout icon = LayoutText("A<sprite=\"DollarIcon\" index=0>B", Settings());
  ASSERT_EQ(plain.glyphs.size(), 2u);
  ASSERT_EQ(icon.glyphs.size(), 3u);
  const LaidGlyph& coin = icon.glyphs[1];
  ASSERT_NE(coin.sprite, nullptr);
  EXPECT_EQ(coin.sprite->name, "DollarIcon");
  EXPECT_FLOAT_EQ(coin.advance, 40.f);
  Vec4 box = coin.SpriteBox();
  EXPECT_FLOAT_EQ(box.z, 40.f);
  EXPECT_FLOAT_EQ(box.w, 40.f);
  EXPECT_FLOAT_EQ(icon.glyphs[1].x, plain.glyphs[1].x);  // where B was
  // With the icon in B's old place, B moves by the icon's advance alone: its new x is the old one
  // plus 40, the font size.
  EXPECT_FLOAT_EQ(icon.glyphs[2].x - plain.glyphs[1].x, 40.f);
  EXPECT_EQ(icon.lines.size(), 1u);
  EXPECT_FLOAT_EQ(icon.size.x - plain.size.x, 40.f);

  // The other spellings of the same icon.
  for (const char* t : {"A<sprite=0>B", "A<sprite name=\"DollarIcon\">B"}) {
    TextLayout l = LayoutText(t, Settings());
    ASSERT_EQ(l.glyphs.size(), 3u) << t;
    EXPECT_EQ(l.glyphs[1].sprite, coin.sprite) << t;
  }
}

TEST(RichTextTest, TagsSetColourSizeAndWeightForTheirSpan) {
  TextSettings s = Settings();
  s.color = Color(1, 1, 1, 1);
  // c lies in both spans, so it is red at size 20; d comes after both have closed and is white at
  // 40 again.
  TextLayout l = LayoutText("a<color=#ff0000>b<size=20>c</size></color><b>d</b>e", s);
  ASSERT_EQ(l.glyphs.size(), 5u);
  const Color red(1, 0, 0, 1), white(1, 1, 1, 1);
  EXPECT_EQ(l.glyphs[0].color, white);
  EXPECT_EQ(l.glyphs[1].color, red);
  EXPECT_EQ(l.glyphs[2].color, red);
  EXPECT_EQ(l.glyphs[3].color, white);
  EXPECT_FLOAT_EQ(l.glyphs[1].size, 40.f);
  EXPECT_FLOAT_EQ(l.glyphs[2].size, 20.f);
  EXPECT_FLOAT_EQ(l.glyphs[3].size, 40.f);
  EXPECT_EQ(l.glyphs[3].style, FontStyle::Bold);
  EXPECT_EQ(l.glyphs[4].style, FontStyle::Regular);
}

TEST(RichTextTest, WhatIsNotATagIsText) {
  struct Case {
    const char* text;
    const char* plain;
  };
  const Case cases[] = {
      {"<foo>x", "<foo>x"}, {"a < b", "a < b"}, {"<color=#zz>x", "<color=#zz>x"}, {"<color=#00ff0080>x</color>", "x"},
      {"1<br>2", "1\n2"},
  };
  // A malformed value such as #zz leaves the tag in the text, while a valid colour tag disappears
  // with its closing tag and the br tag becomes a newline.
  for (const Case& c : cases) EXPECT_EQ(PlainText(c.text), c.plain) << c.text;
  Color c;
  ASSERT_TRUE(ParseColor("#00ff0080", c));
  // The last two digits are alpha: hex 80 is 128, giving 128 / 255 or about 0.502.
  EXPECT_NEAR(c.a, 128.f / 255.f, 1e-6);
}

TEST(RichTextTest, WrapsAtSpacesAndAligns) {
  TextSettings s = Settings();
  float full = LayoutText("hello world", s).size.x;
  s.wrap = true;
  s.box = Vec2(full - 1, 200);
  s.alignment = TextAnchor::UpperCenter;
  TextLayout l = LayoutText("hello world", s);
  ASSERT_EQ(l.lines.size(), 2u);
  EXPECT_EQ(l.lines[0].count, 6);  // "hello " keeps its space; it does not count for the width
  const LaidGlyph& w = l.glyphs[size_t(l.lines[1].first)];
  EXPECT_EQ(w.codepoint, uint32_t('w'));
  EXPECT_NEAR(w.x, (s.box.x - l.lines[1].width) / 2, 1e-3);
  EXPECT_GT(l.lines[1].baseline, l.lines[0].baseline);
}

// A box one glyph too narrow for the whole text: the closing punctuation that does not fit takes the
// word before it to the next line (spaces between them or not), or, when that word starts the line,
// stays at the end of it; no line starts with it.
TEST(RichTextTest, NoLineStartsWithClosingPunctuation) {
  struct Case {
    const char* text;
    const char* lastLine;  // "" when it all stays on one line
  };
  const Case cases[] = {
      {"get 10000 <sprite=\"DollarIcon\" index=0>   ?", "<coin>   ?"},
      {"one two?", "two?"},
      {"one two !", "two !"},
      {"one (two)", "(two)"},
      {"well, then...", "then..."},
      {"ok?", ""},
      {"word   ?", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextSettings s = Settings();
    TextLayout whole = LayoutText(c.text, s);
    s.wrap = true;
    s.box = Vec2(whole.size.x - 1, 400);
    TextLayout l = LayoutText(c.text, s);
    std::vector<std::string> lines;
    for (const TextLine& line : l.lines) {
      std::string text;
      for (int k = line.first; k < line.first + line.count; ++k) {
        const LaidGlyph& g = l.glyphs[size_t(k)];
        // A sprite glyph is spelled out as a marker; the cast to char is enough because the cases
        // hold plain ASCII.
        text += g.sprite ? std::string("<coin>") : std::string(1, char(g.codepoint));
      }
      lines.push_back(text);
    }
    // An empty line is given 'x', which is not in the set, so it passes without reading a first
    // character it lacks.
    for (const std::string& line : lines)
      EXPECT_EQ(std::string(".,;:!?)").find(line.empty() ? 'x' : line[0]), std::string::npos) << line;
    // An empty lastLine expects a single line even though the text is one unit wider than the box:
    // "ok?" has no earlier word to break after.
    if (*c.lastLine) {
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[1], c.lastLine);
    } else {
      EXPECT_EQ(lines.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace ty::ui
