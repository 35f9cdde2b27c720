#pragma once
// The virtual-input state: named axes and key codes with down / held / up per frame.
// Keyboard, mouse, touch, gamepad, on-screen controls and input scripts all feed this one state,
// each as its own source, so that releasing one source does not release a key another still holds.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/math/math.h"

namespace ty {

// Key codes as the level content and the input scripts name them.
enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Escape = 27,
  Space = 32,
  Alpha0 = 48,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  A = 97,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  RightShift = 303,
  LeftShift = 304,
  RightControl = 305,
  LeftControl = 306,
  F1 = 282,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Mouse0 = 323,
  Mouse1 = 324,
  Mouse2 = 325,
};
constexpr int kMaxKeyCode = 512;

// "A".."Z", "0".."9", "Space", "Escape", "Mouse0", ... ; also the raw number.
std::optional<KeyCode> ParseKeyCode(std::string_view name);
std::string KeyCodeName(KeyCode k);

// The movement that W A S D and the arrow keys ask for while `held` says they are down: x right,
// y forward, each -1, 0 or 1.
template <class Held>
Vec2 KeyMovement(Held held) {
  auto either = [&](KeyCode a, KeyCode b) { return held(a) || held(b); };
  return {float(either(KeyCode::D, KeyCode::RightArrow)) - float(either(KeyCode::A, KeyCode::LeftArrow)),
          float(either(KeyCode::W, KeyCode::UpArrow)) - float(either(KeyCode::S, KeyCode::DownArrow))};
}

enum class InputSource : uint8_t {
  Keyboard = 0,
  Mouse = 1,
  Touch = 2,
  Gamepad = 3,
  OnScreen = 4,
  Script = 5,
  ScriptKeys = 6,  // the movement of the keys a script holds, kept apart from its own axis lines
  Count = 7
};

class InputState {
 public:
  // Called by the engine once per frame before any hook: turns this frame's presses into down/up edges.
  void BeginFrame();

  bool GetKey(KeyCode k) const { return Idx(k) >= 0 && held_[size_t(Idx(k))]; }
  bool GetKeyDown(KeyCode k) const { return Idx(k) >= 0 && down_[size_t(Idx(k))]; }
  bool GetKeyUp(KeyCode k) const { return Idx(k) >= 0 && up_[size_t(Idx(k))]; }
  bool GetMouseButton(int b) const { return GetKey(KeyCode(int(KeyCode::Mouse0) + b)); }
  bool GetMouseButtonDown(int b) const { return GetKeyDown(KeyCode(int(KeyCode::Mouse0) + b)); }
  bool GetMouseButtonUp(int b) const { return GetKeyUp(KeyCode(int(KeyCode::Mouse0) + b)); }
  bool AnyKey() const;

  // Axis value: of all sources, the one of largest magnitude, in [-1, 1] (look axes are unclamped).
  float GetAxis(std::string_view name) const;
  float GetAxisRaw(std::string_view name) const { return GetAxis(name); }

  // Feeding. A source's key is pressed until it releases it; a press and release within one frame
  // still gives that frame a down and the next an up.
  void SetKey(InputSource src, KeyCode k, bool pressed);
  void SetAxis(InputSource src, std::string_view name, float value);
  void ClearSource(InputSource src);
  // The movement axes one source drives: "Horizontal" and "Vertical" (-1..1) and their halves
  // "Forward", "Back", "Right" and "Left" (each 0..1).
  void SetMoveAxes(InputSource src, float x, float y);

  // Pointer (canvas pixels of the window) and this frame's look delta.
  Vec2 pointerPosition{0, 0};
  Vec2 lookDelta{0, 0};
  // This frame's zoom: mouse wheel notches and pinches (positive: in, nearer).
  float zoomDelta = 0;
  // While a screen takes looking and zooming for itself (a replay's orbiting camera), the game's
  // camera sees none: BeginFrame moves the frame's look and zoom into heldLook and heldZoom.
  bool holdLook = false;
  Vec2 heldLook{0, 0};
  float heldZoom = 0;

  bool cursorLocked = false;
  bool cursorVisible = true;

  // Whether the last pointer press that went down as button 0 (the mouse's left button, the first
  // finger) landed on a control that keeps it (the stick, a button, a panel); the window sets it.
  bool pressOnControl = false;
  // Button 0 went down this frame as the game's own press (a shot, letting go of a pole), not as a
  // press on a control.
  bool GamePressDown() const { return GetMouseButtonDown(0) && !pressOnControl; }

 private:
  static int Idx(KeyCode k) {
    int i = int(k);
    return i > 0 && i < kMaxKeyCode ? i : -1;
  }
  static_assert(int(InputSource::Count) <= 8, "a key's sources are bits of one byte");
  std::array<uint8_t, kMaxKeyCode> sources_{};  // bit per source holding the key now
  std::array<uint8_t, kMaxKeyCode> tapped_{};   // pressed at some point since the last frame
  std::array<bool, kMaxKeyCode> held_{}, down_{}, up_{};
  std::map<std::string, std::array<float, size_t(InputSource::Count)>, std::less<>> axes_;
};

}  // namespace ty
