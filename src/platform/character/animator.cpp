// Index of this file (sections are marked "// ---- name ----"):
//   controller          the controller asset's states, found by name
//   animator: set-up    enabling, binding clips to the rig's bones
//   parameters          floats, bools and triggers
//   playback            states, transitions and cross-fades
//   posing              sampling clips onto the bones
//   state queries       what the current and next states are
//   system              the animation phase of the frame

#include "platform/character/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace ty {

namespace {
// Shared registry behind OnEnable, OnDisable, AllEnabled and Animate. Each entry's liveSlot_ is
// its own index here, so any code that moves an entry must update that field too.
std::vector<Animator*>& Live() {
  static std::vector<Animator*> live;
  return live;
}

}  // namespace

// ---- controller -------------------------------------------------------------------------------

int AnimatorController::FindState(std::string_view name) const {
  // With duplicate names the first state wins. Callers treat any negative result as "no such
  // state".
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return int(i);
  return -1;
}

// Only reports bad names and leaves them in place: Init falls back to the first state, and
// EvaluateTransitions passes over a target it cannot find.
void AnimatorController::OnLoaded() {
  if (!defaultState.empty() && FindState(defaultState) < 0)
    Log::Error("{}: the default state \"{}\" is not one of its states", AssetPath(), defaultState);
  for (auto& t : transitions) {
    if (t.from != "Any" && FindState(t.from) < 0)
      Log::Error("{}: a transition starts from \"{}\", which is not a state", AssetPath(), t.from);
    if (FindState(t.to) < 0) Log::Error("{}: a transition leads to \"{}\", which is not a state", AssetPath(), t.to);
  }
  for (auto& s : states) {
    // ClipsOf walks the motions from the lowest threshold up and depends on this order. The stable
    // sort keeps motions with equal thresholds in the order they were listed.
    std::stable_sort(s.motions.begin(), s.motions.end(),
                     [](const BlendMotion& a, const BlendMotion& b) { return a.threshold < b.threshold; });
    if (!s.clip && s.motions.empty()) Log::Warn("{}: state \"{}\" plays no clip", AssetPath(), s.name);
  }
}

// ---- animator: set-up -------------------------------------------------------------------------

const std::vector<Animator*>& Animator::AllEnabled() { return Live(); }

// Takes the animator out of Live() so that no dangling pointer stays there. After an earlier
// OnDisable this does nothing.
Animator::~Animator() { OnDisable(); }

void Animator::Awake() { EnsureInit(); }

void Animator::OnEnable() {
  // A slot of -1 means "not listed", so a repeated enable cannot add the animator twice.
  if (liveSlot_ < 0) {
    liveSlot_ = int(Live().size());
    Live().push_back(this);
  }
  // Coming back from a pause of the animator: start over at the default state.
  if (initialised_) {
    int d = controller ? controller->FindState(controller->defaultState) : -1;
    // Same choice as in Init: an unknown default state becomes state 0, and -1 remains only
    // without a controller or without states. Parameters keep their values here, unlike in Init.
    current_ = {d < 0 && controller && !controller->states.empty() ? 0 : d, 0};
    fading_ = false;
  }
}

// Removes in constant time by moving the last entry into the freed slot. With A, B, C in slots 0,
// 1, 2, disabling A leaves C, B and sets C's slot to 0. The order of Live() is therefore not
// stable.
void Animator::OnDisable() {
  if (liveSlot_ < 0) return;
  auto& l = Live();
  int s = liveSlot_;
  l[size_t(s)] = l.back();
  l[size_t(s)]->liveSlot_ = s;
  l.pop_back();
  // Must come last: when this animator is itself the last entry, the swap above has just written
  // its old slot back into it.
  liveSlot_ = -1;
}

