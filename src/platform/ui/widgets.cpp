/*
 * Runs the widgets' pointer reactions and keeps their visuals in step with their fields. Pointer
 * events change state at once and raise events, while Refresh, called each frame, pushes that
 * state into tints, anchors and caption text, so fields written directly show up there too. The
 * widget classes share the pressed and group flags of Selectable through IsInteractable, which
 * gates the clicks and drags that change a value. Refresh also stores the canvas group's answer,
 * so a locked group takes effect at the next Refresh. Setters notify on a change; the
 * WithoutNotify variants store silently.
 */
#include "platform/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace ty::ui {

// ---- Selectable ----

TY_REGISTER(ColorBlock) {
  t.Field("normalColor", &ColorBlock::normalColor);
  t.Field("highlightedColor", &ColorBlock::highlightedColor);
  t.Field("pressedColor", &ColorBlock::pressedColor);
  t.Field("selectedColor", &ColorBlock::selectedColor);
  t.Field("disabledColor", &ColorBlock::disabledColor);
  t.Field("colorMultiplier", &ColorBlock::colorMultiplier);
  t.Field("fadeDuration", &ColorBlock::fadeDuration);
}

TY_REGISTER(Selectable) {
  t.Base<Component>().Role(TypeInfo::kRoleSelectable).Interface<PointerHandler>(TypeInfo::kRolePointerHandler);
  t.Field("interactable", &Selectable::interactable);
  t.Field("transition", &Selectable::transition);
  t.Field("colors", &Selectable::colors);
  t.Field("targetGraphic", &Selectable::targetGraphic);
}

bool Selectable::IsInteractable() const { return interactable && groupsAllow_ && IsActiveAndEnabled(); }

// The explicit reference wins over a graphic on the same object. The lookup runs on each call, and
// null is a valid answer that Refresh tolerates.
Graphic* Selectable::TargetGraphic() const {
  if (Graphic* g = targetGraphic.Get()) return g;
  return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
}

// Drags and clicks are left out here, so a widget has to opt in to them and an ancestor that
// handles them can receive them otherwise.
bool Selectable::HandlesPointer(PointerEventType t) const {
  return t == PointerEventType::Down || t == PointerEventType::Up;
}

void Selectable::OnPointerDown(const PointerEvent& e) {
  // Recorded even when not interactable, so a widget unlocked during the hold shows as pressed.
  pressed_ = true;
  if (IsInteractable()) onPointerDown.Raise(e);
}

void Selectable::OnPointerUp(const PointerEvent& e) {
  bool was = pressed_;
  pressed_ = false;
  // A release without a recorded press raises nothing, for example after OnDisable cleared the
  // flag in between.
  if (was && IsInteractable()) onPointerUp.Raise(e);
}

void Selectable::OnDisable() { pressed_ = false; }

void Selectable::Refresh(bool groupsAllowInteraction) {
  // Must be stored before IsInteractable() below, which reads it.
  groupsAllow_ = groupsAllowInteraction;
  // 0 is normal, 1 pressed, 2 disabled; disabled wins over pressed.
  int state = !IsInteractable() ? 2 : pressed_ ? 1 : 0;
  if (state == shownState_) return;
  // shownState_ starts at -1, so the first Refresh sets the colour without a fade and later
  // changes fade over fadeDuration.
  bool instant = shownState_ < 0;
  // Stored before the early returns below, so a new transition, colour or target graphic shows at
  // the next state change, not at once.
  shownState_ = state;
  if (transition != Transition::ColorTint) return;
  Graphic* g = TargetGraphic();
  if (!g) return;
  Color c = state == 2 ? colors.disabledColor : state == 1 ? colors.pressedColor : colors.normalColor;
  float m = colors.colorMultiplier;
  g->CrossFadeColor(Color(c.r * m, c.g * m, c.b * m, c.a * m), colors.fadeDuration, instant);
}

// ---- Button ----

TY_REGISTER(Button) {
  t.Base<Selectable>();
  t.Field("onClick", &Button::onClick);
  t.Method("Press", &Button::Press);
}

// Pointer clicks come through here as well, so this one check covers both routes.
void Button::Press() {
  if (IsInteractable()) onClick.Invoke();
}

