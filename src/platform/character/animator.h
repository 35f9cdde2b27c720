#pragma once
// The animator: a state machine of animation clips that poses a rig's bones once per frame.
//
// An AnimatorController (shared data asset) lists parameters, states and transitions:
//
//   {"type": "AnimatorController", "fields": {
//     "defaultState": "Locomotion",
//     "parameters": [{"name": "Speed", "type": "Float"}, {"name": "Grounded", "type": "Bool", "defaultBool":
//     true},
//                    {"name": "Jump", "type": "Trigger"}],
//     "states": [{"name": "Locomotion", "blendParameter": "Speed",
//                 "motions": [{"clip": "@animations/idle.json", "threshold": 0}, ...]},
//                {"name": "Jump", "clip": "@animations/jump.json", "loop": false}],
//     "transitions": [{"from": "Any", "to": "Jump", "duration": 0.1,
//                      "conditions": [{"parameter": "Jump", "mode": "If"}]}, ...]}}
//
// A state plays one clip, or blends several by one float parameter (a 1D blend: each motion has a
// threshold; the two around the parameter's value share the weight, and the state's pass lasts
// their weighted lengths). "loop" on a state overrides the
// clip's own flag (true or false; left out: as the clip). Transitions go from a named state or from
// "Any" state (never to the state already playing); they fire when all their conditions hold and, with
// an exit time, once the state's normalised time has reached it. A trigger is used up by the
// transition it fires. Cross-fades last `duration` seconds; while one runs no other transition is
// taken, but Play and CrossFade still cut in (a cross-fade then starts from the pose on screen).
//
// The AnimatorSystem poses every enabled animator in the frame's animation phase, after Update and
// before LateUpdate, so late hooks see the pose of this frame and may override it. A disabled animator
// leaves the bones as they are; enabling it again starts over at the default state.
#include <string>
#include <string_view>
#include <vector>

#include "platform/character/animation_clip.h"
#include "platform/character/humanoid.h"
#include "platform/core/engine.h"

namespace ty {

enum class AnimatorControllerParameterType { Float, Int, Bool, Trigger };
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };
enum class AnimatorUpdateMode { Normal, AnimatePhysics, UnscaledTime };

struct AnimatorParameter {
  TY_STRUCT(AnimatorParameter)
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

struct AnimatorCondition {
  TY_STRUCT(AnimatorCondition)
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

struct BlendMotion {
  TY_STRUCT(BlendMotion)
  Ref<AnimationClip> clip;
  float threshold = 0;
  float timeScale = 1;  // plays the clip this much faster (one clip can serve a walk and a trot)
};

struct AnimatorState {
  TY_STRUCT(AnimatorState)
  std::string name;
  std::string tag;
  Ref<AnimationClip> clip;
  float speed = 1;
  int loop = -1;  // -1: as the clip; 0: plays once and holds its last frame; 1: loops
  std::string blendParameter;
  std::vector<BlendMotion> motions;
};

struct AnimatorTransition {
  TY_STRUCT(AnimatorTransition)
  std::string from = "Any";
  std::string to;
  float duration = 0.25f;  // seconds
  float offset = 0;        // normalised time the target starts at
  bool hasExitTime = false;
  float exitTime = 1;
  std::vector<AnimatorCondition> conditions;
};

class AnimatorController : public DataAsset {
  TY_OBJECT(AnimatorController)
 public:
  std::string defaultState;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;

  int FindState(std::string_view name) const;
  void OnLoaded() override;
};

struct AnimatorClipInfo {
  AnimationClip* clip = nullptr;
  float weight = 0;
  float timeScale = 1;  // of the blend motion; 1 for a plain state
};

struct AnimatorStateInfo {
  std::string name;
  std::string tag;
  float normalizedTime = 0;  // whole part: loops done
  float length = 0;          // seconds of one pass at speed 1
  float speed = 1;
  bool loop = false;
  bool IsName(std::string_view n) const { return !name.empty() && name == n; }
  bool IsTag(std::string_view t) const { return !tag.empty() && tag == t; }
};

class Animator : public Component {
  TY_OBJECT(Animator)
 public:
  Ref<AnimatorController> controller;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
  bool applyRootMotion = false;  // root motion is not supported: the hips move relative to the root
  float speed = 1;

  // ---- bones ----
  // The humanoid bone's transform, from the HumanoidRig on this object; nullptr without one.
  Transform* GetBoneTransform(HumanBodyBones bone);
  bool IsHuman();

  // ---- parameters (unknown names are ignored) ----
  void SetFloat(std::string_view name, float v);
  void SetInteger(std::string_view name, int v);
  void SetBool(std::string_view name, bool v);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  float GetFloat(std::string_view name) const;
  int GetInteger(std::string_view name) const;
  bool GetBool(std::string_view name) const;
  bool HasParameter(std::string_view name) const;

