/*
 * Turns pointer events on UI components into virtual input under the OnScreen source. The stick
 * and the button do not write keys and axes to InputState themselves: they go through HoldKey and
 * SetAxis, which merge the claims of several controls in static tables kept per InputState. So
 * each press needs its release, and an axis claim stands until its owner sets 0; the stick and the
 * button let go on disable and destroy as well as on pointer up. The look area skips the tables
 * and adds straight to lookDelta.
 */
#include "platform/input/on_screen.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/core/engine.h"

namespace ty {

namespace {
InputState* In() {
  Engine* e = Engine::Current();
  return e ? &e->input : nullptr;
}
}  // namespace

namespace onscreen {

void HoldKey(InputState& in, KeyCode k, bool pressed) {
  if (k == KeyCode::None) return;
  static std::unordered_map<const InputState*, std::unordered_map<int, int>> holds;
  // Presses are counted per key: with two controls on one key, the first release takes n from 2 to
  // 1 and the key stays down. The floor of 0 keeps a surplus release from swallowing a later
  // press.
  int& n = holds[&in][int(k)];
  n = std::max(0, n + (pressed ? 1 : -1));
  in.SetKey(InputSource::OnScreen, k, n > 0);
  if (n == 0) holds[&in].erase(int(k));
}

void SetAxis(InputState& in, const std::string& axis, const void* owner, float value) {
  if (axis.empty()) return;
  static std::unordered_map<const InputState*, std::map<std::string, std::map<const void*, float>>> values;
  auto& byOwner = values[&in][axis];
  // Zero withdraws the owner's claim. With 0.4 and -0.9 left the axis gets -0.9, with none left it
  // gets 0.
  if (value == 0) byOwner.erase(owner);
  else byOwner[owner] = value;
  float best = 0;
  for (auto& [o, v] : byOwner)
    if (std::abs(v) > std::abs(best)) best = v;
  in.SetAxis(InputSource::OnScreen, axis, best);
}

}  // namespace onscreen

// ---- stick ----

TY_REGISTER(OnScreenStick) {
  t.Base<Component>().Interface<ui::PointerHandler>(TypeInfo::kRolePointerHandler);
  t.Field("movementRange", &OnScreenStick::movementRange);
  t.Field("axisX", &OnScreenStick::axisX);
  t.Field("axisY", &OnScreenStick::axisY);
  t.Field("handle", &OnScreenStick::handle);
  t.Field("oneWayAxes", &OnScreenStick::oneWayAxes);
  t.Field("beyondRange", &OnScreenStick::beyondRange);
  t.Field("keyBeyond", &OnScreenStick::keyBeyond);
}

void OnScreenStick::OnPointerDown(const ui::PointerEvent& e) {
  if (Held()) return;  // one finger steers it
  pointerId_ = e.pointerId;
  // Read on each press before Follow moves the handle, since Release puts it back here.
  if (ui::RectTransform* h = handle.Get()) handleHome_ = h->AnchoredPosition();
  Follow(e.position);
}

void OnScreenStick::OnDrag(const ui::PointerEvent& e) {
  if (e.pointerId == pointerId_) Follow(e.position);
}

void OnScreenStick::OnPointerUp(const ui::PointerEvent& e) {
  if (e.pointerId == pointerId_) Release();
}

void OnScreenStick::Follow(Vec2 screen) {
  auto* rt = GetComponent<ui::RectTransform>();
  Vec2 local;
  if (!rt || !rt->ScreenToLocal(screen, local)) return;
  Vec2 delta = local - rt->GetRect().Center();
  float range = std::max(movementRange, 1e-3f);
  float len = glm::length(delta);
  // Judged on the length before it is clamped, so beyondRange can lie outside movementRange. With
  // a range of 50, beyondRange 80 and an offset of (60, 80), the length of 100 holds the key,
  // delta shrinks to (30, 40) and value_ is (0.6, 0.8).
  HoldBeyond(beyondRange > 0 && len > beyondRange);
  if (len > range) delta *= range / len;
  value_ = delta / range;
  if (ui::RectTransform* h = handle.Get()) h->SetAnchoredPosition(handleHome_ + delta);
  SetAxes();
}

void OnScreenStick::SetAxes() {
  InputState* in = In();
  if (!in) return;
  onscreen::SetAxis(*in, axisX, this, value_.x);
  onscreen::SetAxis(*in, axisY, this, value_.y);
  if (!oneWayAxes) return;
  onscreen::SetAxis(*in, "Forward", this, std::max(0.f, value_.y));
  onscreen::SetAxis(*in, "Back", this, std::max(0.f, -value_.y));
  onscreen::SetAxis(*in, "Right", this, std::max(0.f, value_.x));
  onscreen::SetAxis(*in, "Left", this, std::max(0.f, -value_.x));
}

void OnScreenStick::HoldBeyond(bool held) {
  // HoldKey counts, so only a change may reach it: a hold repeated on each drag would need as many
  // releases.
  if (held == beyond_) return;
  beyond_ = held;
  if (InputState* in = In()) onscreen::HoldKey(*in, keyBeyond, held);
}

void OnScreenStick::Release() {
  if (!Held()) return;
  HoldBeyond(false);
  pointerId_ = kNone;
  value_ = Vec2(0);
  if (ui::RectTransform* h = handle.Get()) h->SetAnchoredPosition(handleHome_);
  SetAxes();
}

void OnScreenStick::OnDisable() { Release(); }
void OnScreenStick::OnDestroy() { Release(); }

// ---- button ----

TY_REGISTER(OnScreenButton) {
  t.Base<Component>().Interface<ui::PointerHandler>(TypeInfo::kRolePointerHandler);
  t.Field("keyCode", &OnScreenButton::keyCode);
  t.Field("axisName", &OnScreenButton::axisName);
  t.Field("axisValue", &OnScreenButton::axisValue);
}

void OnScreenButton::OnPointerDown(const ui::PointerEvent&) {
  if (++pressCount_ == 1) Apply(true);
}

void OnScreenButton::OnPointerUp(const ui::PointerEvent&) {
  // OnDisable zeroes the count while fingers may still be down; their late ups must not take it
  // below 0.
  if (pressCount_ > 0 && --pressCount_ == 0) Apply(false);
}

void OnScreenButton::Apply(bool pressed) {
  InputState* in = In();
  if (!in) return;
  if (pressed) {
    if (applied_) return;
    applied_ = true;
    // Remembered so that the release lets go of what was pressed, even if keyCode or axisName
    // changes in between.
    appliedKey_ = keyCode;
    appliedAxis_ = axisName;
    onscreen::HoldKey(*in, appliedKey_, true);
    onscreen::SetAxis(*in, appliedAxis_, this, axisValue);
  } else {
    if (!applied_) return;
    applied_ = false;
    onscreen::HoldKey(*in, appliedKey_, false);
    onscreen::SetAxis(*in, appliedAxis_, this, 0);
  }
}

void OnScreenButton::OnDisable() {
  pressCount_ = 0;
  Apply(false);
}

void OnScreenButton::OnDestroy() { OnDisable(); }

// ---- look area ----

TY_REGISTER(LookArea) {
  t.Base<Component>().Interface<ui::PointerHandler>(TypeInfo::kRolePointerHandler);
  t.Field("sensitivity", &LookArea::sensitivity);
  t.Field("passesPress", &LookArea::passesPress);
}

void LookArea::OnDrag(const ui::PointerEvent& e) {
  if (InputState* in = In()) in->lookDelta += Vec2(e.delta.x, -e.delta.y) * sensitivity;
}

}  // namespace ty