bool Button::HandlesPointer(PointerEventType t) const {
  return Selectable::HandlesPointer(t) || t == PointerEventType::Click;
}

void Button::OnPointerClick(const PointerEvent&) { Press(); }

// ---- Toggle ----

TY_REGISTER(Toggle) {
  t.Base<Selectable>();
  t.Field("isOn", &Toggle::isOn);
  t.Field("graphic", &Toggle::graphic);
  t.Field("onValueChanged", &Toggle::onValueChanged);
  t.Method("SetIsOn", &Toggle::SetIsOn);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn = on;
  if (Graphic* g = graphic.Get(); g && g->Enabled() != on) g->SetEnabled(on);
}

void Toggle::SetIsOn(bool on) {
  // Setting the current state again raises no event.
  if (on == isOn) return;
  // State and check mark are updated first, so listeners that read isOn see the new value.
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(on);
}

bool Toggle::HandlesPointer(PointerEventType t) const {
  return Selectable::HandlesPointer(t) || t == PointerEventType::Click;
}

void Toggle::OnPointerClick(const PointerEvent&) {
  if (IsInteractable()) SetIsOn(!isOn);
}

void Toggle::Refresh(bool groupsAllowInteraction) {
  Selectable::Refresh(groupsAllowInteraction);
  // Catches isOn written directly; no event is raised for that.
  if (Graphic* g = graphic.Get(); g && g->Enabled() != isOn) g->SetEnabled(isOn);
}

// ---- Slider ----

TY_REGISTER(Slider) {
  t.Base<Selectable>();
  t.Field("minValue", &Slider::minValue);
  t.Field("maxValue", &Slider::maxValue);
  t.Field("wholeNumbers", &Slider::wholeNumbers);
  t.Field("value", &Slider::value);
  t.Field("fillRect", &Slider::fillRect);
  t.Field("handleRect", &Slider::handleRect);
  t.Field("onValueChanged", &Slider::onValueChanged);
  t.Method("SetValue", &Slider::SetValue);
}

