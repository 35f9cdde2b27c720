/*
 * Builds a ready-made jointed figure in a scene and measures how well its joints hold together. A
 * constant table gives each part's shape, mass, place and joint settings; BuildRagdoll walks it
 * once, parents before children, and turns each row into an object with a collider and a body,
 * plus a joint to the parent for rows below the root. Bodies are kept in table order, so a row's
 * index is also its body's index, while joints run one behind because the root has none.
 */
#pragma once
// A test humanoid of twelve solid parts in a bone hierarchy, joined by character joints (T-pose,
// feet at `at`).
#include <string>
#include <vector>

#include "platform/physics/physics.h"

namespace ty::test {

// Plain pointers into the scene: this struct destroys nothing, and they are good only while those
// objects live.
struct TestRagdoll {
  std::vector<Rigidbody*> bodies;
  std::vector<CharacterJoint*> joints;
  // Compares the whole object name, so a figure built with the prefix "a_" has its head under
  // "a_head". Gives null when no body matches.
  Rigidbody* Bone(const std::string& name) const {
    for (Rigidbody* rb : bodies)
      if (rb->gameObject()->Name() == name) return rb;
    return nullptr;
  }
  // How far apart each joint's two anchors are, at worst.
  float WorstSeparation() const {
    // Stays 0 for a figure without joints. Both anchors are brought into world space before they
    // are compared, and each joint must have a connected body.
    float worst = 0;
    for (CharacterJoint* j : joints) {
      Vec3 a = j->transform()->TransformPoint(j->Anchor());
      Vec3 b = j->ConnectedBody()->transform()->TransformPoint(j->ConnectedAnchor());
      worst = std::max(worst, Distance(a, b));
    }
    return worst;
  }
};

// The humanoid's parts, root first (T-pose, feet at the origin), for builders of every kind.
enum class PartShape { Box, CapsuleX, CapsuleY };
struct HumanoidPart {
  const char* name;
  // A parent's row must come before its children's, because BuildRagdoll looks it up among the
  // parts already made.
  int parent;  // index into the list, -1: the root
  // Measured from the feet, not from the parent.
  Vec3 pos;
  PartShape shape;
  Vec3 dims;  // box size, or (radius, height, -)
  float mass;
  Vec3 anchor;  // local, where it hangs from its parent
  Vec3 axis;
  float lo, hi, swing1, swing2;
};
// Neighbouring rows must agree on where they meet. The left elbow, for example, is at x = -0.62 +
// 0.14 = -0.48, which is also the outer end of the upper arm, -0.33 - 0.15. Moving or resizing a
// part means adjusting the anchors around it.
inline constexpr HumanoidPart kHumanoidParts[] = {
    {"hips", -1, {0, 1.0f, 0}, PartShape::Box, {0.35f, 0.2f, 0.22f}, 12, {}, {}, 0, 0, 0, 0},
    {"spine", 0, {0, 1.2f, 0}, PartShape::Box, {0.32f, 0.2f, 0.2f}, 10, {0, -0.1f, 0}, {1, 0, 0}, -20, 20, 10, 10},
    {"chest", 1, {0, 1.42f, 0}, PartShape::Box, {0.36f, 0.24f, 0.22f}, 12, {0, -0.12f, 0}, {1, 0, 0}, -20, 20, 10, 10},
    {"head", 2, {0, 1.72f, 0}, PartShape::CapsuleY, {0.11f, 0.3f, 0}, 5, {0, -0.15f, 0}, {1, 0, 0}, -40, 25, 25, 25},
    {"leftUpperArm",
     2,
     {-0.33f, 1.48f, 0},
     PartShape::CapsuleX,
     {0.06f, 0.3f, 0},
     2.5f,
     {0.15f, 0, 0},
     {1, 0, 0},
     -70,
     10,
     50,
     50},
    {"leftLowerArm",
     4,
     {-0.62f, 1.48f, 0},
     PartShape::CapsuleX,
     {0.05f, 0.28f, 0},
     2,
     {0.14f, 0, 0},
     {0, 1, 0},
     -10,
     130,
     5,
     5},
    {"rightUpperArm",
     2,
     {0.33f, 1.48f, 0},
     PartShape::CapsuleX,
     {0.06f, 0.3f, 0},
     2.5f,
     {-0.15f, 0, 0},
     {1, 0, 0},
     -70,
     10,
     50,
     50},
    {"rightLowerArm",
     6,
     {0.62f, 1.48f, 0},
     PartShape::CapsuleX,
     {0.05f, 0.28f, 0},
     2,
     {-0.14f, 0, 0},
     {0, 1, 0},
     -130,
     10,
     5,
     5},
    {"leftUpperLeg",
     0,
     {-0.1f, 0.7f, 0},
     PartShape::CapsuleY,
     {0.08f, 0.45f, 0},
     8,
     {0, 0.22f, 0},
     {1, 0, 0},
     -20,
     70,
     30,
     30},
    {"leftLowerLeg",
     8,
     {-0.1f, 0.27f, 0},
     PartShape::CapsuleY,
     {0.06f, 0.42f, 0},
     5,
     {0, 0.21f, 0},
     {1, 0, 0},
     -120,
     0,
     5,
     5},
    {"rightUpperLeg",
     0,
     {0.1f, 0.7f, 0},
     PartShape::CapsuleY,
     {0.08f, 0.45f, 0},
     8,
     {0, 0.22f, 0},
     {1, 0, 0},
     -20,
     70,
     30,
     30},
    {"rightLowerLeg",
     10,
     {0.1f, 0.27f, 0},
     PartShape::CapsuleY,
     {0.06f, 0.42f, 0},
     5,
     {0, 0.21f, 0},
     {1, 0, 0},
     -120,
     0,
     5,
     5},
};

inline TestRagdoll BuildRagdoll(Scene* scene, Vec3 at, const std::string& prefix = "") {
  const auto& parts = kHumanoidParts;
  TestRagdoll r;
  std::vector<GameObject*> objs;
  for (const HumanoidPart& s : parts) {
    Transform* parent = s.parent >= 0 ? objs[size_t(s.parent)]->transform() : nullptr;
    GameObject* go = scene->CreateObject(prefix + s.name, parent);
    go->transform()->SetPosition(at + s.pos);
    if (s.shape == PartShape::Box) {
      go->AddComponent<BoxCollider>()->SetSize(s.dims);
    } else {
      auto* c = go->AddComponent<CapsuleCollider>();
      c->SetRadius(s.dims.x);
      c->SetHeight(s.dims.y);
      c->SetDirection(s.shape == PartShape::CapsuleX ? 0 : 1);
    }
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(s.mass);
    r.bodies.push_back(rb);
    objs.push_back(go);
    // The root has nothing to hang from, so the anchor, axis and limits in its row go unread.
    if (s.parent >= 0) {
      auto* j = go->AddComponent<CharacterJoint>();
      j->SetConnectedBodyRef(Ref<Rigidbody>(r.bodies[size_t(s.parent)]));
      j->SetAnchor(s.anchor);
      j->SetAxis(s.axis);
      j->SetLowTwistLimit({s.lo, 0, 0});
      j->SetHighTwistLimit({s.hi, 0, 0});
      j->SetSwing1Limit({s.swing1, 0, 0});
      j->SetSwing2Limit({s.swing2, 0, 0});
      r.joints.push_back(j);
    }
  }
  return r;
}

}  // namespace ty::test
