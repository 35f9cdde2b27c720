/*
 * Drives a button click through sound, pop and navigation. OnClick either navigates at once or
 * lets Animate start a real-time wait as long as the pop, after which Navigate shows and hides
 * elements through the UISystemManager. Waiting navigations and delayed calls are sequences of
 * this component, so disabling it ends them. The delayed calls reach operations by name on the
 * components of the same object.
 */
#include "game/ui/ui_button.h"

#include <algorithm>
#include <cctype>

#include "game/ui/ui_system_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/ui/rect_transform.h"

namespace ty {

TY_REGISTER(UIButton) {
  t.Base<Component>();
  t.Field("clickClip", &UIButton::clickClip);
  t.Field("origin", &UIButton::origin);
  t.Field("animate", &UIButton::animate);
  t.Field("elementToShow", &UIButton::elementToShow);
  t.Field("elementToHide", &UIButton::elementToHide);
  t.Field("waitForAnimationToFinish", &UIButton::waitForAnimationToFinish);
  t.Field("animateOnEnable", &UIButton::animateOnEnable);
  t.Field("loopAnimation", &UIButton::loopAnimation);
  t.Field("toggle", &UIButton::toggle);
  t.Field("postAnimationEvent", &UIButton::postAnimationEvent);
  t.Field("toggleState", &UIButton::toggleState);
  t.Method("OnClick", &UIButton::OnClick);
  t.Method("Navigate", &UIButton::Navigate);
  t.Method("Audio", &UIButton::Audio);
  // Animate is overloaded; the cast picks the form without arguments, which pops and does not
  // navigate.
  t.Method("Animate", static_cast<void (UIButton::*)()>(&UIButton::Animate));
}

namespace {
// True for an empty string as well. The unsigned char matters because isspace is undefined for
// negative values.
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}
}  // namespace

void UIButton::Awake() { origin = Ref<ui::Button>(GetComponent<ui::Button>()); }

void UIButton::Start() {
  if (ui::Button* b = origin.Get()) b->onClick.AddListener(this, [this] { OnClick(); });
  else Log::Error("UIButton on \"{}\" has no button widget", gameObject()->Path());
  if (loopAnimation) StartPulse();
}

void UIButton::OnEnable() {
  if (animateOnEnable) Animate(false);
}

// A navigation still waiting for its pop is dropped.
void UIButton::OnDisable() { StopAllSequences(); }

void UIButton::OnClick() {
  Audio();
  // A button without the pop has nothing to wait for: it navigates at once rather than never.
  if (!waitForAnimationToFinish || !animate) Navigate();
  // Does not navigate a second time after the direct call above: Animate schedules a navigation
  // only when both animate and waitForAnimationToFinish are set.
  Animate(true);
}

void UIButton::Animate(bool navigate) {
  if (!animate) return;
  TweenSequence seq = Pop();
  if (waitForAnimationToFinish && navigate && IsActiveAndEnabled()) DelayedAction(seq.Duration(true));
}

TweenSequence UIButton::Pop() {
  if (!animate) return TweenSequence();
  TweenSequence seq = Tween::Sequence();
  auto scale = [this](float to) {
    if (auto* rt = GetComponent<ui::RectTransform>()) return Tween::Scale(rt, to, kPopStep);
    return Tween::Scale(transform(), to, kPopStep);
  };
  // Steps start at 0, 0.08 and 0.16 s, growing to 1.1, shrinking to 0.9 and settling at 1, each
  // beginning as the one before ends.
  seq.Insert(0, scale(1.1f)).Insert(kPopStep, scale(0.9f)).Insert(2 * kPopStep, scale(1.f));
  seq.PrependInterval(0).SetUpdate(true);
  return seq;
}

void UIButton::StartPulse() {
  pulse_ = Tween::Sequence();
  // The shrink starts at 0.5 s, before the 0.7 s growth is over, so the two overlap for 0.2 s and
  // one round lasts 1.2 s.
  pulse_.Insert(0, Tween::Scale(transform(), 1.07f, 0.7f)).Insert(0.5f, Tween::Scale(transform(), 1.f, 0.7f));
  pulse_.SetLoops(-1, LoopType::Restart).SetUpdate(true);
}

SequenceHandle UIButton::DelayedAction(float delay) { return StartSequence(DelayedActionSequence(delay)); }

Sequence UIButton::DelayedActionSequence(float delay) {
  co_await WaitRealSeconds{delay};
  Navigate();
}

void UIButton::Audio() {
  if (!clickClip) return;
  if (UISystemManager* ui = Services::Get<UISystemManager>(this)) ui->PlayAudio(clickClip);
}

void UIButton::Navigate() {
  UISystemManager* ui = Services::Get<UISystemManager>(this);
  // A toggle works on elementToShow alone and leaves before elementToHide and postAnimationEvent.
  // From a toggleState of false, the first navigation shows the element and the second hides it;
  // the state flips even when there is no manager.
  if (toggle) {
    if (ui) {
      if (toggleState) ui->HideUiElement(elementToShow);
      else ui->ShowUiElement(elementToShow);
    }
    toggleState = !toggleState;
    return;
  }
  if (ui && !Blank(elementToShow)) ui->ShowUiElement(elementToShow);
  if (ui && !Blank(elementToHide)) ui->HideUiElement(elementToHide);
  // Raised even when both names are blank or no manager exists, so a button can serve for its
  // event alone.
  postAnimationEvent.Invoke();
}

void UIButton::InvokeRealTime(const std::string& functionName, float delay) {
  bool known = false;
  for (auto& c : gameObject()->Components()) known = known || c->Type().FindMethod(functionName);
  if (!known) {
    Log::Error("{}: no component has the operation \"{}\" to call later", gameObject()->Path(), functionName);
    return;
  }
  if (delay <= 0) CallOnThisObject(functionName);
  else StartSequence(InvokeRealTimeSequence(functionName, delay));
}

// The name is taken by value because the sequence outlives the call; a reference could dangle by
// the time the wait ends.
Sequence UIButton::InvokeRealTimeSequence(std::string functionName, float delay) {
  co_await WaitRealSeconds{delay};
  CallOnThisObject(functionName);
}

void UIButton::CallOnThisObject(const std::string& functionName) {
  // A copy: a called operation may add or remove components.
  std::vector<Component*> comps;
  // Gathered when the call is due, so components added during the delay take part, while those
  // added by a called operation do not.
  for (auto& c : gameObject()->Components()) comps.push_back(c.get());
  for (Component* c : comps)
    if (c->Type().FindMethod(functionName)) InvokeByName(c, functionName);
}

}  // namespace ty
