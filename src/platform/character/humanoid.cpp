/*
 * Ties humanoid bones to transforms and answers questions about bone names and parents. Resolve
 * fills one slot per bone, first from the content's list, then by the bones' own names. Waking
 * runs it, and so does the first lookup or count if that comes earlier; later lookups read the
 * stored slots until Rebind searches again.
 */
#include "platform/character/humanoid.h"

#include "platform/core/log.h"

namespace ty {

std::string_view HumanBoneName(HumanBodyBones b) {
  if (int(b) < 0 || int(b) >= kHumanBoneCount) return {};
  return EnumName(b);
}

// LastBone is a registered enum name and would parse, but it is only the end marker and has no
// slot in the rig.
std::optional<HumanBodyBones> ParseHumanBone(std::string_view name) {
  auto b = EnumParse<HumanBodyBones>(name);
  if (!b || *b == HumanBodyBones::LastBone) return std::nullopt;
  return b;
}

// LastBone ends a walk up the chain: LeftHand, LeftLowerArm, LeftUpperArm, LeftShoulder, Chest,
// Spine, Hips, LastBone. Such a walk skips UpperChest, because the neck and shoulders hang from
// Chest.
HumanBodyBones HumanBoneParent(HumanBodyBones b) {
  using H = HumanBodyBones;
  switch (b) {
    case H::Hips: return H::LastBone;
    case H::LeftUpperLeg:
    case H::RightUpperLeg:
    case H::Spine: return H::Hips;
    case H::LeftLowerLeg: return H::LeftUpperLeg;
    case H::RightLowerLeg: return H::RightUpperLeg;
    case H::LeftFoot: return H::LeftLowerLeg;
    case H::RightFoot: return H::RightLowerLeg;
    case H::LeftToes: return H::LeftFoot;
    case H::RightToes: return H::RightFoot;
    case H::Chest: return H::Spine;
    case H::UpperChest: return H::Chest;
    case H::Neck:
    case H::LeftShoulder:
    case H::RightShoulder: return H::Chest;
    case H::Head: return H::Neck;
    case H::LeftUpperArm: return H::LeftShoulder;
    case H::RightUpperArm: return H::RightShoulder;
    case H::LeftLowerArm: return H::LeftUpperArm;
    case H::RightLowerArm: return H::RightUpperArm;
    case H::LeftHand: return H::LeftLowerArm;
    case H::RightHand: return H::RightLowerArm;
    default: return H::LastBone;
  }
}

void HumanoidRig::Resolve() {
  // Set before the search, so bones that are not found stay null and are not searched for again on
  // every query.
  resolved_ = true;
  for (auto& r : bound_) r.Reset();
  Transform* root = transform();
  if (!root) return;
  std::array<bool, kHumanBoneCount> listed{};
  for (const auto& m : bones) {
    int i = int(m.bone);
    if (i < 0 || i >= kHumanBoneCount) continue;
    // Marked before the name is checked: an entry with an empty or unmatched name leaves its bone
    // unbound instead of falling back to the bone's own name. With duplicate entries, the last one
    // found wins.
    listed[size_t(i)] = true;
    if (m.name.empty()) continue;
    Transform* t = root->gameObject()->Name() == m.name ? root : root->FindDeep(m.name);
    if (!t) {
      Log::Warn("{}: the rig's bone {} names \"{}\", which is not under it", gameObject()->Path(),
                HumanBoneName(m.bone), m.name);
      continue;
    }
    bound_[size_t(i)] = Ref<Transform>(t);
  }
  // Bones the list leaves out go by their own names.
  for (int i = 0; i < kHumanBoneCount; ++i) {
    if (listed[size_t(i)]) continue;
    if (Transform* t = root->FindDeep(HumanBoneName(HumanBodyBones(i)))) bound_[size_t(i)] = Ref<Transform>(t);
  }
}

Transform* HumanoidRig::GetBoneTransform(HumanBodyBones b) {
  int i = int(b);
  if (i < 0 || i >= kHumanBoneCount) return nullptr;
  if (!resolved_) Resolve();
  return bound_[size_t(i)].Get();
}

void HumanoidRig::Rebind() { Resolve(); }

int HumanoidRig::BoundCount() {
  if (!resolved_) Resolve();
  int n = 0;
  for (auto& r : bound_) n += r ? 1 : 0;
  return n;
}

TY_REGISTER(HumanBoneMapping) {
  t.Field("bone", &HumanBoneMapping::bone);
  t.Field("name", &HumanBoneMapping::name);
}

TY_REGISTER(HumanoidRig) {
  t.Base<Component>();
  t.Field("bones", &HumanoidRig::bones);
}

}  // namespace ty