// Lazy set-up, callable from const queries, hence the cast. Comparing with initFor_ also catches a
// controller assigned directly to the field, which starts everything afresh. Returns false when
// there is no controller, so callers may use `controller` only after true.
bool Animator::EnsureInit() const {
  auto* self = const_cast<Animator*>(this);
  if (!self->initialised_ || self->initFor_ != controller.Get()) self->Init();
  return controller.Get() != nullptr;
}

void Animator::Init() {
  initialised_ = true;
  // Recorded even when null, so an animator without a controller is not set up again on each call.
  initFor_ = controller.Get();
  params_.clear();
  current_ = {};
  fading_ = false;
  // The channels belong to the previous controller's clips; the next Tick binds anew before it
  // samples.
  bound_ = false;
  const AnimatorController* c = controller.Get();
  if (!c) return;
  for (auto& p : c->parameters) {
    ParamValue v{p.name, p.type};
    // All three defaults are copied whatever the type is; the condition's mode and the type decide
    // later which one is read.
    v.f = p.defaultFloat;
    v.i = p.defaultInt;
    v.b = p.defaultBool;
    params_.push_back(v);
  }
  int d = c->FindState(c->defaultState);
  if (d < 0 && !c->states.empty()) d = 0;
  current_ = {d, 0};
}

// Initialises even if the controller is the same one, so parameters, playback and any fade are
// reset.
void Animator::SetController(AnimatorController* c) {
  controller = Ref<AnimatorController>(c);
  Init();
}

// Only marks the work as due. The rig is looked up and the bones are bound again on next use,
// while the state playing and the parameters carry on.
void Animator::Rebind() {
  bound_ = false;
  rigLooked_ = false;
}

Transform* Animator::GetBoneTransform(HumanBodyBones bone) {
  // A rig once found is kept until Rebind. While none is found the search repeats on each call, so
  // a rig added later is still picked up.
  if (!rigLooked_ || !rig_) {
    rigLooked_ = true;
    rig_ = Ref<HumanoidRig>(gameObject() ? GetComponent<HumanoidRig>() : nullptr);
  }
  return rig_ ? rig_->GetBoneTransform(bone) : nullptr;
}

bool Animator::IsHuman() {
  // Called for its side effect of filling rig_; the bone itself is not needed.
  GetBoneTransform(HumanBodyBones::Hips);
  return bool(rig_);
}

// Finds or creates the channel for a bone name, so clips that animate the same bone share one
// channel. A humanoid bone name is resolved through the rig first, then the animator's own object
// and its descendants are searched by name. Returns -1 when nothing matches.
int Animator::ChannelFor(const std::string& bone) {
  for (size_t i = 0; i < channels_.size(); ++i)
    if (channels_[i].bone == bone) return int(i);
  Transform* t = nullptr;
  if (auto hb = ParseHumanBone(bone)) t = GetBoneTransform(*hb);
  if (!t && transform()) t = transform()->gameObject()->Name() == bone ? transform() : transform()->FindDeep(bone);
  if (!t) return -1;
  Channel ch;
  ch.transform = Ref<Transform>(t);
  ch.bone = bone;
  // The bind pose is the local pose the bone has at this moment. BindPose hands it out later for
  // whatever a clip does not animate.
  ch.bindRot = t->LocalRotation();
  ch.bindPos = t->LocalPosition();
  channels_.push_back(ch);
  return int(channels_.size() - 1);
}

