/*
 * Keeps a current aim point for build mode. StartRaycasting chooses the camera and starts an
 * endless sequence that calls Cast, then waits kPassSeconds. Builder does not cast a ray itself
 * but reads the stored point through HitPosition.
 */
#include "game/build/build_raycaster.h"

#include "game/build/placeable_object.h"
#include "platform/character/third_person_camera.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"

namespace ty {

TY_REGISTER(ObjectPlacer) {
  t.Base<Component>();
  t.Field("currentObject", &ObjectPlacer::currentObject);
}

TY_REGISTER(BuildRaycaster) {
  t.Base<Component>();
  t.Field("raycastDistance", &BuildRaycaster::raycastDistance);
  t.Field("layerMask", &BuildRaycaster::layerMask);
  t.Field("cameraTransform", &BuildRaycaster::cameraTransform);
  t.Method("StartRaycasting", &BuildRaycaster::StartRaycasting);
}

void BuildRaycaster::StartRaycasting() {
  // A scene without the third-person camera keeps the camera its content named, if any.
  if (ThirdPersonCamera* cam = ThirdPersonCamera::instance.Get()) cameraTransform = Ref<Transform>(cam->transform());
  // The sequence starts even so; Cast returns early on each pass while there is no camera.
  if (!cameraTransform) Log::Error("{}: build mode has no camera to aim with", gameObject()->Path());
  objectPlacer = Ref<ObjectPlacer>(GetComponent<ObjectPlacer>());
  // Tested after the camera is taken, so a repeated call renews the camera without starting a
  // second loop.
  if (raycastSequence_.Running()) return;  // one sequence for the life of the scene
  raycastSequence_ = StartSequence(RaycastSequence());
}

void BuildRaycaster::Cast() {
  Transform* cam = cameraTransform.Get();
  if (!cam) return;
  RaycastHit hit;
  if (Physics::Raycast(cam->Position(), cam->Forward(), hit, raycastDistance, layerMask)) hitPosition = hit.point;
}

Sequence BuildRaycaster::RaycastSequence() {
  for (;;) {
    Cast();
    co_await WaitSeconds(kPassSeconds);
  }
}

}  // namespace ty
