#pragma once
// Sits on the root of every prop the player can place. A prop has two looks: the preview (every
// renderer in the placeholder material, every collider off, so the player, physics and the build
// ray pass through it) and placed (its own materials, its colliders on). Renderers and their
// materials are gathered once when the prop wakes (children that are off then take no part),
// colliders once at their first use. A placed prop can be selected (outlined), moved and turned.
#include <string>
#include <vector>

#include "platform/core/asset.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

namespace ty {

class GameEvent;

// A render material kept as a shared asset, so that every prop's preview shares one look.
class MaterialAsset : public DataAsset {
  TY_OBJECT(MaterialAsset)
 public:
  Material material;
};

class PlaceableObject : public Component {
  TY_OBJECT(PlaceableObject)
 public:
  // ---- level content ----
  Ref<MaterialAsset> placeholderMaterial;
  Ref<GameEvent> placedEvent;  // optional

  // ---- gathered ----
  std::vector<Ref<MeshRenderer>> renderers;
  std::vector<Material> defaultMaterials;  // same order and length as renderers
  std::vector<Ref<Collider>> colliders;

  void Awake() override;
  void SetAsPlaceholder();
  // Restores the prop's own look, switches its colliders on and raises placedEvent.
  void PlaceObject();
  // A placed prop picked up to be moved: a preview again (and not counted as placed) until PutDown,
  // which gives it back its look and colliders without raising placedEvent a second time.
  void TakeUp();
  void PutDown();

  // The box around the prop's renderers in the frame of its root (each renderer's mesh as its
  // primitive's extent); false without renderers.
  bool LocalBounds(Vec3& min, Vec3& max) const;
  // The selection's outline: the edges of LocalBounds in a bright line, turning and moving with the prop.
  void SetOutlined(bool on);
  bool Outlined() const;

  // What the placement knows of the copy: the name of the template it was made from, and whether
  // it stands in the world as a placed prop (confirmed, or put back from a saved creation).
  std::string templateName;
  bool IsPlaced() const { return placed_; }
  // A copy put back from a saved creation: placed as it is, without raising placedEvent.
  void MarkPlaced() { placed_ = true; }

 private:
  void SetCollidersState(bool state);
  void GetRenderersRecursively(Transform* currentTransform);
  bool placed_ = false;
  Ref<GameObject> outline_;
};

}  // namespace ty
