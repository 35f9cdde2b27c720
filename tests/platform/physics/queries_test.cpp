// Scene queries: rays with masks and trigger choice, sphere casts, overlaps, mesh colliders.
#include "physics_fixture.h"

namespace ty::test {
namespace {

using QueryTest = PhysicsFixture;

TEST_F(QueryTest, RaycastHonoursLayerMasksAndTriggers) {
  GameObject* near = Box("near", Vec3(0, 0, 2));
  near->SetLayer(8);
  GameObject* zone = Box("zone", Vec3(0, 0, 4));
  zone->GetComponent<Collider>()->SetIsTrigger(true);
  GameObject* far = Box("far", Vec3(0, 0, 6));
  far->SetLayer(9);
  Rigidbody* farBody = Body(far);
  farBody->SetIsKinematic(true);
  // Every bit but bit 8, near's layer, so a ray with this mask passes through near and can still
  // meet zone and far.
  const int notNear = ~(1 << 8);

  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0), vec3::forward, hit));
  EXPECT_EQ(hit.collider->gameObject(), near);
  // The unit box centred at z = 2 has its near face at 2 - 0.5 = 1.5, and the normal points back
  // against the ray, hence z = -1.
  EXPECT_NEAR(hit.distance, 1.5f, 1e-3);
  EXPECT_NEAR(hit.point.z, 1.5f, 1e-3);
  EXPECT_NEAR(hit.normal.z, -1, 1e-3);
  // near has no Rigidbody, so the hit names no body and its transform is that of the collider's
  // own object.
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_EQ(hit.transform, near->transform());

  ASSERT_TRUE(Physics::Raycast(Vec3(0), vec3::forward, hit, Physics::kInfinity, notNear));
  EXPECT_EQ(hit.collider->gameObject(), far);  // the trigger is not seen by default
  EXPECT_EQ(hit.rigidbody, farBody);
  // The mask is the same as before; the trigger choice alone brings in zone, whose face at 3.5
  // comes before far's at 5.5.
  ASSERT_TRUE(Physics::Raycast(Vec3(0), vec3::forward, hit, Physics::kInfinity, notNear, QueryTriggers::Collide));
  EXPECT_EQ(hit.collider->gameObject(), zone);
  // A reach of 1.4 ends just short of the face at 1.5.
  EXPECT_FALSE(Physics::Raycast(Vec3(0), vec3::forward, 1.4f));
  EXPECT_FALSE(Physics::Raycast(Vec3(0), vec3::forward, hit, 100, 1 << 3));
  EXPECT_FALSE(Physics::Raycast(Vec3(0), Vec3(0), hit));  // no direction: no hit, no fault

  std::vector<RaycastHit> all = Physics::RaycastAll(Vec3(0), vec3::forward);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].collider->gameObject(), near);
  EXPECT_EQ(all[1].collider->gameObject(), far);
  // Seen from z = 10 the order turns round: far is met at distance 3.5, zone at 5.5 and near at
  // 7.5.
  all = Physics::RaycastAll(Vec3(0, 0, 10), vec3::back, 100, Physics::kAllLayers, QueryTriggers::Collide);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_LT(all[0].distance, all[1].distance);
  EXPECT_LT(all[1].distance, all[2].distance);
  EXPECT_EQ(all[0].collider->gameObject(), far);
}

TEST_F(QueryTest, HitsOnAChildColliderNameTheBody) {
  GameObject* root = scene->CreateObject("cart");
  Rigidbody* rb = Body(root);
  rb->SetIsKinematic(true);
  GameObject* wheel = Ball("wheel", Vec3(3, 0, 0));
  wheel->transform()->SetParent(root->transform());
  wheel->SetLayer(4);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(3, 5, 0), vec3::down, hit));
  EXPECT_EQ(hit.collider, wheel->GetComponent<Collider>());
  // The collider is the child's, while rigidbody and transform name the parent that carries the
  // body.
  EXPECT_EQ(hit.rigidbody, rb);
  EXPECT_EQ(hit.transform, root->transform());
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3);
  // The mask looks at the collider's own layer.
  EXPECT_FALSE(Physics::Raycast(Vec3(3, 5, 0), vec3::down, hit, 10, ~(1 << 4)));
}

TEST_F(QueryTest, SphereCastFindsWhatARayMisses) {
  Box("pole", Vec3(0.4f, 0, 5), Vec3(0.2f, 4, 0.2f));
  Box("start", Vec3(0, 0, 0), Vec3(2));  // the sphere starts inside this one: not a hit
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(Vec3(0, 0, 1.5f), vec3::forward, hit, 20));
  ASSERT_TRUE(Physics::SphereCast(Vec3(0), 0.5f, vec3::forward, hit, 20));
  EXPECT_EQ(hit.collider->gameObject()->Name(), "pole");
  // The sphere touches the pole's near face (z = 4.9) at x 0.3, centre 0.3 ... 0.4 short of it.
  EXPECT_GT(hit.distance, 4.4f);
  EXPECT_LT(hit.distance, 4.9f);
  EXPECT_NEAR(hit.point.z, 4.9f, 0.02f);
  EXPECT_FALSE(Physics::SphereCast(Vec3(0), 0.5f, vec3::forward, hit, 3));
}

