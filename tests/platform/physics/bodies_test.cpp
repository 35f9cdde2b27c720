// Rigid bodies: force modes, frames of reference, freezing, kinematic moves, compounds, activation.
#include "physics_fixture.h"

namespace ty::test {
namespace {

using BodyTest = PhysicsFixture;

struct ModeCase {
  ForceMode mode;
  bool torque;
  float afterStep;  // velocity (or angular velocity) along X after one step
  bool atOnce;      // already there before the step
};

TEST_F(BodyTest, ForceModesChangeVelocityAsDocumented) {
  // A unit box of mass 2: inertia 2 * (1 + 1) / 12 = 1/3 about each axis.
  const ModeCase cases[] = {
      {ForceMode::Force, false, 10.f / 2 * 0.02f, false}, {ForceMode::Acceleration, false, 10.f * 0.02f, false},
      {ForceMode::Impulse, false, 10.f / 2, true},        {ForceMode::VelocityChange, false, 10.f, true},
      {ForceMode::Force, true, 0.1f * 3 * 0.02f, false},  {ForceMode::Acceleration, true, 0.1f * 0.02f, false},
      {ForceMode::Impulse, true, 0.1f * 3, true},         {ForceMode::VelocityChange, true, 0.1f, true},
  };
  float z = 0;
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(EnumName(c.mode)) + (c.torque ? " torque" : " force"));
    Rigidbody* rb = Body(Box("b", Vec3(0, 10, z += 5)), 2);
    rb->SetUseGravity(false);
    rb->SetAngularDrag(0);
    auto read = [&] { return c.torque ? rb->AngularVelocity().x : rb->Velocity().x; };
    if (c.torque) rb->AddTorque(Vec3(0.1f, 0, 0), c.mode);
    else rb->AddForce(Vec3(10, 0, 0), c.mode);
    EXPECT_NEAR(read(), c.atOnce ? c.afterStep : 0.f, 1e-5);
    Steps(1);
    EXPECT_NEAR(read(), c.afterStep, 1e-4);
    Steps(1);  // nothing more is added: a force acts over one step only
    EXPECT_NEAR(read(), c.afterStep, 1e-4);
  }
}

TEST_F(BodyTest, ForcesAddedInAFrameWithoutAStepWaitForTheNextStep) {
  Rigidbody* rb = Body(Box("b", Vec3(0, 10, 0)), 2);
  rb->SetUseGravity(false);
  engine.Frame(0.01);  // no step yet (half a step of time)
  rb->AddForce(Vec3(10, 0, 0));
  engine.Frame(0.005);
  EXPECT_FLOAT_EQ(rb->Velocity().x, 0);
  engine.Frame(0.005);  // the step runs now
  EXPECT_NEAR(rb->Velocity().x, 0.1f, 1e-4);
}

TEST_F(BodyTest, RelativeForcesFollowTheBodysRotation) {
  GameObject* go = Box("b", Vec3(0, 10, 0));
  go->transform()->SetRotation(Euler(0, 90, 0));  // forward now points along +X
  Rigidbody* rb = Body(go);
  rb->SetUseGravity(false);
  rb->AddRelativeForce(Vec3(0, 0, 2), ForceMode::VelocityChange);
  rb->AddRelativeTorque(Vec3(0, 0, 0.5f), ForceMode::VelocityChange);
  EXPECT_NEAR(rb->Velocity().x, 2, 1e-5);
  EXPECT_NEAR(rb->Velocity().z, 0, 1e-5);
  EXPECT_NEAR(rb->AngularVelocity().x, 0.5f, 1e-5);
  EXPECT_NEAR(rb->AngularVelocity().z, 0, 1e-5);
}

TEST_F(BodyTest, ForceAtAPointOffTheCentreAlsoTurns) {
  Rigidbody* rb = Body(Box("b", Vec3(0, 10, 0)));
  rb->SetUseGravity(false);
  rb->AddForceAtPosition(Vec3(0, 0, 1), Vec3(1, 10, 0), ForceMode::Impulse);
  EXPECT_NEAR(rb->Velocity().z, 1, 1e-5);
  // r x F = (1,0,0) x (0,0,1) = (0,-1,0), through inertia 1/6: -6 rad/s (under the cap of 7).
  EXPECT_NEAR(rb->AngularVelocity().y, -6, 1e-3);
}

