#pragma once
// Maps the window's SDL events onto the virtual input (core InputState) and the UI's pointers.
//
//   keyboard  letters, digits, Space, Escape, Return, Tab, Backspace, arrows, shifts, controls, F1-F12
//             as key codes (source Keyboard); WASD and the arrows drive the axes "Horizontal" and
//             "Vertical" (and "Forward", "Back", "Right", "Left", each 0..1)
//   mouse     buttons as Mouse0/1/2 (Mouse0 = 323); the left button is UI pointer -1; moving with the
//             right button held (or the cursor locked) adds to lookDelta (pixels, Y up); the wheel
//             adds its notches to zoomDelta
//   touch     each finger is a UI pointer (0, 1, ...); the first finger also holds Mouse0 (source
//             Touch) and sets pointerPosition; two fingers pinching add to zoomDelta
//   gamepad   left stick drives the movement axes, right stick adds to lookDelta, buttons map through
//             gamepadButtons (A: Space, Start: Escape)
// Positions are window pixels (drawable pixels on high-DPI screens), origin top left.
// Cursor lock and visibility (InputState::cursorLocked / cursorVisible) are applied to SDL each frame
// once a window is known (from `window`, or the first event that names one); headless they only stay flags.
// The look delta is this frame's: it is cleared when the frame is done.
#include <SDL.h>

#include <map>
#include <optional>

#include "platform/core/engine.h"

namespace ty {

class InputMapper : public System {
 public:
  explicit InputMapper(Engine& engine);
  ~InputMapper() override;
  static InputMapper& Of(Engine& engine);

  const char* Name() const override { return "input"; }
  void HandleEvent(const SDL_Event& e);
  void BeginFrame() override;  // gamepad look, cursor state
  void FrameDone() override;   // the look and zoom deltas are spent

  float mouseLookSensitivity = 1;  // look delta per mouse pixel
  float gamepadLookSpeed = 600;    // look delta per real second at full right stick
  float stickDeadZone = 0.2f;
  std::map<int, KeyCode> gamepadButtons;  // SDL_GameControllerButton to key code
  SDL_Window* window = nullptr;

  static std::optional<KeyCode> MapKey(SDL_Keycode k);

 private:
  // HandleEvent's steps, one per kind of event.
  void OnKey(const SDL_KeyboardEvent& e);
  void OnMouseButton(const SDL_MouseButtonEvent& e);
  void OnMouseMotion(const SDL_MouseMotionEvent& e);
  void OnFingerDown(const SDL_TouchFingerEvent& e);
  void OnFingerMoveOrUp(const SDL_TouchFingerEvent& e);
  void OnPadAdded(const SDL_ControllerDeviceEvent& e);
  void OnPadRemoved(const SDL_ControllerDeviceEvent& e);
  void OnPadAxis(const SDL_ControllerAxisEvent& e);
  void OnPadButton(const SDL_ControllerButtonEvent& e);
  void OnWindowEvent(const SDL_WindowEvent& e);

  void LearnWindow(uint32_t windowId);
  Vec2 PixelScale() const;  // window points to pixels
  Vec2 PixelSize() const;
  void KeyboardAxes();
  void GamepadAxes();
  void ReleaseAll();
  Vec2 Deadzoned(Vec2 v) const;

  Engine& engine_;
  bool keys_[kMaxKeyCode] = {};
  bool leftHeld_ = false, rightHeld_ = false;
  std::map<SDL_FingerID, int> fingers_;
  std::map<SDL_FingerID, Vec2> fingerPos_;
  SDL_FingerID primaryFinger_ = 0;
  bool hasPrimary_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> pads_;
  Vec2 leftStick_{0}, rightStick_{0};
  bool cursorApplied_ = false, appliedLock_ = false, appliedVisible_ = true;
  bool padsStarted_ = false;
};

}  // namespace ty
