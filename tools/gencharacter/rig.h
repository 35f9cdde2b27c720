#pragma once
// The figures the character content is built from: bones with their rest offsets and the solids
// that hang on them. The clip generator poses these to keep feet and bodies on the ground, and the
// template writer turns them into objects, so the two always agree.
#include <map>
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace gen {

using ty::Quat;
using ty::Vec3;

enum class Shape { None, Box, Capsule, Sphere };

struct Solid {
  Shape shape = Shape::None;
  Vec3 center{0};
  Vec3 size{0};      // box size
  float radius = 0;  // capsule, sphere
  float height = 0;  // capsule, along `axis`
  int axis = 1;      // 0 X, 1 Y, 2 Z
  ty::Color color{1, 1, 1, 1};
  Vec3 tilt{0};  // a box or sphere turned by these Euler degrees (decor only)
};

// A drawn-only part beside a bone's own solid: a face's eyes, a horse's mane. No collider, no body.
struct Decor {
  std::string name;  // its object: "<Something>Mesh"
  Solid solid;
  bool shadows = false;  // small parts cast none
};

struct Bone {
  std::string name;
  std::string parent;  // empty: the figure's root
  Vec3 offset{0};      // local position in the parent
  Vec3 rest{0};        // local Euler rotation at rest
  Solid solid;         // drawn (and, for ragdoll bones, collided) shape
  bool body = false;   // carries a rigid body and joint
  float mass = 1;
  std::vector<Decor> decor{};
};

struct Figure {
  std::vector<Bone> bones;
  const Bone* Find(const std::string& n) const {
    for (auto& b : bones)
      if (b.name == n) return &b;
    return nullptr;
  }
};

// The humanoid's colours; a skin is another palette (and perhaps a few extra parts).
struct HumanPalette {
  ty::Color skin{0.96f, 0.78f, 0.62f}, shirt{0.2f, 0.5f, 0.9f}, trousers{0.22f, 0.24f, 0.33f},
      shoes{0.15f, 0.12f, 0.1f};
  ty::Color sleeves = shirt;  // upper arms
  ty::Color head = skin;
  // The face.
  ty::Color eyes{0.98f, 0.98f, 0.96f}, pupils{0.12f, 0.1f, 0.1f}, brows{0.32f, 0.2f, 0.12f}, mouth{0.78f, 0.2f, 0.18f};
  ty::Color nose = head;
};

Figure Humanoid(const HumanPalette& palette = {});
// The mounts: a horse, a big running bird and a heavy beast. Each stands on its root with its
// body bone first.
Figure Horse();
Figure Ostrich();
Figure Rhino();

// A pose: Euler offsets from rest per bone, and the root bone's local position.
struct Pose {
  std::map<std::string, Vec3> euler;
  Vec3 rootPos{0};
  Vec3& operator[](const std::string& b) { return euler[b]; }
};

struct World {
  std::map<std::string, ty::Mat4> m;
};
World Solve(const Figure& f, const Pose& p);
// The lowest point of every solid of the figure in `p`.
float LowestPoint(const Figure& f, const Pose& p);

}  // namespace gen
