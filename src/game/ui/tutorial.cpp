/*
 * Runs tutorial steps one after another over game event channels. Tutorial hands the current step
 * the shared overlay and completion channel; the step listens on its own required channel, shows
 * its message and, for a control, asks for the darkening. When the required channel is raised, the
 * step cleans up and raises the completion channel, which Tutorial answers by starting the next
 * step. ControlUseEvent is one source of such raises, made from keys, axes and view movement.
 */
#include "game/ui/tutorial.h"

#include <cmath>

#include "game/ui/notifications.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(TutorialTask) {
  t.Field("objectToHighlight", &TutorialTask::objectToHighlight);
  t.Field("message", &TutorialTask::message);
  t.Field("requiredEvent", &TutorialTask::requiredEvent);
  t.Field("tutorialTaskType", &TutorialTask::tutorialTaskType);
}
TY_REGISTER(Tutorial) {
  t.Base<Component>();
  t.Field("tutorialTasks", &Tutorial::tutorialTasks);
  t.Field("tutorialTaskCompleteEvent", &Tutorial::tutorialTaskCompleteEvent);
  t.Field("darkPanel", &Tutorial::darkPanel);
  t.Field("currentTaskIndex", &Tutorial::currentTaskIndex);
  t.Method("StartTask", &Tutorial::StartTask);
}
TY_REGISTER(ControlUseEvent) {
  t.Base<Component>();
  t.Field("gameEvent", &ControlUseEvent::gameEvent);
  t.Field("keyCode", &ControlUseEvent::keyCode);
  t.Field("axes", &ControlUseEvent::axes);
  t.Field("axisThreshold", &ControlUseEvent::axisThreshold);
  t.Field("lookDistance", &ControlUseEvent::lookDistance);
}

// ---- step ----

void TutorialTask::StartTask(Component* owner, GameObject* overlay, GameEvent* completeEvent) {
  owner_ = owner;
  darkPanel = Ref<GameObject>(overlay);
  taskCompleteEvent = Ref<GameEvent>(completeEvent);
  if (GameEvent* required = requiredEvent.Get())
    listener_ = required->Event().AddListener(owner, [this](GameEvent* e) { TaskComplete(e); });
  else Log::Error("Tutorial step \"{}\" waits for no channel; it can never complete", message);
  if (MessageSystem* messages = Services::Get<MessageSystem>(owner)) messages->ShowMessage(message);
  if (tutorialTaskType == TutorialTaskType::UIClick) Highlight(true);
}

void TutorialTask::TaskComplete(GameEvent*) {
  completed = true;
  // Without this, using the control again later would complete the step again and push the
  // tutorial on.
  if (GameEvent* required = requiredEvent.Get()) required->Event().RemoveListener(listener_);
  listener_ = 0;
  if (MessageSystem* messages = Services::Get<MessageSystem>(owner_)) messages->HideMessage();
  if (tutorialTaskType == TutorialTaskType::UIClick) Highlight(false);
  // Must come last: it starts the next step at once, and a HideMessage or Highlight(false) after
  // it would wipe out what that step has just shown.
  if (GameEvent* done = taskCompleteEvent.Get()) done->InvokeEvent();
}

void TutorialTask::Highlight(bool on) {
  highlighting_ = on;
  Refresh();
}

void TutorialTask::Refresh() {
  ui::Canvas* canvas = objectToHighlight.Get();
  bool dark = highlighting_ && canvas && canvas->gameObject()->ActiveInHierarchy() && Time::TimeScale() > 0;
  if (GameObject* overlay = darkPanel.Get(); overlay && overlay->ActiveSelf() != dark) overlay->SetActive(dark);
  if (canvas) canvas->sortOrder = dark ? kHighlightOrder : 0;
}

// ---- tutorial ----

void Tutorial::Awake() {
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    GameObject* dark = darkPanel.Get();
    r["tutorial"] = {{"step", currentTaskIndex}, {"done", Done()}, {"overlay", dark && dark->ActiveSelf()}};
  });
}

void Tutorial::Start() {
  if (GameEvent* complete = tutorialTaskCompleteEvent.Get())
    complete->Event().AddListener(this, &Tutorial::TaskComplete);
  else Log::Error("Tutorial on \"{}\" has no completion channel; it stays on its first step", gameObject()->Path());
  StartTask(currentTaskIndex);
}

void Tutorial::Update() {
  if (currentTaskIndex >= 0 && size_t(currentTaskIndex) < tutorialTasks.size() &&
      tutorialTasks[size_t(currentTaskIndex)].tutorialTaskType == TutorialTaskType::UIClick)
    tutorialTasks[size_t(currentTaskIndex)].Refresh();
}

void Tutorial::StartTask(int index) {
  if (index < 0 || size_t(index) >= tutorialTasks.size()) {
    Log::Error("Tutorial on \"{}\" has no step {} (it has {})", gameObject()->Path(), index, tutorialTasks.size());
    return;
  }
  tutorialTasks[size_t(index)].StartTask(this, darkPanel.Get(), tutorialTaskCompleteEvent.Get());
}

void Tutorial::TaskComplete(GameEvent*) {
  // The cast comes before the subtraction, so an empty list gives -1 instead of wrapping. With
  // three steps the index stops at 2, and Done tells the end from the last step's completed flag.
  if (currentTaskIndex < int32_t(tutorialTasks.size()) - 1) StartTask(++currentTaskIndex);
}

// ---- control use ----

void ControlUseEvent::Update() {
  // Noted before any Raise, since a listener may switch this object off; OnDisable then sees that
  // the frame was handled and does not raise the same key press twice.
  lastUpdate_ = Time::FrameCount();
  const InputState& in = Input();
  if (keyCode != KeyCode::None && in.GetKeyDown(keyCode)) Raise();
  if (!axes.empty()) {
    bool held = false;
    for (const std::string& axis : axes) held = held || std::fabs(in.GetAxis(axis)) >= axisThreshold;
    // Only the push past the threshold counts. At 0.5, readings of 0.3, 0.6, 0.8, 0.2, -0.7 raise
    // at 0.6 and -0.7. The axes share one flag, so a second axis pushed while the first is held
    // raises nothing.
    if (held && !axisHeld_) Raise();
    axisHeld_ = held;
  }
  if (lookDistance > 0) {
    // Adds up path length, so turning back and forth counts too. With a lookDistance of 100, two
    // moves of 60 raise once, and the extra 20 is dropped.
    looked_ += glm::length(in.lookDelta);
    if (looked_ >= lookDistance) {
      looked_ = 0;
      Raise();
    }
  }
}

void ControlUseEvent::OnDisable() {
  if (lastUpdate_ != Time::FrameCount() && keyCode != KeyCode::None && Input().GetKeyDown(keyCode)) Raise();
  // Forgotten so that an axis still held when the object comes back counts as a new push.
  axisHeld_ = false;
  looked_ = 0;
}

void ControlUseEvent::Raise() {
  if (GameEvent* e = gameEvent.Get()) e->InvokeEvent();
}

}  // namespace ty
