// Physics step cost: raw Bullet against the same world built from our components and stepped by
// our frame loop (with contact reports), and piles of ragdolls.
#include "platform/physics/physics.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/bullet_parts.h"
#include "testkit/alloc_count.h"
#include "testkit/ragdoll.h"  // the physics tests' humanoid

namespace {

constexpr int kBodies = 500;
constexpr int kSteps = 200;
constexpr float kDt = 0.02f;

// Where the i-th falling body starts: a 10 x 10 grid, five layers, boxes and spheres alternating.
ty::Vec3 Spot(int i) {
  int layer = i / 100, cell = i % 100;
  return ty::Vec3(float(cell % 10) * 1.1f - 5, 1 + float(layer) * 1.2f + float(cell % 3) * 0.1f,
                  float(cell / 10) * 1.1f - 5);
}
bool IsBox(int i) { return i % 2 == 0; }

// Steps from which a world counts as warmed up: the boxes have landed and the pile has stopped
// reaching new numbers of contacts (it does until about 2.9 s), so buffers have grown.
constexpr int kWarmSteps = 150;

void StepCounters(benchmark::State& state, int stepsPerIteration) {
  state.counters["per_step"] = benchmark::Counter(
      double(stepsPerIteration), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Heap allocations per frame over the warmed-up part of each iteration.
struct AllocMeter {
  long long allocs = 0, frames = 0, start = 0;
  void Begin() { start = ty::testkit::AllocationCount(); }
  void End(int n) {
    allocs += ty::testkit::AllocationCount() - start;
    frames += n;
  }
  void Report(benchmark::State& state) const {
    if (ty::testkit::CountingAllocations() && frames > 0)
      state.counters["allocs_per_frame"] = double(allocs) / double(frames);
  }
};

// ---- raw Bullet ---------------------------------------------------------------------------------

// Friction and bounce combine as the average of the two sides, as in our world.
btScalar Average(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * 0.5f;
}
btScalar AverageBounce(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) * 0.5f;
}

struct RawDynamicsWorld final : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  bool sweeping = false;
  void integrateTransforms(btScalar dt) override {
    sweeping = true;
    btDiscreteDynamicsWorld::integrateTransforms(dt);
    sweeping = false;
  }
  void createPredictiveContacts(btScalar) override { releasePredictiveContacts(); }
};

struct RawDispatcher final : btCollisionDispatcher {
  using btCollisionDispatcher::btCollisionDispatcher;
  const bool* sweeping = nullptr;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    return !(*sweeping && !a->isStaticOrKinematicObject() && !b->isStaticOrKinematicObject());
  }
};

// Angular drag 0.05, the engine's default, as Bullet's damping (the drag a float, as the engine's).
btScalar DefaultAngularDamping() {
  const double keep = 1.0 / (1.0 + double(0.05f) * double(kDt));
  return btScalar(1.0 - std::pow(keep, 1.0 / double(kDt)));
}

// What the engine does to each awake body after a step: the angular speed limit of 7, and sleep
// by kinetic energy per unit of mass (Bullet's own speed test is off), a body ready to sleep
// staying ready through small stirs but not once it clearly moves again.
void SettleLikeTheEngine(btRigidBody& b, const btVector3& unitInertia) {
  if (b.getActivationState() == ISLAND_SLEEPING) return;
  btVector3 w = b.getAngularVelocity();
  if (w.length2() > 49) b.setAngularVelocity(w * (7 / w.length()));
  btVector3 v = b.getLinearVelocity(), l = b.getAngularVelocity() * b.getWorldTransform().getBasis();
  const btVector3& i = unitInertia;
  float e = 0.5f * float(v.length2() + i.x() * l.x() * l.x() + i.y() * l.y() * l.y() + i.z() * l.z() * l.z());
  if (e > 0.005f) {
    b.setDeactivationTime(0);
    if (e > ty::physics_detail::kReadyUntilEnergy * 0.005f && b.getActivationState() == WANTS_DEACTIVATION)
      b.setActivationState(ACTIVE_TAG);
  }
}

