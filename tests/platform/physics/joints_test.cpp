// Joints (limits, run-time changes, breaking) and robustness under the game's hardest pushes.
#include "physics_fixture.h"
#include "testkit/ragdoll.h"

namespace ty::test {
namespace {

using JointTest = PhysicsFixture;

// A half-metre box that neither falls nor loses spin to angular drag, so what a test sees comes
// from the velocities it sets and from the joint.
Rigidbody* Floating(PhysicsFixture& f, const std::string& name, Vec3 at) {
  Rigidbody* rb = f.Body(f.Box(name, at, Vec3(0.5f)));
  rb->SetUseGravity(false);
  rb->SetAngularDrag(0);
  return rb;
}

// The joint has no connected body, so it holds the box to the place in the world where it was
// created. The box is pushed and spun on all axes at once, so the locked ones are under load while
// X slides.
TEST_F(JointTest, ConfigurableJointLinearLimits) {
  Rigidbody* rb = Floating(*this, "slider", Vec3(0, 5, 0));
  auto* j = rb->gameObject()->AddComponent<ConfigurableJoint>();
  j->SetXMotion(ConfigurableJointMotion::Limited);
  j->SetLinearLimit({0.5f, 0, 0});
  j->SetYMotion(ConfigurableJointMotion::Locked);
  j->SetZMotion(ConfigurableJointMotion::Locked);
  j->SetAngularXMotion(ConfigurableJointMotion::Locked);
  j->SetAngularYMotion(ConfigurableJointMotion::Locked);
  j->SetAngularZMotion(ConfigurableJointMotion::Locked);
  rb->SetVelocity(Vec3(4, 4, 4));
  rb->SetAngularVelocity(Vec3(2, 2, 2));
  float maxX = 0;
  // At 4 m/s and 0.02 s a step the box covers 0.08 m per step and meets the 0.5 m limit in about
  // seven steps. The furthest point is recorded because the final position needn't be at the
  // limit.
  for (int i = 0; i < 60; ++i) {
    Steps(1);
    maxX = std::max(maxX, rb->Position().x);
  }
  EXPECT_GT(maxX, 0.4f);   // it slid along X ...
  EXPECT_LT(maxX, 0.55f);  // ... up to the limit
  EXPECT_NEAR(rb->Position().y, 5, 0.02f);
  EXPECT_NEAR(rb->Position().z, 0, 0.02f);
  EXPECT_LT(Angle(rb->Rotation(), QuatIdentity()), 1.f);
  // Freed at run time, Z slides on.
  j->SetZMotion(ConfigurableJointMotion::Free);
  rb->SetVelocity(Vec3(0, 0, 2));
  Steps(25);
  // Half a second at 2 m/s is 1 m; the threshold leaves room for some loss.
  EXPECT_GT(rb->Position().z, 0.8f);
}

TEST_F(JointTest, ConfigurableJointAngularLimits) {
  Rigidbody* rb = Floating(*this, "hinge", Vec3(0, 5, 0));
  auto* j = rb->gameObject()->AddComponent<ConfigurableJoint>();
  j->SetXMotion(ConfigurableJointMotion::Locked);
  j->SetYMotion(ConfigurableJointMotion::Locked);
  j->SetZMotion(ConfigurableJointMotion::Locked);
  j->SetAngularXMotion(ConfigurableJointMotion::Limited);
  j->SetLowAngularXLimit({-30, 0, 0});
  j->SetHighAngularXLimit({30, 0, 0});
  j->SetAngularYMotion(ConfigurableJointMotion::Locked);
  j->SetAngularZMotion(ConfigurableJointMotion::Locked);
  // 5 rad/s is about 5.7 degrees a step, so the 30 degree limit is reached within six steps.
  // Without it the box would turn some 340 degrees in the 60 steps, and the worst angle would be
  // far above 33.
  rb->SetAngularVelocity(Vec3(5, 0, 0));
  float worst = 0;
  for (int i = 0; i < 60; ++i) {
    Steps(1);
    worst = std::max(worst, Angle(rb->Rotation(), QuatIdentity()));
  }
  EXPECT_GT(worst, 25.f);
  EXPECT_LT(worst, 33.f);
  EXPECT_LT(Distance(rb->Position(), Vec3(0, 5, 0)), 0.02f);
  // Only about X.
  Vec3 fwd = rb->Rotation() * vec3::right;
  // A turn about X leaves the X axis where it was, and fwd holds that axis after the rotation.
  // 0.999 allows a tilt of about 2.6 degrees.
  EXPECT_GT(fwd.x, 0.999f);
}

TEST_F(JointTest, DestroyingAJointAtRunTimeLetsGo) {
  Rigidbody* rb = Body(Box("lamp", Vec3(0, 5, 0), Vec3(0.5f)));
  auto* j = rb->gameObject()->AddComponent<FixedJoint>();
  Steps(30);
  EXPECT_NEAR(rb->Position().y, 5, 0.02f);
  EXPECT_EQ(world->JointCount(), 1);
  Destroy(j);
  Steps(30);
  EXPECT_EQ(world->JointCount(), 0);
  // A free fall of 0.6 s drops the box almost 1.8 m, so 4.5 is passed clearly once the joint is
  // gone.
  EXPECT_LT(rb->Position().y, 4.5f);
}

TEST_F(JointTest, ReanchoringToAnotherBody) {
  Rigidbody* lamp = Body(Box("lamp", Vec3(0, 5, 0), Vec3(0.5f)));
  auto* j = lamp->gameObject()->AddComponent<FixedJoint>();
  Rigidbody* hook = Body(Box("hook", Vec3(3, 5, 0), Vec3(0.2f)));
  hook->SetIsKinematic(true);
  Steps(5);
  j->SetConnectedBody(hook);
  // Checked before any step: the anchor must be worked out again when the body is set, from where
  // the two bodies are at that moment.
  EXPECT_NEAR(j->ConnectedAnchor().x, -3, 1e-3);  // in the hook's local space: 3 m to its left
  hook->transform()->SetPosition(Vec3(3, 8, 0));
  Steps(60);
  EXPECT_NEAR(lamp->Position().y, 8, 0.05f);  // carried along with the hook
  EXPECT_NEAR(lamp->Position().x, 0, 0.05f);
}

TEST_F(JointTest, JointsBreakBeyondTheirBreakForce) {
  Rigidbody* weak = Body(Box("weak", Vec3(0, 5, 0), Vec3(0.5f)), 10);
  auto* wj = weak->gameObject()->AddComponent<FixedJoint>();
  // The box weighs 10 * 9.81 = 98.1 N, so a limit of 50 gives way under gravity alone, while the
  // 1000 set on the other joint holds.
  wj->SetBreakForce(50);  // less than its weight
  Rigidbody* strong = Body(Box("strong", Vec3(5, 5, 0), Vec3(0.5f)), 10);
  auto* sj = strong->gameObject()->AddComponent<FixedJoint>();
  sj->SetBreakForce(1000);
  // The raw pointer wj must not be used after the steps, because breaking destroys the joint; the
  // Ref turns false instead.
  Ref<Joint> weakRef(wj);
  Steps(40);
  EXPECT_FALSE(weakRef);  // broken and destroyed
  EXPECT_LT(weak->Position().y, 4.5f);
  EXPECT_NEAR(strong->Position().y, 5, 0.02f);
  EXPECT_FALSE(sj->IsBroken());
  // What the joint holds, measured once asked for (over the steps it is awake): the box's weight.
  sj->CurrentForce();
  // A sleeping box would give no measurement, so it is woken before the two steps that take one.
  strong->WakeUp();
  Steps(2);
  EXPECT_NEAR(std::abs(sj->CurrentForce().y), 10 * 9.81f, 2);
  // Lowered on the live joint through reflection (the developer overlay): it gives way too.
  LoadContext ctx;
  Joint* strongJoint = sj;
  // The field belongs to Joint, hence the Joint pointer. 50 N is again below the box's 98.1 N
  // weight.
  Joint::StaticType().FindField("breakForce")->read(strongJoint, 50, ctx);
  Ref<Joint> strongRef(sj);
  Steps(40);
  EXPECT_FALSE(strongRef);
}

// The unit of amount depends on mode: a speed in m/s for VelocityChange, and N·s for Impulse,
// where 110000 * 0.02 is a force of 110000 N acting for one step, or 2200.
struct PushCase {
  const char* bone;
  ForceMode mode;
  float amount;
  Vec3 direction;
};

// The hardest pushes of the game must leave the ragdoll whole and finite.
TEST_F(JointTest, RagdollSurvivesTheHardestPushes) {
  const Vec3 up = Normalized(Vec3(0.3f, 0.6f, 1));
  const PushCase cases[] = {
      {"leftLowerArm", ForceMode::VelocityChange, 412, up},
      {"chest", ForceMode::VelocityChange, 412, up},
      {"hips", ForceMode::VelocityChange, 412, Normalized(Vec3(0.2f, -1, 0.1f))},  // into the ground
      {"head", ForceMode::Impulse, 110000 * 0.02f, up},
      {"rightLowerLeg", ForceMode::Impulse, 110000 * 0.02f, up},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(std::string(c.bone) + " " + std::string(EnumName(c.mode)));
    // Each push gets a new scene and a new doll, so damage from one case can't carry over. The
    // ground is 4 km wide so that a doll flung far still lands on it, with its top at y 0.
    engine.SetScene(std::make_unique<Scene>("ragdoll"));
    scene = engine.ActiveScene();
    Box("ground", Vec3(0, -0.5f, 0), Vec3(4000, 1, 4000));
    TestRagdoll doll = BuildRagdoll(scene, Vec3(0, 0.05f, 0));
    Steps(30);
    ASSERT_LT(doll.WorstSeparation(), 0.05f);
    doll.Bone(c.bone)->AddForce(c.direction * c.amount, c.mode);
    bool finite = true;
    int calm = 0;
    float fastest = 0;
    // Up to a minute of game time, until it has lain still for a second.
    for (int i = 0; i < 3000 && finite && calm < 50; ++i) {
      Steps(1);
      fastest = 0;
      for (Rigidbody* rb : doll.bodies) {
        Transform* t = rb->transform();
        // This needs its own check: std::max keeps its first argument when the second is NaN, so a
        // broken velocity would leave fastest low and pass for lying still.
        if (!IsFinite(t->Position()) || !IsFinite(t->Rotation()) || !IsFinite(rb->Velocity()) ||
            !IsFinite(rb->AngularVelocity()))
          finite = false;
        fastest = std::max(fastest, Magnitude(rb->Velocity()));
      }
      // One faster step starts the count again, so 50 means a full second of calm without a break.
      // The loop ends at exactly 50, which is why equality is tested below.
      calm = fastest < 0.2f ? calm + 1 : 0;
    }
    EXPECT_TRUE(finite);
    EXPECT_EQ(calm, 50) << "still moving at " << fastest << " m/s";
    EXPECT_LT(doll.WorstSeparation(), 0.15f);
    for (Rigidbody* rb : doll.bodies)
      EXPECT_GT(rb->Position().y, 0) << rb->gameObject()->Name() << " is under the ground";
  }
}

// A limp body lying still falls asleep, and whatever hits it wakes it again.
TEST_F(JointTest, ARestingRagdollSleepsAndWakesWhenHit) {
  Ground(Vec3(400, 1, 400));
  TestRagdoll doll = BuildRagdoll(scene, Vec3(0, 0.05f, 0));
  // True when every bone sleeps, so after the hit a single waking bone is enough to make it false.
  auto asleep = [&] {
    for (Rigidbody* rb : doll.bodies)
      if (!rb->IsSleeping()) return false;
    return true;
  };
  int steps = 0;
  for (; steps < 1000 && !asleep(); ++steps) Steps(1);
  ASSERT_TRUE(asleep()) << "still awake after 20 s";
  std::vector<Vec3> rest;
  for (Rigidbody* rb : doll.bodies) rest.push_back(rb->Position());
  // A ball thrown at the chest.
  Rigidbody* ball = Body(Ball("ball", doll.Bone("chest")->Position() + Vec3(-3, 0, 0), 0.15f), 4);
  ball->SetUseGravity(false);
  ball->SetVelocity(Vec3(15, 0, 0));
  Steps(25);
  EXPECT_FALSE(asleep());
  float moved = 0;
  for (size_t i = 0; i < rest.size(); ++i) moved = std::max(moved, Distance(doll.bodies[i]->Position(), rest[i]));
  EXPECT_GT(moved, 0.05f);
}

struct TunnelCase {
  const char* name;
  Collider::Kind shape;
  CollisionDetectionMode mode;
};

TEST_F(JointTest, FastSmallBodiesDoNotTunnelThroughAThinSlab) {
  const TunnelCase cases[] = {
      {"sphere", Collider::Kind::Sphere, CollisionDetectionMode::Discrete},
      {"sphere continuous", Collider::Kind::Sphere, CollisionDetectionMode::Continuous},
      {"box", Collider::Kind::Box, CollisionDetectionMode::Discrete},
      {"capsule", Collider::Kind::Capsule, CollisionDetectionMode::Discrete},
  };
  // 3 m per step: from some of these heights a step would jump clean over the slab.
  const float heights[] = {6.0f, 6.7f, 7.4f, 8.1f};
  Box("slab", Vec3(0, -0.25f, 0), Vec3(400, 0.5f, 400));
  std::vector<Rigidbody*> shots;
  float x = -100;
  for (const TunnelCase& c : cases)
    for (float h : heights) {
      GameObject* go = scene->CreateObject(c.name);
      // x grows with every shot, from -90 to 60, which keeps the 16 bodies 10 m apart and well
      // within the slab's 400 m.
      go->transform()->SetPosition(Vec3(x += 10, h, 0));
      if (c.shape == Collider::Kind::Sphere) go->AddComponent<SphereCollider>()->SetRadius(0.1f);
      if (c.shape == Collider::Kind::Box) go->AddComponent<BoxCollider>()->SetSize(Vec3(0.2f));
      if (c.shape == Collider::Kind::Capsule) {
        auto* cap = go->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.08f);
        cap->SetHeight(0.4f);
        go->transform()->SetRotation(Euler(0, 0, 30));
      }
      Rigidbody* rb = Body(go, 0.5f);
      rb->SetCollisionDetection(c.mode);
      rb->SetVelocity(Vec3(0, -150, 0));
      shots.push_back(rb);
    }
  Steps(60);
  for (Rigidbody* rb : shots) {
    SCOPED_TRACE(rb->gameObject()->Name());
    // The centre must end above the slab's top, and below 0.5 so that a body thrown back up
    // doesn't count as stopped.
    EXPECT_GT(rb->Position().y, 0.f);
    EXPECT_LT(rb->Position().y, 0.5f);
  }
}

}  // namespace
}  // namespace ty::test