void Animator::Bind() {
  bound_ = true;
  // Bindings hold indices into channels_, so the two lists are always cleared and rebuilt
  // together.
  channels_.clear();
  clipBindings_.clear();
  const AnimatorController* c = controller.Get();
  if (!c) return;
  auto bindClip = [&](const AnimationClip* clip) {
    if (!clip) return;
    // A clip used by several states or motions is bound once.
    for (auto& b : clipBindings_)
      if (b.clip == clip) return;
    ClipBinding b{clip, {}};
    for (const BoneCurve& curve : clip->curves) {
      int ch = ChannelFor(curve.bone);
      if (ch < 0)
        Log::Debug("{}: clip \"{}\" animates \"{}\", which it does not have", gameObject()->Path(), clip->AssetPath(),
                   curve.bone);
      else if (!curve.position.empty()) channels_[size_t(ch)].hasPosition = true;
      // Pushed even when it is -1: entry k must stand for curve k, because SampleClip uses k for
      // both.
      b.channelOfCurve.push_back(ch);
    }
    clipBindings_.push_back(std::move(b));
  };
  for (auto& s : c->states) {
    bindClip(s.clip.Get());
    for (auto& m : s.motions) bindClip(m.clip.Get());
  }
}

// The pointer is good until the next Bind. Null means the clip was not among the controller's
// clips when binding ran, and SampleClip then leaves the pose as it is.
const std::vector<int>* Animator::BindingOf(const AnimationClip* clip) {
  for (auto& b : clipBindings_)
    if (b.clip == clip) return &b.channelOfCurve;
  return nullptr;
}

// ---- parameters -------------------------------------------------------------------------------

