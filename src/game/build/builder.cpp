/*
 * Runs a placement from preview to placed prop, and the selection of props already placed. A new
 * placement and a move share one path: BuilderProcessor shows the panel and moves the preview to
 * the raycaster's point until ConfirmBuild or CancelBuild stops it. isInBuildMode separates the
 * two halves, since selecting, moving and deleting are refused while it is set, and starting a
 * placement drops the selection first. currentObject outlives a confirm, so code that means the
 * preview must check isInBuildMode as well.
 */
#include "game/build/builder.h"

#include "game/build/prop_item.h"
#include "game/player/active_prop.h"
#include "game/player/player.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

namespace ty {

TY_REGISTER(BuildConfirmationPanel) { t.Base<Panel>(); }

TY_REGISTER(Builder) {
  t.Base<Component>();
  t.Field("buildConfirmationPanel", &Builder::buildConfirmationPanel);
  t.Field("selectionPanel", &Builder::selectionPanel);
  t.Method("ConfirmBuild", &Builder::ConfirmBuild);
  t.Method("MoveSelected", &Builder::MoveSelected);
  t.Method("DeleteSelected", &Builder::DeleteSelected);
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
        // Only root objects are listed, and one already marked for destruction no longer counts as
        // standing.
        if (o->PendingDestroy() || o->transform()->Parent()) continue;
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
    // Both tests are needed: after a confirm currentObject still refers to the prop just placed,
    // which is no preview. The report then holds null.
    if (PlaceableObject* p = b->currentObject.Get(); p && b->isInBuildMode) {
      Vec3 at = p->transform()->Position();
      preview = {{"template", p->templateName}, {"position", {at.x, at.y, at.z}}};
      // Where the camera shows it: fractions of the screen from the top left, and how far ahead.
      if (Camera* cam = Camera::Main()) {
        Vec2 size = Camera::ScreenSize();
        Vec3 sp = cam->WorldToScreenPoint(at, size);
        preview["screen"] = {sp.x / size.x, sp.y / size.y, sp.z};
      }
    }
    r["build"]["preview"] = preview;
    nlohmann::json selected = nullptr;
    if (PlaceableObject* p = b->Selected()) {
      Vec3 at = p->transform()->Position();
      Vec3 turn = p->transform()->EulerAnglesWorld();
      selected = {{"template", p->templateName},
                  {"position", {at.x, at.y, at.z}},
                  {"rotation", {turn.x, turn.y, turn.z}},
                  {"outlined", p->Outlined()}};
    }
    r["build"]["selected"] = selected;
  });
}

void Builder::Start() { raycaster = Ref<BuildRaycaster>(GetComponent<BuildRaycaster>()); }

bool Builder::EnterBuildMode(PropItem* propItem) {
  if (isInBuildMode) return false;
  if (!propItem || !propItem->ObjectToPlace()) {
    Log::Error("{}: a prop without a template to place", gameObject()->Path());
    return false;
  }
  // Also stops a turn begun on the selected prop, which would otherwise go on turning it during
  // the placement.
  Deselect();
  isInBuildMode = true;
  builderSequence = StartSequence(BuilderProcessor(propItem, nullptr));
  builderSequenceSet = true;
  return true;
}

// For a moved prop the copying is skipped, and the caller must already have set currentObject,
// because PreviewReach reads it.
Sequence Builder::BuilderProcessor(PropItem* propItem, Ref<GameObject> moved) {
  Ref<GameObject> preview = moved;
  if (!moved) {
    const PlaceableObject* proto = propItem->ObjectToPlace();
    const GameObject* source = proto->gameObject();
    std::string name = propItem->TemplateName();
    GameObject* copy = Instantiate(source, source->transform()->Position(), source->transform()->Rotation());
    if (!copy) co_return;
    currentObject = Ref<PlaceableObject>(copy->GetComponent<PlaceableObject>());
    if (PlaceableObject* p = currentObject.Get()) {
      p->templateName = name;
      p->SetAsPlaceholder();
    }
    preview = Ref<GameObject>(copy);
  }
  // Measured once per placement: the bounds are in the prop's own space, so following the aim and
  // turning do not change them.
  previewReach_ = PreviewReach();
  if (Panel* panel = buildConfirmationPanel.Get()) panel->ShowPanel();
  for (;;) {
    // Looked up again on each pass, since the preview may be destroyed between two waits.
    if (GameObject* go = preview.Get()) SetObjectPosition(go);
    co_await WaitSeconds(kPassSeconds);
  }
}

