#include "platform/physics/piles.h"

#include <algorithm>
#include <string>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/physics/physics.h"

namespace ty {

namespace {
// A flat or thin box still takes some room.
float Volume(Vec3 min, Vec3 max) {
  Vec3 d = glm::max(max - min, Vec3(0.05f));
  return d.x * d.y * d.z;
}

bool ActiveUpwards(const GameObject* go) {
  for (const Transform* t = go->transform(); t; t = t->Parent())
    if (!t->gameObject()->ActiveSelf()) return false;
  return true;
}

// The box around a body's solid colliders: on its object and below, down to the next body.
void Encapsulate(const GameObject* go, bool root, Vec3& min, Vec3& max, bool& any) {
  if (!go->ActiveSelf()) return;
  if (!root && go->GetComponent<Rigidbody>()) return;
  for (const Collider* c : go->GetComponents<Collider>()) {
    if (!c->Enabled() || c->IsTrigger()) continue;
    Bounds b = c->GetBounds();
    min = any ? glm::min(min, b.Min()) : b.Min();
    max = any ? glm::max(max, b.Max()) : b.Max();
    any = true;
  }
  for (const Transform* child : go->transform()->Children()) Encapsulate(child->gameObject(), false, min, max, any);
}
}  // namespace

// Each box is compared with the ones kept: a pile keeps only a few, so a scene or creation of many
// things spread out is the costly case, at most a few million comparisons.
bool PileFilter::Admit(Vec3 min, Vec3 max) {
  const float volume = Volume(min, max);
  int inside = 0;
  for (const Box& k : kept_) {
    Vec3 lo = glm::max(min, k.min), hi = glm::min(max, k.max);
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) continue;
    if (Volume(lo, hi) >= 0.5f * std::min(volume, Volume(k.min, k.max)) && ++inside >= kMostInside) return false;
  }
  kept_.push_back({min, max});
  return true;
}

size_t LeaveOutPiledBodies(Scene& scene) {
  PileFilter filter;
  size_t left = 0;
  std::string first;
  for (const auto& o : scene.Objects()) {
    GameObject* go = o.get();
    const Rigidbody* rb = go->GetComponent<Rigidbody>();
    if (!rb || !rb->Enabled() || rb->IsKinematic() || !ActiveUpwards(go)) continue;
    Vec3 min(0), max(0);
    bool any = false;
    Encapsulate(go, true, min, max, any);
    if (!any || filter.Admit(min, max)) continue;
    if (left++ == 0) first = go->Path();
    go->SetActive(false);
  }
  if (left)
    Log::Error("Scene \"{}\": {} moving bodies start mostly inside {} others or more and are left out (the first: \"{}\")",
               scene.Name(), left, PileFilter::kMostInside, first);
  return left;
}

}  // namespace ty
