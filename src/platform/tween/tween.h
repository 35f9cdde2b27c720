#pragma once
// Tweens: timelines that move, rotate, scale and shake transforms and UI rectangles.
//
//   auto t = Tween::LocalMove(transform, to, 0.3f).SetEase(Ease::OutBack).SetUpdate(true).OnComplete([] { ...
//   }); auto s = Tween::Sequence(); s.Append(Tween::Scale(rt, 1.1f, 0.08f)).Insert(0.08f, Tween::Scale(rt,
//   0.9f, 0.08f)).PrependInterval(0);
//
// A tween starts by itself: it reads its start value on its first update (after its delay) and is
// stepped by the TweenSystem after the late hooks, on the scaled clock or, with SetUpdate(true), the
// real one. A tween made during a frame starts from that frame and advances from the next one, so
// a 0.35 s tween made now has finished 0.35 s of its clock later. Finished tweens are killed; a
// handle of a killed or finished tween reads as dead. A tween whose target is destroyed dies quietly
// (no callbacks); so does a sequence holding one. Default easing: OutQuad for tweens, Linear for
// sequences and shakes.
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "platform/core/engine.h"
#include "platform/tween/ease.h"

namespace ty {

namespace ui {
class RectTransform;
class CanvasGroup;
class Graphic;
}  // namespace ui

enum class LoopType { Restart, Yoyo, Incremental };

namespace detail {
struct TweenCore;
}

class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::shared_ptr<detail::TweenCore> c) : core_(std::move(c)) {}

  // Not killed and not finished.
  bool IsActive() const;
  // Active and not paused (a tween waiting out its delay is playing).
  bool IsPlaying() const;
  explicit operator bool() const { return IsActive(); }

  TweenHandle& SetEase(Ease e);
  TweenHandle& SetEase(const AnimationCurve& curve);
  TweenHandle& SetUpdate(bool realTime);
  // Cycles in all (-1: endless); Restart jumps back, Yoyo plays backwards, Incremental carries on.
  TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
  TweenHandle& SetDelay(float seconds);
  // Ties the tween's life to an object: it dies quietly with it.
  TweenHandle& SetTarget(Object* target);
  TweenHandle& OnStart(std::function<void()> fn);
  TweenHandle& OnUpdate(std::function<void()> fn);
  TweenHandle& OnStepComplete(std::function<void()> fn);  // after each cycle
  TweenHandle& OnComplete(std::function<void()> fn);
  TweenHandle& OnKill(std::function<void()> fn);

  // Stops it; with `complete` it first jumps to its end (endless loops: the end of this cycle) and
  // runs OnComplete.
  void Kill(bool complete = false);
  void Complete() { Kill(true); }
  void Pause();
  void Play();

  // Length of one cycle, or of all of them (infinity for endless loops). Delays are not included.
  float Duration(bool includeLoops = true) const;
  // Time played, in this cycle or in all.
  float Elapsed(bool includeLoops = true) const;
  int CompletedLoops() const;

  const std::shared_ptr<detail::TweenCore>& Core() const { return core_; }

 protected:
  std::shared_ptr<detail::TweenCore> core_;
};

// A timeline of tweens and callbacks. Add to it before it starts playing (its first update).
class TweenSequence : public TweenHandle {
 public:
  TweenSequence() = default;
  explicit TweenSequence(std::shared_ptr<detail::TweenCore> c) : TweenHandle(std::move(c)) {}

  TweenSequence& Append(const TweenHandle& t);  // at the current end
  TweenSequence& Join(const TweenHandle& t);    // with the last one added
  TweenSequence& Insert(float atTime, const TweenHandle& t);
  TweenSequence& Prepend(const TweenHandle& t);  // at 0, the rest moves later
  TweenSequence& AppendInterval(float seconds);
  TweenSequence& PrependInterval(float seconds);
  TweenSequence& AppendCallback(std::function<void()> fn);
  TweenSequence& InsertCallback(float atTime, std::function<void()> fn);
  TweenSequence& PrependCallback(std::function<void()> fn);

