#include "game/ui/ui_system_manager.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/ui/rect_transform.h"

namespace ty {

namespace {
constexpr float kSlideSeconds = 0.35f;
}

TY_REGISTER(UIElement) {
  t.Base<Component>();
  t.Field("elementName", &UIElement::elementName);
  t.Field("onAppearClip", &UIElement::onAppearClip);
  t.Field("startPos", &UIElement::startPos);
  t.Field("homePos", &UIElement::homePos);
  t.Field("endPos", &UIElement::endPos);
  t.Field("isHidden", &UIElement::isHidden);
  t.Field("OnShow", &UIElement::OnShow);
  t.Field("OnHide", &UIElement::OnHide);
}

TY_REGISTER(UITask) {
  t.Base<Component>();
  t.Field("actionType", &UITask::actionType);
  t.Field("element", &UITask::element);
  t.Field("finished", &UITask::finished);
  t.Field("taskIsRunning", &UITask::taskIsRunning);
  t.Field("duration", &UITask::duration);
  t.Method("StartTask", &UITask::StartTask);
}

TY_REGISTER(UISystemManager) {
  t.Base<Component>();
  t.Field("uiElements", &UISystemManager::uiElements);
  t.Field("tasks", &UISystemManager::tasks);
  t.Field("tasksQueueList", &UISystemManager::tasksQueueList);
  t.Field("audioSource", &UISystemManager::audioSource);
  t.Method("ShowUiElement", &UISystemManager::ShowUiElement);
  t.Method("HideUiElement", &UISystemManager::HideUiElement);
}

// ---- element ----

void UIElement::Start() {
  if (UISystemManager* m = Services::Get<UISystemManager>(this)) m->RegisterElement(this);
}

// ---- task ----

void UITask::UITaskConstructor(UiActionType type, UIElement* target) {
  actionType = type;
  element = Ref<UIElement>(target);
}

void UITask::StartTask() { processing_ = StartSequence(TaskProcessingSequence()); }

// Its sequence waits at least until the next frame, so ending it now cuts it where the end of this
// frame would.
void UITask::Discard() {
  processing_.Stop();
  gameObject()->SetActive(false);
}

void UITask::Reuse(UiActionType type, UIElement* target) {
  gameObject()->SetActive(true);
  UITaskConstructor(type, target);
  finished = false;
  taskIsRunning = false;
  duration = 0;
}

Sequence UITask::TaskProcessingSequence() {
  taskIsRunning = true;
  duration = Animate();
  co_await WaitSeconds{duration};
  finished = true;
  taskIsRunning = false;
}

float UITask::Animate() {
  UIElement* el = element.Get();
  if (!el) return 0;
  if (el->slideTween) el->slideTween.Kill();
  auto* rt = el->GetComponent<ui::RectTransform>();
  Vec2 to = actionType == UiActionType::Hide ? el->endPos : el->homePos;
  TweenSequence seq = Tween::Sequence();
  seq.SetUpdate(true);
  if (actionType == UiActionType::Hide) {
    el->OnHide.Invoke();
    seq.Append(rt ? Tween::AnchorPos(rt, to, kSlideSeconds, false)
                  : Tween::LocalMove(el->transform(), Vec3(to, 0), kSlideSeconds));
    seq.PrependInterval(0);
    // Tied to the element's object: a plain pointer is safe, the slide dies with the object.
    GameObject* go = el->gameObject();
    seq.SetTarget(go);
    seq.OnComplete([go] { go->SetActive(false); });
  } else {
    Vec3 start(el->startPos.x, el->startPos.y, 0);
    if (rt) rt->SetLocalPosition(start);
    else el->transform()->SetLocalPosition(start);
    el->OnShow.Invoke();
    seq.Append(rt ? Tween::AnchorPos(rt, to, kSlideSeconds, false)
                  : Tween::LocalMove(el->transform(), Vec3(to, 0), kSlideSeconds));
    seq.PrependInterval(0);
  }
  el->slideTween = seq;
  return seq.Duration(true);
}

// ---- manager ----

void UISystemManager::Awake() {
  // The first live manager stays.
  Services::Offer(this, Services::kFirstLive);
  // "shown" in the run report: the names of the elements on screen now, in the order they registered
  // (an element whose object a screen has switched off is not on screen).
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    if (Services::Find<UISystemManager>() != this) return;
    nlohmann::json shown = nlohmann::json::array();
    for (const Ref<UIElement>& e : uiElements)
      if (const UIElement* el = e.Get(); el && !el->IsHidden() && el->gameObject()->ActiveInHierarchy())
        shown.push_back(el->elementName);
    r["shown"] = shown;
  });
}

void UISystemManager::Start() { audioSource = Ref<AudioSource>(GetComponent<AudioSource>()); }

void UISystemManager::RegisterElement(UIElement* element) {
  if (!element) return;
  uiElements.push_back(Ref<UIElement>(element));
  if (element->isHidden) element->gameObject()->SetActive(false);
}

UITask* UISystemManager::QueueTask(UiActionType type, UIElement* element) {
  UITask* task = nullptr;
  while (!task && !spareTasks_.empty()) {
    task = spareTasks_.back().Get();
    spareTasks_.pop_back();
  }
  if (task) task->Reuse(type, element);
  else {
    GameObject* go = gameObject()->GetScene()->CreateObject("Task", transform());
    task = go->AddComponent<UITask>();
    task->UITaskConstructor(type, element);
  }
  tasksQueueList.push_back(Ref<UITask>(task));
  return task;
}

void UISystemManager::ShowUiElement(const std::string& elementName) {
  for (size_t i = 0; i < uiElements.size(); ++i) {
    UIElement* el = uiElements[i].Get();
    if (!el || el->elementName != elementName || !el->isHidden) continue;
    QueueTask(UiActionType::Show, el);
    if (el->onAppearClip) PlayAudio(el->onAppearClip);
    ExecuteTasksInstantly();
    el->isHidden = false;
    el->gameObject()->SetActive(true);
    return;
  }
}

void UISystemManager::HideUiElement(const std::string& elementName) {
  for (size_t i = 0; i < uiElements.size(); ++i) {
    UIElement* el = uiElements[i].Get();
    if (!el || el->elementName != elementName || el->isHidden) continue;
    QueueTask(UiActionType::Hide, el);
    ExecuteTasksInstantly();
    el->isHidden = true;
    return;
  }
}

void UISystemManager::ExecuteTasksInstantly() {
  // The batch is taken out of the queue first: a show or hide called from an OnShow or OnHide
  // listener queues and runs its own batch instead of growing the one being walked.
  // A task's object is switched off once its slide has started and kept for the next show or hide,
  // as panels show and hide all through play.
  ScratchStack<Ref<UITask>>::Lease batch(batches_);
  batch->swap(tasksQueueList);  // both keep their room
  tasks.assign(batch->begin(), batch->end());
  for (auto& t : *batch)
    if (t) t->StartTask();
  for (auto& t : *batch)
    if (UITask* task = t.Get()) {
      task->Discard();
      spareTasks_.push_back(t);
    }
  tasks.clear();
}

void UISystemManager::PlayAudio(const std::shared_ptr<AudioClip>& clip) {
  AudioSource* src = audioSource.Get();
  if (!src) return;
  src->SetClip(clip);
  src->Play();
}

}  // namespace ty
