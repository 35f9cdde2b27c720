#pragma once
// UI elements: named rectangles of the screen UI, shown and hidden only through the UISystemManager.
// A shown element slides in from startPos to homePos, a hidden one slides out to endPos and then
// switches its object off. The slides run on the real clock, so they also move while the game is paused.
// An element's state (isHidden) changes at the moment of the call, not at the end of its slide.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/events.h"
#include "platform/core/gameobject.h"
#include "platform/core/scratch.h"
#include "platform/tween/tween.h"

namespace ty {

enum class UiActionType { Show = 0, Hide = 1 };

class UIElement : public Component {
  TY_OBJECT(UIElement)
 public:
  std::string elementName;
  std::shared_ptr<AudioClip> onAppearClip;
  Vec2 startPos{-2000, 0};
  Vec2 homePos{0, 0};
  Vec2 endPos{2000, 0};
  bool isHidden = true;
  ContentEvent OnShow;
  ContentEvent OnHide;

  bool IsHidden() const { return isHidden; }
  void SetIsHidden(bool hidden) { isHidden = hidden; }
  const std::string& ElementName() const { return elementName; }

  // Registers with the scene's manager (elements whose object is off at the start never register).
  void Start() override;

  // The slide now running, if any. A new slide of this element ends it, so that a show during a
  // slide-out is not switched off by the slide-out's end.
  TweenHandle slideTween;
};

// One show or hide slide of one element, on a "Task" object under the manager. It does its work in
// the frame the manager gives it out; then its object is switched off until the manager reuses it.
class UITask : public Component {
  TY_OBJECT(UITask)
 public:
  UiActionType actionType = UiActionType::Show;
  Ref<UIElement> element;
  bool finished = false;
  bool taskIsRunning = false;
  float duration = 0;

  bool Finished() const { return finished; }
  bool TaskIsRunning() const { return taskIsRunning; }
  float Duration() const { return duration; }

  void UITaskConstructor(UiActionType type, UIElement* target);
  void StartTask();
  // Ends the task's sequence and switches its object off.
  void Discard();
  // Back on for another slide.
  void Reuse(UiActionType type, UIElement* target);

 private:
  SequenceHandle processing_;
  Sequence TaskProcessingSequence();
  // Starts the slide and gives its length.
  float Animate();
};

// A scene service (Services, the first live one).
class UISystemManager : public Component {
  TY_OBJECT(UISystemManager)
 public:
  std::vector<Ref<UIElement>> uiElements;
  std::vector<Ref<UITask>> tasks;
  std::vector<Ref<UITask>> tasksQueueList;
  Ref<AudioSource> audioSource;

  void Awake() override;
  void Start() override;

  void RegisterElement(UIElement* element);
  // The first hidden element of that name (exact, case-sensitive) is shown; none: nothing happens.
  void ShowUiElement(const std::string& elementName);
  // The first shown element of that name is hidden.
  void HideUiElement(const std::string& elementName);
  void PlayAudio(const std::shared_ptr<AudioClip>& clip);

 private:
  UITask* QueueTask(UiActionType type, UIElement* element);
  void ExecuteTasksInstantly();
  ScratchStack<Ref<UITask>> batches_;    // one per nesting of shows and hides in listeners
  std::vector<Ref<UITask>> spareTasks_;  // switched off, for the next show or hide
};

}  // namespace ty

TY_ENUM(ty::UiActionType, Show, Hide)