Animator::ParamValue* Animator::Param(std::string_view name) {
  // Setting up first lets game code set parameters before the animator's first frame without a
  // later Init wiping them.
  EnsureInit();
  for (auto& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}
const Animator::ParamValue* Animator::Param(std::string_view name) const {
  EnsureInit();
  for (auto& p : params_)
    if (p.name == name) return &p;
  return nullptr;
}

void Animator::SetFloat(std::string_view n, float v) {
  // NaN and infinity are dropped because the value may drive blend weights. An unknown name is
  // ignored without a message, as in the other setters.
  if (auto* p = Param(n); p && std::isfinite(v)) p->f = v;
}
void Animator::SetInteger(std::string_view n, int v) {
  if (auto* p = Param(n)) p->i = v;
}
void Animator::SetBool(std::string_view n, bool v) {
  if (auto* p = Param(n)) p->b = v;
}
void Animator::SetTrigger(std::string_view n) {
  // A trigger is a bool that stays set until a transition testing it is taken, ResetTrigger clears
  // it or the animator is initialised again.
  if (auto* p = Param(n)) p->b = true;
}
void Animator::ResetTrigger(std::string_view n) {
  if (auto* p = Param(n)) p->b = false;
}
float Animator::GetFloat(std::string_view n) const {
  auto* p = Param(n);
  // An unknown name reads as 0, so a state whose blend parameter does not exist blends as if the
  // value were 0.
  return p ? p->f : 0.f;
}
int Animator::GetInteger(std::string_view n) const {
  auto* p = Param(n);
  return p ? p->i : 0;
}
bool Animator::GetBool(std::string_view n) const {
  auto* p = Param(n);
  return p && p->b;
}
bool Animator::HasParameter(std::string_view n) const { return Param(n) != nullptr; }

// ---- playback ---------------------------------------------------------------------------------

bool Animator::HasState(std::string_view state) const { return EnsureInit() && controller->FindState(state) >= 0; }

bool Animator::Play(std::string_view state, float normalizedTime) {
  if (!EnsureInit()) return false;
  int s = controller->FindState(state);
  if (s < 0) {
    Log::Warn("{}: the animator has no state \"{}\" to play", gameObject() ? gameObject()->Path() : "?", state);
    return false;
  }
  // Time counts in passes of the state: 0.5 starts halfway through. Playing the current state
  // again restarts it. The bones change at the next Tick, not here.
  current_ = {s, std::isfinite(normalizedTime) ? normalizedTime : 0.f};
  fading_ = false;
  return true;
}

bool Animator::CrossFade(std::string_view state, float duration, float normalizedTime) {
  if (!EnsureInit()) return false;
  int s = controller->FindState(state);
  if (s < 0) {
    Log::Warn("{}: the animator has no state \"{}\" to fade to", gameObject() ? gameObject()->Path() : "?", state);
    return false;
  }
  // Written as a negation so that NaN also becomes a plain cut. StartFade thus gets only durations
  // above zero, which Tick divides by.
  if (!(duration > 0)) return Play(state, normalizedTime);
  StartFade(s, duration, std::isfinite(normalizedTime) ? normalizedTime : 0.f);
  return true;
}

// Expects a valid state index and a duration above zero. current_ stays the old state until Tick
// completes the fade.
void Animator::StartFade(int target, float duration, float normalizedTime) {
  if (fading_) {
    // Cut into a running fade: start the new one from the pose on screen.
    if (!bound_) Bind();
    // Needs the channels, hence the Bind above. The snapshot then stands in for current_ as the
    // source of the blend, so the bones do not jump.
    ReadCurrentPose(snapshot_);
    fadeFromSnapshot_ = true;
  } else {
    fadeFromSnapshot_ = false;
  }
  fading_ = true;
  next_ = {target, normalizedTime};
  fadeElapsed_ = 0;
  fadeDuration_ = duration;
}

bool Animator::StateLoops(const AnimatorState& s) const {
  // A negative loop setting defers to the clip; 0 and above override it. A blend without a clip of
  // its own follows its first motion, the one with the lowest threshold after sorting.
  if (s.loop >= 0) return s.loop != 0;
  if (s.clip) return s.clip->loop;
  if (!s.motions.empty() && s.motions.front().clip) return s.motions.front().clip->loop;
  return false;
}

// The length of one pass: the clip's, or for a blend the weighted lengths of its motions.
float Animator::StateLength(const AnimatorState& s) const {
  if (s.motions.empty()) return s.clip ? s.clip->length : 0.f;
  // The index comes from the address, so `s` must be an element of the controller's own states,
  // not a copy.
  Playback p{int(&s - controller->states.data()), 0};
  float len = 0, w = 0;
  for (auto& ci : ClipsOf(p)) {
    // Time scale shortens a pass. For example 1.0 s at weight 0.25 and 1.2 s at scale 2 and weight
    // 0.75 give 0.25 + 0.45 = 0.7 s. The lower bound prevents a division by zero.
    len += ci.clip->length / std::max(ci.timeScale, 1e-3f) * ci.weight;
    w += ci.weight;
  }
  // Divides by the weight actually present, as a motion without a clip is left out and the sum may
  // be below 1.
  return w > 0 ? len / w : 0.f;
}

Animator::ClipSet Animator::ClipsOf(const Playback& p) const {
  ClipSet out;
  const AnimatorController* c = controller.Get();
  if (!c || p.state < 0 || p.state >= int(c->states.size())) return out;
  const AnimatorState& s = c->states[size_t(p.state)];
  if (s.motions.empty()) {
    if (s.clip) out.push_back({s.clip.Get(), 1.f, 1.f});
    return out;
  }
  float v = GetFloat(s.blendParameter);
  const auto& m = s.motions;
  // The two motions around the value share the weight; outside the range the end one has it all.
  size_t hi = 0;
  while (hi < m.size() && m[hi].threshold < v) ++hi;
  // `hi` is the first motion whose threshold is not below the value. At 0 or past the end there is
  // no pair to blend.
  if (hi == 0 || hi == m.size()) {
    const BlendMotion& only = hi == 0 ? m.front() : m.back();
    if (only.clip) out.push_back({only.clip.Get(), 1.f, only.timeScale});
    return out;
  }
  const BlendMotion& a = m[hi - 1];
  const BlendMotion& b = m[hi];
  float span = b.threshold - a.threshold;
  // With thresholds 0, 2 and 6 and a value of 3, the pair is 2 and 6, and wb = (3 - 2) / 4 = 0.25,
  // leaving 0.75 for the lower one. Nearly equal thresholds give the upper motion all the weight.
  float wb = span > 1e-6f ? Clamp01((v - a.threshold) / span) : 1.f;
  if (a.clip && 1 - wb > 0) out.push_back({a.clip.Get(), 1 - wb, a.timeScale});
  if (b.clip && wb > 0) out.push_back({b.clip.Get(), wb, b.timeScale});
  // The heavier clip goes first; SampleState starts from it and mixes the other in.
  if (out.count == 2 && out.items[1].weight > out.items[0].weight) std::swap(out.items[0], out.items[1]);
  return out;
}

void Animator::Advance(Playback& p, float dt) const {
  const AnimatorController* c = controller.Get();
  if (!c || p.state < 0 || p.state >= int(c->states.size())) return;
  const AnimatorState& s = c->states[size_t(p.state)];
  // Measured on each call because a blend's length shifts with its parameter. Counting in passes
  // keeps motions of different lengths in phase: 0.1 s of a 0.5 s pass adds 0.2.
  float len = StateLength(s);
  // A state with no clip has length 0, so its time stays where it started.
  if (len <= 1e-6f) return;
  // Past the end of a clip that plays once the time keeps counting; the pose holds the last frame.
  p.normalizedTime += dt * s.speed / len;
  if (!std::isfinite(p.normalizedTime)) p.normalizedTime = 0;
}

// All conditions must hold, and an unknown parameter fails the transition. An empty list holds,
// which leaves only the exit time to decide.
bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (auto& cond : t.conditions) {
    const ParamValue* p = Param(cond.parameter);
    if (!p) return false;
    bool ok = false;
    switch (cond.mode) {
      case AnimatorConditionMode::If: ok = p->b; break;
      case AnimatorConditionMode::IfNot: ok = !p->b; break;
      case AnimatorConditionMode::Greater:
        ok = p->type == AnimatorControllerParameterType::Int ? float(p->i) > cond.threshold : p->f > cond.threshold;
        break;
      case AnimatorConditionMode::Less:
        ok = p->type == AnimatorControllerParameterType::Int ? float(p->i) < cond.threshold : p->f < cond.threshold;
        break;
      // Whole numbers are compared here, with the threshold rounded to the nearest: 2.6 matches 3.
      case AnimatorConditionMode::Equals: ok = p->i == int(std::lround(cond.threshold)); break;
      case AnimatorConditionMode::NotEqual: ok = p->i != int(std::lround(cond.threshold)); break;
    }
    if (!ok) return false;
  }
  return true;
}

