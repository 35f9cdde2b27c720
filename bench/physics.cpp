// Physics step cost: raw Bullet against the same world built from our components and stepped by
// our frame loop (with contact reports), and piles of ragdolls.
#include "platform/physics/physics.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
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

void BM_RawBulletWorld(benchmark::State& state) {
  AllocMeter meter;
  for (auto _ : state) {
    state.PauseTiming();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    gCalculateCombinedFrictionCallback = Average;
    gCalculateCombinedRestitutionCallback = AverageBounce;
    world.setForceUpdateAllAabbs(false);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 10;
    btBoxShape groundShape(btVector3(50, 0.5f, 50));
    btCollisionObject ground;
    ground.setCollisionShape(&groundShape);
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    ground.setFriction(0.6f);
    world.addCollisionObject(&ground);
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btSphereShape sphere(0.5f);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i < kBodies; ++i) {
      btCollisionShape* shape = IsBox(i) ? static_cast<btCollisionShape*>(&box) : &sphere;
      btVector3 inertia;
      shape->calculateLocalInertia(1, inertia);
      auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(1, nullptr, shape, inertia));
      ty::Vec3 p = Spot(i);
      body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
      body->setFriction(0.6f);
      body->setSleepingThresholds(0.1f, 0.1f);
      body->setCcdMotionThreshold(0.5f);
      body->setCcdSweptSphereRadius(0.4f);
      world.addRigidBody(body.get());
      bodies.push_back(std::move(body));
    }
    state.ResumeTiming();
    long contacts = 0;
    for (int s = 0; s < kSteps; ++s) {
      if (s == kWarmSteps) meter.Begin();
      world.stepSimulation(kDt, 0, kDt);
      // Reading the contacts, as a game would.
      for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
        contacts += dispatcher.getManifoldByIndexInternal(m)->getNumContacts();
    }
    meter.End(kSteps - kWarmSteps);
    benchmark::DoNotOptimize(contacts);
    state.PauseTiming();
    for (auto& b : bodies) world.removeRigidBody(b.get());
    world.removeCollisionObject(&ground);
    state.ResumeTiming();
  }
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
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<ty::Engine>();
    engine->SetScene(std::make_unique<ty::Scene>("bench"));
    ty::Scene* scene = engine->ActiveScene();
    ty::GameObject* ground = scene->CreateObject("ground");
    ground->transform()->SetPosition(ty::Vec3(0, -0.5f, 0));
    ground->AddComponent<ty::BoxCollider>()->size = ty::Vec3(100, 1, 100);
    for (int i = 0; i < kBodies; ++i) {
      ty::GameObject* go = scene->CreateObject("body");
      go->transform()->SetPosition(Spot(i));
      if (IsBox(i)) go->AddComponent<ty::BoxCollider>();
      else go->AddComponent<ty::SphereCollider>();
      go->AddComponent<ty::Rigidbody>();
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
    engine.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(EnterCounter::total);
  state.counters["enters"] = benchmark::Counter(double(EnterCounter::total), benchmark::Counter::kAvgIterations);
  StepCounters(state, kSteps);
  meter.Report(state);
}
BENCHMARK(BM_EngineWorld)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- ragdoll piles ------------------------------------------------------------------------------

// N ragdolls in columns of eight, falling onto each other; time per physics step over the first
// three seconds (the fall, the pile-up and the settling).
void BM_RagdollPile(benchmark::State& state) {
  const int n = int(state.range(0));
  constexpr int kPileSteps = 150;
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<ty::Engine>();
    engine->SetScene(std::make_unique<ty::Scene>("pile"));
    ty::Scene* scene = engine->ActiveScene();
    ty::GameObject* ground = scene->CreateObject("ground");
    ground->transform()->SetPosition(ty::Vec3(0, -0.5f, 0));
    ground->AddComponent<ty::BoxCollider>()->size = ty::Vec3(100, 1, 100);
    for (int i = 0; i < n; ++i) {
      // Columns side by side (arms clear of the neighbours), each level shifted so they land crosswise.
      int column = i / 8, level = i % 8;
      ty::Vec3 at(float(column % 4) * 1.45f + float(level % 2) * 0.5f, 0.2f + float(level) * 2.0f,
                  float(column / 4) * 0.5f);
      ty::test::BuildRagdoll(scene, at);
    }
    ty::PhysicsWorld::Of(*engine).SyncTransforms();
    state.ResumeTiming();
    for (int s = 0; s < kPileSteps; ++s) engine->Frame(kDt);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  StepCounters(state, kPileSteps);
}
BENCHMARK(BM_RagdollPile)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TY_REGISTER(EnterCounter) { t.Base<ty::Component>(); }