float Builder::PreviewReach() const {
  PlaceableObject* p = currentObject.Get();
  Vec3 lo, hi;
  // With nothing drawn to measure, the reach is 0 and only the raycaster's fixed clearance
  // applies.
  if (!p || !p->LocalBounds(lo, hi)) return 0;
  float reach = 0;
  // The four ground corners of the box, with height dropped. A box from -0.5 to 1 in x and -0.5 to
  // 0.5 in z has its farthest corner at (1, 0.5), a reach of about 1.12. Using the farthest corner
  // keeps the prop clear of the character however it is turned about the vertical.
  for (Vec3 c : {lo, hi, Vec3(lo.x, 0, hi.z), Vec3(hi.x, 0, lo.z)})
    reach = std::max(reach, Magnitude(Vec3(c.x, 0, c.z)));
  return reach;
}

void Builder::SetObjectPosition(GameObject* objectToBuild) {
  // Only the position is set, so a turn made by RotationSequence survives the next pass.
  if (BuildRaycaster* r = raycaster.Get()) objectToBuild->transform()->SetPosition(r->PlacementFor(previewReach_));
}

// A confirm with no placement under way does nothing: the prop placed last would otherwise be placed
// again, raising its placed event (and a mission's count) once more for a second press.
void Builder::ConfirmBuild() {
  if (!builderSequenceSet || !currentObject || !isInBuildMode) return;
  if (moving_) currentObject->PutDown();  // placed once already: its placed event is not raised again
  else currentObject->PlaceObject();
  moving_ = false;
  isInBuildMode = false;
  builderSequence.Stop();
  if (Panel* panel = buildConfirmationPanel.Get()) panel->HidePanel();
  // Raised last, so that a listener finds the placement over and the prop already placed.
  buildFinished.Raise();
}

void Builder::CancelBuild() {
  isInBuildMode = false;
  // Raised before the preview is dealt with: a listener sees isInBuildMode false while the preview
  // still stands where it was.
  buildCancelled.Raise();
  if (builderSequenceSet) builderSequence.Stop();
  if (PlaceableObject* p = currentObject.Get(); p && moving_) {
    // A move called off: the prop goes back where it stood.
    p->transform()->SetPositionAndRotation(movedFrom_, movedFromRotation_);
    p->PutDown();
  } else if (p && !p->IsPlaced()) {
    // Only a preview that was never placed is destroyed. A cancel after a confirm finds moving_
    // false and the prop placed, so neither branch runs and the prop stays.
    Destroy(p->gameObject());
  }
  moving_ = false;
  if (Panel* panel = buildConfirmationPanel.Get()) panel->HidePanel();
}

void Builder::RotateObject(float amount) { rotationSequence = StartSequence(RotationSequence(amount)); }

void Builder::StopRotation() { rotationSequence.Stop(); }

// The target is chosen once, when the sequence starts; a selection made later does not redirect a
// turn already running.
Sequence Builder::RotationSequence(float angles) {
  // The preview of a placement; else the selected prop.
  PlaceableObject* target = isInBuildMode || !Selected() ? currentObject.Get() : Selected();
  Ref<Transform> turned(target ? target->transform() : nullptr);
  for (;;) {
    Transform* t = turned.Get();
    if (!t) co_return;  // nothing to turn, or it has been destroyed
    Vec3 e = t->EulerAnglesWorld();
    // Adds to the current heading on each pass: 5 degrees every 0.1 s is 50 degrees a second of
    // game time. The tilt about x and z is written back as read.
    t->SetEulerAnglesWorld(Vec3(e.x, e.y + angles, e.z));
    co_await WaitSeconds(kPassSeconds);
  }
}

// ---- selection ----

