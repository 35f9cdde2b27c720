// Scenery groups switched off and on again, as the yard streams them around the player: what comes
// back is the same to the simulation, and the second time it comes back it allocates nothing.
#include "physics_fixture.h"
#include "testkit/alloc_count.h"

namespace ty::test {
namespace {

using StreamingTest = PhysicsFixture;

TEST_F(StreamingTest, AGroupComingBackAgainAllocatesNothing) {
  Ground();
  GameObject* group = scene->CreateObject("group");
  Box("wall", Vec3(6, 1, 0), Vec3(1, 2, 4), group->transform());
  // A cart of two parts (a compound), a crate with a trigger, and a ball.
  GameObject* cart = scene->CreateObject("cart", group->transform());
  cart->transform()->SetPosition(Vec3(0, 1, 0));
  Rigidbody* cartBody = Body(cart);
  Box("left", Vec3(-1, 1, 0), Vec3(1), cart->transform());
  Box("right", Vec3(1, 1, 0), Vec3(2, 1, 1), cart->transform());
  GameObject* crate = Box("crate", Vec3(0, 1, 3), Vec3(1), group->transform());
  Body(crate);
  GameObject* sensor = scene->CreateObject("sensor", crate->transform());
  sensor->AddComponent<SphereCollider>()->SetRadius(1.5f);
  sensor->GetComponent<SphereCollider>()->SetIsTrigger(true);
  Rigidbody* ball = Body(Ball("ball", Vec3(0, 1, -3)));
  ball->gameObject()->transform()->SetParent(group->transform(), true);
  // Another compound body, streamed alone: it takes a compound the cart left, of other parts.
  GameObject* bench = scene->CreateObject("bench");
  bench->transform()->SetPosition(Vec3(-6, 1, 0));
  Rigidbody* benchBody = Body(bench);
  Box("seat", Vec3(-6, 1, 0), Vec3(3, 0.5f, 1), bench->transform());
  Box("back", Vec3(-6, 1.5f, 0.5f), Vec3(3, 1, 0.2f), bench->transform());
  Box("leg", Vec3(-7, 0.5f, 0), Vec3(0.2f, 1, 1), bench->transform());
  Box("leg", Vec3(-5, 0.5f, 0), Vec3(0.2f, 1, 1), bench->transform());
  Steps(100);

  // Each goes and comes back once; then they go and come back in another order, each body finding
  // the handles and compounds another one left.
  auto cycle = [&](GameObject* first, GameObject* second) {
    first->SetActive(false);
    Steps(3);
    second->SetActive(false);
    first->SetActive(true);
    Steps(3);
    second->SetActive(true);
    Steps(40);
  };
  cycle(group, bench);
  long long before = testkit::AllocationCount();
  cycle(bench, group);
  long long allocations = testkit::AllocationCount() - before;

  EXPECT_EQ(world->BodyCount(), 4);
  EXPECT_NEAR(cartBody->CenterOfMass().x, 1.f / 3, 1e-4);  // mass still follows the parts' volumes
  EXPECT_NEAR(cart->transform()->Position().y, 0.5f, 0.03f);
  EXPECT_NEAR(benchBody->Position().y, 1, 0.05f);  // on its own legs, not in the cart's shape
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(1, 10, 0), vec3::down, hit));
  EXPECT_EQ(hit.collider->gameObject()->Name(), "right");
  ASSERT_TRUE(Physics::Raycast(Vec3(-6, 10, 0.5f), vec3::down, hit));
  EXPECT_EQ(hit.collider->gameObject()->Name(), "back");
  if (!testkit::CountingAllocations()) GTEST_SKIP() << "allocations are not counted in sanitizer builds";
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace ty::test