// A query brings up to date only the moved bodies it can meet; one it leaves waiting must not be
// met where it was either.
TEST_F(QueryTest, AMovedBodyIsMetWhereItIsNowAndNotWhereItWas) {
  GameObject* car = Box("car", Vec3(0, 0, 5));
  Body(car)->SetIsKinematic(true);
  GameObject* cart = Box("cart", Vec3(20, 0, 5));
  Body(cart)->SetIsKinematic(true);
  Steps(1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0), vec3::forward, hit, 10));
  EXPECT_EQ(hit.collider->gameObject(), car);

  car->transform()->SetPosition(Vec3(10, 0, 5));  // out of the ray's way
  cart->transform()->SetPosition(Vec3(0, 0, 7));  // into it, further along
  ASSERT_TRUE(Physics::Raycast(Vec3(0), vec3::forward, hit, 10));
  EXPECT_EQ(hit.collider->gameObject(), cart);
  EXPECT_NEAR(hit.distance, 6.5f, 1e-3);
  EXPECT_FALSE(Physics::SphereCast(Vec3(0, 0, 2), 0.5f, vec3::forward, hit, 3));
  EXPECT_FALSE(Physics::CheckSphere(Vec3(0, 0, 5), 0.6f));
  EXPECT_TRUE(Physics::OverlapSphere(Vec3(0, 0, 5), 0.6f).empty());
  EXPECT_TRUE(Physics::CheckSphere(Vec3(10, 0, 5), 0.6f));
  ASSERT_TRUE(Physics::SphereCast(Vec3(10, 0, 0), 0.3f, vec3::forward, hit, 10));
  EXPECT_EQ(hit.collider->gameObject(), car);

  car->transform()->SetPosition(Vec3(-10, 0, 5));  // away again, waiting for the step
  Steps(1);
  EXPECT_FALSE(Physics::Raycast(Vec3(10, 0, 0), vec3::forward, hit, 10));
  ASSERT_TRUE(Physics::Raycast(Vec3(-10, 0, 0), vec3::forward, hit, 10));
  EXPECT_EQ(hit.collider->gameObject(), car);
}

TEST_F(QueryTest, OverlapSphereListsEachColliderOnce) {
  GameObject* a = Box("a", Vec3(1, 0, 0));
  Box("b", Vec3(-1.2f, 0, 0))->SetLayer(6);
  Box("far", Vec3(10, 0, 0));
  GameObject* zone = Box("zone", Vec3(0, 1, 0));
  zone->GetComponent<Collider>()->SetIsTrigger(true);
  GameObject* root = scene->CreateObject("pair");
  Body(root)->SetIsKinematic(true);
  Ball("p1", Vec3(0, -1, 0), 0.3f)->transform()->SetParent(root->transform());
  Ball("p2", Vec3(0, -1.2f, 0), 0.3f)->transform()->SetParent(root->transform());
  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->gameObject()->Name());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(Physics::OverlapSphere(Vec3(0), 1)), (std::vector<std::string>{"a", "b", "p1", "p2", "zone"}));
  EXPECT_EQ(names(Physics::OverlapSphere(Vec3(0), 1, ~(1 << 6), QueryTriggers::Ignore)),
            (std::vector<std::string>{"a", "p1", "p2"}));
  EXPECT_TRUE(Physics::OverlapSphere(Vec3(0, 50, 0), 1).empty());
  EXPECT_TRUE(Physics::CheckSphere(Vec3(1, 0, 0), 0.1f));
  (void)a;
}

TEST_F(QueryTest, MeshColliders) {
  GameObject* floor = scene->CreateObject("floor");
  floor->AddComponent<MeshCollider>()->SetMesh("Plane");  // 10 x 10, facing up
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(2, 5, 2), vec3::down, hit));
  EXPECT_NEAR(hit.point.y, 0, 1e-3);
  EXPECT_FALSE(Physics::Raycast(Vec3(7, 5, 2), vec3::down, hit));  // off the plane
  // A convex hull on a body: a box built from its corner points lands on the plane.
  GameObject* crate = scene->CreateObject("crate");
  crate->transform()->SetPosition(Vec3(0, 2, 0));
  auto* mc = crate->AddComponent<MeshCollider>();
  mc->SetMesh("Box");
  mc->SetConvex(true);
  Rigidbody* rb = Body(crate);
  Steps(80);
  EXPECT_NEAR(rb->Position().y, 0.5f, 0.03f);
  // Broken meshes are reported and left out.
  GameObject* broken = scene->CreateObject("broken");
  broken->AddComponent<MeshCollider>()->SetMesh(ColliderMesh({Vec3(0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, {0, 1, 7}));
  Log::ClearErrors();
  Steps(1);
  EXPECT_EQ(Log::Errors().size(), 1u);
  Log::ClearErrors();
}

}  // namespace
}  // namespace ty::test