TEST_F(BodyTest, AngularVelocityIsCappedByMaxAngularVelocity) {
  Rigidbody* rb = Body(Box("b", Vec3(0, 10, 0)));
  rb->SetUseGravity(false);
  rb->SetAngularVelocity(Vec3(0, 100, 0));
  EXPECT_NEAR(Magnitude(rb->AngularVelocity()), 7, 1e-4);
  rb->SetMaxAngularVelocity(50);
  rb->SetAngularVelocity(Vec3(0, 100, 0));
  Steps(1);
  EXPECT_NEAR(Magnitude(rb->AngularVelocity()), 50, 0.5);
}

TEST_F(BodyTest, ExplosionPushesAwayAndFadesWithDistance) {
  Rigidbody* near = Body(Box("near", Vec3(2, 10, 0)));
  Rigidbody* far = Body(Box("far", Vec3(-8, 10, 0)));
  Rigidbody* out = Body(Box("out", Vec3(0, 10, 20)));
  for (Rigidbody* rb : {near, far, out}) {
    rb->SetUseGravity(false);
    rb->AddExplosionForce(10, Vec3(0, 10, 0), 10, 0, ForceMode::VelocityChange);
  }
  EXPECT_NEAR(near->Velocity().x, 8, 1e-4);  // 10 * (1 - 2/10)
  EXPECT_NEAR(far->Velocity().x, -2, 1e-4);
  EXPECT_EQ(out->Velocity(), Vec3(0));
}

TEST_F(BodyTest, FrozenAxesStayPut) {
  Rigidbody* rb = Body(Box("b", Vec3(0, 20, 0)));
  rb->SetConstraints(RigidbodyConstraints::FreezeRotation | RigidbodyConstraints::FreezePositionX);
  Quat start = rb->Rotation();
  rb->AddTorque(Vec3(5, 5, 5), ForceMode::Impulse);
  rb->AddForce(Vec3(10, 0, 10), ForceMode::VelocityChange);
  Steps(10);
  EXPECT_LT(Magnitude(rb->AngularVelocity()), 1e-5);
  EXPECT_LT(Angle(start, rb->Rotation()), 1e-3);
  EXPECT_NEAR(rb->Position().x, 0, 1e-5);
  EXPECT_GT(rb->Position().z, 1.5f);
  EXPECT_LT(rb->Position().y, 20);
  // Freezing everything at run time stops it where it is.
  rb->SetConstraints(RigidbodyConstraints::FreezeAll);
  Vec3 at = rb->Position();
  Steps(5);
  EXPECT_LT(Distance(at, rb->Position()), 1e-5);
}

TEST_F(BodyTest, KinematicBodiesTeleportWithTheirTransform) {
  Ground();
  GameObject* go = Box("platform", Vec3(0, 0.5f, 0));
  Rigidbody* rb = Body(go);
  rb->SetIsKinematic(true);
  Steps(2);
  EXPECT_NEAR(rb->Position().y, 0.5f, 1e-5);  // no gravity for kinematic bodies
  go->transform()->SetPosition(Vec3(3, 0.5f, 0));
  EXPECT_NEAR(rb->Position().x, 3, 1e-5);
  RaycastHit hit;
  EXPECT_TRUE(Physics::Raycast(Vec3(3, 5, 0), vec3::down, hit));
  EXPECT_EQ(hit.rigidbody, rb);
  Steps(1);
  EXPECT_NEAR(rb->Position().x, 3, 1e-5);
  EXPECT_LT(Magnitude(rb->Velocity()), 1e-4);  // a teleport carries no speed
}

TEST_F(BodyTest, MovePositionOfAKinematicBodyPushesWhatItMeets) {
  GameObject* pusher = Box("pusher", Vec3(0, 5, 0));
  Rigidbody* k = Body(pusher);
  k->SetIsKinematic(true);
  Rigidbody* ball = Body(Ball("ball", Vec3(2, 5, 0)));
  ball->SetUseGravity(false);
  for (int i = 1; i <= 20; ++i) {
    k->MovePosition(Vec3(0.1f * float(i), 5, 0));
    Steps(1);
    if (i == 3) {
      EXPECT_NEAR(k->Velocity().x, 5, 0.05);  // derived from the move
    }
  }
  EXPECT_NEAR(pusher->transform()->Position().x, 2, 1e-4);
  EXPECT_GT(ball->Velocity().x, 1);
  EXPECT_GT(ball->Position().x, 2.5f);
}

