/*
 * Turns a figure's bones into nested JSON objects. BuildBone recurses down the skeleton, taking
 * physics components from ColliderOf and JointOf and drawn shapes from SolidObject. A solid
 * without a shape yields a null json, which BuildBone tests for and drops. Object ids and joint
 * references are both built as prefix plus Id(name), so the two must change together.
 */
#include "figure_json.h"

#include <cctype>
#include <cmath>

namespace gen {

// Rounds in double, so 0.1f is written as 0.1 and not as the 0.10000000149 it widens to.
double R3(float v) { return std::round(double(v) * 1000) / 1000; }
json V(Vec3 v) { return json::array({R3(v.x), R3(v.y), R3(v.z)}); }
json Col(ty::Color c) { return json::array({R3(c.r), R3(c.g), R3(c.b), R3(c.a)}); }

std::string Id(const std::string& name) {
  std::string s = name;
  // The cast matters: tolower is undefined for a negative char.
  if (!s.empty()) s[0] = char(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

json MeshChild(const Bone& b) { return SolidObject(b.name + "Mesh", b.solid, true); }

json SolidObject(const std::string& name, const Solid& s, bool shadows) {
  json o = {{"name", name}, {"position", V(s.center)}};
  std::string mesh;
  Vec3 scale(1);
  Vec3 rot(0);
  switch (s.shape) {
    case Shape::Box:
      mesh = "Box";
      scale = s.size;
      break;
    case Shape::Sphere:
      mesh = "Sphere";
      scale = Vec3(2 * s.radius);
      break;
    case Shape::Capsule:
      mesh = "Capsule";
      // The scale treats the capsule mesh as 1 wide and 2 tall, caps included: radius 0.05 and
      // height 0.38 give (0.1, 0.19, 0.1).
      scale = Vec3(2 * s.radius, s.height * 0.5f, 2 * s.radius);
      // The mesh stands along Y, so axis 1 needs no turn; Z and X each take a quarter turn.
      if (s.axis == 2) rot = {90, 0, 0};
      if (s.axis == 0) rot = {0, 0, 90};
      break;
    case Shape::None: return nullptr;
  }
  o["scale"] = V(scale);
  // A capsule's rotation is already taken by its axis, so its tilt is ignored.
  if (s.tilt != Vec3(0) && s.shape != Shape::Capsule) rot = s.tilt;
  if (rot != Vec3(0)) o["rotation"] = V(rot);
  json fields = {{"mesh", mesh}, {"material", {{"color", Col(s.color)}}}};
  if (!shadows) fields["castShadows"] = false;
  o["components"] = json::array({{{"type", "MeshRenderer"}, {"fields", fields}}});
  return o;
}

json ColliderOf(const Solid& s) {
  switch (s.shape) {
    case Shape::Box:
      return {{"type", "BoxCollider"}, {"enabled", false}, {"fields", {{"size", V(s.size)}, {"center", V(s.center)}}}};
    case Shape::Sphere:
      return {{"type", "SphereCollider"},
              {"enabled", false},
              {"fields", {{"radius", R3(s.radius)}, {"center", V(s.center)}}}};
    case Shape::Capsule:
      return {{"type", "CapsuleCollider"},
              {"enabled", false},
              {"fields",
               {{"radius", R3(s.radius)}, {"height", R3(s.height)}, {"direction", s.axis}, {"center", V(s.center)}}}};
    case Shape::None: break;
  }
  return nullptr;
}

// Takes the id without its "#". The anchor is the bone's own origin, the point it turns about.
json JointOf(const std::string& connectedId, const JointLimits& j) {
  return {{"type", "CharacterJoint"},
          {"fields",
           {{"connectedBody", "#" + connectedId},
            {"anchor", V(Vec3(0))},
            {"axis", V(Vec3(1, 0, 0))},
            {"swingAxis", V(Vec3(0, 0, 1))},
            {"lowTwistLimit", {{"limit", j.lowTwist}}},
            {"highTwistLimit", {{"limit", j.highTwist}}},
            {"swing1Limit", {{"limit", j.swing1}}},
            {"swing2Limit", {{"limit", j.swing2}}},
            {"enableProjection", true},
            {"projectionDistance", 0.04}}}};
}

// Skips bones without a body: a humanoid's LeftUpperArm passes LeftShoulder and gets Chest. Empty
// when no ancestor has one, as for the root.
std::string BodyAbove(const Figure& f, const Bone& b) {
  for (const Bone* p = f.Find(b.parent); p; p = f.Find(p->parent))
    if (p->body) return p->name;
  return {};
}

json BuildBone(const Figure& f, const Bone& b, const BuildOptions& o) {
  json obj = {{"id", o.idPrefix + Id(b.name)},
              {"name", b.name},
              {"tag", o.boneTag},
              {"layer", LayerName(o.boneLayer)},
              {"position", V(b.offset)}};
  if (b.rest != Vec3(0)) obj["rotation"] = V(b.rest);
  json comps = json::array();
  // Bodies start kinematic with their colliders disabled, so the animated pose holds until
  // something switches them over.
  if (b.body && o.physics) {
    comps.push_back({{"type", "Rigidbody"},
                     {"fields", {{"mass", b.mass}, {"isKinematic", true}, {"drag", 0.05}, {"angularDrag", 0.5}}}});
    if (json c = ColliderOf(b.solid); !c.is_null()) comps.push_back(c);
    std::string above = BodyAbove(f, b);
    // With physics on, o.joint must be set: calling an empty std::function throws.
    if (!above.empty()) comps.push_back(JointOf(o.idPrefix + Id(above), o.joint(b.name)));
    comps.push_back({{"type", "CollisionReporter"}});
  }
  if (!comps.empty()) obj["components"] = comps;
  // Bones first: the game looks for "the spine's first child" (the chest).
  json children = json::array();
  // Children are matched by parent name and keep the order of f.bones, so bone names must be
  // unique within a figure.
  for (const Bone& c : f.bones)
    if (c.parent == b.name) children.push_back(BuildBone(f, c, o));
  // Runs after the bones, so what it appends cannot displace the first child bone.
  if (o.extra) o.extra(b, children);
  if (json m = MeshChild(b); !m.is_null()) children.push_back(m);
  for (const Decor& d : b.decor)
    if (json m = SolidObject(d.name, d.solid, d.shadows); !m.is_null()) children.push_back(m);
  if (!children.empty()) obj["children"] = children;
  return obj;
}

json Cond(const char* p, const char* mode, float threshold) {
  return {{"parameter", p}, {"mode", mode}, {"threshold", threshold}};
}

json Motion(const std::string& clip, float threshold, float timeScale) {
  json m = {{"clip", "@animations/" + clip + ".json"}, {"threshold", threshold}};
  if (timeScale != 1) m["timeScale"] = timeScale;
  return m;
}

json LocomotionController(json motions) {
  json states = json::array({{{"name", "Locomotion"}, {"blendParameter", "Speed"}, {"motions", std::move(motions)}}});
  return {{"type", "AnimatorController"},
          {"fields",
           {{"defaultState", "Locomotion"},
            {"parameters",
             {{{"name", "Speed"}, {"type", "Float"}},
              {{"name", "Grounded"}, {"type", "Bool"}, {"defaultBool", true}},
              {{"name", "Jump"}, {"type", "Trigger"}}}},
            {"states", states},
            {"transitions", json::array()}}}};
}

}  // namespace gen
