// The third-person controller on a real physics world: ground check, walking, jumping, damage and
// the ragdoll-mode switch.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/character/third_person_controller.h"
#include "platform/core/engine.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "test_util.h"

namespace ty {
namespace {

// Ground and Character put their objects into the fixture's scene. The last character made is kept
// in cc, which Pos and the tests read, so cc stays null until Character has been called.
struct ControllerTest : test::EngineFixture {
  ThirdPersonController* cc = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    PhysicsWorld::Of(engine);
  }
  GameObject* Ground(float topY, int layer = 0) {
    auto* g = scene->CreateObject("Ground");
    g->SetLayer(layer);
    // The box is one unit thick and centred on its object, so the centre goes half a unit below
    // topY: for topY 0 the slab spans -1 to 0.
    g->transform()->SetPosition({0, topY - 0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
    return g;
  }
  ThirdPersonController* Character(Vec3 at) {
    auto* go = scene->CreateObject("Hero");
    go->SetLayer(Layers::kPlayer);
    go->transform()->SetPosition(at);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetMass(70);
    // Contacts must not tip the capsule over; without this an edge hit at foot height could topple
    // it.
    rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
    auto* cap = go->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.3f);
    cap->SetHeight(1.8f);
    // Half of the 1.8 height, which puts the object's origin at the soles. Pos().y is therefore
    // the height of the feet, and 0 means standing on Ground(0).
    cap->SetCenter({0, 0.9f, 0});
    cap->SetFriction(0);
    cc = go->AddComponent<ThirdPersonController>();
    // Input is read in world axes, so {1, 0, 0} means +X although the scene has no camera.
    cc->cameraRelative = false;
    return cc;
  }
  Vec3 Pos() const { return cc->transform()->Position(); }
};

TEST_F(ControllerTest, GroundCheckSeesOnlyGroundLayersNearTheFeet) {
  struct Case {
    const char* what;
    float feetAboveGround;
    int groundLayer;
    bool grounded;
  } cases[] = {{"standing", 0.0f, 0, true},
               {"a little above", 0.15f, 0, true},
               {"high above", 3.0f, 0, false},
               {"on a character layer", 0.0f, 8, false},
               {"on a body-part layer", 0.0f, 10, false}};
  for (const Case& c : cases) {
    // Run again for every case: a layer 0 ground left from an earlier case would hold up the hero
    // of the cases that expect no ground.
    SetUp();
    Ground(0, c.groundLayer);
    Character({0, c.feetAboveGround, 0});
    // Called directly, with no frame run, so the character set 3 units up has no time to fall
    // before the check.
    cc->CheckGround();
    EXPECT_EQ(cc->IsGrounded(), c.grounded) << c.what;
  }
}

TEST_F(ControllerTest, WalksAndRunsAlongTheInputAndFacesIt) {
  Ground(0);
  Character({0, 0, 0});
  RunFor(0.3);
  cc->SetMoveInput({1, 0, 0});
  RunFor(1.0);
  Vec3 p = Pos();
  // A full second at moveSpeed would cover exactly moveSpeed units. The lower bound leaves room
  // for gathering speed, the upper one catches overshoot.
  EXPECT_GT(p.x, 0.8f * cc->moveSpeed);
  EXPECT_LT(p.x, 1.05f * cc->moveSpeed);
  EXPECT_NEAR(p.z, 0, 0.05f);
  // A dot product of unit vectors above 0.99 means within about 8 degrees of +X.
  EXPECT_GT(glm::dot(cc->transform()->Forward(), vec3::right), 0.99f);
  EXPECT_TRUE(cc->IsGrounded());

  cc->SetSprinting(true);
  RunFor(0.5);
  EXPECT_NEAR(cc->HorizontalSpeed(), cc->runSpeed, 0.2f);
  cc->SetMoveInput(Vec3(0));
  RunFor(1.0);
  EXPECT_LT(cc->HorizontalSpeed(), 0.05f);
}

TEST_F(ControllerTest, JumpsOnlyFromTheGround) {
  Ground(0);
  Character({0, 0, 0});
  RunFor(0.3);
  int jumps = 0;
  cc->onJump.AddListener([&] { ++jumps; });
  cc->Jump();
  RunFor(0.2);
  EXPECT_EQ(jumps, 1);
  EXPECT_FALSE(cc->IsGrounded());
  EXPECT_GT(Pos().y, 0.3f);
  cc->Jump();  // in the air: refused
  // Too short to land, so the unchanged count shows a refusal in the air, not a jump still to
  // come.
  RunFor(0.1);
  EXPECT_EQ(jumps, 1);
  RunFor(2.0);
  EXPECT_TRUE(cc->IsGrounded());
  EXPECT_NEAR(Pos().y, 0, 0.05f);
}

// Walking into an edge: one no higher than stepHeight is stepped up onto when the body fits above it;
// a higher one, a low roof over it or a box that moves stops the walker as before (the box is pushed).
TEST_F(ControllerTest, StepsUpOntoAnEdgeNoHigherThanItsStepHeight) {
  struct Case {
    const char* what;
    float edge, stepHeight;
    bool roof, loose, climbs;
  } cases[] = {{"a 30 cm kerb", 0.30f, 0.35f, false, false, true},
               {"a 34 cm kerb", 0.34f, 0.35f, false, false, true},
               {"a 45 cm ledge", 0.45f, 0.35f, false, false, false},
               {"a kerb under a low roof", 0.30f, 0.35f, true, false, false},
               {"a loose box", 0.30f, 0.35f, false, true, false},
               {"no stepping", 0.30f, 0, false, false, false}};
  for (const Case& c : cases) {
    SetUp();
    Ground(0);
    auto* kerb = scene->CreateObject("Kerb");
    // Two units wide around x = 2, the kerb has its near face at x = 1 and its top at the height
    // of the edge. The capsule, 0.3 in radius, meets it at about x = 0.7.
    kerb->transform()->SetPosition({2, c.edge / 2, 0});
    kerb->AddComponent<BoxCollider>()->SetSize({2, c.edge, 4});
    if (c.loose) kerb->AddComponent<Rigidbody>()->SetMass(5);
    if (c.roof) {
      auto* roof = scene->CreateObject("Roof");
      // The slab's underside lies 1.6 above the kerb, too low for the 1.8 capsule. Over the ground
      // it is at 0.3 + 1.6 = 1.9, so the body fits below but not on top.
      roof->transform()->SetPosition({2, c.edge + 1.7f, 0});
      roof->AddComponent<BoxCollider>()->SetSize({2, 0.2f, 4});
    }
    Character({0, 0, 0})->stepHeight = c.stepHeight;
    RunFor(0.3);
    cc->SetMoveInput({1, 0, 0});
    RunFor(1.0);
    if (c.climbs) {
      EXPECT_NEAR(Pos().y, c.edge, 0.03f) << c.what;
      // Beyond x = 1.5 the whole capsule is past the near face, so it stands on the kerb and does
      // not merely lean on its edge.
      EXPECT_GT(Pos().x, 1.5f) << c.what;
      EXPECT_TRUE(cc->IsGrounded()) << c.what;
    } else {
      EXPECT_LT(Pos().y, 0.05f) << c.what;
    }
    if (c.loose) {
      EXPECT_GT(kerb->transform()->Position().x, 2.3f) << "pushed";
    }
  }
}

TEST_F(ControllerTest, RagdollModeStopsLocomotionAndHandsTheBodyOver) {
  Ground(0);
  Character({0, 0, 0});
  RunFor(0.3);
  // Going limp turns the capsule off and makes the root body kinematic, so neither contacts nor
  // gravity move the root any more.
  cc->EnableRagdoll();
  EXPECT_TRUE(cc->IsRagdolled());
  EXPECT_FALSE(cc->GetCapsule()->Enabled());
  EXPECT_TRUE(cc->Body()->IsKinematic());
  cc->SetMoveInput({0, 0, 1});
  RunFor(1.0);
  EXPECT_NEAR(Pos().z, 0, 1e-3f);
  EXPECT_FLOAT_EQ(cc->HorizontalSpeed(), 0.f);

  // While limp, whoever holds the body may move the root; the controller keeps out of it.
  cc->transform()->SetPosition({0, 0, 3});
  RunFor(0.1);
  EXPECT_NEAR(Pos().z, 3, 1e-3f);

  cc->ResetRagdoll();
  EXPECT_FALSE(cc->IsRagdolled());
  EXPECT_TRUE(cc->GetCapsule()->Enabled());
  EXPECT_FALSE(cc->Body()->IsKinematic());
  cc->SetMoveInput({0, 0, 1});
  RunFor(1.0);
  // The walk starts from z = 3, where the root was put while limp, so control resumes there and
  // not at the old place.
  EXPECT_GT(Pos().z, 4.5f);
}

TEST_F(ControllerTest, DamageLowersHealthAndTellsTheListeners) {
  Ground(0);
  Character({0, 0, 0});
  std::vector<Damage> got;
  int deaths = 0;
  cc->onReceiveDamage.AddListener([&](const Damage& d) { got.push_back(d); });
  cc->onDead.AddListener([&] { ++deaths; });
  Damage d;
  d.damageValue = 30;
  d.activeRagdoll = false;
  cc->TakeDamage(d);
  EXPECT_FLOAT_EQ(cc->currentHealth, 70.f);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FALSE(got[0].activeRagdoll);

  // Subtracting a NaN would leave the health NaN for good. Such a hit is refused whole: health
  // stays at 70 and no listener hears of it.
  d.damageValue = NAN;
  cc->TakeDamage(d);
  EXPECT_FLOAT_EQ(cc->currentHealth, 70.f);
  EXPECT_EQ(got.size(), 1u);

  d.damageValue = 500;
  cc->TakeDamage(d);
  // The second blow falls on a dead character: health stays at 0 instead of going to 70 - 500 =
  // -430, and onDead is not raised again.
  cc->TakeDamage(d);
  EXPECT_FLOAT_EQ(cc->currentHealth, 0.f);
  EXPECT_TRUE(cc->IsDead());
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace ty
