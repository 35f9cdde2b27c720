// The rideable mounts: a template per mount with its own skeleton of jointed limb bodies, a seat
// and two foot rests carrying rigid bodies, its own controller, input and animator; and a model of
// each for the selection screen's stand.
#include "mounts.h"

#include <cctype>
#include <map>

#include "figure_json.h"

namespace gen {

namespace {

struct MountDesign {
  std::string name;      // object name and file stem: "Horse" -> templates/mounts/horse.json
  std::string clipStem;  // animations/<stem>_idle.json, _walk.json
  Figure figure;
  std::map<std::string, JointLimits> joints;  // by bone; limbs not listed use the leg rule
  bool birdLegs = false;                      // knees that fold forward only (shins swing back)
  float seatHeight = 0.4f, seatBack = 0.05f;  // above and behind the body bone's centre
  float mass = 300, capsuleRadius = 0.45f, capsuleHeight = 1.9f;
  int capsuleDirection = 2;
  Vec3 capsuleCenter{0, 0.45f, 0};
  float moveSpeed = 2.5f, runSpeed = 5, jumpHeight = 0.8f, rotationSpeed = 240, groundCheckRadius = 0.3f;
  float walkSpeed = 2.5f;  // the speed the walk clip steps at
};

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

JointLimits LegJoint(const std::string& name, bool birdLegs) {
  bool lower = name.find("LowerLeg") != std::string::npos;
  bool front = name.rfind("Front", 0) == 0;
  if (!lower) return {-50, 50, 15, 10};
  return front || birdLegs ? JointLimits{-2, 120, 3, 3} : JointLimits{-120, 2, 3, 3};
}

// How a rider sits: the thighs splayed round the body and forward, the shins bent back. The foot
// rests hold the lower legs in this pose, so the thighs between hips and knees need not stretch.
Pose RidingPose() {
  Pose p;
  p["LeftUpperLeg"] = {-25, 0, -35};
  p["RightUpperLeg"] = {-25, 0, 35};
  p["LeftLowerLeg"] = {70, 0, 0};
  p["RightLowerLeg"] = {70, 0, 0};
  return p;
}

// A lower leg's pose relative to the hips in the riding pose.
ty::Mat4 LowerLegFromHips(const std::string& side) {
  Figure h = Humanoid();
  World w = Solve(h, RidingPose());
  return glm::inverse(w.m.at("Hips")) * w.m.at(side + "LowerLeg");
}

json RestPoint(const char* id, const char* name, Vec3 at, Vec3 euler) {
  json o = {{"id", id},
            {"name", name},
            {"layer", LayerName(ty::Layers::kMountPart)},
            {"position", V(at)},
            {"components",
             {{{"type", "Rigidbody"}, {"fields", {{"mass", 1}, {"isKinematic", true}}}},
              {{"type", "FixedJoint"}, {"fields", {{"connectedBody", "#body"}}}}}}};
  if (euler != Vec3(0)) o["rotation"] = V(euler);
  return o;
}

json AnimatorController(const MountDesign& m) {
  return LocomotionController({Motion(m.clipStem + "_idle", 0), Motion(m.clipStem + "_walk", m.walkSpeed),
                               Motion(m.clipStem + "_walk", m.walkSpeed * 2, 1.9f)});
}

std::string AnimatorPath(const MountDesign& m) { return "assets/mounts/" + Lower(m.name) + "_animator.json"; }

json RideTemplate(const MountDesign& m) {
  BuildOptions o;
  o.boneLayer = ty::Layers::kMountPart;
  o.joint = [&m](const std::string& n) {
    if (auto it = m.joints.find(n); it != m.joints.end()) return it->second;
    return LegJoint(n, m.birdLegs);
  };
  // The rider's hips sit on the seat and its knees rest on the foot points; each carries a body
  // (kinematic while the mount is animated, held to the body by a fixed joint while it is limp)
  // that the rider's joints hold on to.
  const std::string bodyBone = m.figure.bones.front().name;
  o.extra = [&](const Bone& b, json& children) {
    if (b.name != bodyBone) return;
    Vec3 seat(0, m.seatHeight, -m.seatBack);
    children.push_back(RestPoint("sitPoint", "SitPoint", seat, {}));
    for (const char* side : {"Left", "Right"}) {
      ty::Mat4 rel = LowerLegFromHips(side);
      Vec3 at = seat + Vec3(rel[3]);
      Vec3 euler = ty::EulerAngles(glm::quat_cast(glm::mat3(rel)));
      for (int i = 0; i < 3; ++i)
        if (euler[i] > 180) euler[i] -= 360;
      bool left = side[0] == 'L';
      children.push_back(
          RestPoint(left ? "leftFootPoint" : "rightFootPoint", left ? "LeftFootPoint" : "RightFootPoint", at, euler));
    }
  };
  json body = BuildBone(m.figure, m.figure.bones.front(), o);
  json root = {{"id", "mount"},
               {"name", m.name},
               {"tag", "Mount"},
               {"layer", LayerName(ty::Layers::kMount)},
               {"components",
                {{{"type", "Rigidbody"},
                  {"fields", {{"mass", m.mass}, {"constraints", "FreezeRotation"}, {"angularDrag", 0}, {"drag", 0}}}},
                 {{"type", "CapsuleCollider"},
                  {"fields",
                   {{"radius", m.capsuleRadius},
                    {"height", m.capsuleHeight},
                    {"direction", m.capsuleDirection},
                    {"center", V(m.capsuleCenter)},
                    {"friction", 0}}}},
                 {{"type", "Animator"}, {"fields", {{"controller", "@" + AnimatorPath(m)}, {"updateMode", "Normal"}}}},
                 // Switched on once the rider is seated.
                 {{"type", "ThirdPersonController"},
                  {"enabled", false},
                  {"fields",
                   {{"moveSpeed", m.moveSpeed},
                    {"runSpeed", m.runSpeed},
                    {"jumpHeight", m.jumpHeight},
                    {"rotationSpeed", m.rotationSpeed},
                    {"groundLayers", GroundMask()},
                    {"groundCheckRadius", m.groundCheckRadius},
                    {"maxHealth", 100}}}},
                 {{"type", "ThirdPersonInput"},
                  {"fields",
                   {{"horizontalInput", "Horizontal"},
                    {"verticalInput", "Vertical"},
                    {"jumpInput", "Space"},
                    {"sprintInput", "LeftShift"}}}},
                 {{"type", "Mount"},
                  {"fields",
                   {{"sitPoint", "#sitPoint"},
                    {"leftFootPoint", "#leftFootPoint"},
                    {"rightFootPoint", "#rightFootPoint"},
                    {"mountMountedEvent", "@assets/channels/mount_mounted.json"},
                    {"mountUnmountedEvent", "@assets/channels/mount_unmounted.json"}}}},
                 {{"type", "MountRagdoll"}, {"fields", {{"rootBone", "#" + Id(bodyBone)}}}}}},
               {"children", {body}}};
  return {{"object", root}};
}

// The model on the selection screen's stand: the same figure without physics, breathing on the
// real clock (the screen stops game time).
json ShowcaseTemplate(const MountDesign& m) {
  BuildOptions o;
  o.physics = false;
  json body = BuildBone(m.figure, m.figure.bones.front(), o);
  json root = {
      {"name", m.name + "Showcase"},
      {"components",
       {{{"type", "Animator"}, {"fields", {{"controller", "@" + AnimatorPath(m)}, {"updateMode", "UnscaledTime"}}}}}},
      {"children", {body}}};
  return {{"object", root}};
}

std::vector<MountDesign> Mounts() {
  std::vector<MountDesign> out;
  MountDesign horse;
  horse.name = "Horse";
  horse.clipStem = "horse";
  horse.figure = Horse();
  horse.joints = {{"Neck", {-40, 40, 25, 20}}, {"Head", {-40, 40, 20, 20}}};
  out.push_back(horse);

  MountDesign bird;
  bird.name = "Ostrich";
  bird.clipStem = "ostrich";
  bird.figure = Ostrich();
  bird.joints = {{"Neck", {-35, 45, 25, 25}}, {"Head", {-40, 40, 25, 25}}};
  bird.birdLegs = true;
  bird.seatHeight = 0.42f;
  bird.seatBack = 0.08f;
  bird.mass = 180;
  bird.capsuleRadius = 0.38f;
  bird.capsuleHeight = 1.5f;
  bird.capsuleDirection = 1;
  bird.capsuleCenter = {0, 0.75f, 0};
  bird.moveSpeed = 2.6f;
  bird.runSpeed = 6;
  bird.jumpHeight = 1.2f;
  bird.rotationSpeed = 300;
  bird.walkSpeed = 2.6f;
  out.push_back(bird);

  MountDesign rhino;
  rhino.name = "Rhino";
  rhino.clipStem = "rhino";
  rhino.figure = Rhino();
  rhino.joints = {{"Neck", {-20, 20, 15, 15}}, {"Head", {-30, 30, 20, 20}}};
  rhino.seatHeight = 0.48f;
  rhino.seatBack = 0.1f;
  rhino.mass = 600;
  rhino.capsuleRadius = 0.48f;
  rhino.capsuleHeight = 2.1f;
  rhino.capsuleCenter = {0, 0.5f, 0};
  rhino.moveSpeed = 1.8f;
  rhino.runSpeed = 3.8f;
  rhino.jumpHeight = 0.4f;
  rhino.rotationSpeed = 150;
  rhino.groundCheckRadius = 0.35f;
  rhino.walkSpeed = 1.8f;
  out.push_back(rhino);
  return out;
}

}  // namespace

std::vector<ClipFile> MountFiles() {
  std::vector<ClipFile> out;
  for (const MountDesign& m : Mounts()) {
    std::string stem = Lower(m.name);
    out.push_back({AnimatorPath(m), AnimatorController(m)});
    out.push_back({"templates/mounts/" + stem + ".json", RideTemplate(m)});
    out.push_back({"templates/mounts/" + stem + "_showcase.json", ShowcaseTemplate(m)});
  }
  return out;
}

}  // namespace gen
