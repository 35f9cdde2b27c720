#pragma once
// Scripted input: one action per line, "TIME ACTION ARGS", TIME in seconds of real time since the
// start, '#' starts a comment. Actions: down KEY, up KEY, tap KEY (down this frame, up the next),
// axis NAME VALUE (held until changed), click ELEMENT (press the UI button of that name).
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace ty {

struct ScriptAction {
  double time = 0;
  enum class Kind { Down, Up, Tap, Axis, Click } kind = Kind::Down;
  KeyCode key = KeyCode::None;
  std::string name;
  float value = 0;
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
  std::vector<KeyCode> tapsToRelease_;
};

}  // namespace ty
