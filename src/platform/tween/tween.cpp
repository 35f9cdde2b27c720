// Index of this file (sections are marked "// ---- name ----"):
//   the core        a tween's state and playhead: cycles, nested tweens, finishing and killing
//   pooling         ended cores kept for the next tween; the value tweens and shake paths
//   handles         what TweenHandle's chained settings do
//   sequences       Append, Join, Insert and the sequence's checks
//   factories       the DO... tweens of positions, rotations, colours, values and shakes
//   the system      the per-frame update and the engine's list of tweens

#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "platform/core/block_pool.h"
#include "platform/core/log.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace ty {

// ---- the core ----

namespace detail {

// Items are kept sorted by start, in seconds of the sequence's own cycle. Only callbacks use
// fired; a nested tween's progress is in its own core.
struct SeqItem {
  double start = 0;
  std::shared_ptr<TweenCore> tween;  // none: a callback
  std::function<void()> callback;
  bool fired = false;
};

// The state shared by a tween's handles, the system's list and, once nested, the sequence that
// holds it. A killed core stays valid for its handles, which then find IsActive() false.
struct TweenCore {
  bool isSequence = false;
  bool killed = false, started = false, complete = false, paused = false, inSequence = false;
  // Tells a tween that never had a target from one whose target is gone: in both cases the Ref is
  // empty, but only the second must end the tween.
  bool hasTarget = false;
  Ref<Object> target;
  int createdFrame = -1;

  double duration = 0;  // one cycle
  int loops = 1;        // -1: endless
  LoopType loopType = LoopType::Restart;
  // Seconds still to wait before the first cycle. The wait is part of neither duration nor
  // position.
  double delayLeft = 0;
  bool realTime = false;
  Ease ease = Ease::OutQuad;
  std::shared_ptr<AnimationCurve> curve;

  // For two full cycles of 0.5 s and 0.2 s of the third, position is 1.2, cycle is 2 and cyclePos
  // is 0.2.
  double position = 0;  // played, all cycles
  int cycle = 0;
  double cyclePos = 0;  // played in this cycle
  // Set when a restarting sequence crosses a cycle end. ApplyCycle does the rewind later, just
  // before it shows the new cycle.
  bool needsRewind = false;

  std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;
  // Tweens: read the start value; set the value at interpolation factor k (0 start, 1 end).
  std::function<void()> startup;
  // k may leave 0..1: Back and Elastic overshoot, and Incremental loops add whole cycles, so
  // setters must extrapolate.
  std::function<void(float k)> set;
  // What the tween's own callbacks work on (they point into it, so that they fit in place).
  std::shared_ptr<void> state;
  // Sequences.
  std::vector<SeqItem> items;
  double lastInsert = 0;
};

}  // namespace detail

using detail::SeqItem;
using detail::TweenCore;