// Run only for the transition being taken, so a trigger tested by one that failed stays set for a
// later frame.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
  for (auto& cond : t.conditions)
    if (auto* p = Param(cond.parameter); p && p->type == AnimatorControllerParameterType::Trigger) p->b = false;
}

void Animator::EvaluateTransitions() {
  const AnimatorController* c = controller.Get();
  // Nothing is evaluated during a fade, so triggers set meanwhile wait until it ends.
  if (!c || fading_ || current_.state < 0) return;
  const std::string& here = c->states[size_t(current_.state)].name;
  // Transitions from any state come first, then those of the state playing.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& t : c->transitions) {
      bool fromAny = t.from == "Any";
      if (fromAny != (pass == 0)) continue;
      if (!fromAny && t.from != here) continue;
      // Without this, a lasting condition would restart the state from "Any" again and again.
      if (fromAny && t.to == here) continue;
      // The time is not wrapped, so an exit time of 0.9 is met at 0.9 of the first pass and stays
      // met in later passes.
      if (t.hasExitTime && current_.normalizedTime < t.exitTime) continue;
      if (!ConditionsHold(t)) continue;
      int target = c->FindState(t.to);
      // Checked before the triggers are consumed, so a transition leading nowhere does not use
      // them up.
      if (target < 0) continue;
      ConsumeTriggers(t);
      if (t.duration > 0) StartFade(target, t.duration, t.offset);
      else current_ = {target, t.offset};
      // At most one transition is taken per tick, and the order in the asset decides between
      // several that are ready.
      return;
    }
  }
}

