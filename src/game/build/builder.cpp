/*
 * Runs a placement from the first preview to its confirm or cancel. EnterBuildMode starts
 * BuilderProcessor, which copies the template, shows the panel and then moves the copy to the
 * raycaster's point on every pass. ConfirmBuild and CancelBuild stop that sequence, clear
 * isInBuildMode and raise their signals. Rotation runs as a separate sequence on the same object,
 * changing only its angles while the other changes only its position.
 */
#include "game/build/builder.h"

#include "game/build/prop_item.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace ty {

TY_REGISTER(BuildConfirmationPanel) { t.Base<Panel>(); }

TY_REGISTER(Builder) {
  t.Base<Component>();
  t.Field("buildConfirmationPanel", &Builder::buildConfirmationPanel);
  t.Method("ConfirmBuild", &Builder::ConfirmBuild);
  t.Method("CancelBuild", &Builder::CancelBuild);
  t.Method("RotateObject", &Builder::RotateObject);
  t.Method("StopRotation", &Builder::StopRotation);
}

void Builder::Awake() {
  // What stands in the world: every placed prop of the scene, with its template's name.
  Engine::Get().AddReport(this, [b = this](nlohmann::json& r) {
    nlohmann::json placed = nlohmann::json::array();
    if (Scene* s = b->gameObject()->GetScene())
      for (auto& o : s->Objects()) {
        if (o->pendingDestroy || o->transform()->Parent()) continue;
        PlaceableObject* p = o->GetComponent<PlaceableObject>();
        if (!p || !p->IsPlaced()) continue;
        Vec3 at = o->transform()->Position();
        Vec3 turn = o->transform()->EulerAnglesWorld();
        placed.push_back(
            {{"template", p->templateName}, {"position", {at.x, at.y, at.z}}, {"rotation", {turn.x, turn.y, turn.z}}});
      }
    r["build"]["previewOut"] = b->isInBuildMode;
    r["build"]["placed"] = placed;
    nlohmann::json preview = nullptr;
    // After a confirm currentObject still refers to the prop just placed, so isInBuildMode decides
    // whether it is a preview. With none out, the report holds null.
    if (PlaceableObject* p = b->currentObject.Get(); p && b->isInBuildMode) {
      Vec3 at = p->transform()->Position();
      preview = {{"template", p->templateName}, {"position", {at.x, at.y, at.z}}};
    }
    r["build"]["preview"] = preview;
  });
}

void Builder::Start() { raycaster = Ref<BuildRaycaster>(GetComponent<BuildRaycaster>()); }

bool Builder::EnterBuildMode(PropItem* propItem) {
  if (isInBuildMode) return false;
  if (!propItem || !propItem->ObjectToPlace()) {
    Log::Error("{}: a prop without a template to place", gameObject()->Path());
    return false;
  }
  isInBuildMode = true;
  builderSequence = StartSequence(BuilderProcessor(propItem));
  // Stays true from the first placement on; it tells ConfirmBuild and CancelBuild that the handle
  // has been assigned.
  builderSequenceSet = true;
  return true;
}

Sequence Builder::BuilderProcessor(PropItem* propItem) {
  const PlaceableObject* proto = propItem->ObjectToPlace();
  const GameObject* source = proto->gameObject();
  std::string name = propItem->TemplateName();
  GameObject* copy = Instantiate(source, source->transform()->Position(), source->transform()->Rotation());
  if (!copy) co_return;
  currentObject = Ref<PlaceableObject>(copy->GetComponent<PlaceableObject>());
  if (PlaceableObject* p = currentObject.Get()) {
    // Instantiate's copy is given the name here because a saved creation and the report identify
    // the prop by it.
    p->templateName = name;
    p->SetAsPlaceholder();
  }
  if (Panel* panel = buildConfirmationPanel.Get()) panel->ShowPanel();
  // A Ref rather than the raw pointer, since the copy can be destroyed while the sequence waits;
  // Get then gives null and the pass moves nothing.
  Ref<GameObject> preview(copy);
  for (;;) {
    if (GameObject* go = preview.Get()) SetObjectPosition(go);
    co_await WaitSeconds(kPassSeconds);
  }
}

void Builder::SetObjectPosition(GameObject* objectToBuild) {
  if (BuildRaycaster* r = raycaster.Get()) objectToBuild->transform()->SetPosition(r->HitPosition());
}

// A confirm with no placement under way does nothing: the prop placed last would otherwise be placed
// again, raising its placed event (and a mission's count) once more for a second press.
void Builder::ConfirmBuild() {
  if (!builderSequenceSet || !currentObject || !isInBuildMode) return;
  currentObject->PlaceObject();
  isInBuildMode = false;
  // Without this the placed prop would go on following the aim point.
  builderSequence.Stop();
  if (Panel* panel = buildConfirmationPanel.Get()) panel->HidePanel();
  buildFinished.Raise();
}

void Builder::CancelBuild() {
  isInBuildMode = false;
  buildCancelled.Raise();
  if (builderSequenceSet) builderSequence.Stop();
  // The IsPlaced test matters when cancel comes with no preview out: currentObject may then be the
  // last confirmed prop, which must stay.
  if (PlaceableObject* p = currentObject.Get(); p && !p->IsPlaced()) Destroy(p->gameObject());
  if (Panel* panel = buildConfirmationPanel.Get()) panel->HidePanel();
}

void Builder::RotateObject(float amount) { rotationSequence = StartSequence(RotationSequence(amount)); }

void Builder::StopRotation() { rotationSequence.Stop(); }

Sequence Builder::RotationSequence(float angles) {
  // The target is fixed when the sequence first runs, so a later change of currentObject does not
  // redirect this rotation.
  Ref<Transform> turned(currentObject ? currentObject->transform() : nullptr);
  for (;;) {
    Transform* t = turned.Get();
    if (!t) co_return;  // nothing to turn, or it has been destroyed
    Vec3 e = t->EulerAnglesWorld();
    // The first turn comes before any wait. With `angles` at 5 and a pass every 0.1 s, the object
    // turns about 50 degrees a second.
    t->SetEulerAnglesWorld(Vec3(e.x, e.y + angles, e.z));
    co_await WaitSeconds(kPassSeconds);
  }
}

}  // namespace ty
