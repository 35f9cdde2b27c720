// Physics components as level content sets them.
#include <map>

#include "platform/scene/content.h"

#include "physics_fixture.h"

namespace ty::test {
namespace {

using PhysicsContentTest = PhysicsFixture;

const char* kScene = R"({
  "scene": "yard",
  "objects": [
    {"name": "settings", "components": [{"type": "PhysicsSettings", "fields": {
       "gravity": [0, -4.2, 0], "ignoredLayerPairs": [[8, 9], [3, 3]]}}]},
    {"id": "post", "name": "post", "position": [0, 5, 0], "components": [
       {"type": "BoxCollider", "fields": {"size": [0.2, 0.2, 0.2]}},
       {"type": "Rigidbody", "id": "postBody", "fields": {"isKinematic": true}}]},
    {"name": "arm", "position": [0, 4, 0], "components": [
       {"type": "CapsuleCollider", "fields": {"radius": 0.1, "height": 1, "direction": 1}},
       {"type": "Rigidbody", "fields": {"mass": 3, "constraints": "FreezeRotationX|FreezeRotationZ",
                                         "collisionDetection": "Continuous", "interpolate": true}},
       {"type": "CharacterJoint", "fields": {"connectedBody": "#postBody", "anchor": [0, 0.5, 0],
          "lowTwistLimit": {"limit": -10}, "highTwistLimit": {"limit": 15, "bounciness": 0.2},
          "swing1Limit": {"limit": 20}}}]},
    {"name": "rock", "components": [{"type": "MeshCollider", "fields": {
       "mesh": {"vertices": [[0,0,0],[1,0,0],[0,1,0],[0,0,1]], "triangles": [0,1,2, 0,2,3, 0,3,1, 1,3,2]},
       "convex": true}}]}
  ]
})";

TEST_F(PhysicsContentTest, SceneFieldsReachTheSimulation) {
  TempDir dir;
  std::vector<std::string> errors;
  auto s = LoadSceneFile(dir.Write("yard.json", kScene), 1, &errors);
  ASSERT_TRUE(s);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
  engine.SetScene(std::move(s));
  scene = engine.ActiveScene();
  world = &PhysicsWorld::Of(engine);
  EXPECT_EQ(Physics::gravity(), Vec3(0, -4.2f, 0));
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(3, 3));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 3));
  EXPECT_EQ(engine.BuildReport()["gravity"], nlohmann::json::array({0.0f, -4.2f, 0.0f}));

  auto* arm = scene->Find("arm")->GetComponent<Rigidbody>();
  EXPECT_EQ(arm->constraints(), RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
  EXPECT_EQ(arm->collisionDetection(), CollisionDetectionMode::Continuous);
  auto* joint = arm->GetComponent<CharacterJoint>();
  ASSERT_TRUE(joint->connectedBody());
  EXPECT_EQ(joint->connectedBody()->gameObject()->GetName(), "post");
  EXPECT_FLOAT_EQ(joint->highTwistLimit().bounciness, 0.2f);
  Steps(30);
  EXPECT_EQ(world->JointCount(), 1);
  EXPECT_NEAR(arm->position().y, 4, 0.05f);  // hangs from the post
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 7, 0), vec3::down, hit));
  EXPECT_EQ(hit.collider->gameObject()->GetName(), "post");
  EXPECT_TRUE(Physics::Raycast(Vec3(0.2f, 0.2f, -5), vec3::forward, hit));
  EXPECT_EQ(hit.collider->gameObject()->GetName(), "rock");
}

TEST_F(PhysicsContentTest, BadValuesAreReportedWithTheirPlace) {
  LoadContext ctx;
  Rigidbody rb;
  ReadFields(&rb, Rigidbody::StaticType(), json::parse(R"({"constraints": "FreezeSideways"})"), ctx);
  EXPECT_EQ(rb.constraints(), RigidbodyConstraints::None);
  ASSERT_EQ(ctx.errors.size(), 1u);
  EXPECT_NE(ctx.errors[0].find("FreezeSideways"), std::string::npos);
  ctx.errors.clear();
  ReadFields(&rb, Rigidbody::StaticType(), json::parse(R"({"constraints": ["FreezePositionY", "FreezeRotation"]})"),
             ctx);
  EXPECT_EQ(rb.constraints(), RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
  MeshCollider mc;
  ReadFields(&mc, MeshCollider::StaticType(), json::parse(R"({"mesh": "Teapot"})"), ctx);
  EXPECT_EQ(ctx.errors.size(), 1u);
  // Written back as names.
  SaveContext save;
  EXPECT_EQ(Serde<RigidbodyConstraints>::Write(rb.constraints(), save),
            "FreezePositionY|FreezeRotationX|FreezeRotationY|FreezeRotationZ");
}

// A scene that starts with a thousand always-awake spheres on one spot plays with the first eight of
// them and says so once; bodies that merely overlap a few others, and kinematic ones, all play.
TEST_F(PhysicsContentTest, BodiesPiledOnOneSpotAreLeftOutPastTheFirstFew) {
  json objects = json::array();
  auto sphere = [&](const std::string& name, Vec3 at, json body) {
    objects.push_back({{"name", name},
                       {"position", {at.x, at.y, at.z}},
                       {"components",
                        {{{"type", "SphereCollider"}, {"fields", {{"radius", 1}}}},
                         {{"type", "Rigidbody"}, {"fields", body}}}}});
  };
  const json awake = {{"useGravity", false}, {"sleepThreshold", 0}, {"constraints", "FreezePosition"}};
  for (int i = 0; i < 1000; ++i) sphere("anchor", Vec3(0, 200, 0), awake);
  for (int i = 0; i < 4; ++i) sphere("overlapping", Vec3(float(i) * 0.5f, 1, 10), {{"mass", 2}});
  for (int i = 0; i < 12; ++i) sphere("kinematic", Vec3(0, 1, -10), {{"isKinematic", true}});
  TempDir dir;
  std::vector<std::string> errors;
  auto s = LoadSceneFile(dir.Write("piles.json", json{{"scene", "piles"}, {"objects", objects}}.dump()), 1, &errors);
  ASSERT_TRUE(s);
  ASSERT_TRUE(errors.empty()) << errors[0];
  engine.SetScene(std::move(s));
  scene = engine.ActiveScene();
  Steps(3);
  std::map<std::string, int> active;
  for (auto& o : scene->Objects()) active[o->GetName()] += o->ActiveInHierarchy();
  EXPECT_EQ(active["anchor"], 8);
  EXPECT_EQ(active["overlapping"], 4);
  EXPECT_EQ(active["kinematic"], 12);  // they never meet one another
  EXPECT_EQ(world->BodyCount(), 24);
  EXPECT_LE(world->OverlapPairCount(), 8 * 7 / 2 + 4 * 3 / 2 + 12 * 11 / 2);
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_EQ(Log::Errors()[0],
            "Scene \"piles\": 992 moving bodies start mostly inside 8 others or more and are left out (the first: "
            "\"anchor\")");
  Log::ClearErrors();
}

}  // namespace
}  // namespace ty::test
