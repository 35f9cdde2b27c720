#pragma once
// On-screen controls: UI components that feed the virtual input (source OnScreen) while a finger or
// the mouse holds them. They need a raycast target (an Image) on their object or below it.
//
//   OnScreenStick   drives two axes ("Horizontal", "Vertical") from the pointer's offset from the
//                   stick's centre, up to movementRange canvas units; its handle follows the finger
//                   within that radius and springs back on release. Like the keyboard it also drives
//                   the one-way axes "Forward", "Back", "Right" and "Left" (0..1) unless told not to
//   OnScreenButton  holds keyCode (and, if set, an axis at axisValue) while pressed
//   LookArea        a drag adds its movement (pixels, Y up) times sensitivity to the look delta
#include <string>

#include "platform/core/input.h"
#include "platform/input/keycode_serde.h"
#include "platform/ui/widgets.h"

namespace ty {

class OnScreenStick : public Component, public ui::PointerHandler {
  TY_OBJECT(OnScreenStick)
 public:
  float movementRange = 50;  // canvas units
  std::string axisX = "Horizontal";
  std::string axisY = "Vertical";
  Ref<ui::RectTransform> handle;  // moved with the finger; none: nothing moves
  bool oneWayAxes = true;         // also "Forward", "Back", "Right", "Left"
  // A finger pushed farther than `beyondRange` from the middle also holds `keyBeyond` (the stick's
  // way to run on a touch screen); 0 or no key: nothing.
  float beyondRange = 0;  // canvas units
  KeyCode keyBeyond = KeyCode::None;

  Vec2 Value() const { return value_; }
  bool Held() const { return pointerId_ != kNone; }

  bool HandlesPointer(ui::PointerEventType t) const override { return t != ui::PointerEventType::Click; }
  bool UsesDragThreshold() const override { return false; }
  void OnPointerDown(const ui::PointerEvent& e) override;
  void OnDrag(const ui::PointerEvent& e) override;
  void OnPointerUp(const ui::PointerEvent& e) override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  static constexpr int kNone = 1 << 30;
  void Follow(Vec2 screen);
  void Release();
  void SetAxes();
  void HoldBeyond(bool held);
  int pointerId_ = kNone;
  Vec2 value_{0, 0};
  Vec2 handleHome_{0, 0};
  bool beyond_ = false;
};

class OnScreenButton : public Component, public ui::PointerHandler {
  TY_OBJECT(OnScreenButton)
 public:
  KeyCode keyCode = KeyCode::None;
  std::string axisName;  // optional: an axis held at axisValue while pressed
  float axisValue = 1;

  bool Held() const { return pressCount_ > 0; }
  bool HandlesPointer(ui::PointerEventType t) const override {
    return t == ui::PointerEventType::Down || t == ui::PointerEventType::Up;
  }
  // An on-screen fire button is the game's press.
  bool PassesPressToGame() const override { return keyCode == KeyCode::Mouse0; }
  void OnPointerDown(const ui::PointerEvent& e) override;
  void OnPointerUp(const ui::PointerEvent& e) override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Apply(bool pressed);
  int pressCount_ = 0;  // fingers on it
  bool applied_ = false;
  KeyCode appliedKey_ = KeyCode::None;
  std::string appliedAxis_;
};

class LookArea : public Component, public ui::PointerHandler {
  TY_OBJECT(LookArea)
 public:
  float sensitivity = 1;
  bool passesPress = true;  // off: a tap here is not the game's (a replay's orbit area)
  bool HandlesPointer(ui::PointerEventType t) const override {
    return t == ui::PointerEventType::Down || t == ui::PointerEventType::Up || t == ui::PointerEventType::BeginDrag ||
           t == ui::PointerEventType::Drag || t == ui::PointerEventType::EndDrag;
  }
  bool UsesDragThreshold() const override { return false; }
  // A tap on the view fires, as a tap where no control is.
  bool PassesPressToGame() const override { return passesPress; }
  void OnDrag(const ui::PointerEvent& e) override;
};

// Several on-screen controls may hold the same key or axis: the OnScreen source holds a key while
// any of them does, and an axis at the value of largest magnitude among them.
namespace onscreen {
void HoldKey(InputState& in, KeyCode k, bool pressed);
void SetAxis(InputState& in, const std::string& axis, const void* owner, float value);
}  // namespace onscreen

}  // namespace ty
