/*
 * Pushes the character through its spine body while the throttle is held, and turns hard knocks
 * into the crash event that can cut the engine. Update calls Throttle each frame the key is down
 * and StopThrottle on release or when a prop takes the player. The first Throttle of a run sets up
 * the flight, onThrottle marks the run, and StopThrottle frees the spine again. CrashSensor knows
 * nothing of the engines: it raises a game event, and the engine that listens decides whether it
 * was flying fast enough to stop.
 */
#include "game/mounts/engines.h"

#include <algorithm>
#include <cmath>

#include "game/mounts/engine_input.h"
#include "game/player/active_prop.h"
#include "game/player/player.h"
#include "game/player/ragdoll.h"
#include "game/shared/game_events.h"
#include "game/shared/scoring.h"
#include "platform/character/third_person_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {
namespace vehicles {

TY_REGISTER(Engine) {
  t.Base<Component>();
  t.Field("engineSlot", &Engine::engineSlot);
  t.Field("inputEnabled", &Engine::inputEnabled);
  t.Method("StopThrottle", &Engine::StopThrottle);
}

TY_REGISTER(ThrustEngine) {
  t.Base<Engine>();
  t.Field("thrusterParticles", &ThrustEngine::thrusterParticles);
  t.Field("power", &ThrustEngine::power);
  t.Field("downTimeOnCrash", &ThrustEngine::downTimeOnCrash);
  t.Field("eventToStop", &ThrustEngine::eventToStop);
  t.Field("startThrottle", &ThrustEngine::startThrottle);
  t.Field("stopThrottle", &ThrustEngine::stopThrottle);
  t.Field("onThrottle", &ThrustEngine::onThrottle);
  t.Method("EnableInput", &ThrustEngine::EnableInput);
  t.Method("DisableInputFor", &ThrustEngine::DisableInputFor);
  t.Method("SetThrusterParticles", &ThrustEngine::SetThrusterParticles);
}

TY_REGISTER(Jetpack) { t.Base<ThrustEngine>(); }

TY_REGISTER(Propeller) {
  t.Base<ThrustEngine>();
  t.Field("PropellerTransform", &Propeller::PropellerTransform);
}

}  // namespace vehicles

TY_REGISTER(CrashSensor) {
  t.Base<Component>();
  t.Field("crashEvent", &CrashSensor::crashEvent);
  t.Field("impactSpeed", &CrashSensor::impactSpeed);
}

