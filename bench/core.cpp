// The cost of the frame loop itself: components with per-frame hooks and waiting sequences.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty {
namespace {

class Spinner : public Component {
  TY_OBJECT(Spinner)
 public:
  float angle = 0;
  void Update() override { angle += Time::DeltaTime() * 90.f; }
};

class Waiter : public Component {
  TY_OBJECT(Waiter)
 public:
  int resumed = 0;
  // Never returns, so a started sequence is still waiting on the next frame however many
  // iterations the benchmark runs.
  Sequence Loop() {
    for (;;) {
      co_await NextFrame();
      ++resumed;
    }
  }
};

}  // namespace
TY_REGISTER(Spinner) { t.Base<Component>(); }
TY_REGISTER(Waiter) { t.Base<Component>(); }
namespace {

void BM_FrameWithUpdatingComponents(benchmark::State& state) {
  Engine e;
  e.SetScene(std::make_unique<Scene>("bench"));
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) e.ActiveScene()->CreateObject("s")->AddComponent<Spinner>();
  // One frame outside the timed loop, so that any work done only on the first frame after creation
  // is not measured.
  e.Frame(1.0 / 60.0);
  for (auto _ : state) e.Frame(1.0 / 60.0);
  // Counts one item per component per frame: 100 iterations with 10000 components report 1000000
  // items.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithUpdatingComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_ResumeWaitingSequences(benchmark::State& state) {
  Engine e;
  e.SetScene(std::make_unique<Scene>("bench"));
  const int n = int(state.range(0));
  auto* w = e.ActiveScene()->CreateObject("w")->AddComponent<Waiter>();
  // All n sequences belong to one component and share its counter, so n scales the waiting
  // sequences, not the objects.
  for (int i = 0; i < n; ++i) w->StartSequence(w->Loop());
  e.Frame(1.0 / 60.0);
  for (auto _ : state) e.Frame(1.0 / 60.0);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ResumeWaitingSequences)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ty