// 500 boxes and spheres with what the engine sets up for them (the pile's world classes below, split
// impulse, angular drag, sweeps past a body's thickness, the engine's sleep), so that the engine's
// world differs only by its bookkeeping and reports.
void BM_RawBulletWorld(benchmark::State& state) {
  AllocMeter meter;
  int awake = 0;
  for (auto _ : state) {
    state.PauseTiming();
    btDefaultCollisionConfiguration config;
    RawDispatcher dispatcher(&config);
    ty::physics_detail::UseClosedFormContacts(dispatcher, config);
    btDbvtBroadphase broadphase;
    ty::physics_detail::LimitPassesSolver solver;
    RawDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    dispatcher.sweeping = &world.sweeping;
    gCalculateCombinedFrictionCallback = Average;
    gCalculateCombinedRestitutionCallback = AverageBounce;
    gDeactivationTime = ty::physics_detail::kStillBeforeSleep;  // a process-wide value: set it, not inherit it
    world.setForceUpdateAllAabbs(false);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 10;
    world.getSolverInfo().m_splitImpulse = 1;
    btBoxShape groundShape(btVector3(50, 0.5f, 50));
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground.setFriction(0.6f);
    world.addCollisionObject(&ground);
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btSphereShape sphere(0.5f);
    btVector3 boxInertia, sphereInertia;
    box.calculateLocalInertia(1, boxInertia);
    sphere.calculateLocalInertia(1, sphereInertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < kBodies; ++i) {
      btCollisionShape* shape = IsBox(i) ? static_cast<btCollisionShape*>(&box) : &sphere;
      btVector3 inertia;
      shape->calculateLocalInertia(1, inertia);
      auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, shape, inertia));
      ty::Vec3 p = Spot(i);
      body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      body->setFriction(0.6f);
      body->setSleepingThresholds(1e9f, 1e9f);  // sleep as the engine's bodies do, below
      body->setDamping(0, DefaultAngularDamping());
      body->setCcdMotionThreshold(1.0f);  // a sweep past the body's whole thickness
      body->setCcdSweptSphereRadius(0.4f);
      world.addRigidBody(body.get());
      bodies.push_back(std::move(body));
    }
    state.ResumeTiming();
    long contacts = 0;
    for (int s = 0; s < kSteps; ++s) {
      if (s == kWarmSteps) meter.Begin();
      world.stepSimulation(kDt, 0, kDt);
      for (int i = 0; i < kBodies; ++i) SettleLikeTheEngine(*bodies[size_t(i)], IsBox(i) ? boxInertia : sphereInertia);
      // Reading the contacts, as a game would.
      for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
        contacts += dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
    }
    meter.End(kSteps - kWarmSteps);
    benchmark::DoNotOptimize(contacts);
    state.PauseTiming();
    awake = 0;
    for (auto& b : bodies) awake += b->getActivationState() != ISLAND_SLEEPING;
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeCollisionObject(&ground);
    state.ResumeTiming();
  }
  state.counters["awake"] = awake;  // at the end: the two worlds should sleep alike
  StepCounters(state, kSteps);
  meter.Report(state);
}
BENCHMARK(BM_RawBulletWorld)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- our components -----------------------------------------------------------------------------

class EnterCounter : public ty::Component {
  TY_OBJECT(EnterCounter)
 public:
  static inline long total = 0;
  void OnCollisionEnter(const ty::Collision&) override { ++total; }
};

void BM_EngineWorld(benchmark::State& state) {
  EnterCounter::total = 0;  // per repetition
  AllocMeter meter;
  int awake = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<ty::Engine>();
    engine->SetScene(std::make_unique<ty::Scene>("bench"));
    ty::Scene* scene = engine->ActiveScene();
    ty::GameObject* ground = scene->CreateObject("ground");
    ground->transform()->SetPosition(ty::Vec3(0, -0.5f, 0));
    ground->AddComponent<ty::BoxCollider>()->SetSize(ty::Vec3(100, 1, 100));
    std::vector<ty::Rigidbody*> bodies;
    for (int i = 0; i < kBodies; ++i) {
      ty::GameObject* go = scene->CreateObject("body");
      go->transform()->SetPosition(Spot(i));
      if (IsBox(i)) go->AddComponent<ty::BoxCollider>();
      else go->AddComponent<ty::SphereCollider>();
      bodies.push_back(go->AddComponent<ty::Rigidbody>());
      go->AddComponent<EnterCounter>();
    }
    ty::PhysicsWorld::Of(*engine).SyncTransforms();
    state.ResumeTiming();
    for (int s = 0; s < kSteps; ++s) {
      if (s == kWarmSteps) meter.Begin();
      engine->Frame(kDt);
    }
    meter.End(kSteps - kWarmSteps);
    state.PauseTiming();
    awake = 0;
    for (ty::Rigidbody* rb : bodies) awake += !rb->IsSleeping();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["awake"] = awake;
  benchmark::DoNotOptimize(EnterCounter::total);
  state.counters["enters"] = benchmark::Counter(double(EnterCounter::total), benchmark::Counter::kAvgIterations);
  StepCounters(state, kSteps);
  meter.Report(state);
}
BENCHMARK(BM_EngineWorld)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- ragdoll piles ------------------------------------------------------------------------------

