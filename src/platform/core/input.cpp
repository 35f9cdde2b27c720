/*
 * Merges key and axis input from several sources into one per-frame state, and translates key
 * codes to and from text. SetKey and SetAxis only record what each source reports. Key queries see
 * those reports once BeginFrame has folded them into the held, down and up arrays, while GetAxis
 * reads the latest axis values at once.
 */
#include "platform/core/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ty {

std::optional<KeyCode> ParseKeyCode(std::string_view n) {
  // A lone digit is the key of that digit, so "8" gives Alpha8 (56) and not raw code 8, Backspace.
  // Letters match in either case.
  if (n.size() == 1) {
    char c = n[0];
    if (std::isalpha(static_cast<unsigned char>(c))) return KeyCode(int(KeyCode::A) + (std::tolower(c) - 'a'));
    if (std::isdigit(static_cast<unsigned char>(c))) return KeyCode(int(KeyCode::Alpha0) + (c - '0'));
  }
  static const std::pair<std::string_view, KeyCode> kNamed[] = {
      {"Space", KeyCode::Space},
      {"Escape", KeyCode::Escape},
      {"Return", KeyCode::Return},
      {"Tab", KeyCode::Tab},
      {"Backspace", KeyCode::Backspace},
      {"Mouse0", KeyCode::Mouse0},
      {"Mouse1", KeyCode::Mouse1},
      {"Mouse2", KeyCode::Mouse2},
      {"UpArrow", KeyCode::UpArrow},
      {"DownArrow", KeyCode::DownArrow},
      {"LeftArrow", KeyCode::LeftArrow},
      {"RightArrow", KeyCode::RightArrow},
      {"LeftShift", KeyCode::LeftShift},
      {"RightShift", KeyCode::RightShift},
      {"LeftControl", KeyCode::LeftControl},
      {"RightControl", KeyCode::RightControl},
  };
  for (auto& [name, k] : kNamed)
    if (name == n) return k;
  if (n.size() == 2 && n[0] == 'F' && std::isdigit(static_cast<unsigned char>(n[1])) && n[1] != '0')
    return KeyCode(int(KeyCode::F1) + (n[1] - '1'));
  if (n.size() == 6 && n.substr(0, 5) == "Alpha" && std::isdigit(static_cast<unsigned char>(n[5])))
    return KeyCode(int(KeyCode::Alpha0) + (n[5] - '0'));
  // Nine digits at most, since std::stoi throws on overflow: 999999999 still fits a 32-bit int.
  // "304" gives LeftShift; 0 and 512 or more give nullopt.
  if (!n.empty() && n.size() <= 9 &&
      std::all_of(n.begin(), n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    int v = std::stoi(std::string(n));
    if (v > 0 && v < kMaxKeyCode) return KeyCode(v);
  }
  return std::nullopt;
}

std::string KeyCodeName(KeyCode k) {
  int v = int(k);
  if (v >= int(KeyCode::A) && v <= int(KeyCode::Z)) return std::string(1, char('A' + v - int(KeyCode::A)));
  if (v >= int(KeyCode::Alpha0) && v <= int(KeyCode::Alpha9))
    return std::string(1, char('0' + v - int(KeyCode::Alpha0)));
  switch (k) {
    case KeyCode::Space: return "Space";
    case KeyCode::Escape: return "Escape";
    case KeyCode::Mouse0: return "Mouse0";
    case KeyCode::Mouse1: return "Mouse1";
    // LeftShift comes out as "304", which ParseKeyCode reads back as the same code.
    default: return std::to_string(v);
  }
}

void InputState::BeginFrame() {
  // Without branches, so that the compiler does the keys many at a time: every frame walks them all.
  for (size_t i = 0; i < size_t(kMaxKeyCode); ++i) {
    // A key pressed and released between two frames has no source bit left, but its tap still
    // counts as held now; the next frame then finds it up.
    const bool now = (sources_[i] | tapped_[i]) != 0;
    const bool was = held_[i];
    down_[i] = now & !was;
    up_[i] = !now & was;
    held_[i] = now;
  }
  tapped_.fill(0);  // a tap is seen for one frame
  // Zeroed first, so that the swap below also leaves lookDelta and zoomDelta at zero.
  heldLook = Vec2(0);
  heldZoom = 0;
  if (holdLook) {
    std::swap(heldLook, lookDelta);
    std::swap(heldZoom, zoomDelta);
  }
}

bool InputState::AnyKey() const {
  for (bool h : held_)
    if (h) return true;
  return false;
}

float InputState::GetAxis(std::string_view name) const {
  auto it = axes_.find(name);
  if (it == axes_.end()) return 0.f;
  float best = 0.f;
  for (float v : it->second)
    if (std::abs(v) > std::abs(best)) best = v;
  return best;
}

void InputState::SetKey(InputSource src, KeyCode k, bool pressed) {
  int i = Idx(k);
  if (i < 0) return;
  uint8_t bit = uint8_t(1u << unsigned(src));
  if (pressed) {
    sources_[size_t(i)] |= bit;
    tapped_[size_t(i)] = 1;
  } else {
    sources_[size_t(i)] &= uint8_t(~bit);
  }
}

void InputState::SetAxis(InputSource src, std::string_view name, float value) {
  auto it = axes_.find(name);
  // The first report of a name adds its entry, with zero for the other sources.
  if (it == axes_.end()) it = axes_.emplace(std::string(name), std::array<float, size_t(InputSource::Count)>{}).first;
  // Every device reads -1..1; so does a script, whatever number it names.
  it->second[size_t(src)] = std::isnan(value) ? 0.f : std::clamp(value, -1.f, 1.f);
}

// Both halves are written on each call, so a reversal clears the old one: y = -0.5 sets Back to
// 0.5 and Forward to 0.
void InputState::SetMoveAxes(InputSource src, float x, float y) {
  SetAxis(src, "Horizontal", x);
  SetAxis(src, "Vertical", y);
  SetAxis(src, "Forward", std::max(0.f, y));
  SetAxis(src, "Back", std::max(0.f, -y));
  SetAxis(src, "Right", std::max(0.f, x));
  SetAxis(src, "Left", std::max(0.f, -x));
}

void InputState::ClearSource(InputSource src) {
  uint8_t bit = uint8_t(1u << unsigned(src));
  // Taps stay, so a press made since the last frame still shows for one frame.
  for (auto& s : sources_) s &= uint8_t(~bit);
  for (auto& [n, vals] : axes_) vals[size_t(src)] = 0.f;
}

}  // namespace ty