// ---- posing -----------------------------------------------------------------------------------

void Animator::BindPose(Pose& out) const {
  // Poses are reused buffers, so they are resized and overwritten in full before each use.
  out.rot.resize(channels_.size());
  out.pos.resize(channels_.size());
  for (size_t i = 0; i < channels_.size(); ++i) {
    out.rot[i] = channels_[i].bindRot;
    out.pos[i] = channels_[i].bindPos;
  }
}

void Animator::ReadCurrentPose(Pose& out) const {
  // Gives channels whose transform is gone a defined value.
  BindPose(out);
  for (size_t i = 0; i < channels_.size(); ++i)
    if (Transform* t = channels_[i].transform.Get()) {
      out.rot[i] = t->LocalRotation();
      out.pos[i] = t->LocalPosition();
    }
}

void Animator::SampleClip(const AnimationClip* clip, float normalizedTime, bool loop, Pose& out) {
  const std::vector<int>* binding = BindingOf(clip);
  if (!binding) return;
  float t = normalizedTime * clip->length;
  // The state's loop setting counts here, not the clip's. At 1.25 passes a 2 s clip gives 2.5 s,
  // which becomes 0.5 s looped or 2 s held.
  t = loop ? Repeat(t, clip->length) : Clamp(t, 0.f, clip->length);
  for (size_t k = 0; k < binding->size(); ++k) {
    int ch = (*binding)[k];
    if (ch < 0) continue;
    clip->SampleRotation(k, t, out.rot[size_t(ch)]);
    clip->SamplePosition(k, t, out.pos[size_t(ch)]);
  }
}

void Animator::SampleState(const Playback& p, Pose& out) {
  // SampleClip writes only the channels its clip has curves for; the rest must already hold the
  // bind pose.
  BindPose(out);
  const AnimatorController* c = controller.Get();
  if (!c || p.state < 0 || p.state >= int(c->states.size())) return;
  const AnimatorState& s = c->states[size_t(p.state)];
  bool loop = StateLoops(s);
  auto clips = ClipsOf(p);
  if (clips.empty()) return;
  SampleClip(clips[0].clip, p.normalizedTime, loop, out);
  float acc = clips[0].weight;
  for (size_t i = 1; i < clips.size(); ++i) {
    // Refilled for each clip for the same reason. `out` must never be scratchC_ itself; Tick
    // passes the other two buffers.
    BindPose(scratchC_);
    SampleClip(clips[i].clip, p.normalizedTime, loop, scratchC_);
    // The clip's share of the weight mixed so far: 0.25 after 0.75 gives 0.25 / 1.0, so the final
    // mix matches the listed weights.
    float w = clips[i].weight / std::max(acc + clips[i].weight, 1e-6f);
    for (size_t k = 0; k < out.rot.size(); ++k) {
      out.rot[k] = glm::normalize(glm::slerp(out.rot[k], scratchC_.rot[k], w));
      out.pos[k] = out.pos[k] + (scratchC_.pos[k] - out.pos[k]) * w;
    }
    acc += clips[i].weight;
  }
}

void Animator::WritePose(const Pose& p) {
  for (size_t i = 0; i < channels_.size(); ++i) {
    Transform* t = channels_[i].transform.Get();
    if (!t) continue;
    t->SetLocalRotation(p.rot[i]);
    // Position is written only for bones that some bound clip moves, so other bones keep a
    // position set elsewhere. In a state whose clip lacks position keys, such a bone returns to
    // its bind position.
    if (channels_[i].hasPosition) t->SetLocalPosition(p.pos[i]);
  }
}

