/*
 * Presents a result as three lines that count up in turn, followed by two buttons. SetData has to
 * come first, because ShowPanel blanks the lines and starts a chain of sequences that read the
 * stored values as each line begins. The sequences run on a host component, the SequenceHandler if
 * there is one, so each keeps a Ref to the panel and ends when the panel is gone. Their waits are
 * in game time and stand still while the time scale is 0.
 */
#include "game/progress/finish_panel.h"

#include <cmath>

#include <fmt/format.h>

#include "game/shared/my_utils.h"
#include "game/shared/sequence_handler.h"
#include "game/ui/ui_system_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/tween/tween.h"

namespace ty {

TY_REGISTER(FinishPanel) {
  t.Base<Panel>();
  t.Field("timeText", &FinishPanel::timeText);
  t.Field("scoreText", &FinishPanel::scoreText);
  t.Field("rewardText", &FinishPanel::rewardText);
  t.Field("mainMenuButton", &FinishPanel::mainMenuButton);
  t.Field("nextLevelButton", &FinishPanel::nextLevelButton);
  t.Field("panelsToHide", &FinishPanel::panelsToHide);
  t.Field("textAnimationTime", &FinishPanel::textAnimationTime);
  t.Field("time", &FinishPanel::time);
  t.Field("score", &FinishPanel::score);
  t.Field("reward", &FinishPanel::reward);
}

namespace {
void SetObjectActive(const Ref<ui::Text>& text, bool on) {
  if (ui::Text* t = text.Get()) t->gameObject()->SetActive(on);
}
void SetObjectActive(const Ref<GameObject>& go, bool on) {
  if (GameObject* g = go.Get()) g->SetActive(on);
}
std::string TextOf(const Ref<ui::Text>& text) { return text ? text->text : std::string(); }
}  // namespace

void FinishPanel::Awake() {
  Engine::Get().AddReport(this, [p = this](nlohmann::json& r) {
    auto* el = p->GetComponent<UIElement>();
    r["finishPanel"] = {{"shown", el && !el->IsHidden() && p->gameObject()->ActiveInHierarchy()},
                        {"time", p->time},
                        {"score", p->score},
                        {"reward", p->reward},
                        {"timeText", TextOf(p->timeText)},
                        {"scoreText", TextOf(p->scoreText)},
                        {"rewardText", TextOf(p->rewardText)},
                        {"mainMenuButton", p->mainMenuButton && p->mainMenuButton->ActiveSelf()},
                        {"nextLevelButton", p->nextLevelButton && p->nextLevelButton->ActiveSelf()}};
  });
}

// A line takes its value when it is started, so a call made during the show affects just the lines
// still to come.
void FinishPanel::SetData(float t, float s, float r) {
  time = t;
  score = s;
  reward = r;
}

void FinishPanel::ShowPanel() {
  Panel::ShowPanel();
  // Switched off first, so that texts and buttons left from an earlier show are not seen before
  // their turn.
  SetObjectActive(timeText, false);
  SetObjectActive(scoreText, false);
  SetObjectActive(rewardText, false);
  SetObjectActive(mainMenuButton, false);
  SetObjectActive(nextLevelButton, false);
  // Each through its own HidePanel, so a pause panel among them resumes time.
  std::vector<Ref<Panel>> toHide = panelsToHide;  // a hide may reach back into this panel
  for (auto& p : toHide)
    if (Panel* panel = p.Get(); panel && panel != this) panel->HidePanel();
  // Without a handler the result runs on the panel itself.
  host_ = Ref<Component>(Services::Get<SequenceHandler>(this));
  if (!host_) host_ = Ref<Component>(this);
  StartOnHost(ShowPanelSequence());
}

void FinishPanel::StartOnHost(Sequence s) {
  // If the host has been destroyed the sequence is dropped, which ends the chain at that step.
  if (Component* h = host_.Get()) h->StartSequence(std::move(s));
}

void FinishPanel::AppearAnimation(Transform* transform) {
  if (!transform) return;
  // The tween is given just its end value, so the starting scale has to be set before it.
  transform->SetLocalScale(Vec3(kAppearScale));
  Tween::Scale(transform, 1.f, kAppearTime);
}

Sequence FinishPanel::ShowPanelSequence() {
  Ref<FinishPanel> self(this);  // the panel may go while the host runs on
  StartOnHost(TextAnimator(time, "Time ", timeText));
  // Lines are spaced by time, not by waiting for the one before to finish: with a
  // textAnimationTime of 1 s they start at 0, 1 and 2 s and the buttons at 3 s. TextAnimator first
  // waits kLineDelay, so a line is still counting when the next is started.
  co_await WaitSeconds{textAnimationTime};
  if (!self) co_return;
  StartOnHost(TextAnimator(score, "Score ", scoreText));
  co_await WaitSeconds{textAnimationTime};
  if (!self) co_return;
  StartOnHost(TextAnimator(reward, "Reward ", rewardText));
  co_await WaitSeconds{textAnimationTime};
  if (!self) co_return;
  StartOnHost(ButtonAppearSequence());
}

std::string FinishPanel::CountText(const std::string& firstText, float value, bool timeLine) {
  if (timeLine) return fmt::format("{}{}", firstText, MyUtils::FormattedTime(value));
  // Cuts toward zero, so 1234.7 counts as 1234; NaN and infinity show as 0.
  float whole = std::isfinite(value) ? std::trunc(value) : 0.f;
  // Converting a float outside the range of int is undefined, so values from 2e9 up are printed as
  // floats without decimals instead.
  if (std::abs(whole) < 2e9f) return fmt::format("{}{}", firstText, int(whole));
  return fmt::format("{}{:.0f}", firstText, whole);
}

// Prints the float as it is, so a score of 1234.5 ends as 1234.5 although the count showed whole
// numbers.
std::string FinishPanel::FinalText(const std::string& firstText, float target) {
  return fmt::format("{}{}", firstText, target);
}

// The parameters are taken by value because the coroutine outlives the call: a reference to the
// string made from the literal would dangle after the first wait.
Sequence FinishPanel::TextAnimator(float target, std::string firstText, Ref<ui::Text> text) {
  Ref<FinishPanel> self(this);
  if (!text) {
    Log::Error("FinishPanel \"{}\": the \"{}\" line has no text", panelName, firstText);
    co_return;
  }
  // The line is recognised by its text object, not by its label.
  const bool timeLine = text == timeText;
  float elapsed = 0;
  co_await WaitSeconds{kLineDelay};
  if (!self || !text) co_return;
  text->gameObject()->SetActive(true);
  AppearAnimation(text->transform());
  while (self && text && elapsed < self->textAnimationTime) {
    elapsed += Time::DeltaTime();
    // The share is capped at 1, so a long frame does not overshoot: for a target of 500 over 1 s,
    // frames of 0.75 s show 375 and then 500.
    float value = target * std::min(1.f, elapsed / self->textAnimationTime);
    text->SetText(CountText(firstText, value, timeLine));
    co_await NextFrame{};
  }
  if (!self || !text) co_return;
  // The time line keeps its last text, which already shows the target.
  if (!timeLine) text->SetText(FinalText(firstText, target));
}

Sequence FinishPanel::ButtonAppearSequence() {
  Ref<FinishPanel> self(this);
  PopIn(mainMenuButton, "mainMenuButton");
  co_await WaitSeconds{kButtonSpacing};
  if (!self) co_return;
  PopIn(nextLevelButton, "nextLevelButton");
}

// A button that is not set is logged and the sequence goes on, so the other one still appears.
void FinishPanel::PopIn(const Ref<GameObject>& button, const char* field) {
  if (GameObject* b = button.Get()) {
    b->SetActive(true);
    AppearAnimation(b->transform());
  } else {
    Log::Error("FinishPanel \"{}\": {} is not set", panelName, field);
  }
}

}  // namespace ty
