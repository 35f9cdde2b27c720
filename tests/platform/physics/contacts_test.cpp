// Contact and trigger reports: who hears them, how often, what they carry, and the layer matrix.
#include "physics_fixture.h"

namespace ty::test {
namespace {

using ContactTest = PhysicsFixture;

TEST_F(ContactTest, EnterAndExitOncePerContact) {
  auto* groundLog = Ground()->AddComponent<ReportCounter>();
  GameObject* ball = Ball("ball", Vec3(0, 1.5f, 0));
  Rigidbody* rb = Body(ball);
  auto* log = ball->AddComponent<ReportCounter>();
  Steps(100);
  EXPECT_EQ(log->enter, 1);
  EXPECT_EQ(log->exit, 0);
  EXPECT_GT(log->stay, 10);
  EXPECT_EQ(groundLog->enter, 1);
  // The ball's view of the ground, and the ground's view of the ball.
  const Collision& c = log->lastEnter;
  EXPECT_EQ(c.gameObject->Name(), "ground");
  EXPECT_EQ(c.rigidbody, nullptr);
  EXPECT_EQ(c.transform, c.collider->transform());
  ASSERT_FALSE(c.contacts.empty());
  EXPECT_GT(c.contacts[0].normal.y, 0.99f);  // from the ground towards the ball
  EXPECT_EQ(c.contacts[0].thisCollider, ball->GetComponent<Collider>());
  EXPECT_NEAR(c.contacts[0].point.y, 0, 0.05f);
  EXPECT_GT(c.relativeVelocity.y, 3);  // the ground approached at the ball's falling speed
  EXPECT_GT(c.impulse.y, 0);
  const Collision& g = groundLog->lastEnter;
  EXPECT_EQ(g.rigidbody, rb);
  EXPECT_EQ(g.transform, rb->transform());
  EXPECT_LT(g.contacts[0].normal.y, -0.99f);
  EXPECT_LT(g.relativeVelocity.y, -3);

  ball->transform()->SetPosition(Vec3(0, 3, 0));
  Steps(2);
  EXPECT_EQ(log->exit, 1);
  EXPECT_EQ(groundLog->exit, 1);
  Steps(60);
  EXPECT_EQ(log->enter, 2);
  EXPECT_EQ(log->exit, 1);
}

TEST_F(ContactTest, ReportsReachTheCollidersObjectAndTheBodysObject) {
  Ground();
  GameObject* root = scene->CreateObject("body");
  root->transform()->SetPosition(Vec3(0, 2, 0));
  Body(root);
  GameObject* foot = Box("foot", Vec3(0, 1.5f, 0), Vec3(1), root->transform());
  auto* rootLog = root->AddComponent<ReportCounter>();
  auto* footLog = foot->AddComponent<ReportCounter>();
  Steps(60);
  EXPECT_EQ(rootLog->enter, 1);
  EXPECT_EQ(footLog->enter, 1);
  ASSERT_FALSE(rootLog->lastEnter.contacts.empty());
  EXPECT_EQ(rootLog->lastEnter.contacts[0].thisCollider, foot->GetComponent<Collider>());
}

TEST_F(ContactTest, APartAddedToATouchingBodyReportsAsItsOwnPair) {
  Ground();
  GameObject* crate = Box("crate", Vec3(0, 0.5f, 0));
  Body(crate);
  auto* bodyLog = crate->AddComponent<ReportCounter>();
  Steps(30);
  ASSERT_EQ(bodyLog->enter, 1);
  // A second part touching the ground: the body's object hears both parts, the part's object its own.
  GameObject* foot = Box("foot", Vec3(1, 0.25f, 0), Vec3(0.5f), crate->transform());
  auto* footLog = foot->AddComponent<ReportCounter>();
  Steps(30);
  EXPECT_GE(footLog->enter, 1);
  ASSERT_FALSE(footLog->lastEnter.contacts.empty());
  EXPECT_EQ(footLog->lastEnter.contacts[0].thisCollider, foot->GetComponent<Collider>());
  EXPECT_EQ(footLog->lastEnter.gameObject->Name(), "ground");
  // The crate's own contact went on all along, and goes on once it is one part again.
  EXPECT_EQ(bodyLog->enter - footLog->enter, 1);
  EXPECT_EQ(bodyLog->exit - footLog->exit, 0);
  foot->GetComponent<BoxCollider>()->SetEnabled(false);
  int enters = bodyLog->enter, exits = bodyLog->exit, stays = bodyLog->stay;
  Steps(10);
  EXPECT_EQ(bodyLog->enter, enters);
  EXPECT_EQ(bodyLog->exit, exits);
  EXPECT_GT(bodyLog->stay, stays);
}

TEST_F(ContactTest, TriggerEnteredByAChildColliderOfABody) {
  GameObject* zone = Box("zone", Vec3(0, 0, 0), Vec3(2));
  zone->GetComponent<Collider>()->SetIsTrigger(true);
  auto* zoneLog = zone->AddComponent<ReportCounter>();
  GameObject* root = scene->CreateObject("probe");
  root->transform()->SetPosition(Vec3(0, 4, 0));
  Rigidbody* rb = Body(root);
  rb->SetUseGravity(false);
  GameObject* tip = Ball("tip", Vec3(0, 4, 0), 0.25f);
  tip->transform()->SetParent(root->transform());
  auto* rootLog = root->AddComponent<ReportCounter>();
  auto* tipLog = tip->AddComponent<ReportCounter>();
  rb->SetVelocity(Vec3(0, -5, 0));
  Steps(80);  // through the zone and out the other side
  EXPECT_EQ(zoneLog->triggerEnter, 1);
  EXPECT_EQ(zoneLog->triggerExit, 1);
  EXPECT_GT(zoneLog->triggerStay, 5);
  ASSERT_FALSE(zoneLog->enteredBy.empty());
  EXPECT_EQ(zoneLog->enteredBy[0], "tip");
  EXPECT_EQ(rootLog->triggerEnter, 1);
  EXPECT_EQ(rootLog->triggerExit, 1);
  EXPECT_EQ(tipLog->triggerEnter, 1);
  EXPECT_EQ(rootLog->enteredBy[0], "zone");
  EXPECT_EQ(zoneLog->enter, 0);     // a trigger never reports contacts
  EXPECT_LT(rb->Position().y, -2);  // and does not stop anything
}

TEST_F(ContactTest, TriggersNoticeSleepingAndKinematicBodies) {
  Ground();
  Rigidbody* sleeper = Body(Box("sleeper", Vec3(0, 0.5f, 0)));
  Steps(200);
  ASSERT_TRUE(sleeper->IsSleeping());
  GameObject* zone = Box("zone", Vec3(0, 1, 0), Vec3(3));
  zone->GetComponent<Collider>()->SetIsTrigger(true);
  auto* zoneLog = zone->AddComponent<ReportCounter>();
  Steps(2);
  EXPECT_EQ(zoneLog->triggerEnter, 1);
  EXPECT_TRUE(sleeper->IsSleeping());  // noticing it does not wake it

  GameObject* lift = Box("lift", Vec3(20, 5, 0));
  Body(lift)->SetIsKinematic(true);
  Steps(1);
  lift->transform()->SetPosition(Vec3(0.5f, 1.5f, 0));
  Steps(2);
  EXPECT_EQ(zoneLog->triggerEnter, 2);
  lift->transform()->SetPosition(Vec3(20, 5, 0));
  Steps(2);
  EXPECT_EQ(zoneLog->triggerExit, 1);
}

struct PairCase {
  const char* name;
  enum Kind { Static, Dynamic, Kinematic, Trigger } a, b;
  int contacts;  // contact enters seen on a
  int triggers;  // trigger enters seen on a
};

TEST_F(ContactTest, WhichPairsReport) {
  const PairCase cases[] = {
      {"dynamic-static", PairCase::Dynamic, PairCase::Static, 1, 0},
      {"dynamic-dynamic", PairCase::Dynamic, PairCase::Dynamic, 1, 0},
      {"dynamic-kinematic", PairCase::Dynamic, PairCase::Kinematic, 1, 0},
      {"kinematic-static", PairCase::Kinematic, PairCase::Static, 0, 0},
      {"kinematic-kinematic", PairCase::Kinematic, PairCase::Kinematic, 0, 0},
      {"trigger-kinematic", PairCase::Trigger, PairCase::Kinematic, 0, 1},
      {"trigger-dynamic", PairCase::Trigger, PairCase::Dynamic, 0, 1},
      {"trigger-static", PairCase::Trigger, PairCase::Static, 0, 0},
  };
  std::vector<ReportCounter*> logs;
  float x = 0;
  for (const PairCase& c : cases) {
    x += 10;
    GameObject* objs[2] = {Box(std::string(c.name) + "/a", Vec3(x, 10, 0)),
                           Box(std::string(c.name) + "/b", Vec3(x + 0.5f, 10.2f, 0))};
    PairCase::Kind kinds[2] = {c.a, c.b};
    for (int i = 0; i < 2; ++i) {
      if (kinds[i] == PairCase::Dynamic || kinds[i] == PairCase::Kinematic) {
        Rigidbody* rb = Body(objs[i]);
        rb->SetUseGravity(false);
        rb->SetIsKinematic(kinds[i] == PairCase::Kinematic);
      }
      if (kinds[i] == PairCase::Trigger) objs[i]->GetComponent<Collider>()->SetIsTrigger(true);
    }
    logs.push_back(objs[0]->AddComponent<ReportCounter>());
  }
  Steps(2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(logs[i]->enter, cases[i].contacts);
    EXPECT_EQ(logs[i]->triggerEnter, cases[i].triggers);
  }
}

TEST_F(ContactTest, LayerMatrixDecidesWhatCollides) {
  Ground();
  GameObject* ghost = Box("ghost", Vec3(-2, 0.5f, 0));
  ghost->SetLayer(8);
  GameObject* crate = Box("crate", Vec3(2, 0.5f, 0));
  crate->SetLayer(9);
  Rigidbody* g = Body(ghost);
  Rigidbody* c = Body(crate);
  Physics::IgnoreLayerCollision(8, 0);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(0, 8));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(9, 0));
  Steps(40);
  EXPECT_LT(g->Position().y, -1);
  EXPECT_NEAR(c->Position().y, 0.5f, 0.02f);
  // A contact that already exists ends when its layers stop colliding.
  Physics::IgnoreLayerCollision(9, 0);
  Steps(40);
  EXPECT_LT(c->Position().y, -1);
  // Moving an object to another layer re-filters it too.
  Physics::IgnoreLayerCollision(8, 0, false);
  GameObject* late = Box("late", Vec3(6, 0.5f, 0));
  Rigidbody* l = Body(late);
  Steps(20);
  EXPECT_NEAR(l->Position().y, 0.5f, 0.02f);
  late->SetLayer(9);
  Steps(40);
  EXPECT_LT(l->Position().y, -1);
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(99, 0));  // out of range: a clear error, no crash
}