// One frame: take a transition, advance time, finish a due fade, then sample and write the bones.
void Animator::Tick(float dt) {
  if (!EnsureInit()) return;
  if (!bound_) Bind();
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  // A negative speed stops the animation rather than playing it backwards; a non-finite one counts
  // as 1.
  dt *= std::isfinite(speed) ? std::max(speed, 0.f) : 1.f;

  // Comes before Advance, so exit times see the time reached last tick and a newly entered state
  // already moves in this one.
  EvaluateTransitions();
  Advance(current_, dt);
  if (fading_) {
    Advance(next_, dt);
    fadeElapsed_ += dt;
    // With a 0.25 s fade and 0.1 s ticks the weights are 0.4 and 0.8; the third tick reaches 0.3 s
    // and shows the new state alone. next_ keeps its time, so nothing restarts.
    if (fadeElapsed_ >= fadeDuration_) {
      current_ = next_;
      fading_ = false;
    }
  }

  if (!fading_) {
    SampleState(current_, scratchA_);
    WritePose(scratchA_);
    return;
  }
  // Copied, not moved: the snapshot is needed on each tick of the fade, while scratchA_ is blended
  // in place below.
  if (fadeFromSnapshot_) scratchA_ = snapshot_;
  else SampleState(current_, scratchA_);
  SampleState(next_, scratchB_);
  float w = Clamp01(fadeElapsed_ / fadeDuration_);
  for (size_t k = 0; k < scratchA_.rot.size(); ++k) {
    scratchA_.rot[k] = glm::normalize(glm::slerp(scratchA_.rot[k], scratchB_.rot[k], w));
    scratchA_.pos[k] = scratchA_.pos[k] + (scratchB_.pos[k] - scratchA_.pos[k]) * w;
  }
  WritePose(scratchA_);
}

// ---- state queries ----------------------------------------------------------------------------

AnimatorStateInfo Animator::InfoOf(const Playback& p) const {
  AnimatorStateInfo info;
  const AnimatorController* c = controller.Get();
  // An invalid state index yields a default info, so queries work without a controller too.
  if (!c || p.state < 0 || p.state >= int(c->states.size())) return info;
  const AnimatorState& s = c->states[size_t(p.state)];
  info.name = s.name;
  info.tag = s.tag;
  info.normalizedTime = p.normalizedTime;
  info.length = StateLength(s);
  info.speed = s.speed;
  info.loop = StateLoops(s);
  return info;
}

std::string Animator::CurrentStateName() const {
  EnsureInit();
  return InfoOf(current_).name;
}
float Animator::NormalizedTime() const {
  EnsureInit();
  return current_.normalizedTime;
}
// The int argument is ignored here and in the queries below; there is one set of playback state.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int) const {
  EnsureInit();
  return InfoOf(current_);
}
AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int) const {
  EnsureInit();
  return fading_ ? InfoOf(next_) : AnimatorStateInfo{};
}
bool Animator::IsInTransition(int) const { return fading_; }
float Animator::GetTransitionWeight(int) const {
  // The share of the next state: 0 outside a fade, rising to 1 during it.
  return fading_ && fadeDuration_ > 0 ? Clamp01(fadeElapsed_ / fadeDuration_) : 0.f;
}
std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int) const {
  EnsureInit();
  ClipSet set = ClipsOf(current_);
  return std::vector<AnimatorClipInfo>(set.begin(), set.end());
}
std::vector<AnimatorClipInfo> Animator::GetNextAnimatorClipInfo(int) const {
  EnsureInit();
  if (!fading_) return {};
  ClipSet set = ClipsOf(next_);
  return std::vector<AnimatorClipInfo>(set.begin(), set.end());
}

// ---- system -----------------------------------------------------------------------------------

AnimatorSystem& AnimatorSystem::Of(Engine& e) {
  if (auto* s = e.GetSystem<AnimatorSystem>()) return *s;
  return *e.AddSystem<AnimatorSystem>();
}

