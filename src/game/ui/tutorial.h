#pragma once
// The tutorial: a fixed list of steps, each an instruction message waiting for one channel. A step on
// a control darkens the screen and draws that control above the darkening; a step on a place needs no
// highlight. Whatever the level connects to a step's channel completes it (a control's use, a trigger
// volume, a prop's own channel), and the next step starts within the same raise.
#include <string>
#include <vector>

#include "game/shared/game_events.h"
#include "platform/core/gameobject.h"
#include "platform/core/input.h"
#include "platform/input/keycode_serde.h"
#include "platform/ui/rect_transform.h"

namespace ty {

enum class TutorialTaskType { UIClick = 0, GoToPosition = 1 };

// One step. All but the last three fields are level content.
struct TutorialTask {
  TY_STRUCT(TutorialTask)
  // The overlay's canvas lies above the HUD's (and below the settings screen's); the control asked
  // for and the step's message lie above the overlay.
  static constexpr int kHighlightOrder = 16;

  Ref<ui::Canvas> objectToHighlight;  // its own canvas (override sorting), drawn above the overlay
  std::string message;
  Ref<GameEvent> requiredEvent;
  TutorialTaskType tutorialTaskType = TutorialTaskType::UIClick;
  Ref<GameObject> darkPanel;         // given at start
  Ref<GameEvent> taskCompleteEvent;  // given at start
  bool completed = false;

  bool Completed() const { return completed; }
  // `owner` is the tutorial holding the step: its listener dies with it.
  void StartTask(Component* owner, GameObject* overlay, GameEvent* completeEvent);
  void TaskComplete(GameEvent* gameEvent);
  // Each frame of a waiting step on a control: the screen is dark only while that control shows and
  // the game runs (a screen that holds it still, such as the pause panel, lies above no darkening).
  void Refresh();

 private:
  void Highlight(bool on);
  Component* owner_ = nullptr;  // the tutorial, alive while its listener is
  int listener_ = 0;
  bool highlighting_ = false;
};

// A scene component: runs its steps from currentTaskIndex on its first frame. Its state is not saved.
class Tutorial : public Component {
  TY_OBJECT(Tutorial)
 public:
  std::vector<TutorialTask> tutorialTasks;  // at least one
  Ref<GameEvent> tutorialTaskCompleteEvent;
  Ref<GameObject> darkPanel;
  int32_t currentTaskIndex = 0;

  void Awake() override;
  void Start() override;
  void Update() override;
  void StartTask(int index);
  void TaskComplete(GameEvent* gameEvent);
  // Every step done (the last one completed).
  bool Done() const { return !tutorialTasks.empty() && tutorialTasks.back().Completed(); }
};

// Raises a channel when the player uses a control, whichever way the input comes (touch, keyboard,
// gamepad, a script): a key pressed, an axis pushed past a threshold, or the view turned far enough.
// It watches only while its object is active, so on a control's own object it hears the control
// only while the control is on screen.
class ControlUseEvent : public Component {
  TY_OBJECT(ControlUseEvent)
 public:
  Ref<GameEvent> gameEvent;
  KeyCode keyCode = KeyCode::None;
  std::vector<std::string> axes;
  float axisThreshold = 0.5f;
  float lookDistance = 0;  // pixels of turning; 0: the view is not watched

  void Update() override;
  // A control's own action may switch it off before this watcher's turn in the frame of the press
  // (the jump button hides as the jump starts): that press still counts.
  void OnDisable() override;

 private:
  void Raise();
  int lastUpdate_ = -1;  // frame
  bool axisHeld_ = false;
  float looked_ = 0;
};

}  // namespace ty

TY_ENUM(ty::TutorialTaskType, UIClick, GoToPosition)
