// Index of this file (sections are marked "// ---- name ----"):
//   parsing     UTF-8, tags and their attributes, sprites and colours
//   layout      lines broken at spaces, no line opening with closing punctuation
//   text        plain text and UTF-8 out

#include "platform/ui/rich_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_set>

#include "platform/core/log.h"

namespace ty::ui {

// ---- parsing ----

namespace {

// Reads one code point at i and moves i past it, by at least one byte, so callers' loops end. The
// first byte tells how many follow: E2 82 AC has two, and 0x2, 0x02 and 0x2C join to 0x20AC.
// Malformed input gives U+FFFD.
uint32_t DecodeUtf8(std::string_view s, size_t& i) {
  // Reading past the end yields 0, which is no continuation byte, so a sequence cut off by the end
  // of the text is treated as malformed.
  auto byte = [&](size_t k) { return k < s.size() ? uint8_t(s[k]) : uint8_t(0); };
  uint8_t c = byte(i);
  int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
  if (extra < 0) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
  for (int k = 1; k <= extra; ++k) {
    uint8_t b = byte(i + size_t(k));
    if ((b & 0xC0) != 0x80) {
      // Stops at the offending byte, not after it, so that it is decoded as the start of the next
      // character.
      i += size_t(k);
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  i += size_t(extra) + 1;
  return cp;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for negative values, which bytes above 0x7F are where
  // char is signed.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Unquote(std::string_view s) {
  s = Trim(s);
  // Strips one matching pair; a lone or mismatched quote stays part of the value.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) s = s.substr(1, s.size() - 2);
  return std::string(s);
}

bool ParseNumber(std::string_view s, float& out) {
  // Copied because strtof needs a terminating zero, which a view does not promise.
  std::string t(Trim(s));
  if (t.empty()) return false;
  char* end = nullptr;
  out = std::strtof(t.c_str(), &end);
  // The whole string must be a number, so "12px" fails. `out` may have been written even then.
  return end && *end == '\0';
}

// `lowered` must already be in lower case; only `a` is folded.
bool SameLetters(std::string_view a, std::string_view lowered) {
  if (a.size() != lowered.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(a[k])) != lowered[k]) return false;
  return true;
}

// A tag's attribute: the key compares without regard to case, the value as written.
struct Attribute {
  std::string_view key, value;
  bool Is(std::string_view loweredKey) const { return SameLetters(key, loweredKey); }
};

// Splits `sprite="A" key=value key2="v w"` into `out` (the tag's own value comes under its name);
// the pairs point into `body`.
void Attributes(std::string_view body, std::vector<Attribute>& out) {
  out.clear();
  size_t i = 0;
  while (i < body.size()) {
    while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    size_t k0 = i;
    while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    std::string_view key = body.substr(k0, i - k0);
    std::string_view value;
    if (i < body.size() && body[i] == '=') {
      ++i;
      // Quotes let a value hold spaces. A missing closing quote lets it run to the end of the tag.
      if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
        char q = body[i++];
        size_t v0 = i;
        while (i < body.size() && body[i] != q) ++i;
        value = body.substr(v0, i - v0);
        if (i < body.size()) ++i;
      } else {
        size_t v0 = i;
        while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
        value = body.substr(v0, i - v0);
      }
    }
    // Reached on trailing spaces or a bare '='. Every other pass has consumed at least one
    // character, so the loop ends.
    if (key.empty() && value.empty()) break;
    out.push_back(Attribute{key, value});
  }
}

// One thing to place, with its size, colour and style already resolved, so that the layout knows
// nothing of tags.
struct Item {
  enum Kind { Char, Icon, Newline } kind = Char;
  uint32_t cp = 0;
  const Sprite* sprite = nullptr;
  float size = 0;
  Color color;
  FontStyle style = FontStyle::Regular;
};

struct ParseState {
  const TextSettings& s;
  // Stacks whose bottom entry is the value from the settings. It is never popped, so back() is
  // valid throughout a parse.
  std::vector<Color>& colors;
  std::vector<float>& sizes;
  // Counters rather than flags: after <b><b>x</b> the text is still bold.
  int bold = 0, italic = 0;
  std::vector<Item>& items;
  std::vector<Attribute>& attributes;
  FontStyle Style() const {
    // Bit 1 is bold and bit 2 italic. They are added to the base style, so a closing tag cannot
    // remove a style set in the settings.
    int st = int(s.style) | (bold > 0 ? 1 : 0) | (italic > 0 ? 2 : 0);
    return FontStyle(st);
  }
  void Push(Item::Kind k, uint32_t cp, const Sprite* sp, Color c) {
    items.push_back(Item{k, cp, sp, sizes.back(), c, Style()});
  }
};

const Sprite* ResolveSprite(const std::vector<Attribute>& attrs) {
  SpriteAtlas& atlas = SpriteAtlas::Get();
  std::string_view asset, name;
  int index = -1;
  bool primaryIsIndex = false;
  for (const Attribute& a : attrs) {
    std::string_view v = a.value;
    if (a.Is("sprite")) {
      float n = 0;
      if (ParseNumber(v, n)) {
        index = int(n);
        primaryIsIndex = true;
      } else {
        asset = v;
      }
    } else if (a.Is("name")) {
      name = v;
    } else if (a.Is("index")) {
      float n = 0;
      if (ParseNumber(v, n)) index = int(n);
    }
  }
  // A name outranks the rest, and there is no fallback to them if the atlas lacks it.
  if (!name.empty()) return atlas.Find(name);
  if (!asset.empty()) {
    // sprite="coins" index=3 tries "coins_3" and then "coins"; index 0 goes straight to "coins".
    if (index > 0)
      if (auto* s = atlas.Find(std::string(asset) + "_" + std::to_string(index))) return s;
    return atlas.Find(asset);
  }
  // A sprite given by number is looked up among the text sprites, a negative one as 0.
  if (primaryIsIndex || index >= 0) return atlas.TextSprite(std::max(index, 0));
  return nullptr;
}

void WarnMissingSprite(std::string_view tag) {
  static std::unordered_set<std::string> warned;
  // Keyed by the tag as written, so laying out the same text again does not repeat the warning.
  if (warned.insert(std::string(tag)).second) Log::Warn("ui: no sprite for the text tag <{}>", tag);
}

// Applies a tag; false when it is not one (it is then shown as text).
bool ApplyTag(std::string_view tag, ParseState& st) {
  std::string_view t = Trim(tag);
  if (t.empty()) return false;
  // Lower case in place for the usual short tags.
  char buf[64];
  std::string big;
  std::string_view low;
  // Tag names are matched on this copy, while values are cut from `t` to keep their case. Lowering
  // keeps the length, so offsets agree between the two.
  if (t.size() <= sizeof buf) {
    for (size_t k = 0; k < t.size(); ++k) buf[k] = char(std::tolower(static_cast<unsigned char>(t[k])));
    low = std::string_view(buf, t.size());
  } else {
    big = Lower(t);
    low = big;
  }
  if (low == "b") return ++st.bold, true;
  // Stops at zero: a surplus closing tag must not cancel a later opening one.
  if (low == "/b") return st.bold = std::max(0, st.bold - 1), true;
  if (low == "i") return ++st.italic, true;
  if (low == "/i") return st.italic = std::max(0, st.italic - 1), true;
  if (low == "br" || low == "br/") return st.Push(Item::Newline, 0, nullptr, st.colors.back()), true;
  if (low == "/color") {
    if (st.colors.size() > 1) st.colors.pop_back();
    return true;
  }
  if (low == "/size") {
    if (st.sizes.size() > 1) st.sizes.pop_back();
    return true;
  }
  if (low.starts_with("color=")) {
    Color c;
    // An unreadable colour makes the whole tag show as text, and nothing is pushed.
    if (!ParseColor(Unquote(t.substr(6)), c)) return false;
    st.colors.push_back(c);
    return true;
  }
  if (low.starts_with("size=")) {
    std::string v = Unquote(t.substr(5));
    float n = 0;
    // Percent and em refer to the settings' size, not to the enclosing tag; a sign makes the
    // number relative to the current size. With fontSize 40, 50% is 20 and 1.5em is 60, while +4
    // inside <size=20> is 24. Results below zero become 0.
    float base = st.s.fontSize, cur = st.sizes.back();
    if (!v.empty() && v.back() == '%') {
      if (!ParseNumber(std::string_view(v).substr(0, v.size() - 1), n)) return false;
      st.sizes.push_back(std::max(0.f, base * n / 100.f));
    } else if (v.size() > 2 && Lower(v.substr(v.size() - 2)) == "em") {
      if (!ParseNumber(std::string_view(v).substr(0, v.size() - 2), n)) return false;
      st.sizes.push_back(std::max(0.f, base * n));
    } else {
      if (!ParseNumber(v, n)) return false;
      bool relative = v[0] == '+' || v[0] == '-';
      st.sizes.push_back(std::max(0.f, relative ? cur + n : n));
    }
    return true;
  }
  // The character after the word is checked so that a longer word such as "sprites" is not taken
  // for this tag.
  if (low.starts_with("sprite") && (low.size() == 6 || low[6] == '=' || low[6] == ' ')) {
    std::vector<Attribute>& attrs = st.attributes;
    Attributes(t, attrs);
    const Sprite* sp = ResolveSprite(attrs);
    if (!sp) {
      WarnMissingSprite(t);
      // Still counts as a tag, so a missing sprite leaves nothing in the text rather than its
      // markup.
      return true;
    }
    // Icons keep their own colours unless asked: the text colour applies only with tint=1. Of tint
    // and color the later one wins, and an unreadable color leaves c as it was.
    Color c(1, 1, 1, 1);
    for (const Attribute& a : attrs) {
      if (a.Is("tint") && a.value == "1") c = st.colors.back();
      if (a.Is("color")) ParseColor(a.value, c);
    }
    st.Push(Item::Icon, 0, sp, c);
    return true;
  }
  return false;
}

// What a layout works in, kept between layouts (layouts never nest).
struct Scratch {
  std::vector<Item> items;
  std::vector<Color> colors;
  std::vector<float> sizes;
  std::vector<Attribute> attributes;
};
Scratch& TheScratch() {
  // One set for each thread. The vectors keep their capacity, so repeated layouts rarely allocate.
  static thread_local Scratch s;
  return s;
}

void Parse(std::string_view text, const TextSettings& s, std::vector<Item>& items) {
  Scratch& sc = TheScratch();
  // Resets the stacks to one entry, which drops tags left open by the previous text.
  sc.colors.assign(1, s.color);
  sc.sizes.assign(1, s.fontSize);
  items.clear();
  ParseState st{s, sc.colors, sc.sizes, 0, 0, items, sc.attributes};
  size_t i = 0;
  while (i < text.size()) {
    if (s.richText && text[i] == '<') {
      size_t close = text.find('>', i + 1);
      // A '<' that opens no tag falls through and is shown. In "a < b <b>x" the first try reads "b
      // <b", which is no tag; the scan goes on after that '<' and finds the real <b>.
      if (close != std::string_view::npos && ApplyTag(text.substr(i + 1, close - i - 1), st)) {
        i = close + 1;
        continue;
      }
    }
    uint32_t cp = DecodeUtf8(text, i);
    // Dropped so that "\r\n" makes one line break.
    if (cp == '\r') continue;
    if (cp == '\n') st.Push(Item::Newline, 0, nullptr, st.colors.back());
    else st.Push(Item::Char, cp == '\t' ? ' ' : cp, nullptr, st.colors.back());
  }
}

}  // namespace

Vec4 LaidGlyph::SpriteBox() const {
  // One em high, standing on the descender line so that it spans the height of capitals and below.
  float h = size;
  // Keeps the sprite's proportions: 64x32 at size 32 is 64 wide. A sprite without height becomes a
  // square, the same rule as for the advance in LayoutText.
  float w = sprite && sprite->height > 0 ? size * float(sprite->width) / float(sprite->height) : size;
  float bottom = baseline - Font::Get(style).Descender(size);
  return Vec4(x, bottom - h, w, h);
}

// Writes `out` only on success; the sprite tag relies on this to keep its earlier colour.
bool ParseColor(std::string_view sv, Color& out) {
  std::string s = Lower(Trim(sv));
  if (!s.empty() && s[0] == '#') {
    auto hex = [](char c) -> int {
      // Upper-case digits need no case here because the string was lowered above.
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    std::string h = s.substr(1);
    for (char c : h)
      if (hex(c) < 0) return false;
    // Reads two digits, so it is called only once the length is known to be 6 or 8.
    auto byte = [&](size_t k) { return float(hex(h[k]) * 16 + hex(h[k + 1])) / 255.f; };
    if (h.size() == 3) {
      // One digit per channel, scaled by 15: #f80 gives 1, 8/15 and 0.
      out = Color(float(hex(h[0])) / 15.f, float(hex(h[1])) / 15.f, float(hex(h[2])) / 15.f, 1);
      return true;
    }
    if (h.size() == 6 || h.size() == 8) {
      out = Color(byte(0), byte(2), byte(4), h.size() == 8 ? byte(6) : 1.f);
      return true;
    }
    return false;
  }
  static const std::pair<const char*, Color> kNames[] = {
      {"white", {1, 1, 1, 1}},         {"black", {0, 0, 0, 1}},
      {"red", {1, 0, 0, 1}},           {"green", {0, 1, 0, 1}},
      {"blue", {0, 0, 1, 1}},          {"yellow", {1, 0.92f, 0.016f, 1}},
      {"orange", {1, 0.5f, 0, 1}},     {"purple", {0.63f, 0.13f, 0.94f, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
      {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
  };
  for (auto& [n, c] : kNames)
    if (s == n) {
      out = c;
      return true;
    }
  return false;
}

// ---- layout ----

namespace {
// Punctuation that closes a phrase or a sentence: no line starts with it.
bool ClosesPhrase(uint32_t cp) {
  switch (cp) {
    case '.':
    case ',':
    case ';':
    case ':':
    case '!':
    case '?':
    case ')':
    case ']':
    case '}':
    case 0x2019:
    case 0x201D:
    case 0x00BB:
    case 0x2026:
    case 0x203C:
    case 0x2047:
    case 0x2048:
    case 0x2049:
    case 0x3001:
    case 0x3002:
    case 0xFF01:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF0E:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F: return true;
    default: return false;
  }
}
}  // namespace

TextLayout LayoutText(std::string_view text, const TextSettings& s) {
  TextLayout out;
  LayoutText(text, s, out);
  return out;
}

// Places glyphs from left to right in one pass, breaking lines as they overflow, then shifts
// everything for alignment. Reusing `out` keeps the capacity of its vectors.
void LayoutText(std::string_view text, const TextSettings& s, TextLayout& out) {
  std::vector<Item>& items = TheScratch().items;
  Parse(text, s, items);

  out.glyphs.clear();
  out.lines.clear();
  out.size = Vec2(0, 0);
  // Without a positive width nothing wraps. Alignment still runs, so a centred line then lies
  // around x = 0.
  const bool wrap = s.wrap && s.box.x > 0;
  int lineStart = 0;     // first glyph of the line being filled
  int lastBreak = -1;    // first glyph after the last space of this line
  int breakBefore = -1;  // lastBreak before the run of spaces that ends at the newest glyph
  float x = 0;
  float emptyLineSize = s.fontSize;

  // Measures the glyphs from lineStart up to `end` and appends the line. It leaves lineStart, x
  // and the break marks alone; the caller has to reset them.
  auto closeLine = [&](int end) {
    TextLine l;
    l.first = lineStart;
    l.count = end - lineStart;
    float asc = 0, desc = 0, height = 0;
    for (int k = l.first; k < end; ++k) {
      const LaidGlyph& g = out.glyphs[size_t(k)];
      Font& f = Font::Get(g.style);
      asc = std::max(asc, f.Ascender(g.size));
      desc = std::max(desc, -f.Descender(g.size));
      height = std::max(height, f.LineHeight(g.size));
      // Counts visible glyphs only, so spaces at the end of a line do not push centred or
      // right-aligned text aside.
      if (g.visible) l.width = std::max(l.width, g.x + g.advance);
    }
    // A line without glyphs still takes up height, from the base style at the size in force at the
    // latest newline.
    if (l.count == 0) {
      Font& f = Font::Get(s.style);
      asc = f.Ascender(emptyLineSize);
      height = f.LineHeight(emptyLineSize);
    }
    float top = out.lines.empty() ? 0.f : out.lines.back().top + out.lines.back().height + s.lineSpacing * s.fontSize;
    l.top = top;
    // Big ascents and descents may come from different glyphs of a mixed line, so their sum can
    // exceed every single line height.
    l.height = std::max(height, asc + desc);
    l.baseline = top + asc;
    for (int k = l.first; k < end; ++k) {
      out.glyphs[size_t(k)].line = int(out.lines.size());
      out.glyphs[size_t(k)].baseline = l.baseline;
    }
    out.lines.push_back(l);
  };

  for (const Item& it : items) {
    if (it.kind == Item::Newline) {
      emptyLineSize = it.size;
      closeLine(int(out.glyphs.size()));
      lineStart = int(out.glyphs.size());
      lastBreak = breakBefore = -1;
      x = 0;
      continue;
    }
    LaidGlyph g;
    g.size = it.size;
    g.color = it.color;
    g.style = it.style;
    if (it.kind == Item::Icon) {
      g.sprite = it.sprite;
      g.advance = it.sprite->height > 0 ? it.size * float(it.sprite->width) / float(it.sprite->height) : it.size;
    } else {
      g.codepoint = it.cp;
      g.advance = Font::Get(it.style).Advance(it.cp, it.size);
      g.visible = !(it.cp == ' ' || it.cp == 0x3000 || it.cp == 0xA0);
    }
    bool space = it.kind == Item::Char && !g.visible;
    bool closing = it.kind == Item::Char && ClosesPhrase(it.cp);
    // Closing punctuation stays with the word before it, spaces between them or not: the line may
    // not break in front of it.
    if (closing && lastBreak == int(out.glyphs.size())) lastBreak = breakBefore;
    int lineLen = int(out.glyphs.size()) - lineStart;
    // A space never wraps; it may hang over the edge. lineLen > 0 gives each line at least one
    // glyph, however narrow the box. Closing punctuation with no earlier break to use overhangs as
    // well.
    if (wrap && !space && lineLen > 0 && x + g.advance > s.box.x + 1e-3f && !(closing && lastBreak <= lineStart)) {
      // With a box of 100 and glyphs 10 wide, "aaaa bbbbbbb" overflows at glyph 10. lastBreak is
      // 5, so the line closes after the space, the five b's already placed move left by 50 and x
      // drops from 100 to 50.
      if (lastBreak > lineStart && lastBreak < int(out.glyphs.size())) {
        // Carry the word that does not fit to the next line.
        closeLine(lastBreak);
        lineStart = lastBreak;
        float shift = out.glyphs[size_t(lastBreak)].x;
        for (size_t k = size_t(lastBreak); k < out.glyphs.size(); ++k) out.glyphs[k].x -= shift;
        x -= shift;
      } else {
        // No space to break at (or the line ends with one): break before this glyph.
        closeLine(int(out.glyphs.size()));
        lineStart = int(out.glyphs.size());
        x = 0;
      }
      // The marks index glyphs of the line just closed, and the carried word has no space in it.
      lastBreak = breakBefore = -1;
    }
    g.x = x;
    x += g.advance;
    bool spaceRunStarts =
        space && (out.glyphs.empty() || out.glyphs.back().visible || int(out.glyphs.size()) == lineStart);
    // Saved at the first space of a run only. In "ab cd !" the space after "cd" saves 3 and sets
    // lastBreak to 6; the '!' arrives as glyph 6 and takes 3 back, so an overflow carries "cd !"
    // as a whole.
    if (spaceRunStarts) breakBefore = lastBreak;
    out.glyphs.push_back(g);
    if (space) lastBreak = int(out.glyphs.size());
  }
  // Runs even without glyphs, so an empty text has one line with a height.
  closeLine(int(out.glyphs.size()));

  // Alignment inside the box.
  Vec2 f = AnchorFactors(s.alignment);
  float total = out.lines.empty() ? 0.f : out.lines.back().top + out.lines.back().height;
  float dy = (s.box.y - total) * f.y;
  for (TextLine& l : out.lines) {
    // Negative for a line wider than the box, which then overhangs according to the alignment.
    float dx = (s.box.x - l.width) * f.x;
    l.top += dy;
    l.baseline += dy;
    for (int k = l.first; k < l.first + l.count; ++k) {
      out.glyphs[size_t(k)].x += dx;
      out.glyphs[size_t(k)].baseline += dy;
    }
    out.size.x = std::max(out.size.x, l.width);
  }
  out.size.y = total;
  // Empties the shared list but keeps its capacity for the next layout.
  items.clear();
}

// ---- text ----

void AppendUtf8(std::string& out, uint32_t cp) {
  // The reverse of DecodeUtf8, six bits to each following byte: 0xE9 becomes C3 A9.
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::string PlainText(std::string_view text) {
  std::string out;
  TextSettings s;
  // A list of its own; Parse still uses the shared scratch for its colours, sizes and attributes.
  std::vector<Item> items;
  Parse(text, s, items);
  for (const Item& it : items) {
    if (it.kind == Item::Newline) {
      out += '\n';
      continue;
    }
    // Icons leave no trace in the plain text. What Parse changed shows here too: tabs come out as
    // spaces and carriage returns are gone.
    if (it.kind != Item::Char) continue;
    AppendUtf8(out, it.cp);
  }
  return out;
}

}  // namespace ty::ui
