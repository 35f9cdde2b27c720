#pragma once
// Build mode's aim: every 0.1 s of game time a ray from the third-person camera along its view finds
// the point on the buildable surfaces (the Buildable layer: the ground and the solid props placed on it) where
// the preview of a placement goes. Without a hit the last point stays; before the first it is the
// world origin. A point that would put the preview over the character or behind it (the camera
// looking down steeply, or pulled in close) gives way to one ahead of the character, in view.
#include "platform/core/gameobject.h"
#include "platform/physics/layers.h"

namespace ty {

class PlaceableObject;

// Held beside the raycaster for the placement's content; it does nothing.
class ObjectPlacer : public Component {
  TY_OBJECT(ObjectPlacer)
 public:
  Ref<PlaceableObject> currentObject;  // no code sets or reads it
  void BuildPlaceholder(Vec3 /*position*/) {}
};

class BuildRaycaster : public Component {
  TY_OBJECT(BuildRaycaster)
 public:
  static constexpr float kPassSeconds = 0.1f;

  // ---- level content ----
  float raycastDistance = 12;
  int layerMask = Layers::Bit(Layers::kBuildable);

  // ---- state ----
  Ref<Transform> cameraTransform;
  Ref<ObjectPlacer> objectPlacer;
  Vec3 hitPosition{0};

  // Called once when the Build mode starts: takes the camera and starts the raycast sequence, which
  // runs for the life of the scene.
  void StartRaycasting();
  Vec3 HitPosition() const { return hitPosition; }
  // Where a preview reaching `reach` metres out from its root stands: the hit point while it lies
  // ahead of the character (along the camera's flat forward) with the preview clear of the
  // character; else the point on the buildable surface just that far ahead of the character, or,
  // when the camera does not show that far (looking steeply down from close by), the farthest
  // point it shows, never nearer than kNearestAhead. Measured from the character, not the camera.
  static constexpr float kCharacterClearance = 0.6f;
  static constexpr float kNearestAhead = 1.2f;
  Vec3 PlacementFor(float reach) const;
  bool Raycasting() const { return raycastSequence_.Running(); }

 private:
  Sequence RaycastSequence();
  // One cast from the camera; keeps the last point when it finds nothing.
  void Cast();
  // The buildable surface `distance` ahead of `feet` along `forward`.
  Vec3 SurfaceAhead(Vec3 feet, Vec3 forward, float distance) const;
  // Whether the camera shows `point`, clear of the screen's edges.
  bool InView(Vec3 point) const;
  SequenceHandle raycastSequence_;
};

}  // namespace ty
