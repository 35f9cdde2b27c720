// Rig lookup, clip sampling, the animator's state machine and cross-fades, and the shipped clips.
#include "platform/character/animator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/scene/content.h"
#include "test_util.h"

namespace ty {
namespace {

// Angle of `q` about X in degrees, for rotations made about X only.
float AboutX(Quat q) {
  // Turning +Z by an angle a about X gives (0, -sin a, cos a), so atan2(-y, z) returns a with its
  // sign, within -180 to 180. At 90 degrees f is (0, -1, 0) and the result is atan2(1, 0) = 90.
  Vec3 f = q * vec3::forward;
  return std::atan2(-f.y, f.z) * kRad2Deg;
}

// Each key is (time in seconds, Euler x, y, z in degrees). The curve's last list stays empty, so
// the clip only rotates the bone. Prepare comes last because it has to see the final length and
// keys.
std::unique_ptr<AnimationClip> ClipX(float length, bool loop, std::vector<Vec4> keys, std::string bone = "Hips") {
  auto c = std::make_unique<AnimationClip>();
  c->length = length;
  c->loop = loop;
  c->curves.push_back({bone, std::move(keys), {}});
  c->Prepare();
  return c;
}

TEST(HumanoidRig, FindsBonesByTheirNamesOrTheMapping) {
  auto* figure = new GameObject("Figure");
  GameObject& root = *figure;
  auto* hips = new GameObject("Hips");
  hips->transform()->SetParent(root.transform(), false);
  auto* hand = new GameObject("HandL");
  hand->transform()->SetParent(hips->transform(), false);
  auto* rig = root.AddComponent<HumanoidRig>();
  rig->bones = {{HumanBodyBones::LeftHand, "HandL"}, {HumanBodyBones::RightHand, "Missing"}};

  // The hips have no mapping entry and are found by object name. RightHand is mapped to an object
  // that isn't there, Head is neither mapped nor present, and LastBone is only the end marker; all
  // three give null.
  EXPECT_EQ(rig->GetBoneTransform(HumanBodyBones::Hips), hips->transform());
  EXPECT_EQ(rig->GetBoneTransform(HumanBodyBones::LeftHand), hand->transform());
  EXPECT_EQ(rig->GetBoneTransform(HumanBodyBones::RightHand), nullptr);
  EXPECT_EQ(rig->GetBoneTransform(HumanBodyBones::Head), nullptr);
  EXPECT_EQ(rig->GetBoneTransform(HumanBodyBones::LastBone), nullptr);

  // The ragdoll moves the hips out of the figure; the rig still knows them.
  GameObject container("RagdollContainer");
  hips->transform()->SetParent(container.transform(), true);
  // The hips were already looked up above while under the figure, so this covers a bone found
  // before it was moved away.
  EXPECT_EQ(rig->GetBoneTransform(HumanBodyBones::Hips), hips->transform());
  // The hips go back first so that deleting the figure's tree takes them along, and the container
  // on the stack has no child left when it goes out of scope.
  hips->transform()->SetParent(root.transform(), true);
  DeleteDetachedTree(figure);
}

TEST(HumanoidRig, BoneNamesRoundTrip) {
  for (int i = 0; i < kHumanBoneCount; ++i) {
    auto b = HumanBodyBones(i);
    EXPECT_EQ(ParseHumanBone(HumanBoneName(b)), b) << HumanBoneName(b);
  }
  // The end marker is not a bone, so its name must not parse, just like an unknown name.
  EXPECT_FALSE(ParseHumanBone("LastBone"));
  EXPECT_FALSE(ParseHumanBone("Tail"));
}

TEST(AnimationClip, SamplesBetweenKeysAndWrapsOrHolds) {
  // Keys out of order and one broken key: sorted, the broken one dropped.
  std::vector<Vec4> keys = {{1, 90, 0, 0}, {0, 0, 0, 0}, {0.5f, NAN, 0, 0}};
  // The good keys run from 0 degrees at 0 s to 90 at 1 s. A clip that doesn't loop holds its ends:
  // t = 2 gives 90 and t = -1 gives 0. A looping one wraps: 1.25 becomes 0.25, a quarter of 90, or
  // 22.5.
  struct Case {
    bool loop;
    float t;
    float degrees;
  } cases[] = {{false, 0.5f, 45}, {false, 0.25f, 22.5f}, {false, 2.0f, 90},
               {false, -1, 0},    {true, 1.25f, 22.5f},  {true, 2.5f, 45}};
  for (const Case& c : cases) {
    // ClipX takes the keys by value, so each case starts again from the unsorted list with the
    // broken key.
    auto clip = ClipX(1, c.loop, keys);
    Quat q;
    ASSERT_TRUE(clip->SampleRotation(0, clip->WrapTime(c.t), q));
    EXPECT_NEAR(AboutX(q), c.degrees, 0.05f) << "loop " << c.loop << " t " << c.t;
  }
}

TEST(AnimationClip, BadLengthFallsBackToOneSecond) {
  auto clip = ClipX(-3, false, {{0, 0, 0, 0}});
  EXPECT_FLOAT_EQ(clip->length, 1.f);
}

// A figure with hips and a chest, and a controller whose states hold the hips at fixed angles.
struct AnimatorTest : test::EngineFixture {
  // Owns the clips. The pointers Hold returns stay valid as the vector grows, since only the
  // unique_ptrs move. Members are destroyed in reverse order, so the controller goes before the
  // clips its states refer to.
  std::vector<std::unique_ptr<AnimationClip>> clips;
  std::unique_ptr<AnimatorController> ctrl;
  GameObject* figure = nullptr;
  Transform* hips = nullptr;
  Animator* anim = nullptr;