TEST_F(BodyTest, TeleportingADynamicBodyKeepsItsVelocity) {
  Rigidbody* rb = Body(Box("b", Vec3(0, 50, 0)));
  rb->SetVelocity(Vec3(1, 0, 0));
  Steps(5);
  Vec3 v = rb->Velocity();
  rb->transform()->SetPosition(Vec3(10, 40, 0));
  Steps(1);
  EXPECT_NEAR(rb->Position().x, 10 + v.x * 0.02f, 1e-3);
  EXPECT_LT(rb->Position().y, 40);
  EXPECT_NEAR(rb->Velocity().x, v.x, 1e-4);
}

TEST_F(BodyTest, ChildCollidersFormOneCompound) {
  Ground();
  GameObject* root = scene->CreateObject("cart");
  root->transform()->SetPosition(Vec3(0, 3, 0));
  Rigidbody* rb = Body(root);
  GameObject* left = Box("left", Vec3(-1, 3, 0), Vec3(1), root->transform());
  Box("right", Vec3(1, 3, 0), Vec3(2, 1, 1), root->transform());
  // Mass follows volume: 1 on the left, 2 on the right.
  EXPECT_NEAR(rb->CenterOfMass().x, 1.f / 3, 1e-4);
  EXPECT_EQ(world->BodyCount(), 1);
  Steps(150);
  EXPECT_NEAR(root->transform()->Position().y, 0.5f, 0.03f);
  EXPECT_LT(Angle(root->transform()->Rotation(), QuatIdentity()), 1.f);
  left->GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_NEAR(rb->CenterOfMass().x, 1, 1e-4);
  left->GetComponent<BoxCollider>()->SetEnabled(true);
  EXPECT_NEAR(rb->CenterOfMass().x, 1.f / 3, 1e-4);
  // Growing a part is picked up too.
  left->GetComponent<BoxCollider>()->SetSize(Vec3(2, 1, 1));
  Steps(1);
  EXPECT_NEAR(rb->CenterOfMass().x, 0, 1e-3);
}

// A part carried along by its body keeps its place in the body; moved on its own, or by an object
// between it and the body, it is placed again; a scale from above the body rebuilds it; taken to
// another body, it belongs to that one.
TEST_F(BodyTest, PartsFollowTheirBodyAndWhatMovesThemWithinIt) {
  GameObject* root = scene->CreateObject("cart");
  Rigidbody* rb = Body(root);
  rb->SetIsKinematic(true);
  GameObject* arm = scene->CreateObject("arm", root->transform());
  Box("tip", Vec3(2, 0, 0), Vec3(1), arm->transform());
  auto hitX = [](Vec3 from) {
    RaycastHit hit;
    return Physics::Raycast(from, vec3::left, hit) ? hit.point.x : -100.f;
  };
  EXPECT_NEAR(hitX(Vec3(10, 0, 0)), 2.5f, 1e-3);
  root->transform()->SetPosition(Vec3(0, 5, 0));  // the body moves: the part with it
  EXPECT_NEAR(hitX(Vec3(10, 5, 0)), 2.5f, 1e-3);
  arm->transform()->SetLocalPosition(Vec3(1, 0, 0));  // what lies between moves on its own
  EXPECT_NEAR(hitX(Vec3(10, 5, 0)), 3.5f, 1e-3);
  root->transform()->SetPosition(Vec3(0, 10, 0));
  EXPECT_NEAR(hitX(Vec3(10, 10, 0)), 3.5f, 1e-3);
  GameObject* holder = scene->CreateObject("holder");
  root->transform()->SetParent(holder->transform());
  holder->transform()->SetLocalScale(Vec3(2, 1, 1));  // scaled from above the body
  EXPECT_NEAR(hitX(Vec3(20, 10, 0)), 7, 1e-3);        // the tip at 2 x 3 = 6, twice as wide
  GameObject* other = scene->CreateObject("other");
  other->transform()->SetPosition(Vec3(0, 20, 0));
  Rigidbody* second = Body(other);
  second->SetIsKinematic(true);
  arm->transform()->SetParent(other->transform(), false);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(10, 20, 0), vec3::left, hit));
  EXPECT_EQ(hit.rigidbody, second);
  EXPECT_NEAR(hit.point.x, 3.5f, 1e-3);
}

