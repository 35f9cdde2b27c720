#pragma once
// One placement at a time. A press on the prop bar starts one: a copy of the prop's template, drawn
// as a preview, follows the build ray's point every 0.1 s of game time and turns about the world
// vertical while a rotate button is held; confirm makes it a solid, working prop, cancel removes it.
// There is no validity test, cost or count limit. Placed props live in the running scene only; the
// creation buttons (BuildCreations) keep them in a file.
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

  // ---- state ----
  Signal<> buildCancelled;
  Signal<> buildFinished;
  SequenceHandle builderSequence;  // never cleared once set
  bool builderSequenceSet = false;
  SequenceHandle rotationSequence;  // the last started
  Ref<BuildRaycaster> raycaster;
  Ref<PlaceableObject> currentObject;  // the preview, and after a confirm the prop just placed
  bool isInBuildMode = false;          // a placement is under way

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

 private:
  Sequence BuilderProcessor(PropItem* propItem);
  Sequence RotationSequence(float angles);
  void SetObjectPosition(GameObject* objectToBuild);
};

}  // namespace ty