namespace vehicles {

namespace {
constexpr float kThrustPerFrame = 30;  // the thrust is tuned for frame time x 30
}

// ---- Engine -----------------------------------------------------------------------------------

// Putting an engine on shows the control for its slot; taking it off hides it.
void Engine::OnEnable() {
  if (EngineInput* in = Services::Get<EngineInput>(this)) in->EnableInput(true, engineSlot);
}

void Engine::OnDisable() {
  if (EngineInput* in = Services::Find<EngineInput>()) in->EnableInput(false, engineSlot);
}

void Engine::Start() {
  // Cached before Initialize, so an engine's own set-up can already use the player.
  player = Ref<Player>(Services::Get<Player>(this));
  Initialize();
}

void Engine::Update() {
  // While input is off the key is not read at all. If it is still down when input returns, GetKey
  // sees it held and a new run starts without a fresh press.
  if (!inputEnabled) return;
  // A prop that holds the player (a cannon, the car) has hidden the character inside it: an engine
  // firing there would throw a parked body about. A run it interrupts ends.
  if (Player* p = player.Get(); p && p->PropInUse()) {
    // The flag makes this stop happen once, not on every frame the player spends in the prop.
    if (throttleHeld_) {
      throttleHeld_ = false;
      StopThrottle();
    }
    return;
  }
  InputState& in = Input();
  if (in.GetKey(KeyCode::L)) {
    throttleHeld_ = true;
    Throttle(1);
  }
  if (in.GetKeyUp(KeyCode::L)) {
    throttleHeld_ = false;
    StopThrottle();
  }
}

// ---- ThrustEngine -----------------------------------------------------------------------------

void ThrustEngine::Awake() {
  // The ty:: is needed: inside this namespace plain Engine means the component above, not the
  // frame loop.
  ty::Engine::Get().AddReport(this, [e = this](nlohmann::json& r) {
    if (!e->IsActiveAndEnabled()) return;  // a replaced engine on its way out
    EngineInput* control = Services::Find<EngineInput>();
    r["engine"] = {{"name", e->gameObject()->Name()},
                   {"onThrottle", e->onThrottle},
                   {"inputEnabled", e->inputEnabled},
                   {"controlShown", control && control->IsActive()}};
  });
}

void ThrustEngine::OnDisable() {
  // The check keeps stopThrottle from being raised when an idle engine is taken off.
  if (onThrottle) StopThrottle();
  Engine::OnDisable();
}

void ThrustEngine::Initialize() {
  // The body to push is looked up two levels above the engine: engine, holder, bone. Nesting the
  // engine differently in a scene leaves spineRigidbody empty, and Throttle then returns without
  // doing anything.
  Transform* holder = transform()->Parent();
  Transform* bone = holder ? holder->Parent() : nullptr;
  spineRigidbody = Ref<Rigidbody>(bone ? bone->gameObject()->GetComponent<Rigidbody>() : nullptr);
  if (!spineRigidbody) Log::Error("{}: the engine is not worn on a body part it could push", gameObject()->Path());
  if (GameEvent* e = eventToStop.Get()) e->Event().AddListener(this, &ThrustEngine::OnCrash);
}

void ThrustEngine::OnCrash(GameEvent*) {
  Rigidbody* rb = spineRigidbody.Get();
  // Tests the spine's own speed when the event arrives, apart from the sensor's test of the knock.
  // With the default impactSpeed of 8, a knock at 9 raises the event, but a spine then moving at 5
  // keeps its engine running.
  if (onThrottle && rb && Magnitude(rb->Velocity()) > kCrashSpeed) DisableInputFor(downTimeOnCrash);
}

// The argument is ignored; the push is scaled by the member power.
void ThrustEngine::Throttle(float) {
  Rigidbody* rb = spineRigidbody.Get();
  if (!rb) return;
  // This block runs only on the first frame of a run; the lines after it run on every frame.
  if (!onThrottle) {
    startThrottle.Invoke();
    SetThrusterParticles(true);
    // Flying under one's own power earns no air score.
    if (AirScore* score = Services::Get<AirScore>(this)) score->StopCalculation();
    rb->SetAngularVelocity(Vec3(0));
    rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
    if (Player* p = player.Get()) {
      p->ActivateRagdoll(false);
      if (vRagdoll* rd = p->Ragdoll()) rd->ResetAngularVelocity();
    }
  }
  rb->SetAngularVelocity(Vec3(0));
  // Scaling by frame time keeps the total independent of frame rate. With power 150, a frame at 60
  // per second gives 150 x 1/60 x 30 = 75 and one at 30 per second gives 150, so both add up to
  // 4500 over a second.
  rb->AddForce(ThrustDirection() * power * Time::DeltaTime() * kThrustPerFrame, ForceMode::Acceleration);
  Spin();
  // Set last, so listeners of startThrottle still read false.
  onThrottle = true;
}

// Has no check for a run in progress, so stopThrottle is raised on every call, also when the
// engine is idle. Its listeners still read onThrottle as true if a run is ending.
void ThrustEngine::StopThrottle() {
  stopThrottle.Invoke();
  SetThrusterParticles(false);
  // None lifts every constraint on the body, not just the frozen rotation.
  if (Rigidbody* rb = spineRigidbody.Get()) rb->SetConstraints(RigidbodyConstraints::None);
  onThrottle = false;
}

void ThrustEngine::SetThrusterParticles(bool state) {
  for (auto& p : thrusterParticles)
    if (GameObject* o = p.Get()) o->SetActive(state);
}

void ThrustEngine::DisableInputFor(float duration) {
  inputEnabled = false;
  StopThrottle();
  // Update ignores the key until EnableInput runs, 3 seconds later with the default
  // downTimeOnCrash.
  After(duration, &ThrustEngine::EnableInput);
}

// ---- Propeller --------------------------------------------------------------------------------

void Propeller::Spin() {
  // Called from Throttle, so the blades turn only during a run: about 27 degrees per frame at 60
  // frames per second.
  if (Transform* blades = PropellerTransform.Get())
    blades->Rotate(Vec3(0, 0, Time::DeltaTime() * kSpinDegreesPerSecond), Space::Self);
}

}  // namespace vehicles

// ---- CrashSensor ------------------------------------------------------------------------------

void CrashSensor::Awake() {
  Engine::Get().AddReport(this, [s = this](nlohmann::json& r) { r["crashes"] = s->crashes; });
}

void CrashSensor::Start() { Listen(); }

void CrashSensor::Listen() {
  // Done once, in Start: a reporter added to the character later is not heard.
  for (CollisionReporter* part : GetComponentsInChildren<CollisionReporter>(true))
    part->onImpact.AddListener(this, [this](const RagdollImpact& impact) { Knock(impact); });
}

float CrashSensor::KnockSpeed(const Collision& c) { return ClosingSpeed(c); }

void CrashSensor::Knock(const RagdollImpact& impact) {
  // The speed must exceed the limit, so exactly 8 is no crash by default. Written as a negated
  // comparison, the test also drops a speed that is not a number.
  if (!impact.collision || !(KnockSpeed(*impact.collision) > impactSpeed)) return;
  // The character's own limbs knocking together are no crash.
  if (Rigidbody* other = impact.collision->rigidbody; other && other->transform()->IsChildOf(transform())) return;
  // The test above finds only bodies below this object; the ragdoll is asked too, for limbs that
  // hang elsewhere.
  if (Player* p = Services::Find<Player>();
      p && p->Ragdoll() && p->Ragdoll()->IsRagdollBody(impact.collision->rigidbody))
    return;
  // One crash per knock, not one per limb that takes it.
  if (Time::Now() - lastCrash_ < 0.25f) return;
  // Moves only when a crash counts, so ignored knocks do not extend the wait. Of knocks at 10.0,
  // 10.1 and 10.3 seconds, the first and the last count.
  lastCrash_ = Time::Now();
  ++crashes;
  // The crash is counted for the report even if no event is set.
  if (GameEvent* e = crashEvent.Get()) e->InvokeEvent();
}

}  // namespace ty
