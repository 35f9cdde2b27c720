#pragma once
// Pointer handling and the interactive widgets: buttons, toggles, sliders, drop-down lists and event
// triggers. The UI system raycasts a press to the top-most graphic and sends it to the nearest object
// at or above it that handles that kind of pointer event (see PointerHandler).
#include <functional>
#include <string>
#include <vector>

#include "platform/core/events.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace ty::ui {

enum class PointerEventType { Down, Up, Click, BeginDrag, Drag, EndDrag };

struct PointerEvent {
  int pointerId = 0;  // -1 the mouse, 0.. fingers, <= -1000 scripted presses
  Vec2 position{0};   // window pixels
  Vec2 delta{0};      // since the pointer's last event
  Vec2 pressPosition{0};
  bool dragging = false;
};

// Components that take pointer events implement this beside Component.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual bool HandlesPointer(PointerEventType type) const = 0;
  // False: dragging starts with the first movement (sticks, sliders), not after the drag threshold.
  virtual bool UsesDragThreshold() const { return true; }
  // True: a press here is the game's own press as well (the left button or a tap that fires), as on
  // open ground; a press on any other control is the control's alone.
  virtual bool PassesPressToGame() const { return false; }
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}
  virtual void OnPointerClick(const PointerEvent&) {}
  virtual void OnBeginDrag(const PointerEvent&) {}
  virtual void OnDrag(const PointerEvent&) {}
  virtual void OnEndDrag(const PointerEvent&) {}
};

// An event with one value that the level content can bind: a persistent call without a constant
// argument receives the value; with one, it gets its constant. Runtime listeners come after.
template <class T>
class ValueEvent {
 public:
  ContentEvent persistent;  // its calls; its own listeners are not used
  Signal<T> runtime;
  int AddListener(Object* owner, std::function<void(T)> fn) { return runtime.AddListener(owner, std::move(fn)); }
  int AddListener(std::function<void(T)> fn) { return runtime.AddListener(std::move(fn)); }
  void RemoveListener(int id) { runtime.RemoveListener(id); }
  void RemoveAllListeners() { runtime.RemoveAllListeners(); }
  void Invoke(T value) {
    Arg a;
    a.value = value;
    InvokePersistentCalls(persistent.calls, a);
    runtime.Raise(value);
  }
};

enum class Transition { None, ColorTint };

struct ColorBlock {
  TY_STRUCT(ColorBlock)
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;  // real seconds
};

// Base of the interactive widgets: interactable flag, colour tint transition, press listeners.
class Selectable : public Component, public PointerHandler {
  TY_OBJECT(Selectable)
 public:
  bool interactable = true;
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;  // none: the graphic on the same object
  // Press listeners (an animated button pops on these): raised for every press and release.
  Signal<const PointerEvent&> onPointerDown;
  Signal<const PointerEvent&> onPointerUp;

  // Interactable, enabled, active and not locked by a canvas group above it.
  bool IsInteractable() const;
  bool IsPressed() const { return pressed_; }
  Graphic* TargetGraphic() const;

  bool HandlesPointer(PointerEventType t) const override;
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnDisable() override;

  // Called by the UI system's layout every frame: brings the visuals in line with the fields.
  virtual void Refresh(bool groupsAllowInteraction);

 protected:
  bool pressed_ = false;
  bool groupsAllow_ = true;
  int shownState_ = -1;
};

class Button : public Selectable {
  TY_OBJECT(Button)
 public:
  ContentEvent onClick;
  // Clicks it from code (no press state, no animation): onClick if interactable.
  void Press();
  bool HandlesPointer(PointerEventType t) const override;
  void OnPointerClick(const PointerEvent& e) override;
};

class Toggle : public Selectable {
  TY_OBJECT(Toggle)
 public:
  bool isOn = true;
  Ref<Graphic> graphic;  // the check mark: enabled while on
  ValueEvent<bool> onValueChanged;

  void SetIsOn(bool on);  // notifies when it changes
  void SetIsOnWithoutNotify(bool on);
  bool HandlesPointer(PointerEventType t) const override;
  void OnPointerClick(const PointerEvent& e) override;
  void Refresh(bool groupsAllowInteraction) override;
};

class Slider : public Selectable {
  TY_OBJECT(Slider)
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  float value = 0;                // read through Value(): content values outside the range are clamped at layout
  Ref<RectTransform> fillRect;    // stretched from the left to the value
  Ref<RectTransform> handleRect;  // placed at the value
  ValueEvent<float> onValueChanged;

  float Value() const { return ClampValue(value); }
  // Clamped to the range and rounded with wholeNumbers; notifies when it changes. NaN is ignored.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float NormalizedValue() const;
  void SetNormalizedValue(float n);
  float ClampValue(float v) const;

  bool HandlesPointer(PointerEventType t) const override;
  bool UsesDragThreshold() const override { return false; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void Refresh(bool groupsAllowInteraction) override;

 private:
  void DragTo(Vec2 screen);
};

class Dropdown : public Selectable {
  TY_OBJECT(Dropdown)
 public:
  std::vector<std::string> options;
  int value = 0;
  Ref<Text> captionText;   // shows the chosen option
  float itemHeight = 60;   // of each entry of the open list (canvas units)
  float itemFontSize = 0;  // 0: the caption's size
  ValueEvent<int> onValueChanged;

  int Value() const;
  void SetValue(int v);  // clamped to the options; notifies when it changes
  void SetValueWithoutNotify(int v);
  void AddOptions(const std::vector<std::string>& more);
  void ClearOptions();
  void RefreshShownValue();
  // The list of options above everything else; a press outside it closes it.
  void Show();
  void Hide();
  bool IsExpanded() const { return bool(list_); }
  GameObject* ListObject() const { return list_.Get(); }

  bool HandlesPointer(PointerEventType t) const override;
  void OnPointerClick(const PointerEvent& e) override;
  void OnDisable() override;
  void Refresh(bool groupsAllowInteraction) override;

 private:
  Ref<GameObject> list_, blocker_;
};

// Level-content bindings for presses and releases (for hold-to-act buttons).
class PointerEventTrigger : public Component, public PointerHandler {
  TY_OBJECT(PointerEventTrigger)
 public:
  ContentEvent pointerDown;
  ContentEvent pointerUp;
  ContentEvent pointerClick;
  bool HandlesPointer(PointerEventType t) const override;
  void OnPointerDown(const PointerEvent&) override { pointerDown.Invoke(); }
  void OnPointerUp(const PointerEvent&) override { pointerUp.Invoke(); }
  void OnPointerClick(const PointerEvent&) override { pointerClick.Invoke(); }
};

}  // namespace ty::ui

TY_ENUM(ty::ui::Transition, None, ColorTint)

namespace ty {
template <class T>
struct Serde<ui::ValueEvent<T>> {
  static void Read(ui::ValueEvent<T>& v, const json& j, LoadContext& ctx) {
    Serde<ContentEvent>::Read(v.persistent, j, ctx);
  }
  static json Write(const ui::ValueEvent<T>& v, SaveContext& ctx) {
    return Serde<ContentEvent>::Write(v.persistent, ctx);
  }
  static void Copy(ui::ValueEvent<T>& d, const ui::ValueEvent<T>& s, CloneContext& ctx) {
    Serde<ContentEvent>::Copy(d.persistent, s.persistent, ctx);
  }
};
}  // namespace ty
