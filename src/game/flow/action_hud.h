#pragma once
// Action mode on the HUD: the run's time ("m:ss") while the run goes on, and, while the finish line
// is out of sight, an arrow round the middle of the screen pointing the way to it with the distance
// left. Both leave once the line is crossed, and neither shows in the other modes.
#include "platform/core/gameobject.h"

namespace ty {

namespace ui {
class RectTransform;
class Text;
}  // namespace ui
class ActionMode;
class FinishTrigger;

class ActionHud : public Component {
  TY_OBJECT(ActionHud)
 public:
  Ref<ActionMode> actionMode;
  Ref<FinishTrigger> finishTrigger;  // the run is over once it has been crossed
  Ref<Transform> finishLine;         // where the arrow points to
  Vec3 finishOffset{0, 3, 0};        // from the line's position to the point aimed at (its middle)
  Ref<GameObject> timerPanel;
  Ref<ui::Text> timerText;
  Ref<GameObject> marker;        // the arrow and its distance, shown and hidden as one
  Ref<ui::RectTransform> arrow;  // points along its +x
  Ref<ui::Text> distanceText;
  Vec2 markerRadius{0.12f, 0.26f};  // of the canvas's width and height: the ellipse it moves on

  bool TimerShown() const;
  bool MarkerShown() const;

  void Awake() override;
  void LateUpdate() override;

 private:
  bool Running() const;
  int shownSecond_ = -1;
  int shownMetres_ = -1;
};

}  // namespace ty
