#pragma once
// Build mode's aim: every 0.1 s of game time a ray from the third-person camera along its view finds
// the point on the buildable surfaces (layer 22: the ground and the solid props placed on it) where
// the preview of a placement goes. Without a hit the last point stays; before the first it is the
// world origin.
#include "platform/core/gameobject.h"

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
  static constexpr int kBuildableLayer = 22;
  static constexpr float kPassSeconds = 0.1f;

  // ---- level content ----
  float raycastDistance = 12;
  int layerMask = 1 << kBuildableLayer;

  // ---- state ----
  Ref<Transform> cameraTransform;
  Ref<ObjectPlacer> objectPlacer;
  Vec3 hitPosition{0};

  // Called once when the Build mode starts: takes the camera and starts the raycast sequence, which
  // runs for the life of the scene.
  void StartRaycasting();
  Vec3 HitPosition() const { return hitPosition; }
  bool Raycasting() const { return raycastSequence_.Running(); }

 private:
  Sequence RaycastSequence();
  // One cast from the camera; keeps the last point when it finds nothing.
  void Cast();
  SequenceHandle raycastSequence_;
};

}  // namespace ty
