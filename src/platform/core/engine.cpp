/*
 * Runs the game frame by frame: Frame advances the clock, walks the systems, the scene's hooks and
 * the sequences in a fixed order, and ends with destroys and a scene change. Work asked for in
 * mid-frame waits in pendingScene_, delayed_ and laterDestroys_ until its own point of the frame,
 * so a scene is not replaced while its hooks run. The free functions reach the same state through
 * the thread's current engine, which the constructor and Frame set.
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/core/assert.h"
#include "platform/core/log.h"

namespace ty {

namespace {
thread_local Engine* g_current = nullptr;
}

Engine::Engine() { g_current = this; }

Engine::~Engine() {
  // Scene components may still reach systems while they are torn down, and their scene is still the
  // active one, as in a scene change: what they save on the way out finds the scene's services.
  if (scene_) {
    // Walked by index, as in the other loops over systems_: a system may add another meanwhile,
    // and the vector's growth would invalidate an iterator.
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnSceneUnloading(*scene_);
    scene_->DestroyAll();
    scene_.reset();
  }
  pendingScene_.reset();
  sequences.StopAll();
  systems_.clear();
  if (g_current == this) g_current = nullptr;
}

Engine* Engine::Current() { return g_current; }

Engine& Engine::Get() {
  if (!g_current) {
    Log::Error("No engine is running");
    std::abort();
  }
  return *g_current;
}

void Engine::SetScene(std::unique_ptr<Scene> s) {
  pendingScene_ = std::move(s);
  // Inside a frame the new scene waits for the end of Frame. A second call before then replaces
  // the first waiting scene, which is freed without being activated; a null scene just empties the
  // slot and the running one stays.
  if (!inFrame_) SwitchScene();
}

void Engine::SwitchScene() {
  if (!pendingScene_) return;
  if (scene_) {
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnSceneUnloading(*scene_);
    scene_->DestroyAll();
    scene_.reset();
  }
  // Cleared after the old scene's teardown, so calls and destroys its components queue on their
  // way out are dropped too.
  delayed_.clear();
  laterDestroys_.clear();
  scene_ = std::move(pendingScene_);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnSceneActivated(*scene_);
  scene_->Activate();
  // A copy, so a listener may add to or clear the list while it is walked.
  auto listeners = sceneActivatedListeners;
  for (auto& l : listeners) l(*scene_);
}

void Engine::Frame(double realDt) {
  TY_ASSERT(!inFrame_, "a frame started inside a frame");
  g_current = this;
  inFrame_ = true;
  Clock& c = clock;
  // Negative times count as 0 and long ones are cut: after a stall of 2 s the default clock moves
  // on by 1/3 s, and the game falls behind real time instead of simulating the whole gap.
  float capped = float(std::min(std::max(realDt, 0.0), double(c.maximumDeltaTime)));
  c.frameCount++;
  c.unscaledDeltaTime = capped;
  c.unscaledTime += capped;
  c.deltaTime = c.Held() ? 0.f : capped * c.timeScale;
  c.time += c.deltaTime;

  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->BeginFrame();
  input.BeginFrame();

  // Stays valid through all the phases below, because SetScene puts off the switch while inFrame_
  // is set.
  Scene* sc = scene_.get();
  if (sc) sc->RunStarts();

  // Fixed steps of scaled time; at time scale 0 none run.
  c.fixedAccumulator += c.deltaTime;
  c.stepsThisFrame = 0;
  // With the default clock this is ceil(0.333 / 0.02) + 1 = 17 + 1 = 18 steps, enough for the
  // longest frame at time scale 1.
  int maxSteps = int(std::ceil(c.maximumDeltaTime / c.fixedDeltaTime)) + 1;
  // The small margin lets a sum a hair short of a step count as whole; the accumulator may then
  // dip just below 0, which the next frame makes up.
  while (c.fixedAccumulator + 1e-7 >= c.fixedDeltaTime && c.stepsThisFrame < maxSteps) {
    c.fixedAccumulator -= c.fixedDeltaTime;
    c.fixedTime += c.fixedDeltaTime;
    // While this is set, Time::Now and Time::DeltaTime answer from the fixed clock, so code shared
    // by FixedUpdate and Update reads the right step in both.
    c.inFixedStep = true;
    if (sc) sc->RunFixedUpdate();
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->FixedStep(c.fixedDeltaTime);
    c.inFixedStep = false;
    ++c.stepsThisFrame;
  }
  // Drops the time the steps could not catch up with, which would otherwise burden the following
  // frames. At time scale 3 a frame of 1/3 s brings 1 s, or 50 steps: 18 run and the rest is let
  // go.
  if (c.stepsThisFrame >= maxSteps) c.fixedAccumulator = 0;

  if (sc) {
    sc->RunStarts();
    sc->RunUpdate();
  }
  sequences.ResumeFrame(c.time, c.unscaledTime, c.frameCount);
  RunDelayedCalls();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Animate(c.deltaTime);
  if (sc) sc->RunLateUpdate();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->AfterLate();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Render();
  sequences.ResumeEndOfFrame(c.frameCount);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->EndFrame();

  // Destroys that were asked for with a delay.
  if (!laterDestroys_.empty()) {
    // Moved out first, because entries not yet due are pushed back onto laterDestroys_ during the
    // walk. Those that are due get marked in their scene, in time for FlushDestroys below.
    auto due = std::move(laterDestroys_);
    laterDestroys_.clear();
    for (auto& d : due) {
      if (!d.target) continue;
      if (c.time >= d.due - 1e-5) Destroy(d.target.Get(), 0.f);
      else laterDestroys_.push_back(d);
    }
  }
  if (scene_) scene_->FlushDestroys();
  inFrame_ = false;
  SwitchScene();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->FrameDone();
}

void Engine::Invoke(Object* owner, std::string_view method, float delay, float repeatRate) {
  if (!owner) return;
  if (!owner->Type().FindMethod(method)) {
    Log::Error("{} has no operation \"{}\" to call later", owner->Type().name, method);
    return;
  }
  // A negative delay counts as 0. A call with no delay made in Update still runs in this frame,
  // since RunDelayedCalls comes later.
  delayed_.push_back({Ref<Object>(owner), std::string(method), clock.time + std::max(0.f, delay), repeatRate, false});
}

void Engine::CancelInvoke(const Object* owner, std::string_view method) {
  // Marked and not erased: this may be called from inside RunDelayedCalls, whose indices must hold
  // until its closing erase.
  for (auto& d : delayed_)
    if (d.owner.Get() == owner && (method.empty() || d.method == method)) d.cancelled = true;
}

void Engine::CancelInvokes(const std::function<bool(const Object*)>& owned) {
  for (auto& d : delayed_)
    if (const Object* o = d.owner.Get(); o && owned(o)) d.cancelled = true;
}

bool Engine::IsInvoking(const Object* owner, std::string_view method) const {
  for (auto& d : delayed_)
    if (!d.cancelled && d.owner.Get() == owner && (method.empty() || d.method == method)) return true;
  return false;
}

void Engine::RunDelayedCalls() {
  if (delayed_.empty()) return;
  // Calls added while running wait for the next frame.
  size_t n = delayed_.size();
  for (size_t i = 0; i < n; ++i) {
    // The same tolerance as the sequences' waits: single-precision frame times add up a hair short.
    if (delayed_[i].cancelled || clock.time < delayed_[i].due - 1e-5) continue;
    Object* o = delayed_[i].owner.Get();
    if (!o) {
      delayed_[i].cancelled = true;
      continue;
    }
    std::string method = delayed_[i].method;
    // Counts from the due time, not from now, so late frames do not shift the rhythm: due 1.0 at
    // rate 0.5 becomes 1.5 even if run at 1.02. Settled before the call, so a CancelInvoke made
    // inside it ends the repeats.
    if (delayed_[i].repeatRate > 0) delayed_[i].due += delayed_[i].repeatRate;
    else delayed_[i].cancelled = true;
    // The call may add or cancel others; delayed_ may grow, so no references are held across it.
    InvokeByName(o, method);
  }
  delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(), [](auto& d) { return d.cancelled || !d.owner; }),
                 delayed_.end());
}

void Engine::DestroyLater(Object* o, float delay) { laterDestroys_.push_back({Ref<Object>(o), clock.time + delay}); }

void Engine::AddReport(Object* owner, std::function<void(nlohmann::json&)> provider) {
  // Providers of gone owners are dropped here, so reloading a scene does not pile them up.
  std::erase_if(reports_, [](const ReportProvider& p) { return p.owned && !p.owner; });
  // The flag tells a provider added without an owner, which stays, from one whose owner has gone,
  // as both hold an empty Ref.
  reports_.push_back({Ref<Object>(owner), owner != nullptr, std::move(provider)});
}

size_t Engine::ReportProviderCount() const {
  return size_t(
      std::count_if(reports_.begin(), reports_.end(), [](const ReportProvider& p) { return !p.owned || p.owner; }));
}

namespace {
// FNV-1a over the bits of the world position and rotation of every object, in the scene's order: two
// runs that agree on it agree on where every body and every bone ended up, to the last bit.
std::string PoseHash(const Scene* scene) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](const float* v, int n) {
    for (int i = 0; i < n; ++i) {
      std::uint32_t bits;
      std::memcpy(&bits, &v[i], sizeof bits);
      // Shifts take the lowest byte first whatever the machine's byte order. As bits are hashed,
      // 0.0 and -0.0 differ here though they compare equal.
      for (int b = 0; b < 4; ++b) h = (h ^ ((bits >> (8 * b)) & 0xffu)) * 0x100000001b3ull;
    }
  };
  if (scene)
    for (const auto& go : scene->Objects()) {
      const Transform* t = go->transform();
      Vec3 p = t->Position();
      Quat q = t->Rotation();
      const float v[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
      mix(v, 7);
    }
  return fmt::format("{:016x}", h);
}
}  // namespace

nlohmann::json Engine::BuildReport() const {
  nlohmann::json r;
  r["frames"] = clock.frameCount;
  r["scene"] = scene_ ? scene_->BuildIndex() : -1;
  r["sceneName"] = scene_ ? scene_->Name() : "";
  r["time"] = clock.time;
  r["realTime"] = clock.unscaledTime;
  r["timeScale"] = clock.Held() ? 0.f : clock.timeScale;
  r["objects"] = scene_ ? scene_->ObjectCount() : 0;
  r["poseHash"] = PoseHash(scene_.get());
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->Report(r);
  for (auto& p : reports_)
    if (!p.owned || p.owner) p.fn(r);
  // Read last, so errors logged while the systems and providers report are included.
  r["errors"] = Log::Errors();
  return r;
}

void Destroy(Object* o, float delay) {
  if (!o) return;
  Engine* e = Engine::Current();
  // Without a current engine there is no clock to wait on, so a delayed destroy is carried out as
  // an immediate one.
  if (delay > 0 && e) {
    e->DestroyLater(o, delay);
    return;
  }
  if (auto* go = Cast<GameObject>(o)) {
    if (go->GetScene()) go->GetScene()->MarkForDestroy(go);
    return;
  }
  if (auto* c = Cast<Component>(o)) {
    if (c->gameObject() && c->gameObject()->GetScene()) c->gameObject()->GetScene()->MarkForDestroy(c);
    return;
  }
  Log::Warn("Destroy ignored for {}", o->Type().name);
}

namespace Time {
static Clock& C() { return Engine::Get().clock; }
float Now() { return C().inFixedStep ? float(C().fixedTime) : float(C().time); }
float DeltaTime() { return C().inFixedStep ? C().fixedDeltaTime : C().deltaTime; }
float UnscaledTime() { return float(C().unscaledTime); }
float UnscaledDeltaTime() { return C().unscaledDeltaTime; }
float FixedDeltaTime() { return C().fixedDeltaTime; }
float FixedTime() { return float(C().fixedTime); }
float TimeScale() { return C().Held() ? 0.f : C().timeScale; }
// Negative scales count as 0. During a hold the new scale is stored, but TimeScale answers 0 until
// the last hold ends.
void SetTimeScale(float s) { C().timeScale = std::max(0.f, s); }
int FrameCount() { return C().frameCount; }
double RealtimeSinceStartup() { return C().unscaledTime; }
}  // namespace Time

InputState& Input() { return Engine::Get().input; }

}  // namespace ty