float Slider::ClampValue(float v) const {
  // The limits may be given in reverse, and std::clamp needs lo <= hi.
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  // std::clamp would let NaN through, so a NaN in the field reads as the lower limit.
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

void Slider::SetValueWithoutNotify(float v) {
  if (!std::isnan(v)) value = ClampValue(v);
}

void Slider::SetValue(float v) {
  if (std::isnan(v)) return;
  // Compares with the clamped old value: with range 0..1 and a stored 5, SetValue(1) raises
  // nothing because Value() was already 1.
  float old = Value();
  value = ClampValue(v);
  if (value != old) onValueChanged.Invoke(value);
}

float Slider::NormalizedValue() const {
  float span = maxValue - minValue;
  // A range of no width gives 0 instead of dividing by zero. A reversed range works, as both signs
  // flip: from 10 to 0, value 7 gives -3 / -10 = 0.3.
  return std::abs(span) < 1e-12f ? 0.f : Clamp01((Value() - minValue) / span);
}

// In a range of 10 to 20, 0.25 gives 12.5, which wholeNumbers rounds to 13.
void Slider::SetNormalizedValue(float n) { SetValue(minValue + (maxValue - minValue) * Clamp01(n)); }

bool Slider::HandlesPointer(PointerEventType t) const { return t != PointerEventType::Click; }

void Slider::DragTo(Vec2 screen) {
  // Measures against the parent of the fill, else of the handle, else the slider itself. The fill
  // and handle can't serve as the scale, because Refresh moves their anchors with the value.
  RectTransform* area = nullptr;
  for (RectTransform* r : {fillRect.Get(), handleRect.Get()})
    if (r && r->transform()->Parent())
      if ((area = r->transform()->Parent()->gameObject()->GetComponent<RectTransform>())) break;
  if (!area) area = GetComponent<RectTransform>();
  Vec2 local;
  if (!area || !area->ScreenToLocal(screen, local) || area->GetRect().width <= 0) return;
  // With a rect starting at x = -100 and 200 wide, local x 50 gives 150 / 200 = 0.75.
  SetNormalizedValue((local.x - area->GetRect().x) / area->GetRect().width);
}

void Slider::OnPointerDown(const PointerEvent& e) {
  // Press listeners run before the value jumps to the pressed point.
  Selectable::OnPointerDown(e);
  if (IsInteractable()) DragTo(e.position);
}

void Slider::OnDrag(const PointerEvent& e) {
  if (IsInteractable()) DragTo(e.position);
}

void Slider::Refresh(bool groupsAllowInteraction) {
  Selectable::Refresh(groupsAllowInteraction);
  // Writes the clamped value back without an event.
  value = ClampValue(value);
  float n = NormalizedValue();
  if (RectTransform* f = fillRect.Get()) {
    // At n = 0.25 the fill spans the left quarter of its parent, and the handle's left and right
    // anchors both sit at that quarter.
    f->anchorMin = Vec2(0, 0);
    f->anchorMax = Vec2(n, 1);
  }
  if (RectTransform* h = handleRect.Get()) {
    h->anchorMin = Vec2(n, 0);
    h->anchorMax = Vec2(n, 1);
  }
}

// ---- Dropdown ----

TY_REGISTER(Dropdown) {
  t.Base<Selectable>();
  t.Field("options", &Dropdown::options);
  t.Field("value", &Dropdown::value);
  t.Field("captionText", &Dropdown::captionText);
  t.Field("itemHeight", &Dropdown::itemHeight);
  t.Field("itemFontSize", &Dropdown::itemFontSize);
  t.Field("onValueChanged", &Dropdown::onValueChanged);
  t.Method("SetValue", &Dropdown::SetValue);
  t.Method("Show", &Dropdown::Show);
  t.Method("Hide", &Dropdown::Hide);
}

// The empty case comes first because std::clamp with an upper limit of -1 is undefined. With three
// options, a stored 7 reads as 2.
int Dropdown::Value() const { return options.empty() ? 0 : std::clamp(value, 0, int(options.size()) - 1); }

void Dropdown::SetValueWithoutNotify(int v) {
  value = options.empty() ? 0 : std::clamp(v, 0, int(options.size()) - 1);
  RefreshShownValue();
}

void Dropdown::SetValue(int v) {
  int old = Value();
  SetValueWithoutNotify(v);
  if (value != old) onValueChanged.Invoke(value);
}

void Dropdown::AddOptions(const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options.clear();
  value = 0;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  Text* t = captionText.Get();
  if (!t) return;
  std::string shown = options.empty() ? std::string() : options[size_t(Value())];
  if (t->text != shown) t->text = shown;
}

void Dropdown::Show() {
  if (IsExpanded() || !IsInteractable() || options.empty()) return;
  Canvas* root = nullptr;
  // Keeps overwriting root on the way up, so the outermost enabled canvas wins, not the nearest.
  for (Transform* t = transform(); t; t = t->Parent())
    for (auto* c : t->gameObject()->GetComponents<Canvas>())
      if (c->Enabled()) root = c;
  auto* rt = GetComponent<RectTransform>();
  Scene* scene = gameObject()->GetScene();
  if (!root || !rt || !scene) return;
  Transform* under = root->transform();

  // A clear layer over everything that closes the list when pressed.
  GameObject* blocker = scene->CreateObject("Blocker", under);
  blocker->AddComponent<RectTransform>()->Stretch();
  auto* bc = blocker->AddComponent<Canvas>();
  bc->overrideSorting = true;
  // One below the list's order, so that the list stays above the blocker and its items get their
  // presses.
  bc->sortOrder = 29999;
  blocker->AddComponent<Image>()->color = Color(0, 0, 0, 0);
  auto* bb = blocker->AddComponent<Button>();
  // With ColorTint, Refresh would cross-fade this clear image to a tint.
  bb->transition = Transition::None;
  bb->onClick.AddListener(this, [this] { Hide(); });
  blocker_ = blocker;

  // The list, hanging from the bottom-left corner of the drop-down.
  GameObject* list = scene->CreateObject("Dropdown List", under);
  auto* lrt = list->AddComponent<RectTransform>();
  // The pivot is the top-left, so the list grows downwards from the corner: four options of 60
  // make it 240 tall.
  lrt->pivot = Vec2(0, 1);
  Vec2 corner = root->ScreenToCanvas(rt->LocalToScreen(rt->GetRect().Min()));
  lrt->SetAnchoredPosition(corner);
  lrt->sizeDelta = Vec2(rt->Size().x, itemHeight * float(options.size()));
  auto* lc = list->AddComponent<Canvas>();
  lc->overrideSorting = true;
  lc->sortOrder = 30000;
  auto* panel = list->AddComponent<Image>();
  panel->sprite = "Panel";
  panel->type = ImageType::Sliced;
  Text* caption = captionText.Get();
  // An explicit size wins, then the caption's, then 32.
  float fs = itemFontSize > 0 ? itemFontSize : caption ? caption->fontSize : 32.f;
  for (size_t i = 0; i < options.size(); ++i) {
    GameObject* item = scene->CreateObject("Item " + std::to_string(i) + ": " + options[i], list->transform());
    auto* irt = item->AddComponent<RectTransform>();
    // Anchored across the list's top edge at full width; item 2 at height 60 sits at y = -120.
    irt->anchorMin = Vec2(0, 1);
    irt->anchorMax = Vec2(1, 1);
    irt->pivot = Vec2(0.5f, 1);
    irt->sizeDelta = Vec2(0, itemHeight);
    irt->SetAnchoredPosition(Vec2(0, -float(i) * itemHeight));
    auto* bg = item->AddComponent<Image>();
    bg->color = int(i) == Value() ? Color(0.78f, 0.86f, 1, 1) : Color(1, 1, 1, 0);
    auto* b = item->AddComponent<Button>();
    // Copied for the lambda, since i changes with each pass.
    int index = int(i);
    b->onClick.AddListener(this, [this, index] {
      // Picking the current option again raises no event but still closes the list.
      SetValue(index);
      Hide();
    });
    GameObject* label = scene->CreateObject("Item Label", item->transform());
    auto* lrt2 = label->AddComponent<RectTransform>();
    lrt2->Stretch();
    lrt2->sizeDelta = Vec2(-24, 0);
    auto* txt = label->AddComponent<Text>();
    txt->text = options[i];
    txt->fontSize = fs;
    txt->color = Color(0.2f, 0.2f, 0.2f, 1);
    txt->alignment = TextAnchor::MiddleLeft;
    txt->wrap = false;
    txt->raycastTarget = false;
  }
  // Set once the items exist; IsExpanded() reads this reference.
  list_ = list;
}

void Dropdown::Hide() {
  if (GameObject* l = list_.Get()) Destroy(l);
  if (GameObject* b = blocker_.Get()) Destroy(b);
  // Cleared here so that IsExpanded() is false on return. Calling Hide with nothing open does
  // nothing.
  list_.Reset();
  blocker_.Reset();
}

bool Dropdown::HandlesPointer(PointerEventType t) const {
  return Selectable::HandlesPointer(t) || t == PointerEventType::Click;
}

void Dropdown::OnPointerClick(const PointerEvent&) {
  if (!IsInteractable()) return;
  if (IsExpanded()) Hide();
  else Show();
}

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  // The list and blocker hang under the root canvas, not under this object, so they would stay up
  // without this.
  Hide();
}

void Dropdown::Refresh(bool groupsAllowInteraction) {
  Selectable::Refresh(groupsAllowInteraction);
  RefreshShownValue();
}

// ---- PointerEventTrigger ----

TY_REGISTER(PointerEventTrigger) {
  t.Base<Component>().Interface<PointerHandler>(TypeInfo::kRolePointerHandler);
  t.Field("pointerDown", &PointerEventTrigger::pointerDown);
  t.Field("pointerUp", &PointerEventTrigger::pointerUp);
  t.Field("pointerClick", &PointerEventTrigger::pointerClick);
}

// No interactable flag or canvas group is consulted for these events, unlike in the Selectable
// widgets.
bool PointerEventTrigger::HandlesPointer(PointerEventType t) const {
  return t == PointerEventType::Down || t == PointerEventType::Up || t == PointerEventType::Click;
}

}  // namespace ty::ui