  TweenSequence& SetEase(Ease e) { return TweenHandle::SetEase(e), *this; }
  TweenSequence& SetEase(const AnimationCurve& c) { return TweenHandle::SetEase(c), *this; }
  TweenSequence& SetUpdate(bool realTime) { return TweenHandle::SetUpdate(realTime), *this; }
  TweenSequence& SetLoops(int loops, LoopType type = LoopType::Restart) {
    return TweenHandle::SetLoops(loops, type), *this;
  }
  TweenSequence& SetDelay(float s) { return TweenHandle::SetDelay(s), *this; }
  TweenSequence& SetTarget(Object* o) { return TweenHandle::SetTarget(o), *this; }
  TweenSequence& OnStart(std::function<void()> fn) { return TweenHandle::OnStart(std::move(fn)), *this; }
  TweenSequence& OnUpdate(std::function<void()> fn) { return TweenHandle::OnUpdate(std::move(fn)), *this; }
  TweenSequence& OnStepComplete(std::function<void()> fn) { return TweenHandle::OnStepComplete(std::move(fn)), *this; }
  TweenSequence& OnComplete(std::function<void()> fn) { return TweenHandle::OnComplete(std::move(fn)), *this; }
  TweenSequence& OnKill(std::function<void()> fn) { return TweenHandle::OnKill(std::move(fn)), *this; }
};

// The tween factories.
class Tween {
 public:
  static TweenHandle Move(Transform* t, Vec3 to, float duration);
  static TweenHandle LocalMove(Transform* t, Vec3 to, float duration);
  // The anchored position of a UI rectangle; with snapping the values are whole units.
  static TweenHandle AnchorPos(ui::RectTransform* rt, Vec2 to, float duration, bool snapping = false);
  static TweenHandle Rotate(Transform* t, Vec3 eulerTo, float duration);       // world, shortest way
  static TweenHandle LocalRotate(Transform* t, Vec3 eulerTo, float duration);  // local, shortest way
  static TweenHandle LocalRotate(Transform* t, Quat to, float duration);
  static TweenHandle Scale(Transform* t, Vec3 to, float duration);  // local scale
  static TweenHandle Scale(Transform* t, float to, float duration) { return Scale(t, Vec3(to), duration); }
  static TweenHandle Scale(ui::RectTransform* rt, float to, float duration);
  // Shakes about the start, `vibrato` times a second with `strength` (degrees or units per axis),
  // each shake turning away from the last by up to `randomness` degrees; with fadeOut it dies down.
  // Ends exactly where it started.
  static TweenHandle ShakeRotation(Transform* t, float duration, Vec3 strength = Vec3(90), int vibrato = 10,
                                   float randomness = 90, bool fadeOut = true);
  static TweenHandle ShakeRotation(Transform* t, float duration, float strength, int vibrato = 10,
                                   float randomness = 90, bool fadeOut = true) {
    return ShakeRotation(t, duration, Vec3(strength), vibrato, randomness, fadeOut);
  }
  static TweenHandle ShakePosition(Transform* t, float duration, Vec3 strength = Vec3(1), int vibrato = 10,
                                   float randomness = 90, bool fadeOut = true);
  static TweenHandle Fade(ui::CanvasGroup* g, float to, float duration);
  static TweenHandle Fade(ui::Graphic* g, float to, float duration);
  static TweenHandle ColorTo(ui::Graphic* g, Color to, float duration);
  // Any float: `getter` gives the start on the first update, `setter` takes each value.
  static TweenHandle To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration);
  static TweenSequence Sequence();

  // Tweens whose target is `target` (for a scene object: also its transform and components).
  static int Kill(Object* target, bool complete = false);
  static void KillAll(bool complete = false);
};

class TweenSystem : public System {
 public:
  static TweenSystem& Of(Engine& engine);
  ~TweenSystem() override;
  const char* Name() const override { return "tween"; }
  void AfterLate() override;
  void OnSceneUnloading(Scene&) override;  // tweens of the old scene go quietly
  void Report(nlohmann::json& out) override;

  // Playing and waiting tweens (not those inside sequences).
  int ActiveCount() const;
  void Add(std::shared_ptr<detail::TweenCore> c);
  int Kill(Object* target, bool complete);
  void KillAll(bool complete);

  // Shakes draw their paths from here: a fixed seed for each run of the game, so scripted runs shake alike.
  std::mt19937& ShakeRandom() { return shakeRandom_; }

 private:
  std::vector<std::shared_ptr<detail::TweenCore>> tweens_;
  std::mt19937 shakeRandom_{0x7ab1e5u};
  bool updating_ = false;
};

}  // namespace ty

TY_ENUM(ty::LoopType, Restart, Yoyo, Incremental)
