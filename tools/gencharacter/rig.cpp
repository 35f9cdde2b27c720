#include "rig.h"

#include <algorithm>
#include <limits>

namespace gen {

namespace {
Solid Capsule(float radius, float length, Vec3 dir, ty::Color c) {
  Solid s;
  s.shape = Shape::Capsule;
  s.radius = radius;
  s.height = length + 2 * radius;
  s.axis = dir.x != 0 ? 0 : dir.y != 0 ? 1 : 2;
  s.center = dir * (length * 0.5f);
  s.color = c;
  return s;
}
Solid Box(Vec3 size, Vec3 center, ty::Color c) {
  Solid s;
  s.shape = Shape::Box;
  s.size = size;
  s.center = center;
  s.color = c;
  return s;
}
Solid Ball(float r, Vec3 center, ty::Color c) {
  Solid s;
  s.shape = Shape::Sphere;
  s.radius = r;
  s.center = center;
  s.color = c;
  return s;
}
Solid Tilted(Solid s, Vec3 tilt) {
  s.tilt = tilt;
  return s;
}

// A face on a head ball of radius `r` about `c`, looking along +Z: eyes with pupils, brows, a nose
// and a smile, each a little proud of the ball so that it reads from a few metres away.
std::vector<Decor> Face(Vec3 c, float r, const HumanPalette& p) {
  std::vector<Decor> out;
  auto at = [&](Vec3 dir, float out) { return c + glm::normalize(dir) * (r * out); };
  for (int side = -1; side <= 1; side += 2) {
    std::string s = side < 0 ? "Left" : "Right";
    float x = 0.38f * float(side);
    out.push_back({s + "EyeMesh", Ball(0.031f, at({x, 0.18f, 0.9f}, 0.88f), p.eyes)});
    out.push_back({s + "PupilMesh", Ball(0.016f, at({x, 0.17f, 0.9f}, 1.06f), p.pupils)});
    out.push_back({s + "BrowMesh", Tilted(Box({0.05f, 0.011f, 0.014f}, at({x, 0.42f, 0.82f}, 0.98f), p.brows),
                                          {-20, 20.f * float(side), -8.f * float(side)})});
    out.push_back({s + "MouthCornerMesh",
                   Tilted(Box({0.022f, 0.014f, 0.014f}, at({0.28f * float(side), -0.4f, 0.88f}, 0.97f), p.mouth),
                          {25, 15.f * float(side), 30.f * float(side)})});
  }
  out.push_back({"NoseMesh", Ball(0.02f, at({0, -0.05f, 1}, 1.03f), p.nose)});
  out.push_back(
      {"MouthMesh", Tilted(Box({0.056f, 0.016f, 0.016f}, at({0, -0.45f, 0.89f}, 0.97f), p.mouth), {25, 0, 0})});
  return out;
}
}  // namespace

// A 1.83 m figure standing on its root (the feet's soles at the root's height), arms hanging.
Figure Humanoid(const HumanPalette& palette) {
  const ty::Color skin = palette.skin, shirt = palette.shirt, trousers = palette.trousers, shoes = palette.shoes,
                  sleeves = palette.sleeves, head = palette.head;
  Figure f;
  auto add = [&](Bone b) { f.bones.push_back(std::move(b)); };
  add({"Hips", "", {0, 0.98f, 0}, {}, Box({0.3f, 0.2f, 0.2f}, {0, 0, 0}, trousers), true, 10});
  for (int side = -1; side <= 1; side += 2) {
    std::string s = side < 0 ? "Left" : "Right";
    add({s + "UpperLeg", "Hips", {0.1f * side, -0.06f, 0}, {}, Capsule(0.075f, 0.44f, {0, -1, 0}, trousers), true, 7});
    add({s + "LowerLeg", s + "UpperLeg", {0, -0.44f, 0}, {}, Capsule(0.06f, 0.42f, {0, -1, 0}, trousers), true, 4});
    add({s + "Foot", s + "LowerLeg", {0, -0.42f, 0}, {}, Box({0.1f, 0.07f, 0.24f}, {0, -0.025f, 0.05f}, shoes)});
    add({s + "Toes", s + "Foot", {0, -0.04f, 0.15f}, {}, {}});
  }
  add({"Spine", "Hips", {0, 0.1f, 0}, {}, Box({0.28f, 0.2f, 0.17f}, {0, 0.1f, 0}, shirt), true, 8});
  add({"Chest", "Spine", {0, 0.2f, 0}, {}, Box({0.36f, 0.26f, 0.2f}, {0, 0.13f, 0}, shirt), true, 12});
  add({"Neck", "Chest", {0, 0.26f, 0}, {}, Capsule(0.05f, 0.04f, {0, 1, 0}, skin)});
  add({"Head", "Neck", {0, 0.06f, 0}, {}, Ball(0.12f, {0, 0.11f, 0.01f}, head), true, 5});
  f.bones.back().decor = Face({0, 0.11f, 0.01f}, 0.12f, palette);
  for (int side = -1; side <= 1; side += 2) {
    std::string s = side < 0 ? "Left" : "Right";
    add({s + "Shoulder", "Chest", {0.08f * side, 0.24f, 0}, {}, {}});
    add({s + "UpperArm",
         s + "Shoulder",
         {0.13f * side, 0, 0},
         {},
         Capsule(0.05f, 0.28f, {0, -1, 0}, sleeves),
         true,
         2.5f});
    add({s + "LowerArm", s + "UpperArm", {0, -0.28f, 0}, {}, Capsule(0.045f, 0.26f, {0, -1, 0}, skin), true, 1.5f});
    // The right hand has a body of its own: the rope of the swing skill ties it.
    add({s + "Hand",
         s + "LowerArm",
         {0, -0.26f, 0},
         {},
         Box({0.06f, 0.14f, 0.09f}, {0, -0.07f, 0}, skin),
         side > 0,
         0.5f});
  }
  return f;
}

// A horse, 2 m nose to tail, its back at 1 m: body, neck, head, tail and two-part legs.
Figure Horse() {
  const ty::Color coat{0.55f, 0.36f, 0.2f}, dark{0.3f, 0.2f, 0.12f}, hoof{0.12f, 0.1f, 0.1f};
  Figure f;
  auto add = [&](Bone b) { f.bones.push_back(std::move(b)); };
  const ty::Color mane{0.2f, 0.13f, 0.08f}, blaze{0.93f, 0.9f, 0.85f}, eye{0.06f, 0.05f, 0.05f};
  add({"Body", "", {0, 1.0f, 0}, {}, Capsule(0.28f, 1.0f, {0, 0, 1}, coat), true, 120});
  f.bones.back().solid.center = {0, 0, 0};
  // A deep chest and a round rump over the barrel of the body.
  f.bones.back().decor = {{"ChestMesh", Ball(0.33f, {0, 0.02f, 0.4f}, coat), true},
                          {"RumpMesh", Ball(0.32f, {0, 0.05f, -0.42f}, coat), true}};
  add({"Neck", "Body", {0, 0.12f, 0.58f}, {40, 0, 0}, Capsule(0.12f, 0.45f, {0, 1, 0}, coat), true, 15});
  // The mane along the top of the neck (its -Z side).
  f.bones.back().decor = {{"ManeMesh", Tilted(Box({0.05f, 0.56f, 0.1f}, {0, 0.3f, -0.1f}, mane), {8, 0, 0}), true}};
  add({"Head", "Neck", {0, 0.5f, 0}, {55, 0, 0}, Capsule(0.11f, 0.34f, {0, 1, 0}, coat), true, 10});
  // The head lies along its Y, its top towards -Z: a broad muzzle, ears, eyes and a white blaze.
  f.bones.back().decor = {
      {"MuzzleMesh", Tilted(Box({0.17f, 0.2f, 0.17f}, {0, 0.42f, 0.02f}, dark), {-10, 0, 0})},
      {"BlazeMesh", Box({0.05f, 0.3f, 0.02f}, {0, 0.25f, -0.11f}, blaze)},
      {"LeftEarMesh", Tilted(Box({0.04f, 0.11f, 0.03f}, {-0.06f, 0.02f, -0.12f}, dark), {-35, 0, -10})},
      {"RightEarMesh", Tilted(Box({0.04f, 0.11f, 0.03f}, {0.06f, 0.02f, -0.12f}, dark), {-35, 0, 10})},
      {"LeftEyeMesh", Ball(0.026f, {-0.1f, 0.16f, -0.04f}, eye)},
      {"RightEyeMesh", Ball(0.026f, {0.1f, 0.16f, -0.04f}, eye)}};
  add({"Tail", "Body", {0, 0.08f, -0.72f}, {-150, 0, 0}, Capsule(0.04f, 0.45f, {0, 1, 0}, dark)});
  f.bones.back().decor = {{"TailHairMesh", Tilted(Box({0.1f, 0.42f, 0.05f}, {0, 0.32f, 0}, mane), {0, 0, 0}), true}};
  for (int front = 0; front < 2; ++front)
    for (int side = -1; side <= 1; side += 2) {
      std::string n = std::string(front ? "Front" : "Rear") + (side < 0 ? "Left" : "Right");
      float z = front ? 0.45f : -0.45f;
      add({n + "UpperLeg", "Body", {0.17f * side, -0.08f, z}, {}, Capsule(0.075f, 0.45f, {0, -1, 0}, coat), true, 12});
      add({n + "LowerLeg", n + "UpperLeg", {0, -0.45f, 0}, {}, Capsule(0.055f, 0.43f, {0, -1, 0}, dark), true, 6});
      add({n + "Hoof", n + "LowerLeg", {0, -0.43f, 0}, {}, Box({0.12f, 0.04f, 0.14f}, {0, -0.02f, 0.02f}, hoof)});
    }
  return f;
}

// A big running bird, its back at 1.6 m: a round body on two long legs, a long neck, a plumed tail
// and folded wings. Thighs lean forward and shins back, as a bird stands.
Figure Ostrich() {
  const ty::Color plumage{0.16f, 0.14f, 0.15f}, white{0.93f, 0.92f, 0.88f}, leg{0.86f, 0.62f, 0.55f},
      beak{0.95f, 0.7f, 0.3f};
  Figure f;
  auto add = [&](Bone b) { f.bones.push_back(std::move(b)); };
  add({"Body", "", {0, 1.27f, 0}, {}, Capsule(0.32f, 0.5f, {0, 0, 1}, plumage), true, 80});
  f.bones.back().solid.center = {0, 0, 0};
  add({"Neck", "Body", {0, 0.16f, 0.42f}, {12, 0, 0}, Capsule(0.07f, 0.72f, {0, 1, 0}, leg), true, 6});
  // A ruff of feathers where the long bare neck leaves the body.
  f.bones.back().decor = {{"RuffMesh", Ball(0.15f, {0, 0.06f, 0}, plumage), true}};
  add({"Head", "Neck", {0, 0.76f, 0}, {80, 0, 0}, Capsule(0.1f, 0.1f, {0, 1, 0}, leg), true, 3});
  // Big eyes with dark lashes over them, on the sides of the small head.
  f.bones.back().decor = {{"LeftEyeMesh", Ball(0.04f, {-0.075f, 0.06f, -0.04f}, {0.98f, 0.98f, 0.96f})},
                          {"RightEyeMesh", Ball(0.04f, {0.075f, 0.06f, -0.04f}, {0.98f, 0.98f, 0.96f})},
                          {"LeftPupilMesh", Ball(0.022f, {-0.1f, 0.07f, -0.045f}, {0.06f, 0.05f, 0.05f})},
                          {"RightPupilMesh", Ball(0.022f, {0.1f, 0.07f, -0.045f}, {0.06f, 0.05f, 0.05f})},
                          {"CrestMesh", Tilted(Box({0.03f, 0.1f, 0.06f}, {0, 0.02f, -0.1f}, plumage), {-20, 0, 0})}};
  add({"Beak", "Head", {0, 0.2f, 0}, {}, Capsule(0.04f, 0.1f, {0, 1, 0}, beak)});
  add({"Tail", "Body", {0, 0.12f, -0.5f}, {-125, 0, 0}, Capsule(0.13f, 0.22f, {0, 1, 0}, white)});
  for (int side = -1; side <= 1; side += 2) {
    std::string s = side < 0 ? "Left" : "Right";
    add({s + "Wing",
         "Body",
         {0.3f * side, 0.06f, -0.05f},
         {0, 0, -12.f * side},
         Box({0.07f, 0.3f, 0.6f}, {0, 0, 0}, white)});
    add({s + "UpperLeg",
         "Body",
         {0.15f * side, -0.16f, 0.04f},
         {},
         Capsule(0.1f, 0.38f, {0, -1, 0}, plumage),
         true,
         9});
    add({s + "LowerLeg", s + "UpperLeg", {0, -0.38f, 0}, {}, Capsule(0.045f, 0.58f, {0, -1, 0}, leg), true, 3});
    add({s + "Foot", s + "LowerLeg", {0, -0.58f, 0}, {}, Box({0.13f, 0.05f, 0.26f}, {0, -0.025f, 0.08f}, leg)});
  }
  return f;
}

// A heavy beast, broad and low: a thick body on short stout legs, a big head with two horns.
Figure Rhino() {
  const ty::Color hide{0.5f, 0.5f, 0.52f}, dark{0.34f, 0.33f, 0.35f}, horn{0.88f, 0.84f, 0.74f};
  Figure f;
  auto add = [&](Bone b) { f.bones.push_back(std::move(b)); };
  add({"Body", "", {0, 0.9f, 0}, {}, Capsule(0.38f, 1.0f, {0, 0, 1}, hide), true, 450});
  f.bones.back().solid.center = {0, 0, 0};
  // A heavy shoulder hump and a broad rump: the rhino's bulk.
  f.bones.back().decor = {{"HumpMesh", Ball(0.45f, {0, 0.12f, 0.36f}, hide), true},
                          {"RumpMesh", Ball(0.42f, {0, 0.05f, -0.42f}, hide), true}};
  add({"Neck", "Body", {0, 0.04f, 0.62f}, {70, 0, 0}, Capsule(0.24f, 0.12f, {0, 1, 0}, hide), true, 40});
  add({"Head", "Neck", {0, 0.3f, 0}, {25, 0, 0}, Capsule(0.2f, 0.34f, {0, 1, 0}, hide), true, 45});
  // A square snout under the horns and small eyes far back on the head.
  f.bones.back().decor = {{"SnoutMesh", Tilted(Box({0.3f, 0.26f, 0.3f}, {0, 0.5f, 0.02f}, hide), {-8, 0, 0})},
                          {"LeftEyeMesh", Ball(0.03f, {-0.18f, 0.22f, -0.1f}, {0.08f, 0.07f, 0.07f})},
                          {"RightEyeMesh", Ball(0.03f, {0.18f, 0.22f, -0.1f}, {0.08f, 0.07f, 0.07f})}};
  // The head lies forward along its Y: its -Z side is the top of the snout, where the horns stand.
  add({"Horn", "Head", {0, 0.5f, -0.17f}, {-60, 0, 0}, Capsule(0.05f, 0.2f, {0, 1, 0}, horn)});
  add({"SmallHorn", "Head", {0, 0.3f, -0.19f}, {-75, 0, 0}, Capsule(0.035f, 0.08f, {0, 1, 0}, horn)});
  for (int side = -1; side <= 1; side += 2) {
    std::string s = side < 0 ? "Left" : "Right";
    add({s + "Ear",
         "Head",
         {0.13f * side, 0.1f, -0.14f},
         {-30, 0, 20.f * side},
         Capsule(0.04f, 0.08f, {0, 1, 0}, dark)});
  }
  add({"Tail", "Body", {0, 0.1f, -0.86f}, {-160, 0, 0}, Capsule(0.03f, 0.3f, {0, 1, 0}, dark)});
  for (int front = 0; front < 2; ++front)
    for (int side = -1; side <= 1; side += 2) {
      std::string n = std::string(front ? "Front" : "Rear") + (side < 0 ? "Left" : "Right");
      float z = front ? 0.5f : -0.5f;
      add({n + "UpperLeg", "Body", {0.24f * side, -0.2f, z}, {}, Capsule(0.12f, 0.3f, {0, -1, 0}, hide), true, 35});
      add({n + "LowerLeg", n + "UpperLeg", {0, -0.3f, 0}, {}, Capsule(0.1f, 0.28f, {0, -1, 0}, dark), true, 20});
      add({n + "Hoof", n + "LowerLeg", {0, -0.28f, 0}, {}, Box({0.22f, 0.06f, 0.24f}, {0, -0.03f, 0.02f}, dark)});
    }
  return f;
}

// Multiplies each bone's local transform onto its parent's world matrix. A child listed before its
// parent makes at() throw. Pose angles are added to the rest angles per component rather than
// composed as rotations: a rest of 40 about X with a pose of 10 gives 50. Bones the pose doesn't
// name keep their rest angles.
World Solve(const Figure& f, const Pose& p) {
  World w;
  for (const Bone& b : f.bones) {
    ty::Mat4 parent = b.parent.empty() ? ty::Mat4(1) : w.m.at(b.parent);
    Vec3 e = b.rest;
    if (auto it = p.euler.find(b.name); it != p.euler.end()) e += it->second;
    // A root takes its position from the pose and its own offset is ignored, so a pose must set
    // rootPos for world heights to mean anything.
    Vec3 pos = b.parent.empty() ? p.rootPos : b.offset;
    w.m[b.name] = parent * ty::TRS(pos, ty::Euler(e), Vec3(1));
  }
  return w;
}

// Returns the lowest world Y of the drawn solids, or infinity when no bone has one. Radii can be
// subtracted as they are because Solve applies no scale.
float LowestPoint(const Figure& f, const Pose& p) {
  World w = Solve(f, p);
  float low = std::numeric_limits<float>::infinity();
  for (const Bone& b : f.bones) {
    const ty::Mat4& m = w.m.at(b.name);
    auto at = [&](Vec3 l) { return Vec3(m * glm::vec4(l, 1)); };
    const Solid& s = b.solid;
    switch (s.shape) {
      case Shape::None: break;
      case Shape::Sphere: low = std::min(low, at(s.center).y - s.radius); break;
      case Shape::Capsule: {
        Vec3 axis(0);
        // Half the distance between the cap centres, 0.295 - 0.075 = 0.22 for the thigh. However
        // the capsule is turned, its lowest point is one radius below the lower of the two.
        axis[s.axis] = s.height * 0.5f - s.radius;
        low = std::min({low, at(s.center + axis).y - s.radius, at(s.center - axis).y - s.radius});
        break;
      }
      case Shape::Box:
        // The lowest point of a turned box is at a corner. The bits of i choose the signs: 5 is
        // binary 101, giving +x, -y, +z.
        for (int i = 0; i < 8; ++i) {
          Vec3 c = s.center + 0.5f * Vec3(i & 1 ? s.size.x : -s.size.x, i & 2 ? s.size.y : -s.size.y,
                                          i & 4 ? s.size.z : -s.size.z);
          low = std::min(low, at(c).y);
        }
        break;
    }
  }
  return low;
}

}  // namespace gen
