/*
 * Drives tweens through an engine's frames and checks the values they leave on transforms,
 * together with their handles' state and callbacks. Most tests create an object, start a tween or
 * sequence on it, advance a known number of frames and compare against a value worked out from the
 * ease. The frame steps are chosen so that samples land on loop, callback or end times, so
 * changing a step or a duration means recomputing the expected numbers. The fixture supplies the
 * engine and scene; the last test builds its own engines because it compares two separate runs.
 */
#include "platform/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "test_util.h"

namespace ty {
namespace {

// The base SetUp runs first, then the tween system is added to the fixture's engine, so it is in
// place before a test starts a tween.
struct TweenTest : test::EngineFixture {
  void SetUp() override {
    test::EngineFixture::SetUp();
    engine.AddSystem<TweenSystem>();
  }
  Transform* Make(const char* name = "Box") { return scene->CreateObject(name)->transform(); }
};

TEST_F(TweenTest, RealClockTweenFinishesInItsTimeWhilePausedAndScaledOneWaits) {
  Time::SetTimeScale(0);
  Transform* real = Make("Real");
  Transform* scaled = Make("Scaled");
  int completions = 0;
  auto r = Tween::LocalMove(real, Vec3(10, 0, 0), 0.35f).SetUpdate(true).OnComplete([&] { ++completions; });
  auto s = Tween::LocalMove(scaled, Vec3(10, 0, 0), 0.35f);

  // At 0.333 s of 0.35 s the default ease gives 1 - (1 - 0.952)^2, about 0.998, so x is about
  // 9.98: inside both bounds, yet unfinished.
  Frames(20);  // 0.333 s
  EXPECT_TRUE(r.IsPlaying());
  EXPECT_LT(real->LocalPosition().x, 10.f);
  EXPECT_GT(real->LocalPosition().x, 9.f);  // ease-out: nearly there

  Frames(1);  // 0.35 s
  EXPECT_FALSE(r.IsActive());
  EXPECT_EQ(completions, 1);
  EXPECT_FLOAT_EQ(real->LocalPosition().x, 10.f);
  EXPECT_TRUE(s.IsActive());
  EXPECT_EQ(scaled->LocalPosition().x, 0.f);

  // Half a second more shows that completion does not fire again and that the scaled tween has
  // kept its place rather than expired.
  Frames(30);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(scaled->LocalPosition().x, 0.f);
  Time::SetTimeScale(1);
  RunFor(0.35);
  EXPECT_FALSE(s.IsActive());
  EXPECT_FLOAT_EQ(scaled->LocalPosition().x, 10.f);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
  Transform* t = Make();
  Tween::LocalMove(t, Vec3(8, 0, 0), 1.f);
  // Two steps reach half the duration, where the ease gives 1 - 0.5^2 = 0.75, so x is 6; a linear
  // ease would give 4.
  Frames(2, 0.25);
  EXPECT_NEAR(t->LocalPosition().x, 8 * 0.75f, 1e-4);
  EXPECT_FLOAT_EQ(EaseValue(Ease::OutQuad, 0.5f), 0.75f);
}

TEST_F(TweenTest, LoopedSequenceRestartsOrPlaysBackAtItsBoundaries) {
  struct Case {
    LoopType type;
    // Twelve samples cover three passes of four. A sample on a boundary shows the end of the pass
    // just finished: at 1 s Restart reads 10, not 0, and moves to 2.5 on the next step.
    std::vector<float> xs;  // every 0.25 s
  };
  const Case cases[] = {
      {LoopType::Restart, {2.5f, 5, 7.5f, 10, 2.5f, 5, 7.5f, 10, 2.5f, 5, 7.5f, 10}},
      {LoopType::Yoyo, {2.5f, 5, 7.5f, 10, 7.5f, 5, 2.5f, 0, 2.5f, 5, 7.5f, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    // A new object for each case, so the second starts from 0 and not from the 10 where the first
    // ended.
    Transform* t = Make();
    auto s = Tween::Sequence();
    s.Append(Tween::LocalMove(t, Vec3(10, 0, 0), 1.f).SetEase(Ease::Linear)).SetLoops(3, c.type);
    for (size_t i = 0; i < c.xs.size(); ++i) {
      Frames(1, 0.25);
      EXPECT_NEAR(t->LocalPosition().x, c.xs[i], 1e-4) << "at " << 0.25 * double(i + 1) << " s";
      EXPECT_EQ(s.IsActive(), i + 1 < c.xs.size());
    }
    EXPECT_EQ(s.CompletedLoops(), 3);
  }
}

TEST_F(TweenTest, EndlessSequenceRestartsFromEachTweensStartValue) {
  // The pulse: up to 1.07 from 0 s, back to 1 from 0.5 s (the second starts from where the first got).
  Transform* t = Make();
  auto s = Tween::Sequence();
  s.Insert(0, Tween::Scale(t, 1.07f, 0.7f)).Insert(0.5f, Tween::Scale(t, 1.f, 0.7f)).SetLoops(-1);
  // The second scale ends at 0.5 + 0.7 = 1.2 s. Passing false measures one cycle, as endless loops
  // make the full duration infinite.
  EXPECT_FLOAT_EQ(s.Duration(false), 1.2f);
  Frames(24, 0.05);  // 1.2 s: one cycle
  EXPECT_NEAR(t->LocalScale().x, 1.f, 1e-4);
  // Frame 25 is 0.05 s into the second cycle: the first scale is growing from 1 again.
  Frames(1, 0.05);
  float early = t->LocalScale().x;
  EXPECT_GT(early, 1.f);
  EXPECT_LT(early, 1.07f);
  Frames(23, 0.05);
  EXPECT_NEAR(t->LocalScale().x, 1.f, 1e-4);
  EXPECT_TRUE(s.IsPlaying());
}

TEST_F(TweenTest, InsertAndIntervalsPlaceTweensAndCallbacksInOrder) {
  Transform* t = Make();
  std::vector<std::pair<std::string, float>> log;
  auto now = [this] { return float(engine.clock.time); };
  auto s = Tween::Sequence();
  // Built times are a at 0, c at 0.25, the move at 0.5 and b at 1; the final PrependInterval
  // shifts them all by 1 s. The log therefore follows time (a, c, b), not the order of the calls.
  s.AppendCallback([&] { log.emplace_back("a", now()); })
      .AppendInterval(1)
      .AppendCallback([&] { log.emplace_back("b", now()); })
      .Insert(0.5f, Tween::LocalMove(t, Vec3(10, 0, 0), 1.f).SetEase(Ease::Linear))
      .InsertCallback(0.25f,
                      [&] {
                        log.emplace_back("c", now());
                        t->SetLocalPosition(Vec3(4, 0, 0));  // before the move starts: it starts from here
                      })
      .PrependInterval(1);
  EXPECT_FLOAT_EQ(s.Duration(), 2.5f);

  // Steps of 0.125 s are exact in binary and land on every callback time, so the logged clock
  // equals the scheduled time.
  Frames(16, 0.125);  // to 2.0 s
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].first, "a");
  EXPECT_FLOAT_EQ(log[0].second, 1.f);
  EXPECT_EQ(log[1].first, "c");
  EXPECT_FLOAT_EQ(log[1].second, 1.25f);
  EXPECT_EQ(log[2].first, "b");
  EXPECT_FLOAT_EQ(log[2].second, 2.f);
  // Halfway from 4 to 10 is 7. Had the start been read when the tween was created, it would be 5.
  EXPECT_NEAR(t->LocalPosition().x, 4 + (10 - 4) * 0.5f, 1e-4);  // the move runs from 1.5 s to 2.5 s
  Frames(4, 0.125);
  EXPECT_FLOAT_EQ(t->LocalPosition().x, 10.f);
  EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenTest, DurationCountsLoopsButNotDelays) {
  Transform* t = Make();
  EXPECT_FLOAT_EQ(Tween::LocalMove(t, Vec3(1), 0.35f).Duration(), 0.35f);
  EXPECT_FLOAT_EQ(Tween::LocalMove(t, Vec3(1), 0.35f).SetLoops(3).SetDelay(2).Duration(), 1.05f);
  EXPECT_FLOAT_EQ(Tween::LocalMove(t, Vec3(1), 0.35f).SetLoops(3).Duration(false), 0.35f);
  EXPECT_EQ(Tween::LocalMove(t, Vec3(1), 0.35f).SetLoops(-1).Duration(), std::numeric_limits<float>::infinity());

  // The press pop: three 0.08 s scales at 0, 0.08 and 0.16, after an interval of 0.
  auto pop = Tween::Sequence();
  pop.Insert(0, Tween::Scale(t, 1.1f, 0.08f)).Insert(0.08f, Tween::Scale(t, 0.9f, 0.08f));
  pop.Insert(0.16f, Tween::Scale(t, 1.f, 0.08f)).PrependInterval(0);
  EXPECT_NEAR(pop.Duration(), 0.24f, 1e-6);
  auto looped = Tween::Sequence();
  // Inner and outer loops multiply: 0.5 s x 2 x 2 = 2 s.
  looped.Append(Tween::LocalMove(t, Vec3(2), 0.5f).SetLoops(2)).SetLoops(2);
  EXPECT_FLOAT_EQ(looped.Duration(), 2.f);
}

TEST_F(TweenTest, KillStopsWhereItIsOrJumpsToTheEnd) {
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete);
    Transform* t = Make();
    int completions = 0, kills = 0;
    auto h = Tween::LocalMove(t, Vec3(10, 0, 0), 1.f).SetEase(Ease::Linear);
    h.OnComplete([&] { ++completions; }).OnKill([&] { ++kills; });
    Frames(2, 0.25);
    h.Kill(complete);
    EXPECT_FALSE(h.IsActive());
    EXPECT_FLOAT_EQ(t->LocalPosition().x, complete ? 10.f : 5.f);
    // Another second, enough for the tween to have finished had the kill not stopped it.
    Frames(4, 0.25);
    EXPECT_FLOAT_EQ(t->LocalPosition().x, complete ? 10.f : 5.f);
    EXPECT_EQ(completions, complete ? 1 : 0);
    EXPECT_EQ(kills, 1);
  }
}

