/*
 * Keeps a point on the buildable surface under the camera's aim and turns it into a spot where a
 * preview can stand. A repeating sequence casts from the camera and leaves its last hit in
 * hitPosition. PlacementFor, which Builder calls on its own passes, reads that point and either
 * returns it or searches for one ahead of the character. StartRaycasting has to run first, because
 * it finds the camera and starts the sequence.
 */
#include "game/build/build_raycaster.h"

#include "game/build/placeable_object.h"
#include "platform/character/third_person_camera.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

namespace ty {

TY_REGISTER(ObjectPlacer) {
  t.Base<Component>();
  t.Field("currentObject", &ObjectPlacer::currentObject);
}

TY_REGISTER(BuildRaycaster) {
  t.Base<Component>();
  t.Field("raycastDistance", &BuildRaycaster::raycastDistance);
  t.FieldWith<LayerMaskField>("layerMask", &BuildRaycaster::layerMask);
  t.Field("cameraTransform", &BuildRaycaster::cameraTransform);
  t.Method("StartRaycasting", &BuildRaycaster::StartRaycasting);
}

void BuildRaycaster::StartRaycasting() {
  // A scene without the third-person camera keeps the camera its content named, if any.
  if (ThirdPersonCamera* cam = Services::Find<ThirdPersonCamera>()) cameraTransform = Ref<Transform>(cam->transform());
  if (!cameraTransform) Log::Error("{}: build mode has no camera to aim with", gameObject()->Path());
  objectPlacer = Ref<ObjectPlacer>(GetComponent<ObjectPlacer>());
  // A repeated call still refreshes the camera and the placer above, but a second sequence would
  // only double the casts.
  if (raycastSequence_.Running()) return;  // one sequence for the life of the scene
  raycastSequence_ = StartSequence(RaycastSequence());
}

void BuildRaycaster::Cast() {
  Transform* cam = cameraTransform.Get();
  if (!cam) return;
  RaycastHit hit;
  if (Physics::Raycast(cam->Position(), cam->Forward(), hit, raycastDistance, layerMask)) hitPosition = hit.point;
}

Vec3 BuildRaycaster::PlacementFor(float reach) const {
  Transform* cam = cameraTransform.Get();
  ThirdPersonCamera* follow = Services::Find<ThirdPersonCamera>();
  Transform* character = follow ? follow->MainTarget() : nullptr;
  if (!cam || !character) return hitPosition;
  Vec3 forward(cam->Forward().x, 0, cam->Forward().z);
  // Looking straight down, the camera's up points the way it faces.
  if (SqrMagnitude(forward) < 1e-6f) forward = Vec3(cam->Up().x, 0, cam->Up().z);
  // With no usable flat direction there is no "ahead" to measure, so the raw hit point stands.
  if (SqrMagnitude(forward) < 1e-6f) return hitPosition;
  forward = Normalized(forward);
  const Vec3 feet = character->Position();
  // A reach of 1 asks for 1.6 m; a reach of 0.3 would ask for 0.9 and is raised to 1.2.
  const float clear = std::max(kCharacterClearance + std::max(reach, 0.f), kNearestAhead);
  Vec3 off(hitPosition.x - feet.x, 0, hitPosition.z - feet.z);
  float ahead = glm::dot(off, forward);
  float aside = Magnitude(off - forward * ahead);
  // The hit is split into a part along the view and a part across it, and aside <= ahead keeps it
  // within 45 degrees of forward. With clear at 1.6, a hit 2 ahead and 1 aside is kept, while 2
  // ahead and 3 aside is replaced.
  if (ahead >= clear && aside <= ahead) return hitPosition;
  Vec3 at = SurfaceAhead(feet, forward, clear);
  // Nearer, step by step, until the camera shows it.
  for (float d = clear - 0.25f; !InView(at) && d >= kNearestAhead - 1e-3f; d -= 0.25f) {
    // From a clear of 1.7 the steps are 1.45 and 1.2; the small tolerance in the loop keeps
    // rounding from losing that last one.
    Vec3 nearer = SurfaceAhead(feet, forward, d);
    if (InView(nearer)) return nearer;
  }
  // If no step is in view either, the point at full clearance is used.
  return at;
}

Vec3 BuildRaycaster::SurfaceAhead(Vec3 feet, Vec3 forward, float distance) const {
  Vec3 at = feet + forward * distance;
  // Down onto whatever buildable surface is there (the ground, or a solid prop placed on it).
  const float drop = 6;
  RaycastHit hit;
  // The ray starts 6 m above the feet and is 12 m long, so it finds surfaces up to 6 m higher or
  // lower.
  if (Physics::Raycast(at + vec3::up * drop, vec3::down, hit, drop * 2, layerMask)) return hit.point;
  return at;
}

bool BuildRaycaster::InView(Vec3 point) const {
  Transform* t = cameraTransform.Get();
  Camera* cam = t ? t->gameObject()->GetComponent<Camera>() : nullptr;
  if (!cam) return true;
  Vec2 size = Camera::ScreenSize();
  Vec3 s = cam->WorldToScreenPoint(point, size);
  const float margin = 0.1f;
  // On a screen 1000 wide, x must lie from 100 to 900. A point behind the camera can still project
  // inside the screen, hence the test on z.
  return s.z > 0 && s.x >= size.x * margin && s.x <= size.x * (1 - margin) && s.y >= size.y * margin &&
         s.y <= size.y * (1 - margin);
}

Sequence BuildRaycaster::RaycastSequence() {
  for (;;) {
    Cast();
    co_await WaitSeconds(kPassSeconds);
  }
}

}  // namespace ty
