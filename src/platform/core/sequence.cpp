#include "platform/core/sequence.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/gameobject.h"
#include "platform/core/log.h"

namespace ty {

// Rethrows to get at the exception's type for the log. Nothing leaves this handler, so the
// coroutine goes on to its final suspend and Run finishes it like one that ended normally; a
// sequence waiting for it resumes.
void Sequence::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error("A sequence failed: {}", e.what());
  } catch (...) {
    Log::Error("A sequence failed");
  }
}

SequenceRecord::~SequenceRecord() {
  if (handle) handle.destroy();
}

bool SequenceHandle::Running() const {
  auto r = rec_.lock();
  return r && !r->done;
}

void SequenceHandle::Stop() {
  auto r = rec_.lock();
  if (!r || r->done) return;
  if (r->running) {
    r->stopRequested = true;  // it stops at its next wait
    return;
  }
  r->MarkDone();
  if (r->handle) {
    auto h = std::exchange(r->handle, {});
    h.destroy();
  }
}

static SequenceScheduler& Sched() { return Engine::Get().sequences; }

bool Sequence::await_suspend(Handle parent) {
  SequenceRecord* pr = parent.promise().record;
  auto& sched = Sched();
  Component* owner = pr && pr->hasOwner ? static_cast<Component*>(pr->owner.Get()) : nullptr;
  SequenceHandle child = sched.Start(std::move(*this), owner);
  auto rec = child.Lock();
  if (!rec || rec->done) return false;  // finished at once: go on without a frame's delay
  sched.Park(pr, WaitKind::Sequence, 0, {}, rec);
  return true;
}

void WaitSeconds::await_suspend(Sequence::Handle h) const {
  auto& e = Engine::Get();
  Sched().Park(h.promise().record, WaitKind::ScaledTime, e.clock.time + seconds);
}
void WaitUntilTime::await_suspend(Sequence::Handle h) const {
  Sched().Park(h.promise().record, WaitKind::ScaledTime, time);
}
double ScaledClock() {
  Engine* e = Engine::Current();
  return e ? e->clock.time : 0;
}
void WaitRealSeconds::await_suspend(Sequence::Handle h) const {
  auto& e = Engine::Get();
  Sched().Park(h.promise().record, WaitKind::RealTime, e.clock.unscaledTime + seconds);
}
void NextFrame::await_suspend(Sequence::Handle h) const { Sched().Park(h.promise().record, WaitKind::NextFrame, 0); }
void EndOfFrame::await_suspend(Sequence::Handle h) const { Sched().Park(h.promise().record, WaitKind::EndOfFrame, 0); }
void WaitUntil::await_suspend(Sequence::Handle h) const {
  Sched().Park(h.promise().record, WaitKind::Condition, 0, condition);
}
bool WaitFor::await_suspend(Sequence::Handle h) const {
  auto rec = other.Lock();
  if (!rec || rec->done) return false;
  Sched().Park(h.promise().record, WaitKind::Sequence, 0, {}, rec);
  return true;
}

SequenceScheduler::~SequenceScheduler() { StopAll(); }

SequenceHandle SequenceScheduler::Start(Sequence s, Component* owner, bool delayedCall) {
  auto h = s.Release();
  if (!h) return {};
  // Twice the most sequences seen at once: those of a scene's start fix the room, and the rare
  // crowd later in play (a payout, a popup and their delayed calls) finds its records made.
  if (records_.size() >= roomFor_) Reserve(std::max<size_t>(32, 2 * records_.size()));
  auto rec = std::allocate_shared<SequenceRecord>(block_pool::Allocator<SequenceRecord>{});
  rec->handle = h;
  rec->owner = Ref<Object>(owner);
  rec->hasOwner = owner != nullptr;
  rec->delayedCall = delayedCall;
  rec->order = nextOrder_++;
  rec->finished = &finished_;
  h.promise().record = rec.get();
  records_.push_back(rec);
  Run(rec);
  return SequenceHandle(rec);
}

// Start calls this when the list is full: an empty list gets room for 32, a full 32 grows to 64.
// The spare records are made only to be dropped on return, which hands their blocks to the pool
// for later ones.
void SequenceScheduler::Reserve(size_t n) {
  records_.reserve(n);
  std::vector<std::shared_ptr<SequenceRecord>> spare;
  spare.reserve(n);
  for (size_t i = records_.size(); i < n; ++i)
    spare.push_back(std::allocate_shared<SequenceRecord>(block_pool::Allocator<SequenceRecord>{}));
  roomFor_ = n;
}

void SequenceScheduler::Park(SequenceRecord* r, WaitKind kind, double wakeAt, std::function<bool()> cond,
                             std::shared_ptr<SequenceRecord> awaited) {
  if (!r) return;
  r->wait = kind;
  r->wakeAt = wakeAt;
  r->condition = std::move(cond);
  r->awaited = std::move(awaited);
  Engine* e = Engine::Current();
  // Timed, next-frame and condition waits need a later frame than this: one parked in frame 7
  // comes due in frame 8 at the earliest, even for zero seconds.
  r->frameRegistered = e ? e->clock.frameCount : 0;
}