TEST_F(TweenTest, TweensOfADestroyedObjectDieQuietly) {
  Transform* a = Make("A");
  Transform* b = Make("B");
  int calls = 0;
  auto single = Tween::LocalMove(a, Vec3(1), 1.f).OnComplete([&] { ++calls; }).OnKill([&] { ++calls; });
  auto seq = Tween::Sequence();
  // The first step's target survives; B, destroyed at 0.05 s, is not due to scale until 0.5 s. The
  // sequence must still end without its completion callback.
  seq.Append(Tween::LocalMove(Make("C"), Vec3(1), 0.5f)).Append(Tween::Scale(b, 2.f, 0.5f)).OnComplete([&] {
    ++calls;
  });
  Frames(3);
  Destroy(a->gameObject());
  Destroy(b->gameObject());
  Frames(120);
  EXPECT_FALSE(single.IsActive());
  EXPECT_FALSE(seq.IsActive());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(TweenSystem::Of(engine).ActiveCount(), 0);
}

TEST_F(TweenTest, CustomCurvesEaseStraightOrSmooth) {
  AnimationCurve peak;
  peak.keys = {{0, 0}, {0.5f, 1}, {1, 0}};
  peak.smooth = false;
  EXPECT_FLOAT_EQ(peak.Evaluate(0.25f), 0.5f);
  EXPECT_FLOAT_EQ(peak.Evaluate(2.f), 0.f);  // held past the last key
  AnimationCurve smooth = AnimationCurve::EaseInOut(0, 0, 1, 1);
  EXPECT_FLOAT_EQ(smooth.Evaluate(0.5f), 0.5f);
  // Matches 3t^2 - 2t^3 at a quarter: 0.1875 - 0.03125.
  EXPECT_NEAR(smooth.Evaluate(0.25f), 0.15625f, 1e-5);  // flat at both ends

  Transform* t = Make();
  auto h = Tween::LocalMove(t, Vec3(10, 0, 0), 1.f).SetEase(peak);
  Frames(2, 0.25);
  // The curve peaks at half time, so x reaches the target there, and it finishes back at the start
  // because the last key is 0.
  EXPECT_NEAR(t->LocalPosition().x, 10.f, 1e-4);
  Frames(2, 0.25);
  EXPECT_NEAR(t->LocalPosition().x, 0.f, 1e-4);
  EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, StandardEasesStartAtZeroAndEndAtOne) {
  // Relies on enum order: eases declared between Linear and Custom are covered. Custom is left
  // out, as its shape comes from a curve.
  for (int e = int(Ease::Linear); e < int(Ease::Custom); ++e) {
    SCOPED_TRACE(std::string(EnumName(Ease(e))));
    EXPECT_NEAR(EaseValue(Ease(e), 0.f), 0.f, 1e-5);
    EXPECT_NEAR(EaseValue(Ease(e), 1.f), 1.f, 1e-5);
  }
  EXPECT_GT(EaseValue(Ease::OutBack, 0.7f), 1.f);  // overshoots on the way
}

