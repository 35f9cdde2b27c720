#pragma once
// Turning figures into level content: bones become objects with their meshes, and (for figures with
// physics) rigid bodies, colliders and ragdoll joints. Shared by the player, the mounts and the skins.
#include <functional>
#include <string>

#include "clips.h"
#include "platform/physics/layers.h"

namespace gen {

using ty::json;

// Layers as content names them.
inline json LayerName(int layer) { return ty::Layers::Write(layer); }
// Ground for the controllers: everything but the characters and mounts themselves.
inline json GroundMask() { return {{"allBut", {"Player", "Mount", "BodyPart", "MountPart"}}}; }

double R3(float v);
json V(Vec3 v);
json Col(ty::Color c);
// "LeftHand" -> "leftHand": the content id of a bone's object.
std::string Id(const std::string& name);

// Twist about the bone's X (bending forward and back), swing1 about Z (out to the side), swing2
// about the cross (turning about the limb). Degrees from the rest pose.
struct JointLimits {
  float lowTwist, highTwist, swing1, swing2;
};

// A bone's drawn solid as a child object ("<Bone>Mesh"); null for a bone without one.
json MeshChild(const Bone& b);
// A drawn solid as an object of that name (null for none); `shadows` false: it casts none.
json SolidObject(const std::string& name, const Solid& s, bool shadows);
json ColliderOf(const Solid& s);
json JointOf(const std::string& connectedId, const JointLimits& j);

struct BuildOptions {
  std::string idPrefix;
  std::string boneTag = "Untagged";
  int boneLayer = ty::Layers::kDefault;
  bool physics = true;  // false: meshes only (showcase figures)
  std::function<JointLimits(const std::string&)> joint;
  std::function<void(const Bone&, json&)> extra;  // adds holders, seat points, accessories
};

// The nearest bone up the chain (itself excluded) that carries a body.
std::string BodyAbove(const Figure& f, const Bone& b);
// The object of bone `b` with its children, bones first.
json BuildBone(const Figure& f, const Bone& b, const BuildOptions& o);

// Animator controller pieces.
json Cond(const char* p, const char* mode, float threshold = 0);
json Motion(const std::string& clip, float threshold, float timeScale = 1);
// A controller with one blended locomotion state over "Speed" and the controller's usual parameters.
json LocomotionController(json motions);

}  // namespace gen