// N ragdolls in columns of eight, falling onto each other; time per physics step over thirty seconds:
// the fall, the pile-up, the settling and the rest (a 64-pile is asleep by then, or nearly, so what
// a still pile costs shows). The awake variants time the first five seconds alone, while every
// body is still awake: what they cost does not hang on when a pile happens to fall asleep.
constexpr int kPileSteps = 1500;
constexpr int kAwakeSteps = 250;

// A pile is chaotic: one that differs in the last bit of a pose settles differently, and the
// 64-pile falls asleep anywhere between ten seconds and thirty, which a single pile would count as
// a cost. So each run of a benchmark drops its pile a hair differently (each doll up to two
// millimetres aside, run 0 as laid out), the engine's and the raw copy's runs alike, and their
// times take in the spread.
int NextPileRun(std::vector<int>& runs, int n) {
  if (runs.size() <= size_t(n)) runs.resize(size_t(n) + 1, 0);
  return runs[size_t(n)]++;
}

ty::Vec3 PileSpot(int i, int run) {
  // Columns side by side (arms clear of the neighbours), each level shifted so they land crosswise.
  int column = i / 8, level = i % 8;
  ty::Vec3 at(float(column % 4) * 1.45f + float(level % 2) * 0.5f, 0.2f + float(level) * 2.0f,
              float(column / 4) * 0.5f);
  if (run == 0) return at;
  uint32_t h = (uint32_t(i) * 2654435761u) ^ (uint32_t(run) * 40503u);
  h = h * 1103515245u + 12345u;
  return at + ty::Vec3(float((h >> 16) % 5) - 2, 0, float((h >> 8) % 5) - 2) * 0.001f;
}

void RagdollPile(benchmark::State& state, int steps, std::vector<int>& runs) {
  const int n = int(state.range(0));
  int awake = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int run = NextPileRun(runs, n);
    auto engine = std::make_unique<ty::Engine>();
    engine->SetScene(std::make_unique<ty::Scene>("pile"));
    ty::Scene* scene = engine->ActiveScene();
    ty::GameObject* ground = scene->CreateObject("ground");
    ground->transform()->SetPosition(ty::Vec3(0, -0.5f, 0));
    ground->AddComponent<ty::BoxCollider>()->SetSize(ty::Vec3(100, 1, 100));
    std::vector<ty::test::TestRagdoll> dolls;
    for (int i = 0; i < n; ++i) dolls.push_back(ty::test::BuildRagdoll(scene, PileSpot(i, run)));
    ty::PhysicsWorld::Of(*engine).SyncTransforms();
    state.ResumeTiming();
    for (int s = 0; s < steps; ++s) engine->Frame(kDt);
    state.PauseTiming();
    awake = 0;
    for (auto& d : dolls)
      for (ty::Rigidbody* rb : d.bodies) awake += !rb->IsSleeping();
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["awake"] = awake;
  StepCounters(state, steps);
}
void BM_RagdollPile(benchmark::State& state) {
  static std::vector<int> runs;
  RagdollPile(state, kPileSteps, runs);
}
void BM_RagdollPileAwake(benchmark::State& state) {
  static std::vector<int> runs;
  RagdollPile(state, kAwakeSteps, runs);
}
BENCHMARK(BM_RagdollPile)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RagdollPileAwake)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(6);

// ---- the same piles in raw Bullet, with the engine's settings -------------------------------------
// What the engine sets up for these bodies and joints, written out: shapes (a box's margin at most
// a fifth of its thinnest half, capsules with tight boxes, capsule-box contacts in closed form), mass and unit inertia,
// angular drag 0.05 as damping, friction 0.6, sweeps past a body's whole thickness that stop only at static bodies, no
// predictive contacts for discrete bodies, six-axis joints framed on the child with its limits (the middle axis kept
// off a right angle, limit rows only near the limits), stop ERP 0.8 linear and 0.5 angular, solver passes by mass
// ratio (five at most for limit rows), split impulse, ten contact passes, the angular speed limit of 7 and sleep by
// kinetic energy per unit of mass after a short stillness (ready until clearly moving again). Not copied: the engine's
// per-step bookkeeping (poses into transforms, reports, joint projection).

