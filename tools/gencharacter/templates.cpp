// The animator controllers, and the player and mount templates built from the rigs in rig.cpp.
#include "templates.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <map>

namespace gen {

using ty::json;

namespace {

constexpr int kPlayerLayer = 8, kMountLayer = 9, kBodyPartLayer = 10, kMountPartLayer = 11;
// Ground for the controllers: everything but the characters and mounts themselves.
constexpr int kGroundMask =
    ~((1 << kPlayerLayer) | (1 << kMountLayer) | (1 << kBodyPartLayer) | (1 << kMountPartLayer));

double R3(float v) { return std::round(double(v) * 1000) / 1000; }
json V(Vec3 v) { return json::array({R3(v.x), R3(v.y), R3(v.z)}); }
json Col(ty::Color c) { return json::array({R3(c.r), R3(c.g), R3(c.b), R3(c.a)}); }

std::string Id(const std::string& name) {
  std::string s = name;
  if (!s.empty()) s[0] = char(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// ---- controllers ------------------------------------------------------------------------------

json Cond(const char* p, const char* mode, float threshold = 0) {
  return {{"parameter", p}, {"mode", mode}, {"threshold", threshold}};
}

json Motion(const char* clip, float threshold, float timeScale = 1) {
  json m = {{"clip", std::string("@animations/") + clip + ".json"}, {"threshold", threshold}};
  if (timeScale != 1) m["timeScale"] = timeScale;
  return m;
}

json HumanoidController() {
  json states = json::array({
      {{"name", "Locomotion"},
       {"blendParameter", "Speed"},
       // The thresholds are the speeds the clips step at, so the feet keep to the ground.
       {"motions", {Motion("idle", 0), Motion("walk", 2.2f), Motion("run", 5.0f), Motion("run", 7.0f, 1.35f)}}},
      {{"name", "Jump"}, {"clip", "@animations/jump.json"}, {"loop", 0}},
      {{"name", "Fall"}, {"clip", "@animations/fall.json"}, {"loop", 1}},
      {{"name", "StandUp@FromBack"},
       {"tag", "LockMovement"},
       {"clip", "@animations/standup_from_back.json"},
       {"loop", 0}},
      {{"name", "StandUp@FromBelly"},
       {"tag", "LockMovement"},
       {"clip", "@animations/standup_from_belly.json"},
       {"loop", 0}},
  });
  auto tr = [](const char* from, const char* to, float duration, json conds, float exitTime = -1) {
    json t = {{"from", from}, {"to", to}, {"duration", duration}, {"conditions", conds}};
    if (exitTime >= 0) {
      t["hasExitTime"] = true;
      t["exitTime"] = exitTime;
    }
    return t;
  };
  json transitions = json::array({
      tr("Any", "Jump", 0.1f, {Cond("Jump", "If")}),
      tr("Jump", "Locomotion", 0.2f, {Cond("Grounded", "If")}, 0.5f),
      tr("Jump", "Fall", 0.3f, json::array(), 0.95f),
      tr("Fall", "Locomotion", 0.2f, {Cond("Grounded", "If")}),
      tr("Locomotion", "Fall", 0.3f, {Cond("Grounded", "IfNot")}),
      tr("StandUp@FromBack", "Locomotion", 0.3f, json::array(), 0.95f),
      tr("StandUp@FromBelly", "Locomotion", 0.3f, json::array(), 0.95f),
  });
  return {{"type", "AnimatorController"},
          {"fields",
           {{"defaultState", "Locomotion"},
            {"parameters",
             {{{"name", "Speed"}, {"type", "Float"}},
              {{"name", "Grounded"}, {"type", "Bool"}, {"defaultBool", true}},
              {{"name", "Jump"}, {"type", "Trigger"}}}},
            {"states", states},
            {"transitions", transitions}}}};
}

json MountController() {
  json states = json::array(
      {{{"name", "Locomotion"},
        {"blendParameter", "Speed"},
        {"motions", {Motion("mount_idle", 0), Motion("mount_walk", 2.5f), Motion("mount_walk", 5.0f, 1.9f)}}}});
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

// ---- figures ----------------------------------------------------------------------------------

struct JointSpec {
  float lowTwist, highTwist, swing1, swing2;
};

// Twist about the bone's X (bending forward and back), swing1 about Z (out to the side), swing2
// about the cross (turning about the limb). Degrees from the rest pose.
const std::map<std::string, JointSpec>& HumanJoints() {
  static const std::map<std::string, JointSpec> j = {
      {"Spine", {-25, 40, 20, 20}},          {"Chest", {-20, 30, 15, 20}},
      {"Head", {-45, 50, 30, 60}},           {"LeftUpperLeg", {-110, 30, 40, 20}},
      {"RightUpperLeg", {-110, 30, 40, 20}}, {"LeftLowerLeg", {-2, 140, 3, 3}},
      {"RightLowerLeg", {-2, 140, 3, 3}},    {"LeftUpperArm", {-150, 60, 85, 40}},
      {"RightUpperArm", {-150, 60, 85, 40}}, {"LeftLowerArm", {-145, 0, 5, 40}},
      {"RightLowerArm", {-145, 0, 5, 40}},   {"RightHand", {-70, 70, 30, 20}},
  };
  return j;
}

const std::map<std::string, JointSpec>& MountJoints() {
  static const std::map<std::string, JointSpec> j = {
      {"Neck", {-40, 40, 25, 20}},
      {"Head", {-40, 40, 20, 20}},
  };
  return j;
}

JointSpec LegJoint(const std::string& name) {
  bool lower = name.find("LowerLeg") != std::string::npos;
  bool front = name.rfind("Front", 0) == 0;
  if (!lower) return {-50, 50, 15, 10};
  return front ? JointSpec{-2, 120, 3, 3} : JointSpec{-120, 2, 3, 3};
}

json MeshChild(const Bone& b) {
  const Solid& s = b.solid;
  json o = {{"name", b.name + "Mesh"}, {"position", V(s.center)}};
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
      scale = Vec3(2 * s.radius, s.height * 0.5f, 2 * s.radius);
      if (s.axis == 2) rot = {90, 0, 0};
      if (s.axis == 0) rot = {0, 0, 90};
      break;
    case Shape::None: return nullptr;
  }
  o["scale"] = V(scale);
  if (rot != Vec3(0)) o["rotation"] = V(rot);
  o["components"] =
      json::array({{{"type", "MeshRenderer"}, {"fields", {{"mesh", mesh}, {"material", {{"color", Col(s.color)}}}}}}});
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

json JointOf(const std::string& connectedId, const JointSpec& j) {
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

struct BuildOptions {
  std::string idPrefix;
  std::string boneTag = "Untagged";
  int boneLayer = 0;
  std::function<JointSpec(const std::string&)> joint;
  std::function<void(const Bone&, json&)> extra;  // adds holders and seat points
};

// The nearest bone up the chain (itself excluded) that carries a body.
std::string BodyAbove(const Figure& f, const Bone& b) {
  for (const Bone* p = f.Find(b.parent); p; p = f.Find(p->parent))
    if (p->body) return p->name;
  return {};
}

json BuildBone(const Figure& f, const Bone& b, const BuildOptions& o) {
  json obj = {{"id", o.idPrefix + Id(b.name)},
              {"name", b.name},
              {"tag", o.boneTag},
              {"layer", o.boneLayer},
              {"position", V(b.offset)}};
  if (b.rest != Vec3(0)) obj["rotation"] = V(b.rest);
  json comps = json::array();
  if (b.body) {
    comps.push_back({{"type", "Rigidbody"},
                     {"fields", {{"mass", b.mass}, {"isKinematic", true}, {"drag", 0.05}, {"angularDrag", 0.5}}}});
    if (json c = ColliderOf(b.solid); !c.is_null()) comps.push_back(c);
    std::string above = BodyAbove(f, b);
    if (!above.empty()) comps.push_back(JointOf(o.idPrefix + Id(above), o.joint(b.name)));
    comps.push_back({{"type", "CollisionReporter"}});
  }
  if (!comps.empty()) obj["components"] = comps;
  // Bones first: the game looks for "the spine's first child" (the chest).
  json children = json::array();
  for (const Bone& c : f.bones)
    if (c.parent == b.name) children.push_back(BuildBone(f, c, o));
  if (o.extra) o.extra(b, children);
  if (json m = MeshChild(b); !m.is_null()) children.push_back(m);
  if (!children.empty()) obj["children"] = children;
  return obj;
}

json Holder(Vec3 at) { return {{"name", "ItemHandler"}, {"position", V(at)}}; }

json PlayerTemplate() {
  Figure f = Humanoid();
  BuildOptions o;
  o.boneTag = "Ragdoll";
  o.boneLayer = kBodyPartLayer;
  o.joint = [](const std::string& n) { return HumanJoints().at(n); };
  o.extra = [](const Bone& b, json& children) {
    if (b.name == "Chest") children.push_back(Holder({0, 0.15f, -0.12f}));  // on the back
    if (b.name == "LeftHand" || b.name == "RightHand") children.push_back(Holder({0, -0.08f, 0.02f}));
  };
  json hips = BuildBone(f, f.bones.front(), o);

  // The right hand's rope joint: tied at the wrist with no slack until a rope takes it over.
  std::function<json*(json&, const std::string&)> find = [&](json& node, const std::string& name) -> json* {
    if (node.value("name", "") == name) return &node;
    if (node.contains("children"))
      for (auto& ch : node["children"])
        if (json* hit = find(ch, name)) return hit;
    return nullptr;
  };
  if (json* hand = find(hips, "RightHand"))
    (*hand)["components"].push_back({{"type", "ConfigurableJoint"},
                                     {"fields",
                                      {{"connectedBody", "#rightLowerArm"},
                                       {"xMotion", "Limited"},
                                       {"yMotion", "Limited"},
                                       {"zMotion", "Limited"},
                                       {"angularXMotion", "Free"},
                                       {"angularYMotion", "Free"},
                                       {"angularZMotion", "Free"},
                                       {"linearLimit", {{"limit", 0}}}}}});

  json bones = json::array();
  for (const Bone& b : f.bones) bones.push_back({{"bone", b.name}, {"name", b.name}});

  json root = {{"id", "player"},
               {"name", "Player"},
               {"tag", "Player"},
               {"layer", kPlayerLayer},
               {"components",
                {{{"type", "Rigidbody"},
                  {"fields", {{"mass", 70}, {"constraints", "FreezeRotation"}, {"angularDrag", 0}, {"drag", 0}}}},
                 {{"type", "CapsuleCollider"},
                  {"fields",
                   {{"radius", 0.3}, {"height", 1.8}, {"direction", 1}, {"center", V({0, 0.9f, 0})}, {"friction", 0}}}},
                 {{"type", "HumanoidRig"}, {"fields", {{"bones", bones}}}},
                 {{"type", "Animator"},
                  {"fields", {{"controller", "@assets/humanoid_animator.json"}, {"updateMode", "Normal"}}}},
                 {{"type", "ThirdPersonController"},
                  {"fields",
                   {{"moveSpeed", 2.2},
                    {"runSpeed", 5.0},
                    {"jumpHeight", 1.2},
                    {"groundLayers", kGroundMask},
                    {"maxHealth", 100}}}},
                 {{"type", "ThirdPersonInput"},
                  {"fields",
                   {{"horizontalInput", "Horizontal"},
                    {"verticalInput", "Vertical"},
                    {"jumpInput", "Space"},
                    {"sprintInput", "LeftShift"}}}}}},
               {"children", {hips}}};
  return {{"object", root}};
}

json MountTemplate() {
  Figure f = Quadruped();
  BuildOptions o;
  o.boneLayer = kMountPartLayer;
  o.joint = [](const std::string& n) {
    auto& m = MountJoints();
    if (auto it = m.find(n); it != m.end()) return it->second;
    return LegJoint(n);
  };
  // The rider's hips sit on the seat and its knees rest on the foot points; each carries a body
  // (kinematic while the mount is animated) that the rider's joints hold on to.
  o.extra = [](const Bone& b, json& children) {
    if (b.name != "Body") return;
    auto point = [](const char* id, const char* name, Vec3 at) {
      return json{{"id", id},
                  {"name", name},
                  {"layer", kMountPartLayer},
                  {"position", V(at)},
                  {"components",
                   {{{"type", "Rigidbody"}, {"fields", {{"mass", 1}, {"isKinematic", true}}}},
                    {{"type", "FixedJoint"}, {"fields", {{"connectedBody", "#body"}}}}}}};
    };
    children.push_back(point("seat", "SitPoint", {0, 0.4f, -0.05f}));
    children.push_back(point("leftFoot", "LeftFootPoint", {-0.42f, 0.05f, 0.2f}));
    children.push_back(point("rightFoot", "RightFootPoint", {0.42f, 0.05f, 0.2f}));
  };
  json body = BuildBone(f, f.bones.front(), o);
  json root = {
      {"id", "mount"},
      {"name", "Mount"},
      {"tag", "Mount"},
      {"layer", kMountLayer},
      {"components",
       {{{"type", "Rigidbody"},
         {"fields", {{"mass", 300}, {"constraints", "FreezeRotation"}, {"angularDrag", 0}, {"drag", 0}}}},
        {{"type", "CapsuleCollider"},
         {"fields",
          {{"radius", 0.45}, {"height", 1.9}, {"direction", 2}, {"center", V({0, 0.45f, 0})}, {"friction", 0}}}},
        {{"type", "Animator"}, {"fields", {{"controller", "@assets/mount_animator.json"}, {"updateMode", "Normal"}}}},
        // Switched on once the rider is seated.
        {{"type", "ThirdPersonController"},
         {"enabled", false},
         {"fields",
          {{"moveSpeed", 2.5},
           {"runSpeed", 5.0},
           {"jumpHeight", 0.8},
           {"rotationSpeed", 240},
           {"groundLayers", kGroundMask},
           {"groundCheckRadius", 0.3},
           {"maxHealth", 100}}}},
        {{"type", "ThirdPersonInput"},
         {"fields",
          {{"horizontalInput", "Horizontal"},
           {"verticalInput", "Vertical"},
           {"jumpInput", "Space"},
           {"sprintInput", "LeftShift"}}}}}},
      {"children", {body}}};
  return {{"object", root}};
}

}  // namespace

std::vector<ClipFile> Templates() {
  return {{"assets/humanoid_animator.json", HumanoidController()},
          {"assets/mount_animator.json", MountController()},
          {"templates/player.json", PlayerTemplate()},
          {"templates/mount.json", MountTemplate()}};
}

}  // namespace gen
