/*
 * Turns a script's text into a time-sorted list of actions and plays them into the engine's input
 * as frames begin. ParseInputScript checks and fills the list; ScriptInput then walks it once,
 * comparing each time with the clock's unscaled time. Keys go through its SetKey, which also
 * derives the movement axes. The cursor, held keys, taps awaiting release and look rate carry over
 * between frames.
 */
#include "platform/app/script_input.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "platform/core/log.h"
#include "platform/render/components.h"

namespace ty {

// While this is empty, a click action logs the same error as a name the handler turns down.
std::function<bool(const std::string&)> ScriptInput::clickHandler;

namespace {
// A finite number, the whole word.
bool ParseNumber(const std::string& word, float& out) {
  try {
    size_t used = 0;
    out = std::stof(word, &used);
    // stof stops at the first character it can't use, so "1.5x" gives 1.5 with 3 of 4 characters
    // used and is refused. It also accepts "inf" and "nan", hence the finite check.
    return used == word.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}
}  // namespace

// Appends to `out`; on failure the actions of the lines before the bad one stay there, unsorted.
bool ParseInputScript(const std::string& text, std::vector<ScriptAction>& out, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    std::string timeStr, action;
    if (!(ls >> timeStr)) continue;  // blank or comment
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(n) + ": " + why;
      return false;
    };
    ScriptAction a;
    a.line = n;
    try {
      size_t used = 0;
      a.time = std::stod(timeStr, &used);
      if (used != timeStr.size() || !std::isfinite(a.time) || a.time < 0)
        return fail("bad time \"" + timeStr + "\" (seconds from the start, 0 or more)");
    } catch (...) {
      return fail("bad time \"" + timeStr + "\"");
    }
    if (!(ls >> action)) return fail("missing action");
    std::string arg;
    if (action == "down" || action == "up" || action == "tap") {
      if (!(ls >> arg)) return fail("missing key");
      auto k = ParseKeyCode(arg);
      if (!k) return fail("unknown key \"" + arg + "\"");
      a.key = *k;
      a.kind = action == "down" ? ScriptAction::Kind::Down
               : action == "up" ? ScriptAction::Kind::Up
                                : ScriptAction::Kind::Tap;
    } else if (action == "axis") {
      std::string v;
      if (!(ls >> a.name >> v)) return fail("axis needs NAME VALUE");
      if (!ParseNumber(v, a.value)) return fail("bad axis value \"" + v + "\"");
      a.kind = ScriptAction::Kind::Axis;
    } else if (action == "look" || action == "point") {
      const bool look = action == "look";
      const std::string what = look ? "look rate" : "screen point";
      std::string dx, dy;
      if (!(ls >> dx >> dy)) return fail(look ? "look needs DX DY" : "point needs X Y");
      if (!ParseNumber(dx, a.value) || !ParseNumber(dy, a.value2))
        return fail("bad " + what + " \"" + dx + " " + dy + "\"");
      // Only a point is bounded: look rates may be negative or far above 1.
      if (!look && (a.value < 0 || a.value > 1 || a.value2 < 0 || a.value2 > 1))
        return fail("a screen point is two fractions from 0 to 1, not \"" + dx + " " + dy + "\"");
      a.kind = look ? ScriptAction::Kind::Look : ScriptAction::Kind::Point;
    } else if (action == "wheel") {
      std::string v;
      if (!(ls >> v)) return fail("wheel needs NOTCHES");
      if (!ParseNumber(v, a.value)) return fail("bad wheel notches \"" + v + "\"");
      a.kind = ScriptAction::Kind::Wheel;
    } else if (action == "click") {
      // std::quoted also takes a bare word, so quotes matter only for names with spaces; an empty
      // pair of quotes is refused.
      if (!(ls >> std::quoted(a.name)) || a.name.empty()) return fail("click needs an element name");
      a.kind = ScriptAction::Kind::Click;
    } else {
      return fail("unknown action \"" + action + "\"");
    }
    std::string extra;
    if (ls >> extra) return fail("unexpected \"" + extra + "\"");
    out.push_back(std::move(a));
  }
  // BeginFrame stops at the first action not yet due, so it needs this order. The sort is stable:
  // lines with equal times run as written.
  std::stable_sort(out.begin(), out.end(), [](auto& x, auto& y) { return x.time < y.time; });
  return true;
}

ScriptInput::ScriptInput(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}

void ScriptInput::SetKey(InputState& in, KeyCode key, bool down) {
  in.SetKey(InputSource::Script, key, down);
  int i = int(key);
  // The index check guards held_; an unchanged key needs no new axes.
  if (i <= 0 || i >= kMaxKeyCode || held_[size_t(i)] == down) return;
  held_[size_t(i)] = down;
  // Worked out from all the held keys, so releasing one leaves the others' movement in place.
  Vec2 move = KeyMovement([this](KeyCode k) { return held_[size_t(k)]; });
  in.SetMoveAxes(InputSource::ScriptKeys, move.x, move.y);
}

void ScriptInput::BeginFrame() {
  Engine& e = Engine::Get();
  InputState& in = e.input;
  // Before this frame's actions, so a key tapped again now goes up and then down.
  for (KeyCode k : tapsToRelease_) SetKey(in, k, false);
  tapsToRelease_.clear();
  double now = e.clock.unscaledTime;
  // The margin absorbs rounding: ten steps of 0.1 add up to just under 1, yet an action at 1 still
  // runs then. A long frame runs all that came due.
  while (next_ < actions_.size() && actions_[next_].time <= now + 1e-9) {
    const ScriptAction& a = actions_[next_++];
    // A scripted button 0 is a press on the view, whatever a real pointer last pressed.
    if ((a.kind == ScriptAction::Kind::Down || a.kind == ScriptAction::Kind::Tap) && a.key == KeyCode::Mouse0)
      in.pressOnControl = false;
    switch (a.kind) {
      case ScriptAction::Kind::Down: SetKey(in, a.key, true); break;
      case ScriptAction::Kind::Up: SetKey(in, a.key, false); break;
      case ScriptAction::Kind::Tap:
        SetKey(in, a.key, true);
        tapsToRelease_.push_back(a.key);
        break;
      case ScriptAction::Kind::Axis: in.SetAxis(InputSource::Script, a.name, a.value); break;
      case ScriptAction::Kind::Look: lookRate_ = Vec2(a.value, a.value2); break;
      case ScriptAction::Kind::Point: in.pointerPosition = Vec2(a.value, a.value2) * Camera::ScreenSize(); break;
      case ScriptAction::Kind::Wheel: in.zoomDelta += a.value; break;
      case ScriptAction::Kind::Click:
        if (!clickHandler || !clickHandler(a.name))
          Log::Error("Script line {}: no button \"{}\" to click", a.line, a.name);
        break;
    }
  }
  // After the loop, so a look line acts in the frame it comes due: 120 pixels a second over a 0.05
  // s frame adds 6.
  if (lookRate_ != Vec2(0)) in.lookDelta += lookRate_ * float(e.clock.unscaledDeltaTime);
}

}  // namespace ty
