/*
 * Turns each SDL event into changes of the engine's shared input state and, for the left mouse
 * button and fingers, into UI pointer calls. HandleEvent picks a handler by event type. Key and
 * button handlers write at once under their own input source, while stick positions are stored.
 * BeginFrame then adds the right stick's turn and applies cursor changes, and FrameDone clears the
 * deltas that the events and BeginFrame have summed. The window is learned from the first event
 * that names one, and pixel positions, gamepad start-up and cursor control depend on it.
 */
#include "platform/input/input_mapper.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/ui/ui_system.h"

namespace ty {

InputMapper::InputMapper(Engine& engine) : engine_(engine) {
  gamepadButtons[SDL_CONTROLLER_BUTTON_A] = KeyCode::Space;
  gamepadButtons[SDL_CONTROLLER_BUTTON_START] = KeyCode::Escape;
}

InputMapper::~InputMapper() {
  for (auto& [id, pad] : pads_)
    if (pad) SDL_GameControllerClose(pad);
}

InputMapper& InputMapper::Of(Engine& engine) {
  if (auto* m = engine.GetSystem<InputMapper>()) return *m;
  return *engine.AddSystem<InputMapper>(engine);
}

// The three ranges map by offset, so KeyCode must keep its letters, digits and F keys in unbroken
// runs in SDL's order: SDLK_c is 2 past SDLK_a and gives KeyCode::A + 2. A key without a mapping
// gives nullopt, and OnKey then ignores it.
std::optional<KeyCode> InputMapper::MapKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return KeyCode(int(KeyCode::A) + int(k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + int(k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return KeyCode(int(KeyCode::F1) + int(k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    default: return std::nullopt;
  }
}

// ---- window ----

void InputMapper::LearnWindow(uint32_t windowId) {
  // The first window found stays, and one set from outside is never replaced. Id 0 names no
  // window, and without SDL video there is none to look up.
  if (window || windowId == 0 || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  window = SDL_GetWindowFromID(windowId);
}

Vec2 InputMapper::PixelSize() const {
  if (window) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    // The window size stands in when the drawable size is not positive. If that fails too, the
    // UI's screen size is used, then 1280x720.
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window, &w, &h);
    if (w > 0 && h > 0) return Vec2(float(w), float(h));
  }
  if (auto* ui = engine_.GetSystem<ui::UISystem>()) return ui->ScreenSize();
  return Vec2(1280, 720);
}

// Mouse events come in window points. An 800x600 window with a 1600x1200 drawable gives a scale of
// 2, so a click at (100, 50) lands on pixel (200, 100).
Vec2 InputMapper::PixelScale() const {
  if (!window) return Vec2(1);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  Vec2 px = PixelSize();
  return w > 0 && h > 0 ? Vec2(px.x / float(w), px.y / float(h)) : Vec2(1);
}

// ---- axes ----

void InputMapper::KeyboardAxes() {
  Vec2 move = KeyMovement([this](KeyCode k) { return keys_[int(k)]; });
  engine_.input.SetMoveAxes(InputSource::Keyboard, move.x, move.y);
}

// Keeps the direction and stretches the length left beyond the dead zone to 0..1, so movement
// starts from zero at its edge. With a zone of 0.2, a length of 0.6 becomes (0.6 - 0.2) / 0.8 =
// 0.5. The 0.95 cap keeps the divisor above zero, and a centred stick returns before the division
// by its length.
Vec2 InputMapper::Deadzoned(Vec2 v) const {
  float len = glm::length(v);
  float dz = Clamp(stickDeadZone, 0.f, 0.95f);
  if (len <= dz) return Vec2(0);
  float scaled = std::min(1.f, (len - dz) / (1 - dz));
  return v / len * scaled;
}

void InputMapper::GamepadAxes() {
  Vec2 l = Deadzoned(leftStick_);
  engine_.input.SetMoveAxes(InputSource::Gamepad, l.x, -l.y);  // SDL sticks point down for positive y
}

// Gamepad input is left alone. The held-key table has to be emptied along with the input state, or
// the next key event would compute the axes from keys no longer held.
void InputMapper::ReleaseAll() {
  InputState& in = engine_.input;
  in.ClearSource(InputSource::Keyboard);
  in.ClearSource(InputSource::Mouse);
  in.ClearSource(InputSource::Touch);
  std::fill(std::begin(keys_), std::end(keys_), false);
  leftHeld_ = rightHeld_ = false;
  fingers_.clear();
  fingerPos_.clear();
  hasPrimary_ = false;
  if (auto* ui = engine_.GetSystem<ui::UISystem>()) ui->CancelPointers();
}

// ---- events ----

void InputMapper::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: OnKey(e.key); return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: OnMouseButton(e.button); return;
    case SDL_MOUSEMOTION: OnMouseMotion(e.motion); return;
    case SDL_MOUSEWHEEL:
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
      // A flipped wheel reports its notches with the opposite sign, so they are negated back: -1
      // counts as +1.
      engine_.input.zoomDelta += float(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
      return;
    case SDL_FINGERDOWN: OnFingerDown(e.tfinger); return;
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: OnFingerMoveOrUp(e.tfinger); return;
    case SDL_CONTROLLERDEVICEADDED: OnPadAdded(e.cdevice); return;
    case SDL_CONTROLLERDEVICEREMOVED: OnPadRemoved(e.cdevice); return;
    case SDL_CONTROLLERAXISMOTION: OnPadAxis(e.caxis); return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: OnPadButton(e.cbutton); return;
    case SDL_WINDOWEVENT: OnWindowEvent(e.window); return;
    default: return;
  }
}

void InputMapper::OnKey(const SDL_KeyboardEvent& e) {
  LearnWindow(e.windowID);
  bool down = e.type == SDL_KEYDOWN;
  // Auto-repeat is dropped, so a held key counts as one press.
  if (down && e.repeat) return;
  auto k = MapKey(e.keysym.sym);
  if (!k) return;
  keys_[int(*k)] = down;
  engine_.input.SetKey(InputSource::Keyboard, *k, down);
  KeyboardAxes();
}

void InputMapper::OnMouseButton(const SDL_MouseButtonEvent& e) {
  if (e.which == SDL_TOUCH_MOUSEID) return;  // fingers arrive as touch events
  InputState& in = engine_.input;
  ui::UISystem* ui = engine_.GetSystem<ui::UISystem>();
  LearnWindow(e.windowID);
  bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // A locked cursor has no useful position of its own, so clicks go to the middle of the window:
  // (640, 360) at 1280x720.
  Vec2 pos = in.cursorLocked ? PixelSize() * 0.5f : Vec2(float(e.x), float(e.y)) * PixelScale();
  in.pointerPosition = pos;
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      leftHeld_ = down;
      // Settled on the press, before the UI handles it, and left unchanged by the release.
      if (down) in.pressOnControl = ui && !ui->PressReachesGame(pos);
      in.SetKey(InputSource::Mouse, KeyCode::Mouse0, down);
      if (ui) down ? ui->PointerDown(-1, pos) : ui->PointerUp(-1, pos);
      break;
    case SDL_BUTTON_RIGHT:
      rightHeld_ = down;
      in.SetKey(InputSource::Mouse, KeyCode::Mouse1, down);
      break;
    case SDL_BUTTON_MIDDLE: in.SetKey(InputSource::Mouse, KeyCode::Mouse2, down); break;
    default: break;
  }
}

void InputMapper::OnMouseMotion(const SDL_MouseMotionEvent& e) {
  if (e.which == SDL_TOUCH_MOUSEID) return;
  InputState& in = engine_.input;
  ui::UISystem* ui = engine_.GetSystem<ui::UISystem>();
  LearnWindow(e.windowID);
  Vec2 scale = PixelScale();
  if (!in.cursorLocked) {
    Vec2 pos = Vec2(float(e.x), float(e.y)) * scale;
    in.pointerPosition = pos;
    if (leftHeld_ && ui) ui->PointerMove(-1, pos);
  }
  if (rightHeld_ || in.cursorLocked)
    in.lookDelta += Vec2(float(e.xrel) * scale.x, -float(e.yrel) * scale.y) * mouseLookSensitivity;
}

void InputMapper::OnFingerDown(const SDL_TouchFingerEvent& e) {
  InputState& in = engine_.input;
  ui::UISystem* ui = engine_.GetSystem<ui::UISystem>();
  LearnWindow(e.windowID);
  // SDL gives finger positions as fractions of the window: (0.5, 0.25) at 1280x720 is pixel (640,
  // 180).
  Vec2 pos = Vec2(e.x, e.y) * PixelSize();
  SDL_FingerID f = e.fingerId;
  if (fingers_.count(f)) return;
  // The lowest pointer id no finger holds.
  auto used = [this](int n) {
    for (auto& [k, v] : fingers_)
      if (v == n) return true;
    return false;
  };
  // Ids are reused: with 0 and 1 held, lifting 0 makes the next finger 0 again.
  int id = 0;
  while (used(id)) ++id;
  fingers_[f] = id;
  fingerPos_[f] = pos;
  // When the primary finger lifts, a finger still down does not take its place; the next new touch
  // does.
  if (!hasPrimary_) {
    hasPrimary_ = true;
    primaryFinger_ = f;
    in.pressOnControl = ui && !ui->PressReachesGame(pos);
    in.SetKey(InputSource::Touch, KeyCode::Mouse0, true);
    in.pointerPosition = pos;
  }
  if (ui) ui->PointerDown(id, pos);
}

void InputMapper::OnFingerMoveOrUp(const SDL_TouchFingerEvent& e) {
  InputState& in = engine_.input;
  ui::UISystem* ui = engine_.GetSystem<ui::UISystem>();
  LearnWindow(e.windowID);
  Vec2 pos = Vec2(e.x, e.y) * PixelSize();
  SDL_FingerID f = e.fingerId;
  auto it = fingers_.find(f);
  // Fingers forgotten by ReleaseAll end up here when they move or lift later.
  if (it == fingers_.end()) return;
  int id = it->second;
  bool primary = hasPrimary_ && f == primaryFinger_;
  if (primary) in.pointerPosition = pos;
  if (e.type == SDL_FINGERMOTION) {
    // Two fingers held apart or together: a pinch zooms (a notch of the wheel per 60 pixels).
    if (fingerPos_.size() == 2) {
      auto other = fingerPos_.begin()->first == f ? std::next(fingerPos_.begin()) : fingerPos_.begin();
      // The stored position must still be the old one here. If the fingers go from 200 to 260
      // pixels apart, zoomDelta gains 1.
      float before = glm::length(fingerPos_[f] - other->second), after = glm::length(pos - other->second);
      in.zoomDelta += (after - before) / 60.f;
    }
    fingerPos_[f] = pos;
    if (ui) ui->PointerMove(id, pos);
    return;
  }
  fingers_.erase(it);
  fingerPos_.erase(f);
  if (primary) {
    hasPrimary_ = false;
    in.SetKey(InputSource::Touch, KeyCode::Mouse0, false);
  }
  if (ui) ui->PointerUp(id, pos);
}

void InputMapper::OnPadAdded(const SDL_ControllerDeviceEvent& e) {
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
  SDL_GameController* pad = SDL_GameControllerOpen(e.which);
  if (!pad) {
    Log::Warn("input: a gamepad could not be opened: {}", SDL_GetError());
    return;
  }
  // The added event carries a device index but the removed event an instance id, so pads are keyed
  // by instance id.
  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
  if (pads_.count(id)) SDL_GameControllerClose(pad);
  else pads_[id] = pad;
}

void InputMapper::OnPadRemoved(const SDL_ControllerDeviceEvent& e) {
  auto it = pads_.find(SDL_JoystickID(e.which));
  if (it != pads_.end()) {
    if (it->second) SDL_GameControllerClose(it->second);
    pads_.erase(it);
  }
  // The stick values are shared by all pads. A right stick left deflected would keep turning the
  // view every frame.
  leftStick_ = rightStick_ = Vec2(0);
  engine_.input.ClearSource(InputSource::Gamepad);
}

void InputMapper::OnPadAxis(const SDL_ControllerAxisEvent& e) {
  // The lowest raw value, -32768, would come out just below -1 without the clamp.
  float v = std::clamp(float(e.value) / 32767.f, -1.f, 1.f);
  switch (e.axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: leftStick_.x = v; break;
    case SDL_CONTROLLER_AXIS_LEFTY: leftStick_.y = v; break;
    case SDL_CONTROLLER_AXIS_RIGHTX: rightStick_.x = v; break;
    case SDL_CONTROLLER_AXIS_RIGHTY: rightStick_.y = v; break;
    default: return;
  }
  GamepadAxes();
}

void InputMapper::OnPadButton(const SDL_ControllerButtonEvent& e) {
  auto it = gamepadButtons.find(int(e.button));
  if (it != gamepadButtons.end())
    engine_.input.SetKey(InputSource::Gamepad, it->second, e.type == SDL_CONTROLLERBUTTONDOWN);
}

void InputMapper::OnWindowEvent(const SDL_WindowEvent& e) {
  LearnWindow(e.windowID);
  // Keys and presses held while the window lost focus would never see their release.
  if (e.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseAll();
}

// ---- frames ----

void InputMapper::BeginFrame() {
  InputState& in = engine_.input;
  if (window && !padsStarted_) {
    // Set before the attempt, so a failure is logged once and not retried each frame.
    padsStarted_ = true;  // attached pads then arrive as device-added events
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) Log::Warn("input: no gamepad support: {}", SDL_GetError());
  }
  Vec2 r = Deadzoned(rightStick_);
  // A held stick sends no new events, so its turn is added per frame: full right at speed 600 adds
  // 10 in a 1/60 s frame. Unscaled time keeps it independent of the game's time scale.
  if (r != Vec2(0)) in.lookDelta += Vec2(r.x, -r.y) * gamepadLookSpeed * engine_.clock.unscaledDeltaTime;
  // The first pass with a window applies the state whatever it is; later ones call SDL only when a
  // flag has changed.
  if (window && (!cursorApplied_ || appliedLock_ != in.cursorLocked || appliedVisible_ != in.cursorVisible)) {
    cursorApplied_ = true;
    appliedLock_ = in.cursorLocked;
    appliedVisible_ = in.cursorVisible;
    SDL_SetRelativeMouseMode(in.cursorLocked ? SDL_TRUE : SDL_FALSE);
    // A locked cursor is hidden even when cursorVisible is set.
    SDL_ShowCursor(in.cursorVisible && !in.cursorLocked ? SDL_ENABLE : SDL_DISABLE);
  }
}

void InputMapper::FrameDone() {
  engine_.input.lookDelta = Vec2(0);
  engine_.input.zoomDelta = 0;
}

}  // namespace ty