TEST_F(TweenTest, RotationShakeReturnsToItsStart) {
  Transform* cam = Make("Camera");
  cam->SetLocalEulerAngles(Vec3(10, 20, 0));
  Quat start = cam->LocalRotation();
  auto h = Tween::ShakeRotation(cam, 0.35f, 0.6f, 10, 90, true);
  // Tracks the largest deviation, since the final check alone would also pass for a shake that did
  // nothing.
  float most = 0;
  for (int i = 0; i < 21; ++i) {
    Frames(1);
    most = std::max(most, Angle(start, cam->LocalRotation()));
  }
  EXPECT_FALSE(h.IsActive());
  EXPECT_GT(most, 0.05f);
  // Three axes at 0.6 combine to roughly 0.6 x 1.73 = 1.04, just under the 1.08 allowed.
  EXPECT_LT(most, 0.6f * 1.8f);  // within the strength on each axis
  EXPECT_LT(Angle(start, cam->LocalRotation()), 1e-3f);
}

// Shakes are random, and the same in every run of the game: each engine draws them from its own
// generator, so a second run in one process (a test, a replay) shakes as the first did.
TEST(TweenShakeTest, EveryRunOfTheGameShakesAlike) {
  auto run = [] {
    Engine engine;
    engine.AddSystem<TweenSystem>();
    engine.SetScene(std::make_unique<Scene>("shake"));
    Transform* cam = engine.ActiveScene()->CreateObject("Camera")->transform();
    std::vector<Vec3> path;
    for (int shake = 0; shake < 2; ++shake) {
      Tween::ShakePosition(cam, 0.2f, Vec3(1), 10, 90, false);
      // Twelve frames are the shake's whole 0.2 s, so the second begins after the first has run
      // its time.
      for (int i = 0; i < 12; ++i) {
        engine.Frame(1.0 / 60.0);
        path.push_back(cam->LocalPosition());
      }
    }
    return path;
  };
  std::vector<Vec3> first = run();
  // Indices 3 and 15 are the fourth frame of each shake.
  EXPECT_NE(first[3], first[15]);  // the second shake of a run goes another way
  EXPECT_EQ(run(), first);
}

}  // namespace
}  // namespace ty
