// The humanoid's animator controller and the player template built from the rig in rig.cpp.
#include "templates.h"

#include "figure_json.h"

#include <functional>
#include <map>

namespace gen {

using ty::json;

namespace {

// ---- controllers ------------------------------------------------------------------------------

json HumanoidController() {
  // Transitions refer to these states by name, so a rename has to be made in both tables. The walk
  // and run thresholds, 2.2 and 5.0, equal moveSpeed and runSpeed in PlayerTemplate(); change them
  // together. The transitions below only lead out of the two stand-up states, none leads in.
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
  // A negative exitTime, the default, means the transition has none and both exit keys are left
  // out; 0 would count as a real exit time.
  auto tr = [](const char* from, const char* to, float duration, json conds, float exitTime = -1) {
    json t = {{"from", from}, {"to", to}, {"duration", duration}, {"conditions", conds}};
    if (exitTime >= 0) {
      t["hasExitTime"] = true;
      t["exitTime"] = exitTime;
    }
    return t;
  };
  // The exit time of 0.5 on the first way out of Jump keeps a character still counted as grounded
  // at take-off from dropping straight back to Locomotion. If it has not landed by 0.95, it goes
  // on to Fall. Empty condition lists are spelled json::array() because {} would turn into null.
  json transitions = json::array({
      tr("Any", "Jump", 0.1f, {Cond("Jump", "If")}),
      tr("Jump", "Locomotion", 0.2f, {Cond("Grounded", "If")}, 0.5f),
      tr("Jump", "Fall", 0.3f, json::array(), 0.95f),
      tr("Fall", "Locomotion", 0.2f, {Cond("Grounded", "If")}),
      tr("Locomotion", "Fall", 0.3f, {Cond("Grounded", "IfNot")}),
      tr("StandUp@FromBack", "Locomotion", 0.3f, json::array(), 0.95f),
      tr("StandUp@FromBelly", "Locomotion", 0.3f, json::array(), 0.95f),
  });
  // Grounded starts out true; otherwise the default state would meet its IfNot condition and go to
  // Fall at once. Parameter names must match those used in the conditions and in blendParameter.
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

// ---- figures ----------------------------------------------------------------------------------

const std::map<std::string, JointLimits>& HumanJoints() {
  // Built on the first call and shared afterwards. Left and right limbs carry equal limits, so
  // edit them in pairs; of the hands, only the right one has a row.
  static const std::map<std::string, JointLimits> j = {
      {"Spine", {-25, 40, 20, 20}},          {"Chest", {-20, 30, 15, 20}},
      {"Head", {-45, 50, 30, 60}},           {"LeftUpperLeg", {-110, 30, 40, 20}},
      {"RightUpperLeg", {-110, 30, 40, 20}}, {"LeftLowerLeg", {-2, 140, 3, 3}},
      {"RightLowerLeg", {-2, 140, 3, 3}},    {"LeftUpperArm", {-150, 60, 85, 40}},
      {"RightUpperArm", {-150, 60, 85, 40}}, {"LeftLowerArm", {-145, 0, 5, 40}},
      {"RightLowerArm", {-145, 0, 5, 40}},   {"RightHand", {-70, 70, 30, 20}},
  };
  return j;
}

// Every holder has the same name, so only the parent bone tells them apart. A yaw of 0 writes no
// rotation.
json Holder(Vec3 at, float yaw = 0) {
  json h = {{"name", "ItemHandler"}, {"position", V(at)}};
  if (yaw != 0) h["rotation"] = V({0, yaw, 0});
  return h;
}

// Builds the bone tree first, then adds the rope joint to it in place, and last wraps it in the
// root object with the player's components.
json PlayerTemplate() {
  Figure f = Humanoid();
  BuildOptions o;
  o.boneTag = "Ragdoll";
  o.boneLayer = ty::Layers::kBodyPart;
  // at() throws when a bone has no row, so a bone that newly asks for a joint stops the generator
  // until HumanJoints() lists it.
  o.joint = [](const std::string& n) { return HumanJoints().at(n); };
  o.extra = [](const Bone& b, json& children) {
    if (b.name == "Chest") children.push_back(Holder({0, 0.15f, -0.12f}));  // on the back
    // A weapon's forward axis points out of its stock (its recoil kicks along it), so the hands'
    // holders face back: the barrel points where the character faces.
    if (b.name == "LeftHand" || b.name == "RightHand") children.push_back(Holder({0, -0.08f, 0.02f}, 180));
  };
  json hips = BuildBone(f, f.bones.front(), o);

  // The right hand's rope joint: tied at the wrist with 2 cm of give until a rope takes it over.
  std::function<json*(json&, const std::string&)> find = [&](json& node, const std::string& name) -> json* {
    // Depth-first, returning a pointer into the tree itself so the caller can edit the node.
    // Reading the name with a default lets nodes without one pass as no match.
    if (node.value("name", "") == name) return &node;
    // Checked first because operator[] on a mutable object would insert a null "children" key.
    if (node.contains("children"))
      for (auto& ch : node["children"])
        if (json* hit = find(ch, name)) return hit;
    return nullptr;
  };
  // Must come before root is built, since root takes a copy of hips. If no node has this name, the
  // joint is skipped silently.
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
                                       {"linearLimit", {{"limit", 0.02}}}}}});

  // Maps each bone to the object of the same name, including bones that carry no body.
  json bones = json::array();
  for (const Bone& b : f.bones) bones.push_back({{"bone", b.name}, {"name", b.name}});

  // The capsule is 1.8 high and centred at 0.9, so it spans 0 to 1.8 and the root sits at its
  // bottom end.
  json root = {{"id", "player"},
               {"name", "Player"},
               {"tag", "Player"},
               {"layer", LayerName(ty::Layers::kPlayer)},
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
                    {"stepHeight", 0.35},  // the kerbs and the raised ends of the yard's ramps
                    {"jumpHeight", 1.2},
                    {"groundLayers", GroundMask()},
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

}  // namespace

// The controller's path is repeated as "@assets/humanoid_animator.json" in the player and in each
// skin template, so moving it means changing those too.
std::vector<ClipFile> Templates() {
  return {{"assets/humanoid_animator.json", HumanoidController()}, {"templates/player.json", PlayerTemplate()}};
}

}  // namespace gen
