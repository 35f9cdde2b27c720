#pragma once
// The engine: clocks, the frame loop and the systems that plug into it.
//
// Order within a frame:
//   1. clocks advance (frame delta capped at 1/3 s; scaled by the time scale)
//   2. systems BeginFrame (window events, input scripts), then input edges are computed
//   3. Start of newly enabled components
//   4. physics steps at a fixed 0.02 s of scaled time: FixedUpdate hooks, then systems FixedStep
//      (simulation, contact and trigger reports)
//   5. Start of components enabled during the steps
//   6. Update hooks
//   7. sequences waiting on time, the next frame, a condition or another sequence
//   8. named delayed calls that are due
//   9. systems Animate (animator poses bones)
//  10. LateUpdate hooks
//  11. systems AfterLate (tweens, UI layout)
//  12. systems Render
//  13. end-of-frame sequences
//  14. systems EndFrame, deferred destroys, a pending scene change, then systems FrameDone (the store
//      commits the frame's writes)
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/input.h"
#include "platform/core/scene.h"
#include "platform/core/sequence.h"

namespace ty {

class Engine;

// A subsystem stepped by the frame loop (physics, animation, tweens, rendering, audio, store...).
class System {
 public:
  virtual ~System() = default;
  virtual const char* Name() const = 0;
  virtual void BeginFrame() {}
  virtual void FixedStep(float dt) {}
  virtual void Animate(float dt) {}
  virtual void AfterLate() {}
  virtual void Render() {}
  virtual void EndFrame() {}
  // After deferred destroys and any scene change: the very end of the frame.
  virtual void FrameDone() {}
  virtual void OnSceneUnloading(Scene&) {}
  virtual void OnSceneActivated(Scene&) {}
  // Adds this system's fields to the run report.
  virtual void Report(nlohmann::json&) {}
};

struct Clock {
  double time = 0;          // scaled seconds since start
  double unscaledTime = 0;  // real seconds since start, as the frames saw them
  double fixedTime = 0;
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  // Things over the whole game (a full-screen advert, a replay) hold it, each adding one while it does:
  // scaled time stands still whatever the time scale, which is kept for when the last hold ends.
  int holds = 0;
  bool Held() const { return holds > 0; }
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.f / 3.f;
  int frameCount = 0;
  bool inFixedStep = false;
  double fixedAccumulator = 0;
  int stepsThisFrame = 0;
};

struct DelayedCall {
  Ref<Object> owner;
  std::string method;
  double due = 0;
  float repeatRate = -1;  // < 0: once
  bool cancelled = false;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this thread; set while it exists.
  static Engine* Current();
  static Engine& Get();

  // Systems are kept in the order they are added; the engine owns them. Adding one while the frame
  // loop walks them is safe (it joins from the next phase).
  template <class S, class... A>
  S* AddSystem(A&&... a) {
    auto s = std::make_unique<S>(std::forward<A>(a)...);
    S* raw = s.get();
    systems_.push_back(std::move(s));
    return raw;
  }
  template <class S>
  S* GetSystem() const {
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<S*>(s.get())) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<System>>& Systems() const { return systems_; }

  // One whole frame that advanced real time by `realDt` seconds.
  void Frame(double realDt);

  Clock clock;
  InputState input;
  SequenceScheduler sequences;

  // The running scene. SetScene replaces it at the end of the current frame (or now, outside frames).
  Scene* ActiveScene() const { return scene_.get(); }
  void SetScene(std::unique_ptr<Scene> s);
  bool HasPendingScene() const { return pendingScene_ != nullptr; }
  // Called after a scene change, before its first frame.
  std::vector<std::function<void(Scene&)>> sceneActivatedListeners;

  // Named delayed calls.
  void Invoke(Object* owner, std::string_view method, float delay, float repeatRate = -1);
  void CancelInvoke(const Object* owner, std::string_view method);  // empty name: all of them
  void CancelInvokes(const std::function<bool(const Object*)>& owned);  // of every owner it names
  bool IsInvoking(const Object* owner, std::string_view method) const;

  // Destroy after a delay of scaled time.
  void DestroyLater(Object* o, float delay);

  bool quitRequested = false;
  bool headless = true;

  // Extra report fields: `provider` adds its fields to every report while `owner` lives (a scene
  // service reports for as long as its scene does). No owner: for the engine's whole life.
  void AddReport(Object* owner, std::function<void(nlohmann::json&)> provider);
  // Providers that still report (their owner lives, or they have none).
  size_t ReportProviderCount() const;
  nlohmann::json BuildReport() const;

 private:
  struct ReportProvider {
    Ref<Object> owner;
    bool owned = false;
    std::function<void(nlohmann::json&)> fn;
  };
  std::vector<ReportProvider> reports_;
  void RunDelayedCalls();
  void SwitchScene();
  std::vector<std::unique_ptr<System>> systems_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Scene> pendingScene_;
  std::vector<DelayedCall> delayed_;
  struct LaterDestroy {
    Ref<Object> target;
    double due;
  };
  std::vector<LaterDestroy> laterDestroys_;
  bool inFrame_ = false;
};

// The clocks, as the game code reads them.
namespace Time {
float Now();
float DeltaTime();
float UnscaledTime();
float UnscaledDeltaTime();
float FixedDeltaTime();
float FixedTime();
float TimeScale();  // 0 while the game is held
void SetTimeScale(float s);
int FrameCount();
double RealtimeSinceStartup();
}  // namespace Time

// The input state, as the game code reads it.
InputState& Input();

}  // namespace ty