// The joint's frame, X along the axis: the engine's own arithmetic, step for step (a pile is
// chaotic, and a difference in the last bit makes another pile that falls asleep at another time).
btMatrix3x3 JointBasis(ty::Vec3 x, ty::Vec3 y) {
  ty::Vec3 a = ty::Normalized(x);
  if (ty::SqrMagnitude(a) < 0.5f) a = ty::Vec3(1, 0, 0);
  ty::Vec3 b = y - a * glm::dot(a, y);
  if (ty::SqrMagnitude(b) < 1e-8f) {
    b = std::abs(a.y) < 0.9f ? ty::Vec3(0, 1, 0) : ty::Vec3(0, 0, 1);
    b = b - a * glm::dot(a, b);
  }
  b = ty::Normalized(b);
  ty::Vec3 c = glm::cross(a, b);
  return btMatrix3x3(a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z);
}

// Where the parts of the piles' ragdolls start, as the engine places them: the humanoid built in a
// scene, each part's pose read from its transform (a child's pose is its parent's and its own).
std::vector<btTransform> PileStartPoses(int n, int run) {
  ty::Engine engine;
  engine.SetScene(std::make_unique<ty::Scene>("poses"));
  std::vector<btTransform> poses;
  for (int d = 0; d < n; ++d)
    for (ty::Rigidbody* rb : ty::test::BuildRagdoll(engine.ActiveScene(), PileSpot(d, run)).bodies) {
      ty::Vec3 p = rb->transform()->Position();
      ty::Quat q = rb->transform()->Rotation();
      poses.emplace_back(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
    }
  return poses;
}

using ty::physics_detail::LimitedJoint;
using ty::physics_detail::TightCapsule;

struct RawPart {
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btRigidBody> body;
  btVector3 unitInertia;
};

void RawRagdollPile(benchmark::State& state, int steps, std::vector<int>& runs) {
  const int n = int(state.range(0));
  constexpr float kPi = 3.14159265358979f, kDeg = kPi / 180.f;
  int awake = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<btTransform> poses = PileStartPoses(n, NextPileRun(runs, n));
    btDefaultCollisionConfiguration config;
    RawDispatcher dispatcher(&config);
    ty::physics_detail::UseClosedFormContacts(dispatcher, config);
    btDbvtBroadphase broadphase;
    ty::physics_detail::LimitPassesSolver solver;
    RawDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    dispatcher.sweeping = &world.sweeping;
    gCalculateCombinedFrictionCallback = Average;
    gCalculateCombinedRestitutionCallback = AverageBounce;
    gDeactivationTime = ty::physics_detail::kStillBeforeSleep;
    world.setForceUpdateAllAabbs(false);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 10;
    world.getSolverInfo().m_splitImpulse = 1;
    btBoxShape groundShape(btVector3(50, 0.5f, 50));
    groundShape.setMargin(0.04f);
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground.setFriction(0.6f);
    ground.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(&ground);
    const btScalar angularDamping = DefaultAngularDamping();
    std::vector<RawPart> parts;
    std::vector<std::unique_ptr<LimitedJoint>> joints;
    parts.reserve(size_t(n) * std::size(ty::test::kHumanoidParts));
    for (int d = 0; d < n; ++d) {
      const size_t first = parts.size();
      for (const ty::test::HumanoidPart& hp : ty::test::kHumanoidParts) {
        RawPart& p = parts.emplace_back();
        if (hp.shape == ty::test::PartShape::Box) {
          btVector3 half(hp.dims.x * 0.5f, hp.dims.y * 0.5f, hp.dims.z * 0.5f);
          auto box = std::make_unique<btBoxShape>(half);
          box->setMargin(std::min(0.04f, 0.2f * float(half[half.minAxis()])));
          p.shape = std::move(box);
        } else {
          float r = hp.dims.x, cyl = std::max(hp.dims.y - 2 * r, 0.f);
          if (hp.shape == ty::test::PartShape::CapsuleX)
            p.shape = std::make_unique<TightCapsule<btCapsuleShapeX>>(r, cyl);
          else p.shape = std::make_unique<TightCapsule<btCapsuleShape>>(r, cyl);
        }
        p.shape->calculateLocalInertia(1, p.unitInertia);
        p.body = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(hp.mass, nullptr, p.shape.get(), p.unitInertia * hp.mass));
        p.body->setWorldTransform(poses[parts.size() - 1]);
        p.body->setInterpolationWorldTransform(p.body->getWorldTransform());
        p.body->setSleepingThresholds(1e9f, 1e9f);
        p.body->setDamping(0, angularDamping);
        p.body->setFriction(0.6f);
        p.body->setRestitution(0);
        btVector3 mn, mx;
        p.shape->getAabb(btTransform::getIdentity(), mn, mx);
        btVector3 h = (mx - mn) * 0.5f;
        float thin = std::clamp(float(h[h.minAxis()]), 0.01f, 10.f);
        p.body->setCcdMotionThreshold(thin * 2.f);
        p.body->setCcdSweptSphereRadius(thin * 0.8f);
        world.addRigidBody(p.body.get());
      }
      for (size_t k = 0; k < std::size(ty::test::kHumanoidParts); ++k) {
        const ty::test::HumanoidPart& hp = ty::test::kHumanoidParts[k];
        if (hp.parent < 0) continue;
        btRigidBody& child = *parts[first + k].body;
        btRigidBody& parent = *parts[first + size_t(hp.parent)].body;
        btTransform frameA(JointBasis(hp.axis, ty::Vec3(0, 1, 0)), btVector3(hp.anchor.x, hp.anchor.y, hp.anchor.z));
        btTransform frameB = parent.getWorldTransform().inverse() * (child.getWorldTransform() * frameA);
        auto c = std::make_unique<LimitedJoint>(child, parent, frameA, frameB);
        float lo = std::clamp(hp.lo * kDeg, -kPi, kPi), hi = std::clamp(hp.hi * kDeg, -kPi, kPi);
        float s1 = std::min(std::abs(hp.swing1 * kDeg), kPi * 0.5f - 0.05f),
              s2 = std::min(std::abs(hp.swing2 * kDeg), kPi);
        const float los[6] = {0, 0, 0, std::min(lo, hi), -s1, -s2}, his[6] = {0, 0, 0, std::max(lo, hi), s1, s2};
        for (int i = 0; i < 6; ++i) {
          c->setLimit(i, los[i], his[i]);
          c->setBounce(i, 0);
          c->setParam(BT_CONSTRAINT_STOP_ERP, i < 3 ? 0.8f : 0.5f, i);
          c->setParam(BT_CONSTRAINT_STOP_CFM, 0.f, i);
        }
        float ratio = std::max(hp.mass, ty::test::kHumanoidParts[hp.parent].mass) /
                      std::min(hp.mass, ty::test::kHumanoidParts[hp.parent].mass);
        int passes = 10 + int(std::lround(std::clamp((ratio - 2.f) / 2.f, 0.f, 1.f) * 10.f));
        if (passes > 10) c->setOverrideNumSolverIterations(passes);
        world.addConstraint(c.get(), true);
        joints.push_back(std::move(c));
      }
    }
    state.ResumeTiming();
    for (int s = 0; s < steps; ++s) {
      world.stepSimulation(kDt, 0, kDt);
      for (RawPart& p : parts) SettleLikeTheEngine(*p.body, p.unitInertia);
    }
    state.PauseTiming();
    awake = 0;
    for (RawPart& p : parts) awake += p.body->getActivationState() != ISLAND_SLEEPING;
    for (auto& c : joints) world.removeConstraint(c.get());
    for (RawPart& p : parts) world.removeRigidBody(p.body.get());
    world.removeCollisionObject(&ground);
    state.ResumeTiming();
  }
  state.counters["awake"] = awake;
  StepCounters(state, steps);
}
void BM_RawRagdollPile(benchmark::State& state) {
  static std::vector<int> runs;
  RawRagdollPile(state, kPileSteps, runs);
}
void BM_RawRagdollPileAwake(benchmark::State& state) {
  static std::vector<int> runs;
  RawRagdollPile(state, kAwakeSteps, runs);
}
BENCHMARK(BM_RawRagdollPile)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawRagdollPileAwake)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

TY_REGISTER(EnterCounter) { t.Base<ty::Component>(); }