namespace {

// Slack in seconds for comparing playheads: summed frame times rarely land exactly on a cycle end
// or an item's start.
constexpr double kEps = 1e-6;

int Loops(const TweenCore& c) { return c.loops == 0 ? 1 : c.loops; }

// Length of all the cycles without the delay: 0.5 s with 3 loops gives 1.5. Endless tweens give
// infinity, so callers that subtract or seek must handle them apart.
double TotalLength(const TweenCore& c) {
  return c.loops < 0 ? std::numeric_limits<double>::infinity() : c.duration * Loops(c);
}

void Call(const std::function<void()>& fn) {
  if (fn) {
    auto copy = fn;  // the callback may replace or clear its own slot
    copy();
  }
}

// A sequence counts as dead as soon as one nested tween has lost its target, at whatever depth, so
// the whole sequence ends with it.
bool TargetDead(const TweenCore& c) {
  if (c.hasTarget && !c.target) return true;
  for (auto& it : c.items)
    if (it.tween && TargetDead(*it.tween)) return true;
  return false;
}

// Drops every callback so that handles captured in them do not keep the tween alive.
void Release(TweenCore& c) {
  c.onStart = c.onUpdate = c.onStepComplete = c.onComplete = c.onKill = nullptr;
  c.startup = nullptr;
  c.set = nullptr;
  for (auto& it : c.items) {
    it.callback = nullptr;
    if (it.tween) Release(*it.tween);
  }
  c.items.clear();
}

// The start value is read when the tween first plays, not when it is made, so a tween appended to
// a sequence starts from where the earlier ones left the object. The flag is set first so that a
// callback that gets back here cannot start it twice.
void Startup(TweenCore& c, bool callbacks) {
  if (c.started) return;
  c.started = true;
  if (c.startup) c.startup();
  if (callbacks) Call(c.onStart);
}

// Turns a forward position into the one shown. Odd Yoyo cycles run backwards: with a duration of
// 2, position 0.5 of cycle 1 shows 1.5.
double Visible(const TweenCore& c, int cycle, double p) {
  return c.loopType == LoopType::Yoyo && (cycle % 2) == 1 ? c.duration - p : p;
}

// Only the input is clamped; the result may overshoot. Ease::Custom without a curve falls through
// to EaseValue.
float Shape(const TweenCore& c, double frac) {
  float f = float(std::clamp(frac, 0.0, 1.0));
  if (c.ease == Ease::Custom && c.curve) return c.curve->Evaluate(f);
  return EaseValue(c.ease, f);
}

void GotoNested(TweenCore& n, double t, bool callbacks);
void Advance(TweenCore& c, double dt, bool callbacks);

// Leaves started set, so a replay keeps the start value first read and does not raise OnStart
// again.
void ResetPlayhead(TweenCore& c) {
  c.position = 0;
  c.cycle = 0;
  c.cyclePos = 0;
  c.complete = false;
  c.needsRewind = false;
}

// Back to the start of a cycle without callbacks: nested tweens show their start values again.
void RewindItems(TweenCore& s) {
  // Last to first, so that where several tweens drive the same property, the earliest one writes
  // last and its start value is what stays.
  for (auto it = s.items.rbegin(); it != s.items.rend(); ++it) {
    it->fired = false;
    // A tween that never started has no start value to show yet.
    if (!it->tween || !it->tween->started) continue;
    TweenCore& n = *it->tween;
    if (n.isSequence) {
      RewindItems(n);
      ResetPlayhead(n);
    } else {
      GotoNested(n, 0, false);
    }
  }
}

// A sequence's visible playhead moving from `from` to `to` (either way) within one cycle.
void ApplyRange(TweenCore& s, double from, double to, bool callbacks) {
  // Forward, items are brought up to `to` in start order, so a long frame that jumps over several
  // tweens still takes each to its end before the next one reads its start value.
  if (to >= from) {
    for (size_t i = 0; i < s.items.size() && !s.killed; ++i) {
      SeqItem& it = s.items[i];
      if (it.start > to + kEps) continue;
      if (!it.tween) {
        if (!it.fired) {
          // Marked even when callbacks are off, so that a silent replay counts the callback as
          // passed.
          it.fired = true;
          if (callbacks) Call(it.callback);
        }
        continue;
      }
      TweenCore& n = *it.tween;
      double len = TotalLength(n);
      // For an item at 1 that lasts 0.5, a playhead at 1.2 gives 0.2 and one at 3 gives 0.5, its
      // end.
      double local = std::clamp(to - it.start, 0.0, len);
      if (local >= len - kEps) local = len;
      if (n.started && n.complete && local >= len) continue;
      // Nothing moved, so nothing is written; but a tween standing at its end without being marked
      // complete still goes on, to be completed.
      if (n.started && local == n.position && !(local >= len && !n.complete)) continue;
      GotoNested(n, local, callbacks);
    }
  } else {
    // Backwards, the later items are undone first, so the earlier ones have the last word on a
    // property they share.
    for (size_t i = s.items.size(); i-- > 0 && !s.killed;) {
      SeqItem& it = s.items[i];
      if (!it.tween) {
        // Going back, only callbacks inside the range crossed may fire; those before it are still
        // ahead of the playhead.
        if (!it.fired && it.start >= to - kEps && it.start <= from + kEps) {
          it.fired = true;
          if (callbacks) Call(it.callback);
        }
        continue;
      }
      TweenCore& n = *it.tween;
      if (!n.started) continue;
      // An item the playhead has left behind clamps to 0 and so returns to its start value.
      double local = std::clamp(to - it.start, 0.0, TotalLength(n));
      if (local != n.position) GotoNested(n, local, false);
    }
  }
}

// Shows a cycle's playhead moving from fromP to toP (forward positions in that cycle).
void ApplyCycle(TweenCore& c, int cycle, double fromP, double toP, bool callbacks) {
  if (c.isSequence) {
    if (c.needsRewind) {
      RewindItems(c);
      c.needsRewind = false;
    }
    double d = c.duration;
    double v0 = Visible(c, cycle, fromP), v1 = Visible(c, cycle, toP);
    // Easing a sequence bends its time. With InQuad and a duration of 4, moving from 1 to 2
    // becomes 0.25 to 1. An ease that overshoots can turn the range round, which is why ApplyRange
    // goes by the values and not by the loop type.
    if (c.ease != Ease::Linear && d > 0) {
      v0 = Shape(c, v0 / d) * d;
      v1 = Shape(c, v1 / d) * d;
    }
    ApplyRange(c, v0, v1, callbacks);
    return;
  }
  double v = Visible(c, cycle, toP);
  // A zero-length cycle has no fraction to ease, so it shows its end: 1, or 0 for an odd Yoyo
  // cycle, which ends at the start value.
  float k = c.duration > 0 ? Shape(c, v / c.duration) : (c.loopType == LoopType::Yoyo && cycle % 2 ? 0.f : 1.f);
  // Halfway through cycle 2 a linear tween gets 2.5, so going from 0 to 10 it shows 25. Sequences
  // have returned above, so for them Incremental loops like Restart.
  if (c.loopType == LoopType::Incremental) k += float(cycle);
  if (c.set) c.set(k);
}

void NextCycle(TweenCore& c) {
  c.cycle++;
  c.cyclePos = 0;
  if (c.isSequence) {
    if (c.loopType == LoopType::Yoyo) {
      // A Yoyo sequence turns round where it stands, so nothing is rewound; the callbacks are only
      // armed again for the way back.
      for (auto& it : c.items) it.fired = false;
    } else {
      c.needsRewind = true;  // shown at the end of the last cycle until the playhead moves on
    }
  }
}

// Plays forward by dt through as many cycle ends as it crosses.
void Advance(TweenCore& c, double dt, bool callbacks) {
  if (c.complete || c.killed) return;
  double d = c.duration;
  if (d <= 0) {
    // Zero length: each cycle happens at once (an endless one once per update).
    int guard = 0;
    // Stops after one pass when endless, since the loop condition needs loops >= 0; the guard
    // bounds a huge finite count.
    do {
      ApplyCycle(c, c.cycle, 0, 0, callbacks);
      if (callbacks) Call(c.onStepComplete);
      if (c.loops >= 0 && c.cycle + 1 >= Loops(c)) {
        c.complete = true;
        return;
      }
      NextCycle(c);
    } while (c.loops >= 0 && !c.killed && ++guard < 100000);
    return;
  }
  // The time left over from a delay can be a hair below zero, so it is clamped here.
  double remaining = std::max(0.0, dt);
  int guard = 0;
  while (!c.killed) {
    double room = d - c.cyclePos;
    // Within kEps of the end counts as the end; rounding would otherwise leave a sliver of the
    // cycle for the next frame.
    if (remaining + kEps < room) {
      double np = c.cyclePos + remaining;
      ApplyCycle(c, c.cycle, c.cyclePos, np, callbacks);
      c.cyclePos = np;
      c.position += remaining;
      return;
    }
    ApplyCycle(c, c.cycle, c.cyclePos, d, callbacks);
    // With a duration of 1, 0.75 played and 0.5 to go, 0.25 ends this cycle and 0.25 carries into
    // the next. After the last cycle the rest is dropped.
    remaining = std::max(0.0, remaining - room);
    c.position += room;
    c.cyclePos = d;
    // Neither cycle nor complete has moved on yet, so CompletedLoops() called in here does not
    // count the cycle just ending, while Elapsed(false) gives its full length.
    if (callbacks) Call(c.onStepComplete);
    if (c.loops >= 0 && c.cycle + 1 >= Loops(c)) {
      c.complete = true;
      return;
    }
    NextCycle(c);
    // With no time left, the new cycle is not shown yet and the end of the old one stays visible
    // for this frame. The guard drops the rest of a step that spans a huge number of tiny cycles.
    if (remaining <= kEps || ++guard > 100000) return;
  }
}

// Puts a tween inside a sequence at local time t (its own loops included).
void GotoNested(TweenCore& n, double t, bool callbacks) {
  Startup(n, callbacks);
  bool wasComplete = n.complete;
  double total = TotalLength(n);
  t = std::clamp(t, 0.0, total);
  if (n.isSequence) {
    // Advance only goes forward, so going back means rewinding to 0 and replaying up to t in
    // silence.
    if (t + kEps < n.position) {
      RewindItems(n);
      ResetPlayhead(n);
      Advance(n, t, false);
    } else {
      Advance(n, t - n.position, callbacks);
    }
  } else if (n.duration <= 0 || t >= total - kEps) {
    // The end needs its own case: for 3 cycles of 0.5 at t = 1.5, floor would give cycle 3 at
    // position 0, the start value. This gives cycle 2 at 0.5 instead.
    n.cycle = Loops(n) - 1;
    n.cyclePos = n.duration;
    n.position = total;
    ApplyCycle(n, n.cycle, 0, n.duration, false);
    n.complete = true;
  } else {
    // For cycles of 0.5, t = 1.2 falls in cycle 2 at position 0.2.
    n.cycle = int(std::floor(t / n.duration));
    n.cyclePos = t - n.cycle * n.duration;
    n.position = t;
    n.complete = false;
    ApplyCycle(n, n.cycle, n.cyclePos, n.cyclePos, false);
  }
  // Raised on the change to complete. When the sequence loops and rewinds the tween, complete is
  // cleared, so OnComplete comes again in the next cycle.
  if (callbacks && n.complete && !wasComplete) Call(n.onComplete);
}

// The tween still counts as active while OnComplete runs. Marking it killed before OnKill keeps a
// Kill() from that callback from raising it again.
void Finish(TweenCore& c) {
  if (c.killed) return;
  Call(c.onComplete);
  if (c.killed) return;  // the completion killed it (and ran OnKill) itself
  c.killed = true;
  Call(c.onKill);
}

// Only marks the core and runs the callbacks; the next AfterLate pass clears it and takes it off
// the list. Completing ignores what is left of the delay, and with a dead target it becomes a
// plain kill.
void KillCore(TweenCore& c, bool complete) {
  if (c.killed) return;
  if (c.inSequence) {
    Log::Warn("tween: a tween inside a sequence lives and dies with its sequence");
    return;
  }
  if (complete && !c.complete && !TargetDead(c)) {
    Startup(c, true);
    // An endless tween has no final end to play to, so it goes to the end of its current cycle.
    if (c.loops < 0) {
      ApplyCycle(c, c.cycle, c.cyclePos, c.duration, true);
      c.cyclePos = c.duration;
      c.complete = true;
    } else {
      Advance(c, TotalLength(c) - c.position, true);
      // Advance may stop at its guard before the last cycle, so completion is set here in any
      // case.
      c.complete = true;
    }
    Finish(c);
    return;
  }
  c.killed = true;
  Call(c.onKill);
}

// Passing a GameObject also finds tweens that target one of its components. A match on a nested
// tween returns true for the sequence, so killing by target ends the whole sequence.
bool Matches(const TweenCore& c, const Object* target) {
  const Object* o = c.target.Get();
  if (o && o == target) return true;
  if (auto* comp = Cast<Component>(o); comp && comp->gameObject() == target) return true;
  for (auto& it : c.items)
    if (it.tween && Matches(*it.tween, target)) return true;
  return false;
}

// ---- pooling ----

// Tweens are made and ended all through play (every slide of a panel makes two): ended cores wait
// here, with their sequence list's room, for the next tween.
struct CorePool {
  // Owns the cores in it. They have already been reset, apart from the capacity of their items.
  std::vector<TweenCore*> spare;
};
CorePool& Cores() {
  static CorePool* pool = new CorePool();  // never destroyed: cores may end after static destruction
  return *pool;
}

// The deleter of the shared pointers from MakeCore, run when the last handle, list entry or
// sequence item lets go. The vector is moved out and back because assigning a new TweenCore would
// lose its capacity.
void RecycleCore(TweenCore* c) {
  std::vector<SeqItem> items = std::move(c->items);
  items.clear();  // ends the nested tweens, which come back here too
  *c = TweenCore();
  c->items = std::move(items);
  CorePool& pool = Cores();
  // The core goes into the pool last, once it is reset: clearing it can end other tweens, which
  // come through here too.
  if (pool.spare.size() < 256) pool.spare.push_back(c);
  else delete c;
}

std::shared_ptr<TweenCore> MakeCore() {
  CorePool& pool = Cores();
  TweenCore* c = nullptr;
  if (pool.spare.empty()) c = new TweenCore();
  else {
    c = pool.spare.back();
    pool.spare.pop_back();
  }
  return std::shared_ptr<TweenCore>(c, RecycleCore, block_pool::Allocator<TweenCore>{});
}

// Tween state from the block pool; the callbacks hold a plain pointer to it, which the core keeps.
template <class S>
S* NewState(TweenCore& c, S init) {
  // Moving the shared pointer into the core does not move the object, so the raw pointer stays
  // good as long as c.state holds it.
  auto st = std::allocate_shared<S>(block_pool::Allocator<S>{}, std::move(init));
  S* raw = st.get();
  c.state = std::move(st);
  return raw;
}

Engine* EngineOrError() {
  Engine* e = Engine::Current();
  if (!e) Log::Error("tween: no engine is running; the tween does nothing");
  return e;
}

std::shared_ptr<TweenCore> NewCore(Object* target, float duration, bool sequence = false) {
  auto c = MakeCore();
  c->isSequence = sequence;
  c->ease = sequence ? Ease::Linear : Ease::OutQuad;
  // NaN, infinite and negative durations become 0, and such a tween reaches its end in its first
  // update.
  c->duration = std::isfinite(duration) ? std::max(0.0, double(duration)) : 0.0;
  if (target) {
    c->hasTarget = true;
    c->target = target;
  }
  Engine* e = EngineOrError();
  if (!e) {
    // Without an engine the caller still gets a usable handle: the chained settings work on a
    // killed core that no system updates.
    c->killed = true;
    return c;
  }
  c->createdFrame = e->clock.frameCount;
  // Each new tween is listed, even one about to go into a sequence; Insert marks it and the next
  // pass drops it from the list.
  TweenSystem::Of(*e).Add(c);
  return c;
}

// Gives factories a handle that is already killed, so a missing target is logged and the chained
// calls after it do no harm.
TweenHandle Dead(const char* what) {
  Log::Error("tween: {} has no target", what);
  auto c = MakeCore();
  c->killed = true;
  return TweenHandle(c);
}

// A tween of a value read from and written to a target.
template <class V, class T, class Lerp>
TweenHandle ValueTween(T* target, float duration, std::function<V(T*)> get, std::function<void(T*, V)> put, V to,
                       Lerp lerp) {
  auto c = NewCore(target, duration);
  struct State {
    V from;
    Ref<T> ref;
    std::function<V(T*)> get;
    std::function<void(T*, V)> put;
    V to;
    Lerp lerp;
  };
  // The target is held as a Ref and looked up on each call, so reads and writes are skipped once
  // it is gone.
  State* st = NewState(*c, State{V{}, Ref<T>(target), std::move(get), std::move(put), to, lerp});
  c->startup = [st] {
    if (T* t = st->ref.Get()) st->from = st->get(t);
  };
  c->set = [st](float k) {
    if (T* t = st->ref.Get()) st->put(t, st->lerp(st->from, st->to, k));
  };
  return TweenHandle(c);
}

// k is not clamped, which overshooting eases and Incremental loops rely on.
Vec3 LerpV3(Vec3 a, Vec3 b, float k) { return a + (b - a) * k; }
Vec2 LerpV2(Vec2 a, Vec2 b, float k) { return a + (b - a) * k; }
// glm::slerp takes the short way round: a turn of 270 degrees is made as 90 the other way.
Quat SlerpQ(Quat a, Quat b, float k) { return glm::normalize(glm::slerp(a, b, k)); }

// The points a shake passes through (offsets from the start) and when it reaches each (0..1).
struct ShakePath {
  std::vector<Vec3> points;
  std::vector<float> ends;
  // Straight lines from zero offset through the points. With points A and 0 reached at 0.5 and 1,
  // k = 0.75 gives half of A. The last segment takes whatever k is left, and an empty path gives
  // no offset.
  Vec3 At(float k) const {
    k = Clamp01(k);
    float start = 0;
    Vec3 prev(0);
    for (size_t i = 0; i < points.size(); ++i) {
      if (k <= ends[i] || i + 1 == points.size()) {
        float span = ends[i] - start;
        float u = span > 1e-9f ? Clamp01((k - start) / span) : 1.f;
        return prev + (points[i] - prev) * u;
      }
      start = ends[i];
      prev = points[i];
    }
    return Vec3(0);
  }
};

ShakePath MakeShake(std::mt19937& rng, float duration, Vec3 strength, int vibrato, float randomness, bool fadeOut) {
  ShakePath p;
  // Vibrato is points per second: 10 over 0.5 s makes 5. At least 2 are made, which also keeps n -
  // 1 below from being zero.
  int n = std::max(2, int(float(std::max(vibrato, 0)) * duration));
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  auto randomUnit = [&] {
    for (int tries = 0; tries < 16; ++tries) {
      Vec3 v(u(rng), u(rng), u(rng));
      float l = glm::length(v);
      // Points outside the unit sphere are dropped so that the cube's corners are not favoured,
      // and very short ones so that the division stays sound.
      if (l > 0.1f && l <= 1) return v / l;
    }
    return Vec3(1, 0, 0);
  };
  float spread = Clamp(randomness, 0.f, 180.f) / 90.f;
  Vec3 dir = randomUnit();
  float total = 0;
  std::vector<float> weights;
  for (int i = 0; i < n; ++i) {
    // Each swing goes back against the last one, plus a random part. Randomness 0 swings along one
    // line; 90 adds a random vector as long as the swing itself.
    if (i > 0) dir = Normalized(-dir + randomUnit() * spread);
    if (glm::length(dir) < 0.5f) dir = randomUnit();
    // With 5 points the strength falls as 1, 0.75, 0.5, 0.25, 0.
    float decay = fadeOut ? 1.f - float(i) / float(n - 1) : 1.f;
    // The last point is zero, so the shake ends where it began. Strength works per axis: a zero
    // component keeps that axis still.
    p.points.push_back(i + 1 == n ? Vec3(0) : dir * strength * decay);
    // With 4 fading points the weights 1, 2, 3, 4 make the ends 0.1, 0.3, 0.6 and 1.
    float w = fadeOut ? float(i + 1) : 1.f;  // fading shakes slow down
    weights.push_back(w);
    total += w;
  }
  float acc = 0;
  for (float w : weights) {
    acc += w / total;
    p.ends.push_back(acc);
  }
  // Removes the rounding error of the running sum.
  p.ends.back() = 1;
  return p;
}

TweenHandle Shake(Transform* t, float duration, Vec3 strength, int vibrato, float randomness, bool fadeOut,
                  bool rotation) {
  if (!t) return Dead(rotation ? "ShakeRotation" : "ShakePosition");
  auto c = NewCore(t, duration);
  // The path already has its own timing in ends; another ease would distort it.
  c->ease = Ease::Linear;
  struct State {
    Quat rot{1, 0, 0, 0};
    Vec3 pos{0};
    ShakePath path;
    Ref<Transform> ref;
    float duration;
    Vec3 strength;
    int vibrato;
    float randomness;
    bool fadeOut, rotation;
  };
  State* st = NewState(*c, State{Quat(1, 0, 0, 0), Vec3(0), ShakePath{}, Ref<Transform>(t), duration, strength, vibrato,
                                 randomness, fadeOut, rotation});
  c->startup = [st] {
    if (Transform* tr = st->ref.Get()) {
      st->rot = tr->LocalRotation();
      st->pos = tr->LocalPosition();
    }
    // The path is drawn when the shake starts and then kept, so looping it repeats the same
    // movement.
    st->path = MakeShake(TweenSystem::Of(Engine::Get()).ShakeRandom(), st->duration, st->strength, st->vibrato,
                         st->randomness, st->fadeOut);
  };
  c->set = [st](float k) {
    Transform* tr = st->ref.Get();
    if (!tr) return;
    Vec3 off = st->path.At(k);
    // Offsets are applied to the pose read at the start, not to the current one, so they do not
    // add up; other changes to the same property during the shake are overwritten.
    if (st->rotation) tr->SetLocalRotation(glm::normalize(st->rot * Euler(off)));
    else tr->SetLocalPosition(st->pos + off);
  };
  return TweenHandle(c);
}

// In start order, after the items that start at the same time (as a stable sort would put it,
// without the sort's scratch buffer).
void InsertItem(std::vector<SeqItem>& items, SeqItem item) {
  // ApplyRange plays items in list order, so ties must keep the order they were added: a callback
  // appended at the moment a tween ends comes after items already at that time.
  auto at = std::upper_bound(items.begin(), items.end(), item.start,
                             [](double start, const SeqItem& it) { return start < it.start; });
  items.insert(at, std::move(item));
}

bool CheckSequence(const std::shared_ptr<TweenCore>& s) {
  if (!s || !s->isSequence) {
    Log::Error("tween: only a sequence takes other tweens");
    return false;
  }
  // Only a warning: the change is still made.
  if (s->started) Log::Warn("tween: a sequence is changed after it started playing");
  return true;
}

}  // namespace