// Deactivates itself and destroys what it touches, from inside the report.
int g_wrecks = 0;
class Wrecker : public Component {
  TY_OBJECT(Wrecker)
 public:
  void OnCollisionEnter(const Collision& c) override {
    ++g_wrecks;
    if (c.rigidbody) Destroy(c.rigidbody->gameObject());
    gameObject()->SetActive(false);
  }
  void OnTriggerEnter(Collider& other) override {
    ++g_wrecks;
    other.gameObject()->SetActive(false);
    if (auto* rb = GetComponent<Rigidbody>()) Destroy(rb);
  }
};

TEST_F(ContactTest, ReportsThatDestroyOrDeactivateAreSafe) {
  Ground()->AddComponent<ReportCounter>();
  g_wrecks = 0;
  for (int i = 0; i < 6; ++i) {
    GameObject* a = Ball("a", Vec3(float(i) * 3, 3, 0));
    GameObject* b = Ball("b", Vec3(float(i) * 3 + 1.2f, 3, 0));
    Rigidbody* ra = Body(a);
    Rigidbody* rbb = Body(b);
    ra->SetUseGravity(false);
    rbb->SetUseGravity(false);
    ra->SetVelocity(Vec3(2, 0, 0));
    rbb->SetVelocity(Vec3(-2, 0, 0));
    a->AddComponent<Wrecker>();
    b->AddComponent<Wrecker>();
    // A trigger that switches off what enters, and is switched off by it.
    GameObject* zone = Box("zone", Vec3(float(i) * 3, 0.6f, 4), Vec3(1));
    zone->GetComponent<Collider>()->SetIsTrigger(true);
    zone->AddComponent<Wrecker>();
    GameObject* c = Ball("c", Vec3(float(i) * 3, 2, 4), 0.3f);
    Body(c);
    c->AddComponent<Wrecker>();
  }
  Steps(80);
  // Both balls of each pair hear the meeting (the second after the first switched off), and each
  // zone and its ball hear each other.
  EXPECT_GE(g_wrecks, 6 * 2 + 6);
  EXPECT_TRUE(Log::Errors().empty());
  for (auto& go : scene->Objects())
    if (go->Name() == "a" || go->Name() == "b") ADD_FAILURE() << "a wrecked ball survived";
}

// Scenery piled on one spot keeps no pairs of its own (two static colliders never meet, nor a static
// trigger and scenery): the pairs of a pile would grow with the square of it. A body among them pairs
// with each, and the whole lot goes at once with the scene.
TEST_F(ContactTest, ScenePiledOnOneSpotKeepsOnlyThePairsThatCanMeet) {
  for (int i = 0; i < 400; ++i) Box("scenery", Vec3(0, 0.5f, 0), Vec3(2));
  for (int i = 0; i < 50; ++i) Box("zone", Vec3(0, 0.5f, 0), Vec3(3))->GetComponent<BoxCollider>()->SetIsTrigger(true);
  Body(Box("crate", Vec3(0, 0.5f, 0)));
  Steps(2);
  EXPECT_EQ(world->ColliderCount(), 451);
  EXPECT_EQ(world->OverlapPairCount(), 450);  // the crate with each of the others
  engine.SetScene(std::make_unique<Scene>("next"));
  EXPECT_EQ(world->ColliderCount(), 0);
  EXPECT_EQ(world->OverlapPairCount(), 0);
}

}  // namespace
TY_REGISTER(Wrecker) { t.Base<Component>(); }
}  // namespace ty::test
