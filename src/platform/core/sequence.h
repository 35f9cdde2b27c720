#pragma once
// Timed sequences: C++20 coroutines owned by a component (or a host such as the sequence handler).
//
//   Sequence Fall() { co_await WaitSeconds(0.2f); Hide(); co_await WaitRealSeconds(1); ... }
//   fallSequence = StartSequence(Fall());
//
// Starting one runs it synchronously until its first wait. Waits: scaled seconds, real seconds,
// next frame, end of frame, a condition, another sequence (co_await handle, or co_await a Sequence
// to run it as a child). A stopped or finished sequence's handle reads as not running.
#if __has_include(<coroutine>)
#include <coroutine>
#else  // the browser build's standard library has them under their older names only
#include <experimental/coroutine>
#endif
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/block_pool.h"
#include "platform/core/object.h"

namespace ty {

#if __has_include(<coroutine>)
namespace coro = std;
#else
namespace coro = std::experimental;
#endif

class Component;
struct SequenceRecord;

enum class WaitKind { None, ScaledTime, RealTime, NextFrame, EndOfFrame, Condition, Sequence };

class SequenceHandle {
 public:
  SequenceHandle() = default;
  explicit SequenceHandle(std::weak_ptr<SequenceRecord> r) : rec_(std::move(r)) {}
  bool Running() const;
  explicit operator bool() const { return Running(); }
  void Stop();
  std::shared_ptr<SequenceRecord> Lock() const { return rec_.lock(); }

 private:
  std::weak_ptr<SequenceRecord> rec_;
};

class Sequence {
 public:
  struct promise_type {
    SequenceRecord* record = nullptr;
    // Frames come from the block pool: sequences start and end all through play.
    static void* operator new(size_t n) { return block_pool::Allocate(n); }
    static void operator delete(void* p, size_t n) noexcept { block_pool::Free(p, n); }
    Sequence get_return_object() { return Sequence(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : h_(h) {}
  Sequence(Sequence&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Sequence() {
    if (h_) h_.destroy();
  }
  Handle Release() { return std::exchange(h_, {}); }

  // Awaiting a Sequence inside another runs it as a child with the same owner and waits for it.
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Handle parent);
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

struct SequenceRecord {
  Sequence::Handle handle;
  Ref<Object> owner;  // a component; none for host-less sequences
  bool hasOwner = false;
  WaitKind wait = WaitKind::None;
  double wakeAt = 0;  // scaled or real time
  int frameRegistered = 0;
  std::function<bool()> condition;
  std::shared_ptr<SequenceRecord> awaited;
  bool running = false, done = false, stopRequested = false;
  bool delayedCall = false;  // kept when its owner is switched off or stops its sequences
  uint64_t order = 0;
  size_t* finished = nullptr;  // its scheduler's count of records done and not yet swept
  void MarkDone() {
    if (done) return;
    done = true;
    if (finished) ++*finished;
  }
  ~SequenceRecord();
};

// Awaitables.
struct WaitSeconds {
  // A constructor, so that WaitSeconds(0.2f) is no parenthesised aggregate (which clang lacks).
  WaitSeconds(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};
// Waits until the scaled clock reads `time` (WaitSeconds counts from now; this from a fixed point).
struct WaitUntilTime {
  double time;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};
// The scaled clock the waits count on.
double ScaledClock();
struct WaitRealSeconds {
  WaitRealSeconds(float s) : seconds(s) {}
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return condition(); }
  void await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};
struct WaitFor {  // another running sequence
  SequenceHandle other;
  bool await_ready() const { return !other.Running(); }
  bool await_suspend(Sequence::Handle h) const;
  void await_resume() const noexcept {}
};

// The scheduler the engine steps; one per engine.
class SequenceScheduler {
 public:
  ~SequenceScheduler();
  SequenceHandle Start(Sequence s, Component* owner, bool delayedCall = false);
  // Stops the owner's sequences; its delayed calls too only when `delayedCalls` (it is being destroyed).
  void StopAllOwnedBy(const Object* owner, bool delayedCalls = true);
  // The same, delayed calls too, for every owner `owned` names, in one pass (a whole scene going).
  void StopAllOwnedByAny(const std::function<bool(const Object*)>& owned);
  void StopAll();
  // Resumes what is due: scaled/real time, next frame, conditions, finished sequences.
  void ResumeFrame(double scaledNow, double realNow, int frame);
  void ResumeEndOfFrame(int frame);
  size_t Count() const { return records_.size() - finished_; }
  // Records the sweeps have looked at so far: what keeping the list has cost.
  size_t RecordsSwept() const { return swept_; }

  // Used by awaitables.
  void Park(SequenceRecord* r, WaitKind kind, double wakeAt, std::function<bool()> cond = {},
            std::shared_ptr<SequenceRecord> awaited = {});
  std::shared_ptr<SequenceRecord> Find(SequenceRecord* r) const;
  void Run(const std::shared_ptr<SequenceRecord>& r);

 private:
  void Finish(const std::shared_ptr<SequenceRecord>& r);
  // Drops the records done; mid-frame (not `whole`) only once a good part of the list is done.
  void Sweep(bool whole = false);
  // Room for `n` sequences at once: the list, and records made and freed into the block pool.
  void Reserve(size_t n);
  std::vector<std::shared_ptr<SequenceRecord>> records_;
  size_t roomFor_ = 0;
  uint64_t nextOrder_ = 0;
  int depth_ = 0;
  size_t finished_ = 0;  // records done and not yet swept
  size_t swept_ = 0;
};

}  // namespace ty
