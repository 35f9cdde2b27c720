#pragma once
// Scripted input: one action per line, "TIME ACTION ARGS", TIME in seconds of real time since the
// start, '#' starts a comment. Actions: down KEY, up KEY, tap KEY (down this frame, up the next; a
// key acts as on the keyboard: W A S D and the arrows drive the movement axes too),
// axis NAME VALUE (held until changed), look DX DY (turn the view by that many pixels a second,
// as a drag would, until the next look line), point X Y (the pointer to that place of the screen,
// fractions of its width and height from the top left: a scripted Mouse0 presses the view there),
// wheel NOTCHES (turn the mouse wheel once by that many notches, positive away from the player: zoom
// in), click ELEMENT (press the UI button of that name; a name with spaces goes in double quotes).
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace ty {

struct ScriptAction {
  double time = 0;
  enum class Kind { Down, Up, Tap, Axis, Look, Point, Wheel, Click } kind = Kind::Down;
  KeyCode key = KeyCode::None;
  std::string name;
  float value = 0;
  float value2 = 0;  // look: DY; point: Y
  int line = 0;
};

// Parses a script; false with a one-line error naming the line on bad input.
bool ParseInputScript(const std::string& text, std::vector<ScriptAction>& out, std::string& error);

class ScriptInput : public System {
 public:
  explicit ScriptInput(std::vector<ScriptAction> actions);
  const char* Name() const override { return "ScriptInput"; }
  void BeginFrame() override;
  // Presses a UI button by object name; installed by the UI layer.
  static std::function<bool(const std::string&)> clickHandler;
  bool Finished() const { return next_ >= actions_.size() && tapsToRelease_.empty(); }

 private:
  std::vector<ScriptAction> actions_;
  size_t next_ = 0;
  // Presses and releases a key of the script's; a movement key moves the axes as the keyboard's do.
  void SetKey(InputState& in, KeyCode key, bool down);
  std::vector<KeyCode> tapsToRelease_;
  std::array<bool, kMaxKeyCode> held_{};
  Vec2 lookRate_{0};  // pixels a second
};

}  // namespace ty
