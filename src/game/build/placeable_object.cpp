/*
 * Switches a prop between preview and placed, and draws the box that marks it as selected. Awake
 * gathers the mesh renderers with their own materials; SetAsPlaceholder covers those materials and
 * turns the colliders off, and PutDown reverses both. LocalBounds measures the same renderers, for
 * the outline here and for Builder's reach. Everything therefore depends on the lists gathered at
 * wake.
 */
#include "game/build/placeable_object.h"

#include "game/shared/game_events.h"
#include "platform/core/scene.h"
#include "platform/render/mesh.h"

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
  // An inactive object is left out together with everything below it.
  if (!go->ActiveInHierarchy()) return;
  for (MeshRenderer* r : go->GetComponents<MeshRenderer>()) {
    // The two lists grow together, so one index names a renderer and its own material. PutDown
    // relies on that.
    renderers.emplace_back(r);
    defaultMaterials.push_back(r->GetMaterial());
  }
  for (Transform* child : current->Children()) GetRenderersRecursively(child);
}

void PlaceableObject::SetAsPlaceholder() {
  if (MaterialAsset* look = placeholderMaterial.Get())
    for (auto& r : renderers)
      if (MeshRenderer* m = r.Get()) m->SetMaterial(look->material);
  // Done even when there is no placeholder material: the prop then keeps its look but still stops
  // colliding.
  SetCollidersState(false);
}

void PlaceableObject::PlaceObject() {
  // Put down before the event, so that a listener finds the prop placed and solid.
  PutDown();
  if (GameEvent* e = placedEvent.Get()) e->InvokeEvent();
}

void PlaceableObject::TakeUp() {
  SetOutlined(false);
  SetAsPlaceholder();
  placed_ = false;
}

void PlaceableObject::PutDown() {
  for (size_t i = 0; i < renderers.size() && i < defaultMaterials.size(); ++i)
    if (MeshRenderer* m = renderers[i].Get()) m->SetMaterial(defaultMaterials[i]);
  SetCollidersState(true);
  placed_ = true;
}

namespace {
// Half the size of a built-in mesh along each axis; what else a renderer draws counts as a unit box.
Vec3 HalfExtent(const std::string& mesh) {
  switch (ParsePrimitive(mesh)) {
    case PrimitiveMesh::Capsule:
    case PrimitiveMesh::Cylinder: return {0.5f, 1, 0.5f};
    case PrimitiveMesh::Plane: return {5, 0, 5};
    case PrimitiveMesh::Quad: return {0.5f, 0.5f, 0};
    default: return Vec3(0.5f);
  }
}
}  // namespace

// min and max are written only when this returns true; without a live renderer they stay as the
// caller left them.
bool PlaceableObject::LocalBounds(Vec3& min, Vec3& max) const {
  bool any = false;
  Transform* root = transform();
  for (const auto& r : renderers) {
    MeshRenderer* m = r.Get();
    if (!m) continue;
    Vec3 h = HalfExtent(m->mesh);
    for (int corner = 0; corner < 8; ++corner) {
      // The three bits of corner pick the sides: 5 is binary 101, so +x, -y, +z.
      Vec3 local(corner & 1 ? h.x : -h.x, corner & 2 ? h.y : -h.y, corner & 4 ? h.z : -h.z);
      // From the mesh's space through the world into the root's, so a turned or scaled child is
      // enclosed as it sits in the prop.
      Vec3 p = root->InverseTransformPoint(m->transform()->TransformPoint(local));
      // The first corner starts the box. Starting from zero instead would stretch it to the root
      // even when nothing is drawn there.
      min = any ? glm::min(min, p) : p;
      max = any ? glm::max(max, p) : p;
      any = true;
    }
  }
  return any;
}

void PlaceableObject::SetOutlined(bool on) {
  // The outline is built once and then only shown or hidden.
  if (GameObject* o = outline_.Get()) {
    o->SetActive(on);
    return;
  }
  Vec3 lo, hi;
  if (!on || !LocalBounds(lo, hi)) return;
  // A hair outside the prop, so that its faces do not hide the lines along them.
  lo -= Vec3(0.03f);
  hi += Vec3(0.03f);
  // A child of the prop with no offset, turn or scale of its own: the corners are in the root's
  // space, and the box follows when the prop moves or turns.
  GameObject* o = gameObject()->GetScene()->CreateObject("SelectionOutline", transform());
  o->transform()->SetLocalPosition(Vec3(0));
  o->transform()->SetLocalRotation(QuatIdentity());
  o->transform()->SetLocalScale(Vec3(1));
  auto corner = [&](int i) { return Vec3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z); };
  for (int a = 0; a < 8; ++a)
    for (int bit : {1, 2, 4}) {
      // Corner 1 already has the x bit, so it draws only to corners 3 and 5; corner 7 draws none.
      if (a & bit) continue;  // each of the twelve edges once, from its lower corner
      auto* line = o->AddComponent<LineRenderer>();
      line->useWorldSpace = false;
      line->width = 0.06f;
      line->color = Color(1, 0.82f, 0.1f, 1);
      line->SetPositions({corner(a), corner(a | bit)});
    }
  outline_ = Ref<GameObject>(o);
}

bool PlaceableObject::Outlined() const {
  GameObject* o = outline_.Get();
  return o && o->ActiveSelf() && !o->PendingDestroy();
}

void PlaceableObject::SetCollidersState(bool state) {
  // Gathered on first use and then kept, so the colliders turned off for a preview are the ones
  // turned on again.
  if (colliders.empty())
    for (Collider* c : gameObject()->GetComponentsInChildren<Collider>()) colliders.emplace_back(c);
  for (auto& c : colliders)
    if (Collider* col = c.Get()) col->SetEnabled(state);
}

}  // namespace ty
