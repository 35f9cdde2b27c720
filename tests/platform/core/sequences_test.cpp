/*
 * Runs coroutine sequences and delayed calls against the engine's clock. Starting a sequence runs
 * its body up to the first wait, and engine frames resume it from there. The returned handle tells
 * whether it is still running and can stop it. The Timed component notes what happened in marks
 * and ticks, which the tests compare just before and just after a call or wait is due. Most waits
 * count scaled time, so tests change the static time scale and TearDown sets it back to 1.
 */
#include <gtest/gtest.h>

#include "test_util.h"

namespace ty {
namespace {

class Timed : public Component {
  TY_OBJECT(Timed)
 public:
  std::vector<std::pair<std::string, float>> marks;  // label, scaled time
  int ticks = 0;
  // Points to a counter owned by the test, because ticks cannot be read once the component is
  // freed.
  int* alsoCount = nullptr;  // counts on after this component is gone
  void Mark(const std::string& l) { marks.emplace_back(l, Time::Now()); }
  void Tick() {
    ++ticks;
    if (alsoCount) ++*alsoCount;
  }
  Sequence Wait(float s) {
    Mark("start");
    co_await WaitSeconds(s);
    Mark("end");
  }
  Sequence WaitReal(float s) {
    co_await WaitRealSeconds(s);
    Mark("real");
  }
  Sequence Chain() {
    // Awaiting another Sequence runs it to its end before this one goes on.
    co_await Wait(0.1f);  // a child sequence
    Mark("after-child");
    co_await NextFrame();
    Mark("next-frame");
  }
  // Has no wait, so it is finished by the time StartSequence returns.
  Sequence Instant() {
    ++ticks;
    co_return;
  }
  Sequence Forever() {
    for (;;) {
      co_await NextFrame();
      Mark("tick");
    }
  }
};

}  // namespace
TY_REGISTER(Timed) {
  t.Base<Component>();
  // The name under which Invoke, InvokeRepeating and CancelInvoke find the operation. After and
  // Every take the member pointer and need no name.
  t.Method("Tick", &Timed::Tick);
}

namespace {

struct SequencesTest : test::EngineFixture {
  Timed* timed = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    timed = scene->CreateObject("timed")->AddComponent<Timed>();
  }
  void TearDown() override { Time::SetTimeScale(1); }
  bool Has(const std::string& l) {
    for (auto& m : timed->marks)
      if (m.first == l) return true;
    return false;
  }
};

TEST_F(SequencesTest, StartRunsUntilTheFirstWait) {
  auto h = timed->StartSequence(timed->Wait(1));
  // No frame has run, so the mark shows that StartSequence itself ran the body.
  EXPECT_TRUE(Has("start"));
  EXPECT_TRUE(h.Running());
}

// Scaled waits stretch with the time scale and freeze at 0; real-time waits do not.
TEST_F(SequencesTest, ScaledWaitsFollowTheTimeScale) {
  struct Case {
    float scale;
    double realToFinish;  // real seconds a 1 s scaled wait takes; < 0: never
  };
  for (Case c : {Case{1.f, 1.0}, Case{0.65f, 1.0 / 0.65}, Case{0.f, -1}}) {
    SCOPED_TRACE(c.scale);
    timed->marks.clear();
    Time::SetTimeScale(c.scale);
    auto h = timed->StartSequence(timed->Wait(1));
    if (c.realToFinish < 0) {
      RunFor(5);
      EXPECT_TRUE(h.Running());
      h.Stop();
      EXPECT_FALSE(h.Running());
    } else {
      // Looks 0.05 s either side of the end. At scale 0.65 a 1 s wait takes 1 / 0.65, about 1.54
      // real seconds, so it still runs at 1.49 and is done at 1.59.
      RunFor(c.realToFinish - 0.05);
      EXPECT_TRUE(h.Running());
      RunFor(0.1);
      EXPECT_FALSE(h.Running());
    }
  }
}

TEST_F(SequencesTest, RealTimeWaitsRunWhilePaused) {
  Time::SetTimeScale(0);
  auto h = timed->StartSequence(timed->WaitReal(0.35f));
  RunFor(0.3);
  EXPECT_FALSE(Has("real"));
  RunFor(0.1);
  EXPECT_TRUE(Has("real"));
}

TEST_F(SequencesTest, ChildSequencesAndNextFrame) {
  timed->StartSequence(timed->Chain());
  // Enough for the child's 0.1 s wait; the NextFrame after it is then still pending, and one more
  // frame ends it.
  RunFor(0.12);
  EXPECT_TRUE(Has("after-child"));
  EXPECT_FALSE(Has("next-frame"));
  Frames(1);
  EXPECT_TRUE(Has("next-frame"));
}

TEST_F(SequencesTest, StoppedWithTheOwnersObjectAndByStopAll) {
  auto a = timed->StartSequence(timed->Forever());
  auto b = timed->StartSequence(timed->Forever());
  Frames(2);
  timed->gameObject()->SetActive(false);
  // Stopped by SetActive itself, before any further frame.
  EXPECT_FALSE(a.Running());
  EXPECT_FALSE(b.Running());
  timed->gameObject()->SetActive(true);
  auto c = timed->StartSequence(timed->Forever());
  auto d = timed->StartSequence(timed->Wait(5));
  timed->StopAllSequences();
  EXPECT_FALSE(c.Running());
  EXPECT_FALSE(d.Running());
  // Disabling the component alone does not stop them.
  auto e = timed->StartSequence(timed->Forever());
  timed->SetEnabled(false);
  Frames(1);
  EXPECT_TRUE(e.Running());
  Destroy(timed->gameObject());
  Frames(1);
  // The handle can still be asked after its owner has been freed.
  EXPECT_FALSE(e.Running());
}

TEST_F(SequencesTest, ManyWaitingSequencesAllFinish) {
  std::vector<SequenceHandle> hs;
  // The waits run from 0 to 0.09 s in turn, so sequences end in another order than they were
  // started.
  for (int i = 0; i < 2000; ++i) hs.push_back(timed->StartSequence(timed->Wait(0.01f * float(i % 10))));
  RunFor(0.2);
  for (auto& h : hs) EXPECT_FALSE(h.Running());
  EXPECT_EQ(engine.sequences.Count(), 0u);
}

// A frame that starts thousands of sequences (a script's clicks, each starting a button's animation)
// costs in proportion to them: the list is not swept whole at every start.
TEST_F(SequencesTest, AFrameOfManyStartsCostsInProportionToThem) {
  constexpr size_t kStarts = 20000;
  const size_t swept = engine.sequences.RecordsSwept();
  std::vector<SequenceHandle> hs;
  // Even numbers finish at once and odd ones wait, 10000 of each. The finished ones must be out of
  // the count before any frame has run.
  for (size_t i = 0; i < kStarts; ++i) hs.push_back(timed->StartSequence(i % 2 ? timed->Wait(0.05f) : timed->Instant()));
  EXPECT_EQ(timed->ticks, int(kStarts / 2));
  EXPECT_EQ(engine.sequences.Count(), kStarts / 2);
  // The bound is 160000 records. Sweeping the whole list at every start, with the waiting ones
  // growing to 10000, would come to about 100 million.
  EXPECT_LT(engine.sequences.RecordsSwept() - swept, 8 * kStarts);
  RunFor(0.1);
  for (auto& h : hs) EXPECT_FALSE(h.Running());
  EXPECT_EQ(engine.sequences.Count(), 0u);
}

TEST_F(SequencesTest, DelayedCallsOnceRepeatingAndCancelled) {
  timed->Invoke("Tick", 0.5f);
  RunFor(0.45);
  EXPECT_EQ(timed->ticks, 0);
  RunFor(0.1);
  EXPECT_EQ(timed->ticks, 1);
  RunFor(1);
  EXPECT_EQ(timed->ticks, 1);

  timed->ticks = 0;
  timed->InvokeRepeating("Tick", 0.f, 0.25f);
  RunFor(1.01);
  EXPECT_EQ(timed->ticks, 5);  // at 0, .25, .5, .75, 1.0
  timed->CancelInvoke("Tick");
  EXPECT_FALSE(timed->IsInvoking("Tick"));
  RunFor(1);
  EXPECT_EQ(timed->ticks, 5);
}

TEST_F(SequencesTest, DelayedCallsWaitScaledTime) {
  Time::SetTimeScale(0);
  timed->Invoke("Tick", 0.1f);
  RunFor(2);
  EXPECT_EQ(timed->ticks, 0);
  // Two seconds at scale 0 bring the call no nearer, but it stays pending and goes on once time
  // runs again.
  EXPECT_TRUE(timed->IsInvoking("Tick"));
  Time::SetTimeScale(0.65f);
  // At 0.65 the 0.1 s delay takes about 0.154 real seconds; the checks fall at about 0.124 and
  // 0.184.
  RunFor(0.1 / 0.65 - 0.03);
  EXPECT_EQ(timed->ticks, 0);
  RunFor(0.06);
  EXPECT_EQ(timed->ticks, 1);
}

TEST_F(SequencesTest, TypedDelayedCallsOutliveSwitchingOffButNotTheirOwner) {
  timed->After(0.5f, &Timed::Tick);
  RunFor(0.45);
  EXPECT_EQ(timed->ticks, 0);
  timed->gameObject()->SetActive(false);  // a sequence would stop here; the call still comes
  timed->StopAllSequences();
  RunFor(0.1);
  EXPECT_EQ(timed->ticks, 1);
  timed->After(0.1f, &Timed::Tick);  // set while switched off
  RunFor(0.2);
  EXPECT_EQ(timed->ticks, 2);
  timed->gameObject()->SetActive(true);

  SequenceHandle cancelled = timed->After(0.1f, &Timed::Tick);
  cancelled.Stop();
  RunFor(0.2);
  EXPECT_EQ(timed->ticks, 2);

  int calls = 0;
  timed->alsoCount = &calls;
  timed->After(0.1f, &Timed::Tick);
  // Destroys only the component and not its object. The pending call must go with it and leave no
  // record behind.
  Destroy(timed);
  RunFor(0.3);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(engine.sequences.Count(), 0u);
}

TEST_F(SequencesTest, TypedRepeatingCallsKeepTheirPeriodInScaledTime) {
  SequenceHandle h = timed->Every(0.f, 0.25f, &Timed::Tick);
  EXPECT_EQ(timed->ticks, 0) << "the first call waits for the next frame";
  RunFor(1.01);
  EXPECT_EQ(timed->ticks, 5);  // at 0, .25, .5, .75, 1.0
  Time::SetTimeScale(0);
  // Scaled time stands still, so the call due at 1.25 does not come however long the pause lasts.
  RunFor(1);
  EXPECT_EQ(timed->ticks, 5);
  Time::SetTimeScale(1);
  h.Stop();
  RunFor(1);
  EXPECT_EQ(timed->ticks, 5);
}

}  // namespace
}  // namespace ty