void AnimatorSystem::Animate(float dt) {
  Engine* e = Engine::Current();
  if (!e) return;
  const Clock& c = e->clock;
  // A copy: posing never enables or disables animators, but a bad hook elsewhere must not break us.
  std::vector<Ref<Animator>>& list = scratch_;
  list.clear();
  // References replace the raw pointers, and OnDisable may now reorder Live() without disturbing
  // the loop below.
  for (Animator* a : Live()) list.emplace_back(a);
  for (auto& ref : list) {
    Animator* a = ref.Get();
    // Checked at its turn, since an animator may have been disabled or destroyed after the list
    // was made.
    if (!a || !a->IsActiveAndEnabled()) continue;
    float step = dt;
    switch (a->updateMode) {
      case AnimatorUpdateMode::Normal: step = dt; break;
      case AnimatorUpdateMode::UnscaledTime: step = c.unscaledDeltaTime; break;
      case AnimatorUpdateMode::AnimatePhysics:
        // In step with physics: only frames that ran steps pose, by the time they simulated.
        if (c.stepsThisFrame == 0) continue;
        // Three steps of 0.02 s, for example, advance the animation by 0.06 s.
        step = float(c.stepsThisFrame) * c.fixedDeltaTime;
        break;
    }
    a->Tick(step);
  }
  // Drops the references but keeps the capacity for the next frame.
  list.clear();
}

TY_REGISTER(AnimatorParameter) {
  t.Field("name", &AnimatorParameter::name);
  t.Field("type", &AnimatorParameter::type);
  t.Field("defaultFloat", &AnimatorParameter::defaultFloat);
  t.Field("defaultInt", &AnimatorParameter::defaultInt);
  t.Field("defaultBool", &AnimatorParameter::defaultBool);
}
TY_REGISTER(AnimatorCondition) {
  t.Field("parameter", &AnimatorCondition::parameter);
  t.Field("mode", &AnimatorCondition::mode);
  t.Field("threshold", &AnimatorCondition::threshold);
}
TY_REGISTER(BlendMotion) {
  t.Field("clip", &BlendMotion::clip);
  t.Field("threshold", &BlendMotion::threshold);
  t.Field("timeScale", &BlendMotion::timeScale);
}
TY_REGISTER(AnimatorState) {
  t.Field("name", &AnimatorState::name);
  t.Field("tag", &AnimatorState::tag);
  t.Field("clip", &AnimatorState::clip);
  t.Field("speed", &AnimatorState::speed);
  t.Field("loop", &AnimatorState::loop);
  t.Field("blendParameter", &AnimatorState::blendParameter);
  t.Field("motions", &AnimatorState::motions);
}
// Both ends are stored as state names and looked up when used, so renaming a state means changing
// its transitions too.
TY_REGISTER(AnimatorTransition) {
  t.Field("from", &AnimatorTransition::from);
  t.Field("to", &AnimatorTransition::to);
  t.Field("duration", &AnimatorTransition::duration);
  t.Field("offset", &AnimatorTransition::offset);
  t.Field("hasExitTime", &AnimatorTransition::hasExitTime);
  t.Field("exitTime", &AnimatorTransition::exitTime);
  t.Field("conditions", &AnimatorTransition::conditions);
}
TY_REGISTER(AnimatorController) {
  t.Base<DataAsset>();
  t.Field("defaultState", &AnimatorController::defaultState);
  t.Field("parameters", &AnimatorController::parameters);
  t.Field("states", &AnimatorController::states);
  t.Field("transitions", &AnimatorController::transitions);
}
// Only settings are registered. Parameter values, playback and bindings are left out and rebuilt
// by Init and Bind.
TY_REGISTER(Animator) {
  t.Base<Component>();
  t.Field("controller", &Animator::controller);
  t.Field("updateMode", &Animator::updateMode);
  t.Field("applyRootMotion", &Animator::applyRootMotion);
  t.Field("speed", &Animator::speed);
  t.Method("Rebind", &Animator::Rebind);
}

}  // namespace ty