// ---- handles ----

bool TweenHandle::IsActive() const { return core_ && !core_->killed; }
// A tween waiting out its delay counts as playing.
bool TweenHandle::IsPlaying() const { return IsActive() && !core_->paused && !core_->complete; }

TweenHandle& TweenHandle::SetEase(Ease e) {
  if (core_) core_->ease = e;
  return *this;
}
TweenHandle& TweenHandle::SetEase(const AnimationCurve& curve) {
  if (core_) {
    core_->ease = Ease::Custom;
    // Works on a copy, so later edits to the caller's curve do not reach the tween.
    core_->curve = std::make_shared<AnimationCurve>(curve);
  }
  return *this;
}
TweenHandle& TweenHandle::SetUpdate(bool realTime) {
  if (core_) core_->realTime = realTime;
  return *this;
}
// Negative counts become -1, endless, and 0 becomes 1. Set loops and delay before the tween goes
// into a sequence: Insert reads them once to place it and to work out the sequence's length.
TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (core_) {
    core_->loops = loops < 0 ? -1 : std::max(loops, 1);
    core_->loopType = type;
  }
  return *this;
}
TweenHandle& TweenHandle::SetDelay(float s) {
  if (core_) core_->delayLeft = std::isfinite(s) ? std::max(0.f, s) : 0.f;
  return *this;
}
// Sets which object's death ends the tween and which one Tween::Kill finds it by. It does not
// change the object a factory's tween writes to. Null means no target, not a dead one.
TweenHandle& TweenHandle::SetTarget(Object* o) {
  if (core_) {
    core_->target = o;
    core_->hasTarget = o != nullptr;
  }
  return *this;
}
TweenHandle& TweenHandle::OnStart(std::function<void()> fn) {
  if (core_) core_->onStart = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::OnUpdate(std::function<void()> fn) {
  if (core_) core_->onUpdate = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::OnStepComplete(std::function<void()> fn) {
  if (core_) core_->onStepComplete = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
  if (core_) core_->onComplete = std::move(fn);
  return *this;
}
TweenHandle& TweenHandle::OnKill(std::function<void()> fn) {
  if (core_) core_->onKill = std::move(fn);
  return *this;
}

void TweenHandle::Kill(bool complete) {
  if (core_) KillCore(*core_, complete);
}
void TweenHandle::Pause() {
  // AfterLate reads this for tweens on the system's list; nested ones follow their sequence's
  // playhead regardless.
  if (core_) core_->paused = true;
}
void TweenHandle::Play() {
  if (core_) core_->paused = false;
}

float TweenHandle::Duration(bool includeLoops) const {
  if (!core_) return 0;
  return float(includeLoops ? TotalLength(*core_) : core_->duration);
}
float TweenHandle::Elapsed(bool includeLoops) const {
  if (!core_) return 0;
  return float(includeLoops ? core_->position : core_->cyclePos);
}
int TweenHandle::CompletedLoops() const {
  if (!core_) return 0;
  // cycle stays at the last index when a tween completes (2 after 3 loops), so the full count is
  // given instead.
  return core_->complete ? Loops(*core_) : core_->cycle;
}

// ---- sequences ----

TweenSequence& TweenSequence::Insert(float at, const TweenHandle& t) {
  if (!CheckSequence(core_)) return *this;
  auto n = t.Core();
  if (!n || n->killed || n->inSequence || n == core_) {
    Log::Error("tween: a sequence takes only a live tween that is in no other sequence");
    return *this;
  }
  if (n->loops < 0) {
    Log::Warn("tween: an endless tween inside a sequence plays once");
    n->loops = 1;
  }
  // From here the sequence drives the tween, and its item keeps it alive once the system has
  // dropped it.
  n->inSequence = true;
  // The delay becomes part of the start: at 1 with a delay of 0.5 it starts at 1.5, and a later
  // Join lines up with 1.5.
  double start = std::max(0.0, double(at)) + n->delayLeft;
  n->delayLeft = 0;
  InsertItem(core_->items, SeqItem{start, n, nullptr, false});
  core_->lastInsert = start;
  // Measured now and not again, so an inner sequence must be filled before it is inserted.
  core_->duration = std::max(core_->duration, start + TotalLength(*n));
  return *this;
}

// The end is the current duration, with intervals and late callbacks included.
TweenSequence& TweenSequence::Append(const TweenHandle& t) {
  if (!core_) return *this;
  return Insert(float(core_->duration), t);
}

// Starts with the tween inserted last. After appending A (1 s) and B (2 s), joining C starts it at
// 1 beside B. Callbacks do not move this point.
TweenSequence& TweenSequence::Join(const TweenHandle& t) {
  if (!core_) return *this;
  return Insert(float(core_->lastInsert), t);
}

TweenSequence& TweenSequence::Prepend(const TweenHandle& t) {
  if (!CheckSequence(core_)) return *this;
  auto n = t.Core();
  if (!n || n->killed || n->inSequence) return Insert(0, t);  // reports the error
  double len = TotalLength(*n) + n->delayLeft;
  // Makes room for the delay and all loops. Prepending 0.5 s with a delay of 0.5 moves items at 0
  // and 1 to 1 and 2; Insert then puts the new one at 0.5, and a following Join goes beside it.
  for (auto& it : core_->items) it.start += len;
  core_->duration += len;
  return Insert(0, t);
}

TweenSequence& TweenSequence::AppendInterval(float s) {
  // Silence needs no item: the longer duration makes the next Append start later.
  if (CheckSequence(core_) && std::isfinite(s)) core_->duration += std::max(0.f, s);
  return *this;
}

TweenSequence& TweenSequence::PrependInterval(float s) {
  if (!CheckSequence(core_) || !std::isfinite(s) || s <= 0) return *this;
  for (auto& it : core_->items) it.start += s;
  core_->duration += s;
  // Moved with the items so that a following Join still meets the same tween.
  core_->lastInsert += s;
  return *this;
}

TweenSequence& TweenSequence::InsertCallback(float at, std::function<void()> fn) {
  if (!CheckSequence(core_)) return *this;
  double start = std::max(0.0, double(at));
  // lastInsert is left alone, so Join still refers to the last tween and not to this callback.
  InsertItem(core_->items, SeqItem{start, nullptr, std::move(fn), false});
  core_->duration = std::max(core_->duration, start);
  return *this;
}

TweenSequence& TweenSequence::AppendCallback(std::function<void()> fn) {
  if (!core_) return *this;
  return InsertCallback(float(core_->duration), std::move(fn));
}

TweenSequence& TweenSequence::PrependCallback(std::function<void()> fn) { return InsertCallback(0, std::move(fn)); }

// ---- factories ----

TweenHandle Tween::Move(Transform* t, Vec3 to, float duration) {
  if (!t) return Dead("Move");
  return ValueTween<Vec3, Transform>(
      t, duration, [](Transform* x) { return x->Position(); }, [](Transform* x, Vec3 v) { x->SetPosition(v); }, to,
      LerpV3);
}

TweenHandle Tween::LocalMove(Transform* t, Vec3 to, float duration) {
  if (!t) return Dead("LocalMove");
  return ValueTween<Vec3, Transform>(
      t, duration, [](Transform* x) { return x->LocalPosition(); },
      [](Transform* x, Vec3 v) { x->SetLocalPosition(v); }, to, LerpV3);
}

// Snapping rounds only the value written; the interpolation stays exact, so rounding errors do not
// build up.
TweenHandle Tween::AnchorPos(ui::RectTransform* rt, Vec2 to, float duration, bool snapping) {
  if (!rt) return Dead("AnchorPos");
  return ValueTween<Vec2, ui::RectTransform>(
      rt, duration, [](ui::RectTransform* x) { return x->AnchoredPosition(); },
      [snapping](ui::RectTransform* x, Vec2 v) { x->SetAnchoredPosition(snapping ? glm::round(v) : v); }, to, LerpV2);
}

TweenHandle Tween::Rotate(Transform* t, Vec3 eulerTo, float duration) {
  if (!t) return Dead("Rotate");
  return ValueTween<Quat, Transform>(
      t, duration, [](Transform* x) { return x->Rotation(); }, [](Transform* x, Quat q) { x->SetRotation(q); },
      Euler(eulerTo), SlerpQ);
}

TweenHandle Tween::LocalRotate(Transform* t, Vec3 eulerTo, float duration) {
  return LocalRotate(t, Euler(eulerTo), duration);
}

TweenHandle Tween::LocalRotate(Transform* t, Quat to, float duration) {
  if (!t) return Dead("LocalRotate");
  return ValueTween<Quat, Transform>(
      t, duration, [](Transform* x) { return x->LocalRotation(); },
      [](Transform* x, Quat q) { x->SetLocalRotation(q); }, glm::normalize(to), SlerpQ);
}

TweenHandle Tween::Scale(Transform* t, Vec3 to, float duration) {
  if (!t) return Dead("Scale");
  return ValueTween<Vec3, Transform>(
      t, duration, [](Transform* x) { return x->LocalScale(); }, [](Transform* x, Vec3 v) { x->SetLocalScale(v); }, to,
      LerpV3);
}

TweenHandle Tween::Scale(ui::RectTransform* rt, float to, float duration) {
  if (!rt) return Dead("Scale");
  // The tween's recorded target is rt->transform(), not rt.
  return Scale(rt->transform(), Vec3(to), duration);
}

TweenHandle Tween::ShakeRotation(Transform* t, float duration, Vec3 strength, int vibrato, float randomness,
                                 bool fadeOut) {
  return Shake(t, duration, strength, vibrato, randomness, fadeOut, true);
}

TweenHandle Tween::ShakePosition(Transform* t, float duration, Vec3 strength, int vibrato, float randomness,
                                 bool fadeOut) {
  return Shake(t, duration, strength, vibrato, randomness, fadeOut, false);
}

TweenHandle Tween::Fade(ui::CanvasGroup* g, float to, float duration) {
  if (!g) return Dead("Fade");
  return ValueTween<float, ui::CanvasGroup>(
      g, duration, [](ui::CanvasGroup* x) { return x->alpha; }, [](ui::CanvasGroup* x, float a) { x->alpha = a; }, to,
      [](float a, float b, float k) { return a + (b - a) * k; });
}

// Writes alpha alone. ColorTo also writes alpha, so with both on one graphic the one updated later
// in the frame decides it.
TweenHandle Tween::Fade(ui::Graphic* g, float to, float duration) {
  if (!g) return Dead("Fade");
  return ValueTween<float, ui::Graphic>(
      g, duration, [](ui::Graphic* x) { return x->color.a; }, [](ui::Graphic* x, float a) { x->color.a = a; }, to,
      [](float a, float b, float k) { return a + (b - a) * k; });
}

TweenHandle Tween::ColorTo(ui::Graphic* g, Color to, float duration) {
  if (!g) return Dead("ColorTo");
  return ValueTween<Color, ui::Graphic>(
      g, duration, [](ui::Graphic* x) { return x->color; }, [](ui::Graphic* x, Color c) { x->color = c; }, to,
      [](Color a, Color b, float k) {
        return Color(a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k);
      });
}

TweenHandle Tween::To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration) {
  // No target, so nothing watches the objects the functions capture; SetTarget ties the tween to
  // one. Without a getter it starts from 0.
  auto c = NewCore(nullptr, duration);
  struct State {
    float from;
    std::function<float()> getter;
    std::function<void(float)> setter;
    float to;
  };
  State* st = NewState(*c, State{0.f, std::move(getter), std::move(setter), to});
  c->startup = [st] {
    if (st->getter) st->from = st->getter();
  };
  c->set = [st](float k) {
    if (st->setter) st->setter(st->from + (st->to - st->from) * k);
  };
  return TweenHandle(c);
}

// Fill it before this frame's AfterLate: an empty sequence has zero length and ends at its first
// update.
TweenSequence Tween::Sequence() { return TweenSequence(NewCore(nullptr, 0, true)); }

// Looks the system up without creating one, and returns how many top-level tweens were ended.
int Tween::Kill(Object* target, bool complete) {
  Engine* e = Engine::Current();
  auto* sys = e ? e->GetSystem<TweenSystem>() : nullptr;
  return sys ? sys->Kill(target, complete) : 0;
}

void Tween::KillAll(bool complete) {
  Engine* e = Engine::Current();
  if (auto* sys = e ? e->GetSystem<TweenSystem>() : nullptr) sys->KillAll(complete);
}

// ---- the system ----

TweenSystem& TweenSystem::Of(Engine& engine) {
  if (auto* s = engine.GetSystem<TweenSystem>()) return *s;
  return *engine.AddSystem<TweenSystem>();
}

TweenSystem::~TweenSystem() {
  // A callback may hold a handle to its own tween, a cycle that would keep the core alive. No kill
  // callbacks run here.
  for (auto& c : tweens_) Release(*c);
}

void TweenSystem::Add(std::shared_ptr<TweenCore> c) { tweens_.push_back(std::move(c)); }

int TweenSystem::ActiveCount() const {
  int n = 0;
  for (auto& c : tweens_)
    if (!c->killed && !c->inSequence) ++n;
  return n;
}

// Runs each listed tween through delay, start, advance, OnUpdate and finish, then clears out the
// ended ones. Any callback may kill the tween, hence the checks after each step.
void TweenSystem::AfterLate() {
  Engine* e = Engine::Current();
  if (!e) return;
  const Clock& clk = e->clock;
  updating_ = true;
  // Tweens made by callbacks during this pass join it on the next frame.
  size_t n = tweens_.size();
  for (size_t i = 0; i < n; ++i) {
    // Indexed, with its own shared pointer: a callback that makes a tween can reallocate the list.
    std::shared_ptr<TweenCore> c = tweens_[i];
    if (c->killed || c->inSequence || c->paused) continue;
    if (TargetDead(*c)) {
      c->killed = true;  // quietly: no completion, no kill callback
      continue;
    }
    // In the frame it was made a tween plays 0 seconds, so it shows its start value before moving.
    double dt = c->createdFrame == clk.frameCount ? 0.0 : double(c->realTime ? clk.unscaledDeltaTime : clk.deltaTime);
    if (c->delayLeft > 0) {
      c->delayLeft -= dt;
      if (c->delayLeft > kEps) continue;
      // The overshoot is played at once: with 0.1 of delay left and a frame of 0.25, the tween
      // begins 0.15 in.
      dt = -c->delayLeft;
      c->delayLeft = 0;
    }
    Startup(*c, true);
    if (c->killed) continue;
    Advance(*c, dt, true);
    if (c->killed) continue;
    Call(c->onUpdate);
    if (c->complete) Finish(*c);
  }
  updating_ = false;
  for (auto& c : tweens_)
    if (c->killed || c->inSequence) {
      // Clearing the callbacks before the erase breaks cycles through captured handles. Tweens now
      // in a sequence are only unlisted, since they still need theirs.
      if (c->killed) Release(*c);
    }
  std::erase_if(tweens_, [](const std::shared_ptr<TweenCore>& c) { return c->killed || c->inSequence; });
}

int TweenSystem::Kill(Object* target, bool complete) {
  if (!target) return 0;
  int n = 0;
  // Kill callbacks may add tweens, so the loop goes over a copy of the list.
  auto list = tweens_;
  for (auto& c : list)
    if (!c->killed && !c->inSequence && Matches(*c, target)) {
      KillCore(*c, complete);
      ++n;
    }
  return n;
}

void TweenSystem::KillAll(bool complete) {
  auto list = tweens_;
  for (auto& c : list)
    if (!c->inSequence) KillCore(*c, complete);
}

// Ends all tweens, whichever scene their targets are in, without OnComplete or OnKill.
void TweenSystem::OnSceneUnloading(Scene&) {
  for (auto& c : tweens_) {
    c->killed = true;
    // An unload started from a tween's callback comes in the middle of the pass, which still uses
    // the cores and the list; then they are only marked, and AfterLate clears them at its end.
    if (!updating_) Release(*c);
  }
  if (!updating_) tweens_.clear();
}

void TweenSystem::Report(nlohmann::json& out) { out["tweens"] = ActiveCount(); }

}  // namespace ty