  // ---- playback ----
  // Jumps to a state at once (no fade); false if the controller has no such state.
  bool Play(std::string_view state, float normalizedTime = 0);
  // Fades from what is playing now into `state` over `duration` seconds.
  bool CrossFade(std::string_view state, float duration, float normalizedTime = 0);
  bool HasState(std::string_view state) const;

  std::string CurrentStateName() const;
  float NormalizedTime() const;
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer = 0) const;
  bool IsInTransition(int layer = 0) const;
  // Share of the target state in the running cross-fade (0 when none runs).
  float GetTransitionWeight(int layer = 0) const;
  // The clips the current state plays, heaviest first, with their weights.
  std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer = 0) const;
  std::vector<AnimatorClipInfo> GetNextAnimatorClipInfo(int layer = 0) const;

  // Advances by `dt` seconds (times `speed`) and poses the bones. The AnimatorSystem calls it.
  void Tick(float dt);
  // Replaces the controller (bindings and state start over).
  void SetController(AnimatorController* c);
  // Looks the animated bones up again; their pose at that moment becomes the rest pose for bones a
  // clip leaves alone.
  void Rebind();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  ~Animator() override;

  // The animators to pose this frame (enabled, in running scenes).
  static const std::vector<Animator*>& AllEnabled();

 private:
  struct Channel {
    Ref<Transform> transform;
    std::string bone;
    Quat bindRot{1, 0, 0, 0};
    Vec3 bindPos{0};
    bool hasPosition = false;
  };
  struct Pose {
    std::vector<Quat> rot;
    std::vector<Vec3> pos;
  };
  struct Playback {
    int state = -1;
    float normalizedTime = 0;
  };
  struct ParamValue {
    std::string name;
    AnimatorControllerParameterType type;
    float f = 0;
    int i = 0;
    bool b = false;
  };
  struct ClipBinding {
    const AnimationClip* clip;
    std::vector<int> channelOfCurve;
  };

  bool EnsureInit() const;
  void Init();
  void Bind();
  int ChannelFor(const std::string& bone);
  const std::vector<int>* BindingOf(const AnimationClip* clip);
  ParamValue* Param(std::string_view name);
  const ParamValue* Param(std::string_view name) const;
  bool ConditionsHold(const AnimatorTransition& t) const;
  void ConsumeTriggers(const AnimatorTransition& t);
  void EvaluateTransitions();
  void StartFade(int target, float duration, float normalizedTime);
  void Advance(Playback& p, float dt) const;
  bool StateLoops(const AnimatorState& s) const;
  float StateLength(const AnimatorState& s) const;
  // The clips a state plays: one, or the two blend motions around the parameter, heaviest first.
  struct ClipSet {
    AnimatorClipInfo items[2];
    size_t count = 0;
    void push_back(const AnimatorClipInfo& c) { items[count++] = c; }
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    const AnimatorClipInfo& operator[](size_t i) const { return items[i]; }
    const AnimatorClipInfo* begin() const { return items; }
    const AnimatorClipInfo* end() const { return items + count; }
  };
  ClipSet ClipsOf(const Playback& p) const;
  void SampleState(const Playback& p, Pose& out);
  void SampleClip(const AnimationClip* clip, float normalizedTime, bool loop, Pose& out);
  void BindPose(Pose& out) const;
  void ReadCurrentPose(Pose& out) const;
  void WritePose(const Pose& p);
  AnimatorStateInfo InfoOf(const Playback& p) const;

  bool initialised_ = false;
  const AnimatorController* initFor_ = nullptr;
  bool bound_ = false;
  std::vector<Channel> channels_;
  std::vector<ClipBinding> clipBindings_;
  std::vector<ParamValue> params_;
  Playback current_;
  bool fading_ = false;
  Playback next_;
  float fadeElapsed_ = 0, fadeDuration_ = 0;
  bool fadeFromSnapshot_ = false;
  Pose snapshot_, scratchA_, scratchB_, scratchC_;
  Ref<HumanoidRig> rig_;
  bool rigLooked_ = false;
  int liveSlot_ = -1;
};

// Poses the enabled animators in the frame's animation phase, and adds the player's position and
// ground contact to the run report.
class AnimatorSystem : public System {
 public:
  const char* Name() const override { return "Animator"; }
  void Animate(float dt) override;
  void Report(nlohmann::json& r) override;
  // The engine's animator system, added on first use.
  static AnimatorSystem& Of(Engine& e);

 private:
  std::vector<Ref<Animator>> scratch_;  // this frame's animators
};

}  // namespace ty

TY_ENUM(ty::AnimatorControllerParameterType, Float, Int, Bool, Trigger)
TY_ENUM(ty::AnimatorConditionMode, If, IfNot, Greater, Less, Equals, NotEqual)
TY_ENUM(ty::AnimatorUpdateMode, Normal, AnimatePhysics, UnscaledTime)
