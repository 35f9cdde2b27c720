/*
 * Switches a prop between its preview look and its placed look. Awake walks the active part of the
 * hierarchy and records each renderer with its material, which PlaceObject later puts back by
 * index. Both switches go through SetCollidersState, which gathers the colliders when its list is
 * empty.
 */
#include "game/build/placeable_object.h"

#include "game/shared/game_events.h"

namespace ty {

TY_REGISTER(MaterialAsset) {
  t.Base<DataAsset>();
  t.Field("material", &MaterialAsset::material);
}

// The gathered lists are not content: a copy gathers its own when it wakes.
TY_REGISTER(PlaceableObject) {
  t.Base<Component>();
  t.Field("placeholderMaterial", &PlaceableObject::placeholderMaterial);
  t.Field("placedEvent", &PlaceableObject::placedEvent);
  t.Method("SetAsPlaceholder", &PlaceableObject::SetAsPlaceholder);
  t.Method("PlaceObject", &PlaceableObject::PlaceObject);
}

void PlaceableObject::Awake() { GetRenderersRecursively(transform()); }

void PlaceableObject::GetRenderersRecursively(Transform* current) {
  GameObject* go = current->gameObject();
  // Returning here also skips the children, so a whole inactive branch is left out.
  if (!go->ActiveInHierarchy()) return;
  for (MeshRenderer* r : go->GetComponents<MeshRenderer>()) {
    renderers.emplace_back(r);
    // Must be read before SetAsPlaceholder runs, or the preview material would be recorded as the
    // prop's own.
    defaultMaterials.push_back(r->GetMaterial());
  }
  for (Transform* child : current->Children()) GetRenderersRecursively(child);
}

void PlaceableObject::SetAsPlaceholder() {
  if (MaterialAsset* look = placeholderMaterial.Get())
    for (auto& r : renderers)
      if (MeshRenderer* m = r.Get()) m->SetMaterial(look->material);
  SetCollidersState(false);
}

void PlaceableObject::PlaceObject() {
  for (size_t i = 0; i < renderers.size() && i < defaultMaterials.size(); ++i)
    if (MeshRenderer* m = renderers[i].Get()) m->SetMaterial(defaultMaterials[i]);
  SetCollidersState(true);
  // Set before the event is raised, so a listener that asks IsPlaced gets true.
  placed_ = true;
  if (GameEvent* e = placedEvent.Get()) e->InvokeEvent();
}

void PlaceableObject::SetCollidersState(bool state) {
  if (colliders.empty())
    for (Collider* c : gameObject()->GetComponentsInChildren<Collider>()) colliders.emplace_back(c);
  for (auto& c : colliders)
    if (Collider* col = c.Get()) col->SetEnabled(state);
}

}  // namespace ty