  // Equal keys at both ends make the pose independent of time, so the hips' angle shows only which
  // states are playing and with what weight.
  AnimationClip* Hold(float degrees, float length = 1, bool loop = true) {
    clips.push_back(ClipX(length, loop, {{0, degrees, 0, 0}, {length, degrees, 0, 0}}));
    return clips.back().get();
  }
  AnimatorState State(std::string name, AnimationClip* clip) {
    AnimatorState s;
    s.name = std::move(name);
    s.clip = Ref<AnimationClip>(clip);
    return s;
  }
  void SetUp() override {
    test::EngineFixture::SetUp();
    // The result is dropped: the call is made for its effect on the engine, before the first
    // Animator is added.
    AnimatorSystem::Of(engine);
    ctrl = std::make_unique<AnimatorController>();
    // Grounded starts out true, so the condition for landing is met from the beginning and only
    // the exit time keeps the Jump state going.
    ctrl->parameters = {{"Speed", AnimatorControllerParameterType::Float},
                        {"Grounded", AnimatorControllerParameterType::Bool, 0, 0, true},
                        {"Jump", AnimatorControllerParameterType::Trigger}};
    AnimatorState blend;
    blend.name = "Locomotion";
    blend.blendParameter = "Speed";
    // The second number is the Speed at which a clip has full weight. Speed 0.5 lies a quarter of
    // the way from 0 to 2, which gives weights of 0.75 and 0.25.
    blend.motions = {{Ref<AnimationClip>(Hold(0, 2)), 0}, {Ref<AnimationClip>(Hold(40, 0.8f)), 2}};
    ctrl->states = {blend, State("A", Hold(0)), State("B", Hold(90)), State("Jump", Hold(-30, 0.5f, false))};
    ctrl->defaultState = "Locomotion";
    AnimatorTransition jump;
    jump.to = "Jump";
    // With no duration there is no fade, so the new state is the current one as soon as the
    // transition is taken.
    jump.duration = 0;
    jump.conditions = {{"Jump", AnimatorConditionMode::If}};
    AnimatorTransition land;
    land.from = "Jump";
    land.to = "Locomotion";
    land.duration = 0;
    land.hasExitTime = true;
    // Exit time is a share of the clip, not seconds: 1 means the whole 0.5 s of Jump.
    land.exitTime = 1;
    land.conditions = {{"Grounded", AnimatorConditionMode::If}};
    ctrl->transitions = {jump, land};
    // The controller is built in code rather than loaded as an asset, so this is called by hand,
    // once states and transitions are filled in.
    ctrl->OnLoaded();

    figure = scene->CreateObject("Figure");
    hips = scene->CreateObject("Hips", figure->transform())->transform();
    figure->AddComponent<HumanoidRig>();
    anim = figure->AddComponent<Animator>();
    anim->SetController(ctrl.get());
  }
  float HipsX() const { return AboutX(hips->LocalRotation()); }
};

TEST_F(AnimatorTest, CrossFadeBlendsByElapsedShare) {
  ASSERT_TRUE(anim->Play("A"));
  anim->Tick(0.1f);
  EXPECT_NEAR(HipsX(), 0, 0.01f);
  ASSERT_TRUE(anim->CrossFade("B", 0.4f));
  anim->Tick(0.2f);
  EXPECT_TRUE(anim->IsInTransition());
  // 0.2 s of a 0.4 s fade is a weight of 0.5, which puts the hips half-way between 0 and 90. Until
  // the fade ends, the state being left still counts as the current one.
  EXPECT_NEAR(anim->GetTransitionWeight(), 0.5f, 1e-4f);
  EXPECT_EQ(anim->CurrentStateName(), "A");
  EXPECT_EQ(anim->GetNextAnimatorStateInfo().name, "B");
  EXPECT_NEAR(HipsX(), 45, 0.05f);
  // 0.45 s in total is past the 0.4 s fade, so B takes over as current.
  anim->Tick(0.25f);
  EXPECT_FALSE(anim->IsInTransition());
  EXPECT_EQ(anim->CurrentStateName(), "B");
  EXPECT_NEAR(HipsX(), 90, 0.05f);
}

TEST_F(AnimatorTest, FadeCutIntoAnotherStartsFromThePoseOnScreen) {
  anim->Play("A");
  anim->CrossFade("B", 0.4f);
  anim->Tick(0.2f);  // 45 on screen
  anim->CrossFade("A", 0.2f);
  anim->Tick(0.1f);  // half-way from 45 back to 0
  // The angle tells the starting poses apart: half-way to 0 is 22.5 from the blended 45, but would
  // be 45 from B's full 90 and 0 from A.
  EXPECT_NEAR(HipsX(), 22.5f, 0.1f);
}

TEST_F(AnimatorTest, PlayByNameJumpsAtOnceAndRefusesUnknownStates) {
  // Setting the controller has already entered the default state, with no Play or Tick. Play
  // likewise changes the state at once, while the hips are posed by the next Tick.
  EXPECT_EQ(anim->CurrentStateName(), "Locomotion");
  EXPECT_TRUE(anim->Play("B"));
  EXPECT_EQ(anim->CurrentStateName(), "B");
  EXPECT_FLOAT_EQ(anim->NormalizedTime(), 0.f);
  anim->Tick(0.016f);
  EXPECT_NEAR(HipsX(), 90, 0.05f);
  EXPECT_FALSE(anim->Play("StandUp@Nowhere"));
  EXPECT_EQ(anim->CurrentStateName(), "B");
}

TEST_F(AnimatorTest, ClipInfoGivesThePlayingClipsWithTheirLengths) {
  struct Case {
    float speed;
    std::vector<std::pair<float, float>> lengthAndWeight;  // heaviest first
  } cases[] = {{0, {{2.f, 1.f}}}, {0.5f, {{2.f, 0.75f}, {0.8f, 0.25f}}}, {2, {{0.8f, 1.f}}}, {9, {{0.8f, 1.f}}}};
  // Clips with no weight are left out, so speeds 0 and 2 give a single entry, and a speed of 9
  // counts as the top threshold. The weights follow SetFloat without a Tick in between.
  for (const Case& c : cases) {
    anim->SetFloat("Speed", c.speed);
    auto info = anim->GetCurrentAnimatorClipInfo(0);
    ASSERT_EQ(info.size(), c.lengthAndWeight.size()) << "speed " << c.speed;
    for (size_t i = 0; i < info.size(); ++i) {
      EXPECT_FLOAT_EQ(info[i].clip->length, c.lengthAndWeight[i].first);
      EXPECT_NEAR(info[i].weight, c.lengthAndWeight[i].second, 1e-5f);
    }
  }
  anim->Play("Jump");
  auto info = anim->GetCurrentAnimatorClipInfo(0);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_FLOAT_EQ(info[0].clip->length, 0.5f);
}

TEST_F(AnimatorTest, TriggerFiresOnceAndExitTimeHoldsTheState) {
  anim->SetTrigger("Jump");
  anim->Tick(0.1f);
  EXPECT_EQ(anim->CurrentStateName(), "Jump");
  // GetBool also reads a trigger's pending flag; taking the transition has cleared it.
  EXPECT_FALSE(anim->GetBool("Jump"));  // used up
  anim->SetBool("Grounded", true);
  anim->Tick(0.3f);  // 0.4 of 0.5 s: not yet at the exit time
  // The first Tick counts towards Jump too: 0.1 + 0.3 + 0.05 is 0.45 s, or 0.9 of the clip, still
  // short of 1.
  anim->Tick(0.05f);
  EXPECT_EQ(anim->CurrentStateName(), "Jump");
  anim->Tick(0.1f);
  // The Tick before reaches 0.55 s, past the end. This short one lets the test pass whether the
  // transition is taken in that Tick or in the following one.
  anim->Tick(0.01f);
  EXPECT_EQ(anim->CurrentStateName(), "Locomotion");
  // Unknown parameters are ignored rather than fatal.
  anim->SetTrigger("NoSuchTrigger");
  // Speed is still at its initial 0, so reading 0 afterwards fits both ignoring the NaN and
  // storing zero for it.
  anim->SetFloat("Speed", NAN);
  EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 0.f);
}

// Reads the hips in LateUpdate: the animation phase has posed them by then.
class HipsReader : public Component {
  TY_OBJECT(HipsReader)
 public:
  Transform* hips = nullptr;
  // Outside the range AboutX can return, so a LateUpdate that never ran can't pass for a pose.
  float seen = -999;
  void LateUpdate() override { seen = AboutX(hips->LocalRotation()); }
};

TEST_F(AnimatorTest, SystemPosesBeforeLateUpdateAndLeavesDisabledAnimatorsAlone) {
  auto* reader = figure->AddComponent<HipsReader>();
  reader->hips = hips;
  anim->Play("B");
  Frames(1);
  EXPECT_NEAR(reader->seen, 90, 0.05f);

  anim->SetEnabled(false);
  // Set by hand to an angle no state holds; it survives three frames only if nothing poses the
  // hips.
  hips->SetLocalRotation(Euler(10, 0, 0));
  Frames(3);
  EXPECT_NEAR(HipsX(), 10, 0.05f);
  // Enabled again it starts over from the default state.
  anim->SetEnabled(true);
  EXPECT_EQ(anim->CurrentStateName(), "Locomotion");
}

TEST_F(AnimatorTest, PhysicsModePosesOnlyOnFramesWithSteps) {
  anim->updateMode = AnimatorUpdateMode::AnimatePhysics;
  anim->Play("B");
  hips->SetLocalRotation(Euler(10, 0, 0));
  engine.Frame(0.01);  // no 0.02 s step yet
  EXPECT_NEAR(HipsX(), 10, 0.05f);
  engine.Frame(0.01);  // one step
  EXPECT_NEAR(HipsX(), 90, 0.05f);
  // B's clip lasts 1 s, so normalized time equals seconds: the animator has advanced by one whole
  // 0.02 s step, not by the 0.01 s of the last frame.
  EXPECT_NEAR(anim->NormalizedTime(), 0.02f, 1e-4f);
}

// ---- the shipped content ----------------------------------------------------------------------

TEST(CharacterContent, HumanoidControllerHasTheGetUpStatesFromLyingToStanding) {
  std::vector<std::string> errors;
  auto* ctrl = Cast<AnimatorController>(AssetDatabase::Get().LoadAsset("assets/humanoid_animator.json", &errors));
  ASSERT_TRUE(ctrl);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(errors.empty()) << errors.front();
  for (const char* name : {"Locomotion", "Jump", "Fall", "StandUp@FromBack", "StandUp@FromBelly"})
    EXPECT_GE(ctrl->FindState(name), 0) << name;

  struct Case {
    const char* state;
    float hipsForwardYAtStart;  // sign: lying on the back the hips face up
  } cases[] = {{"StandUp@FromBack", 1}, {"StandUp@FromBelly", -1}};
  for (const Case& c : cases) {
    const AnimationClip* clip = ctrl->states[size_t(ctrl->FindState(c.state))].clip.Get();
    ASSERT_TRUE(clip) << c.state;
    EXPECT_GE(clip->length, 1.5f);
    EXPECT_LE(clip->length, 2.0f);
    int hipsCurve = clip->FindCurve("Hips");
    // Has to stop the test: a negative index would turn into a huge size_t in the calls below.
    ASSERT_GE(hipsCurve, 0);
    Quat start, end;
    Vec3 startPos, endPos;
    clip->SampleRotation(size_t(hipsCurve), 0, start);
    clip->SampleRotation(size_t(hipsCurve), clip->length, end);
    clip->SamplePosition(size_t(hipsCurve), 0, startPos);
    clip->SamplePosition(size_t(hipsCurve), clip->length, endPos);
    // Multiplying by the expected sign lets one check serve both poses: face up gives y near 1,
    // face down near -1 times -1. Above 0.9 means within about 26 degrees of vertical.
    EXPECT_GT((start * vec3::forward).y * c.hipsForwardYAtStart, 0.9f) << c.state;
    EXPECT_LT(startPos.y, 0.3f) << c.state;
    EXPECT_GT((end * vec3::up).y, 0.95f) << c.state;
    EXPECT_NEAR(endPos.y, 0.98f, 0.03f) << c.state;
  }
}

TEST(CharacterContent, EveryClipLoadsAndLoopsSeamlessly) {
  for (const char* path :
       {"animations/idle.json", "animations/walk.json", "animations/run.json", "animations/jump.json",
        "animations/fall.json", "animations/standup_from_back.json", "animations/standup_from_belly.json",
        "animations/horse_idle.json", "animations/horse_walk.json", "animations/ostrich_idle.json",
        "animations/ostrich_walk.json", "animations/rhino_idle.json", "animations/rhino_walk.json"}) {
    std::vector<std::string> errors;
    auto* clip = Cast<AnimationClip>(AssetDatabase::Get().LoadAsset(path, &errors));
    ASSERT_TRUE(clip) << path;
    EXPECT_TRUE(errors.empty()) << path;
    EXPECT_FALSE(clip->curves.empty()) << path;
    if (!clip->loop) continue;
    for (size_t i = 0; i < clip->curves.size(); ++i) {
      Quat a, b;
      // A curve without rotation keys has nothing to compare.
      if (!clip->SampleRotation(i, 0, a)) continue;
      // Sampled at the length itself rather than through WrapTime, which folds a looping clip's
      // time back towards the start and could compare the first pose with itself.
      clip->SampleRotation(i, clip->length, b);
      EXPECT_LT(Angle(a, b), 0.5f) << path << " " << clip->curves[i].bone;
    }
  }
}

}  // namespace
TY_REGISTER(HipsReader) { t.Base<Component>(); }
}  // namespace ty