TEST_F(BodyTest, ScaleAppliesToShapes) {
  GameObject* big = Box("big", Vec3(0, 0, 0));
  Box("twin", Vec3(0, 0, 5));  // of the same measures: it keeps them while the first one grows
  big->transform()->SetLocalScale(Vec3(4, 1, 1));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(10, 0, 0), vec3::left, hit));
  EXPECT_NEAR(hit.point.x, 2, 1e-3);
  ASSERT_TRUE(Physics::Raycast(Vec3(10, 0, 5), vec3::left, hit));
  EXPECT_NEAR(hit.point.x, 0.5f, 1e-3);
  big->transform()->SetLocalScale(Vec3(1, 1, 1));
  ASSERT_TRUE(Physics::Raycast(Vec3(10, 0, 0), vec3::left, hit));
  EXPECT_NEAR(hit.point.x, 0.5f, 1e-3);
}

TEST_F(BodyTest, DeactivatingRemovesBodiesAndCollidersFromTheWorld) {
  Ground();
  GameObject* shelf = Box("shelf", Vec3(0, 2, 0), Vec3(4, 0.2f, 4));
  GameObject* crate = Box("crate", Vec3(0, 2.7f, 0));
  Rigidbody* rb = Body(crate);
  Steps(200);
  EXPECT_NEAR(rb->Position().y, 2.6f, 0.03f);
  ASSERT_TRUE(rb->IsSleeping());  // what rested on the shelf wakes when it goes
  shelf->SetActive(false);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(1, 10, 0), vec3::down, hit));
  EXPECT_EQ(hit.collider->gameObject()->Name(), "ground");
  Steps(80);
  EXPECT_NEAR(rb->Position().y, 0.5f, 0.03f);  // fell to the ground
  crate->SetActive(false);
  EXPECT_EQ(world->BodyCount(), 0);
  EXPECT_FALSE(Physics::Raycast(Vec3(0, 10, 0), vec3::down, hit, 9.2f));
  crate->transform()->SetPosition(Vec3(0, 5, 0));
  crate->SetActive(true);
  shelf->SetActive(true);
  EXPECT_EQ(world->BodyCount(), 1);
  Steps(60);
  EXPECT_NEAR(rb->Position().y, 2.6f, 0.03f);  // back on the shelf
}

TEST_F(BodyTest, InterpolatedBodiesShowThePoseBetweenSteps) {
  Rigidbody* rb = Body(Box("b", Vec3(0, 10, 0)));
  rb->SetUseGravity(false);
  rb->SetInterpolate(true);
  rb->SetVelocity(Vec3(1, 0, 0));
  Steps(3);
  Transform* t = rb->transform();
  float before = t->Position().x;
  engine.Frame(0.01);  // half a step: no step runs, the transform still moves on
  float mid = t->Position().x;
  engine.Frame(0.01);
  float after = t->Position().x;
  EXPECT_GT(mid, before + 0.005f);
  EXPECT_GT(after, mid + 0.005f);
  // The simulated pose is ahead of what is shown.
  EXPECT_GE(rb->Position().x, after - 1e-5f);
}

TEST_F(BodyTest, UnusableInputIsIgnored) {
  Rigidbody* rb = Body(Box("b", Vec3(0, 10, 0)));
  float nan = std::numeric_limits<float>::quiet_NaN();
  rb->AddForce(Vec3(nan, 0, 0), ForceMode::VelocityChange);
  rb->SetVelocity(Vec3(0, nan, 0));
  rb->MovePosition(Vec3(nan));
  rb->transform()->SetPosition(Vec3(nan, 0, 0));
  Steps(3);
  EXPECT_TRUE(Finite(rb->Position()));
  EXPECT_TRUE(Finite(rb->Velocity()));
  EXPECT_FALSE(Log::Errors().empty());
  Log::ClearErrors();
}

