#pragma once
// The humanoid rig: the named bones of a character and the transforms that carry them.
//
// A rig maps each bone to a transform under its object. The level content lists the mapping as
// {"bone": "LeftHand", "name": "LeftHand"} pairs; a bone left out of the list is looked for by its own
// name. The bones are resolved once, when the rig first wakes or is first asked, and kept by handle:
// the ragdoll may later move the hips out of the character's tree and the lookup must still find them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/gameobject.h"

namespace ty {

enum class HumanBodyBones : int {
  Hips = 0,
  LeftUpperLeg,
  RightUpperLeg,
  LeftLowerLeg,
  RightLowerLeg,
  LeftFoot,
  RightFoot,
  Spine,
  Chest,
  Neck,
  Head,
  LeftShoulder,
  RightShoulder,
  LeftUpperArm,
  RightUpperArm,
  LeftLowerArm,
  RightLowerArm,
  LeftHand,
  RightHand,
  LeftToes,
  RightToes,
  UpperChest,
  LastBone
};

constexpr int kHumanBoneCount = int(HumanBodyBones::LastBone);

// "Hips", "LeftUpperLeg", ...; empty for LastBone or out of range.
std::string_view HumanBoneName(HumanBodyBones b);
std::optional<HumanBodyBones> ParseHumanBone(std::string_view name);
// The bone the chain hangs from (Hips for Spine and both upper legs), or LastBone for the hips.
HumanBodyBones HumanBoneParent(HumanBodyBones b);

struct HumanBoneMapping {
  TY_STRUCT(HumanBoneMapping)
  HumanBodyBones bone = HumanBodyBones::Hips;
  std::string name;  // name of a transform under the rig's object
};

class HumanoidRig : public Component {
  TY_OBJECT(HumanoidRig)
 public:
  std::vector<HumanBoneMapping> bones;

  // The transform of a bone, or nullptr when the rig has none for it.
  Transform* GetBoneTransform(HumanBodyBones b);
  // Looks the bones up again (after the content changed the tree).
  void Rebind();
  // How many bones were found.
  int BoundCount();

  void Awake() override { Resolve(); }

 private:
  void Resolve();
  bool resolved_ = false;
  std::array<Ref<Transform>, kHumanBoneCount> bound_{};
};

}  // namespace ty

TY_ENUM(ty::HumanBodyBones, Hips, LeftUpperLeg, RightUpperLeg, LeftLowerLeg, RightLowerLeg, LeftFoot, RightFoot, Spine,
        Chest, Neck, Head, LeftShoulder, RightShoulder, LeftUpperArm, RightUpperArm, LeftLowerArm, RightLowerArm,
        LeftHand, RightHand, LeftToes, RightToes, UpperChest, LastBone)