PlaceableObject* Builder::Selected() const {
  // The reference alone is not enough: the prop may be marked for destruction but not yet gone, or
  // taken up as a preview. Both count as no selection.
  PlaceableObject* p = selectedObject.Get();
  return p && !p->gameObject()->PendingDestroy() && p->IsPlaced() ? p : nullptr;
}

void Builder::Update() {
  // A selected prop that has gone (a creation loaded over it) takes its panel with it.
  if (selecting_ && !Selected()) Deselect();
  // Comes after the check for a lost selection, so the panel of a vanished prop closes even while
  // time is stopped.
  if (isInBuildMode || Time::TimeScale() <= 0) return;
  BuildRaycaster* r = raycaster.Get();
  if (!r || !r->Raycasting()) return;  // Build mode only
  const InputState& in = Engine::Get().input;
  if (!in.GamePressDown()) return;
  // A press for the prop that holds the player (a cannon's shot) picks nothing.
  if (Player* player = Services::Find<Player>(); player && player->PropInUse()) return;
  SelectAt(in.pointerPosition);
}

void Builder::SelectAt(Vec2 screenPoint) {
  Camera* cam = Camera::Main();
  PlaceableObject* picked = nullptr;
  RaycastHit hit;
  // Through the character: a tap on a prop behind it still picks the prop.
  const int notCharacters = ~Layers::kCharacters;
  if (cam) {
    Ray ray = cam->ScreenPointToRay(screenPoint);
    if (Physics::Raycast(ray.origin, ray.direction, hit, kPickDistance, notCharacters) && hit.collider) {
      // The collider hit may sit on a child, while the PlaceableObject is looked for on the root,
      // so climb to the top first. A hit on the ground or other scenery finds no placed prop there
      // and ends the selection.
      Transform* t = hit.collider->transform();
      while (t->Parent()) t = t->Parent();
      if (PlaceableObject* p = t->gameObject()->GetComponent<PlaceableObject>(); p && p->IsPlaced()) picked = p;
    }
  }
  if (picked) Select(picked);
  else Deselect();
}

void Builder::Select(PlaceableObject* prop) {
  if (!prop || !prop->IsPlaced() || isInBuildMode) return;
  // The outline is taken only from a different prop; a second tap on the same one leaves it
  // selected.
  if (PlaceableObject* old = selectedObject.Get(); old && old != prop) old->SetOutlined(false);
  selectedObject = Ref<PlaceableObject>(prop);
  selecting_ = true;
  prop->SetOutlined(true);
  if (Panel* panel = selectionPanel.Get()) panel->ShowPanel();
}

void Builder::Deselect() {
  // Reads selectedObject rather than Selected(), so a prop that no longer counts as selected still
  // loses its outline.
  if (PlaceableObject* p = selectedObject.Get()) p->SetOutlined(false);
  selectedObject = nullptr;
  // Callers come here without checking for a selection. The flag keeps such a call from stopping
  // the turn of a preview or hiding a panel that is not out.
  if (selecting_) {
    StopRotation();
    if (Panel* panel = selectionPanel.Get()) panel->HidePanel();
  }
  selecting_ = false;
}

void Builder::MoveSelected() {
  PlaceableObject* p = Selected();
  if (!p || isInBuildMode) return;
  // p has to be fetched before this, because Deselect clears selectedObject and Selected() would
  // then return null.
  Deselect();
  // Where the prop stood must be recorded before the sequence starts, since its passes overwrite
  // the position. CancelBuild restores both values.
  movedFrom_ = p->transform()->Position();
  movedFromRotation_ = p->transform()->Rotation();
  p->TakeUp();
  currentObject = Ref<PlaceableObject>(p);
  moving_ = true;
  isInBuildMode = true;
  // currentObject and moving_ are set by now, as the sequence measures the one and a confirm or
  // cancel branches on the other.
  builderSequence = StartSequence(BuilderProcessor(nullptr, Ref<GameObject>(p->gameObject())));
  builderSequenceSet = true;
}

void Builder::DeleteSelected() {
  PlaceableObject* p = Selected();
  if (!p || isInBuildMode) return;
  Deselect();
  Destroy(p->gameObject());
  // Counts deletions of placed props only; a cancelled preview does not make DeletedAny true.
  ++deleted_;
}

}  // namespace ty