std::shared_ptr<SequenceRecord> SequenceScheduler::Find(SequenceRecord* r) const {
  for (auto& x : records_)
    if (x.get() == r) return x;
  return nullptr;
}

// Callers pass a shared pointer of their own, not a reference into records_: the resumed code may
// start sequences, and the list may then reallocate.
void SequenceScheduler::Run(const std::shared_ptr<SequenceRecord>& r) {
  if (r->done || !r->handle) return;
  r->wait = WaitKind::None;
  r->running = true;
  ++depth_;
  r->handle.resume();
  --depth_;
  r->running = false;
  if (r->handle.done() || r->stopRequested) Finish(r);
  if (depth_ == 0) Sweep();
}

void SequenceScheduler::Finish(const std::shared_ptr<SequenceRecord>& r) {
  r->MarkDone();
  r->awaited.reset();
  r->condition = nullptr;
  if (r->handle) {
    auto h = std::exchange(r->handle, {});
    h.destroy();
  }
}

// A start or a stop in the middle of a frame sweeps only once a quarter of the list is done: sweeping
// the whole list at each of them made a frame of many starts (a script's thousands of clicks) cost
// their square. The frame's passes sweep whatever is done.
void SequenceScheduler::Sweep(bool whole) {
  if (finished_ == 0 || (!whole && finished_ * 4 < records_.size())) return;
  swept_ += records_.size();
  records_.erase(std::remove_if(records_.begin(), records_.end(), [](auto& r) { return r->done; }), records_.end());
  finished_ = 0;
}

void SequenceScheduler::StopAllOwnedBy(const Object* owner, bool delayedCalls) {
  for (size_t i = 0; i < records_.size(); ++i) {
    auto r = records_[i];
    if (r->done || !r->hasOwner) continue;
    Object* o = r->owner.Get();
    // A null owner is one already destroyed, so its sequences are finished too, whichever owner
    // was asked for. Delayed calls of a live owner stay unless delayedCalls is set.
    if (o != owner && o != nullptr) continue;
    if (r->delayedCall && !delayedCalls && o != nullptr) continue;
    if (r->running) {
      r->stopRequested = true;
      continue;
    }
    Finish(r);
  }
  if (depth_ == 0) Sweep();
}

void SequenceScheduler::StopAllOwnedByAny(const std::function<bool(const Object*)>& owned) {
  for (size_t i = 0; i < records_.size(); ++i) {
    auto r = records_[i];
    if (r->done || !r->hasOwner) continue;
    Object* o = r->owner.Get();
    if (o != nullptr && !owned(o)) continue;
    if (r->running) {
      r->stopRequested = true;
      continue;
    }
    Finish(r);
  }
  if (depth_ == 0) Sweep();
}

void SequenceScheduler::StopAll() {
  auto all = records_;
  for (auto& r : all) {
    if (r->running) r->stopRequested = true;
    else Finish(r);
  }
  if (depth_ == 0) Sweep(true);
}

void SequenceScheduler::ResumeFrame(double scaledNow, double realNow, int frame) {
  // Only the sequences waiting when the pass began. Resuming may start or stop others: started ones
  // are appended and stopped ones only marked while the pass runs (the sweep waits for depth 0), so
  // the first n places keep their sequences.
  const size_t n = records_.size();
  ++depth_;
  for (size_t i = 0; i < n && i < records_.size(); ++i) {
    std::shared_ptr<SequenceRecord> r = records_[i];
    if (r->done || r->running) continue;
    if (r->hasOwner && !r->owner) {  // owner destroyed
      Finish(r);
      continue;
    }
    bool due = false;
    // Frame times are single precision: fifty 0.02 s frames add up to a hair under 1 s, and a wait
    // must not run a frame long for that.
    switch (r->wait) {
      case WaitKind::ScaledTime: due = frame > r->frameRegistered && scaledNow >= r->wakeAt - 1e-5; break;
      case WaitKind::RealTime: due = frame > r->frameRegistered && realNow >= r->wakeAt - 1e-5; break;
      case WaitKind::NextFrame: due = frame > r->frameRegistered; break;
      case WaitKind::Condition: due = frame > r->frameRegistered && r->condition && r->condition(); break;
      case WaitKind::Sequence: due = !r->awaited || r->awaited->done; break;
      default: break;
    }
    if (due) Run(r);
  }
  --depth_;
  Sweep(true);
}

void SequenceScheduler::ResumeEndOfFrame(int frame) {
  const size_t n = records_.size();  // as in ResumeFrame
  ++depth_;
  for (size_t i = 0; i < n && i < records_.size(); ++i) {
    std::shared_ptr<SequenceRecord> r = records_[i];
    if (r->done || r->running || r->wait != WaitKind::EndOfFrame) continue;
    if (r->hasOwner && !r->owner) {
      Finish(r);
      continue;
    }
    Run(r);
  }
  --depth_;
  Sweep(true);
  (void)frame;
}

}  // namespace ty
