#pragma once
// One placement at a time. A press on the prop bar starts one: a copy of the prop's template, drawn
// as a preview, follows the build ray's point every 0.1 s of game time and turns about the world
// vertical while a rotate button is held; confirm makes it a solid, working prop, cancel removes it.
// There is no validity test, cost or count limit. Placed props live in the running scene only; the
// creation buttons (BuildCreations) keep them in a file.
//
// While no placement is under way, a tap on a placed prop selects it: it is outlined and the
// selection panel offers MOVE (it becomes the preview again: PLACE puts it down where it then stands,
// CANCEL back where it was), TURN (held: as the rotate buttons) and DELETE. A tap elsewhere, or a
// prop picked on the bar, lets it go.
#include "game/build/build_raycaster.h"
#include "game/build/placeable_object.h"
#include "game/ui/panel.h"
#include "platform/core/events.h"

namespace ty {

class PropItem;

// The panel holding the confirm, cancel and rotate buttons while a preview is out.
class BuildConfirmationPanel : public Panel {
  TY_OBJECT(BuildConfirmationPanel)
};

class Builder : public Component {
  TY_OBJECT(Builder)
 public:
  static constexpr float kPassSeconds = 0.1f;

  // ---- level content ----
  Ref<Panel> buildConfirmationPanel;
  Ref<Panel> selectionPanel;  // shown while a placed prop is selected

  // ---- state ----
  Signal<> buildCancelled;
  Signal<> buildFinished;
  SequenceHandle builderSequence;  // never cleared once set
  bool builderSequenceSet = false;
  SequenceHandle rotationSequence;  // the last started
  Ref<BuildRaycaster> raycaster;
  Ref<PlaceableObject> currentObject;   // the preview, and after a confirm the prop just placed
  bool isInBuildMode = false;           // a placement is under way
  Ref<PlaceableObject> selectedObject;  // the placed prop a tap selected

  Signal<>& BuildCancelled() { return buildCancelled; }
  Signal<>& BuildFinished() { return buildFinished; }
  bool IsInBuildMode() const { return isInBuildMode; }

  void Awake() override;
  void Start() override;

  // Starts a placement of `propItem`; false (and nothing changes) while one is under way, or for a
  // prop without a template.
  bool EnterBuildMode(PropItem* propItem);
  void ConfirmBuild();
  void CancelBuild();
  // Turns the preview by `amount` degrees about the world vertical every 0.1 s until StopRotation. A
  // rotation already running is not stopped: it keeps turning.
  void RotateObject(float amount);
  void StopRotation();

  // ---- selection ----
  static constexpr float kPickDistance = 60;
  void Update() override;  // a tap on the view in Build mode selects what it shows
  // Selects the placed prop seen at that screen point (pixels from the top left), or lets the
  // selection go when there is none.
  void SelectAt(Vec2 screenPoint);
  void Select(PlaceableObject* prop);
  void Deselect();
  PlaceableObject* Selected() const;
  void MoveSelected();
  void DeleteSelected();
  // A placed prop has been deleted in this run: a Save then keeps what is left, even nothing.
  bool DeletedAny() const { return deleted_ > 0; }

 private:
  // A placement: of a new copy of propItem's template, or (`moved`) of a placed prop taken up.
  Sequence BuilderProcessor(PropItem* propItem, Ref<GameObject> moved);
  Sequence RotationSequence(float angles);
  void SetObjectPosition(GameObject* objectToBuild);
  // How far the preview reaches out from its root over the ground; the preview stands that far
  // (and a little) clear of the character.
  float PreviewReach() const;
  float previewReach_ = 0;
  // The placed prop being moved, and where it stood.
  bool moving_ = false;
  Vec3 movedFrom_{0};
  Quat movedFromRotation_ = QuatIdentity();
  bool selecting_ = false;  // a selection is out (its prop may since have gone)
  int deleted_ = 0;
};

}  // namespace ty