// Changes made without a call on the body reach the simulation by themselves: fields set through
// reflection (level content, the developer overlay), a sleeping body's transform moved by game code,
// a body carried by a parent that moves and a static collider that grows.
TEST_F(BodyTest, ChangesMadeFromOutsideReachTheSimulation) {
  Ground();
  Rigidbody* edited = Body(Box("edited", Vec3(20, 60, 0)));
  Rigidbody* sleeper = Body(Box("sleeper", Vec3(5, 0.5f, 0)));
  GameObject* holder = scene->CreateObject("holder");
  Rigidbody* carried = Body(Box("carried", Vec3(-5, 0.5f, 0), Vec3(1), holder->transform()));
  GameObject* post = Box("post", Vec3(0, 0.5f, -20));
  Steps(150);
  ASSERT_TRUE(sleeper->IsSleeping());
  ASSERT_TRUE(carried->IsSleeping());

  LoadContext ctx;
  Rigidbody::StaticType().FindField("isKinematic")->read(edited, true, ctx);
  ASSERT_TRUE(ctx.errors.empty());
  float y = edited->transform()->Position().y;
  Steps(3);
  EXPECT_FLOAT_EQ(edited->transform()->Position().y, y) << "kinematic bodies do not fall";

  sleeper->transform()->SetPosition(Vec3(5, 3, 0));
  holder->transform()->SetPosition(Vec3(0, 0, -5));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(5, 10, 0), vec3::down, hit));
  EXPECT_NEAR(hit.point.y, 3.5f, 1e-3);
  ASSERT_TRUE(Physics::Raycast(Vec3(-5, 10, -5), vec3::down, hit));
  EXPECT_EQ(hit.rigidbody, carried);
  EXPECT_NEAR(hit.point.y, 1, 1e-3);

  auto* postCollider = post->GetComponent<BoxCollider>();
  BoxCollider::StaticType().FindField("size")->read(postCollider, json::array({1, 4, 1}), ctx);
  Steps(1);
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 10, -20), vec3::down, hit));
  EXPECT_NEAR(hit.point.y, 2.5f, 1e-3);
}

TEST_F(BodyTest, SleepAndWake) {
  Ground();
  Rigidbody* rb = Body(Box("b", Vec3(0, 0.5f, 0)));
  Steps(200);
  EXPECT_TRUE(rb->IsSleeping());
  rb->WakeUp();
  EXPECT_FALSE(rb->IsSleeping());
  rb->AddForce(Vec3(0, 0, 200));
  Steps(1);
  EXPECT_FALSE(rb->IsSleeping());
  EXPECT_GT(rb->Velocity().z, 0);
}

// A body asleep that is knocked into clear motion goes on moving (woken, it is ready to sleep again
// at once, but not while it clearly moves) and sleeps again once it has come to rest.
TEST_F(BodyTest, ABodyKnockedFromRestDoesNotFreezeMidSlide) {
  Ground(Vec3(100, 1, 100));
  Rigidbody* rest = Body(Box("rest", Vec3(0, 0.5f, 0)));
  Steps(40);
  ASSERT_TRUE(rest->IsSleeping());
  // A shot that is gone once it has hit.
  Rigidbody* shot = Body(Ball("shot", Vec3(-3, 0.5f, 0), 0.25f), 0.5f);
  shot->SetUseGravity(false);
  shot->SetVelocity(Vec3(15, 0, 0));
  float fastest = 0;
  for (int i = 0; i < 20; ++i) {
    Steps(1);
    fastest = std::max(fastest, Magnitude(rest->Velocity()));
    if (shot && fastest > 1) {
      Destroy(shot->gameObject());
      shot = nullptr;
    }
  }
  ASSERT_GT(fastest, 2.f) << "the hit sends it sliding";
  EXPECT_GT(rest->Position().x, 0.5f);
  Steps(150);  // it slides to a stop and then sleeps
  EXPECT_TRUE(rest->IsSleeping());
}

}  // namespace
}  // namespace ty::test
