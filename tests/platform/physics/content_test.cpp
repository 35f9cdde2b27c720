// Physics components as level content sets them.
#include <map>

#include "platform/physics/layers.h"
#include "platform/scene/content.h"

#include "physics_fixture.h"

namespace ty::test {
namespace {

using PhysicsContentTest = PhysicsFixture;

// The arm's centre is at y 4 and its joint anchor is 0.5 above it, so the joint holds the arm's
// top at y 4.5, just below the post. The post is kinematic and doesn't fall, so the arm stays near
// y 4 while the joint works. "#postBody" names the id of the Rigidbody component, not the object's
// id "post". The positions matter to the rays in the test below.
const char* kScene = R"({
  "scene": "yard",
  "objects": [
    {"name": "settings", "components": [{"type": "PhysicsSettings", "fields": {
       "gravity": [0, -4.2, 0], "ignoredLayerPairs": [["Player", "Mount"], ["Buildable", "Buildable"]]}}]},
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

// Loads kScene through the level loader, makes it the active scene and checks each setting twice
// over: first as the value a component reports, then by its effect after stepping, such as the arm
// hanging and rays hitting the shapes.
TEST_F(PhysicsContentTest, SceneFieldsReachTheSimulation) {
  TempDir dir;
  std::vector<std::string> errors;
  auto s = LoadSceneFile(dir.Write("yard.json", kScene), 1, &errors);
  ASSERT_TRUE(s);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
  engine.SetScene(std::move(s));
  // s is empty after the move, so the scene is fetched back from the engine, and the lookups below
  // go through this pointer.
  scene = engine.ActiveScene();
  world = &PhysicsWorld::Of(engine);
  EXPECT_EQ(Physics::Gravity(), Vec3(0, -4.2f, 0));
  // The scene lists this pair as Player, Mount and it is asked for the other way round, so the
  // matrix has to be symmetric. The next line covers a layer that ignores itself.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Layers::kMount, Layers::kPlayer));
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Layers::kBuildable, Layers::kBuildable));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(Layers::kPlayer, Layers::kBuildable));
  // The expected numbers are floats on purpose: -4.2f widened to the double that JSON stores is
  // not equal to the double -4.2, so plain literals would fail this comparison.
  EXPECT_EQ(engine.BuildReport()["gravity"], nlohmann::json::array({0.0f, -4.2f, 0.0f}));

  auto* arm = scene->Find("arm")->GetComponent<Rigidbody>();
  EXPECT_EQ(arm->Constraints(), RigidbodyConstraints::FreezeRotationX | RigidbodyConstraints::FreezeRotationZ);
  EXPECT_EQ(arm->CollisionDetection(), CollisionDetectionMode::Continuous);
  auto* joint = arm->GetComponent<CharacterJoint>();
  ASSERT_TRUE(joint->ConnectedBody());
  EXPECT_EQ(joint->ConnectedBody()->gameObject()->Name(), "post");
  EXPECT_FLOAT_EQ(joint->HighTwistLimit().bounciness, 0.2f);
  Steps(30);
  EXPECT_EQ(world->JointCount(), 1);
  EXPECT_NEAR(arm->Position().y, 4, 0.05f);  // hangs from the post
  RaycastHit hit;
  // The ray starts above everything and goes down the line both objects share. The post's top is
  // at 5.1 and the arm's at 4.5, so the post has to be the first hit.
  ASSERT_TRUE(Physics::Raycast(Vec3(0, 7, 0), vec3::down, hit));
  EXPECT_EQ(hit.collider->gameObject()->Name(), "post");
  // The point (0.2, 0.2) lies inside the rock's face at z = 0, since 0.2 + 0.2 is less than 1. A
  // hit shows that the inline vertices and triangles became a shape.
  EXPECT_TRUE(Physics::Raycast(Vec3(0.2f, 0.2f, -5), vec3::forward, hit));
  EXPECT_EQ(hit.collider->gameObject()->Name(), "rock");
}

// Reads fields straight into components that belong to no scene. An unknown name must add one
// error that quotes it and leave the constraints at None; a list of names must work as well as one
// joined string.
TEST_F(PhysicsContentTest, BadValuesAreReportedWithTheirPlace) {
  LoadContext ctx;
  Rigidbody rb;
  ReadFields(&rb, Rigidbody::StaticType(), json::parse(R"({"constraints": "FreezeSideways"})"), ctx);
  EXPECT_EQ(rb.Constraints(), RigidbodyConstraints::None);
  ASSERT_EQ(ctx.errors.size(), 1u);
  EXPECT_NE(ctx.errors[0].find("FreezeSideways"), std::string::npos);
  ctx.errors.clear();
  ReadFields(&rb, Rigidbody::StaticType(), json::parse(R"({"constraints": ["FreezePositionY", "FreezeRotation"]})"),
             ctx);
  EXPECT_EQ(rb.Constraints(), RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
  MeshCollider mc;
  ReadFields(&mc, MeshCollider::StaticType(), json::parse(R"({"mesh": "Teapot"})"), ctx);
  // The errors were last cleared before the list of constraints was read, so a count of one also
  // shows that the list added none.
  EXPECT_EQ(ctx.errors.size(), 1u);
  // Written back as names.
  SaveContext save;
  // FreezeRotation was read as one name but covers three axes, and it is written back as the three
  // single names.
  EXPECT_EQ(Serde<RigidbodyConstraints>::Write(rb.Constraints(), save),
            "FreezePositionY|FreezeRotationX|FreezeRotationY|FreezeRotationZ");
}

// Masks and the collision matrix's pairs are written with the layers' names; a number, a name the
// table lacks or a malformed entry is an error that leaves the field as it was.
TEST_F(PhysicsContentTest, LayerMasksAndPairsAreNamed) {
  // The value each mask starts with. No valid case below yields the Mount bit alone, so a refused
  // read that cleared or changed the mask can't pass for one that left it untouched.
  const int kept = Layers::Bit(Layers::kMount);
  struct Case {
    const char* text;
    int mask;           // what the field holds after reading
    const char* error;  // nullptr: none
  };
  const Case masks[] = {
      {R"(["Buildable"])", Layers::Bit(Layers::kBuildable), nullptr},
      {R"(["Default", "WorldEdge"])", Layers::Bit(Layers::kDefault) | Layers::Bit(Layers::kWorldEdge), nullptr},
      {R"([])", 0, nullptr},
      {R"({"allBut": ["Player", "Mount", "BodyPart", "MountPart"]})", ~Layers::kCharacters, nullptr},
      {R"({"allBut": []})", Physics::kAllLayers, nullptr},
      {"-3841", kept, "-3841 is a number: a layer mask is a list of layer names, or {\"allBut\": [names]}"},
      {R"(["Buildable", 9])", kept, "9 is a number: layers are named (Default, Player, Mount, BodyPart"},
      {R"({"allBut": ["Players"]})", kept, "\"Players\" names no layer"},
      {R"({"except": ["Player"]})", kept, "a layer mask is a list of layer names"},
  };
  for (const Case& c : masks) {
    SCOPED_TRACE(c.text);
    LoadContext ctx;
    int mask = kept;
    LayerMaskField::Read(mask, json::parse(c.text), ctx);
    EXPECT_EQ(mask, c.mask);
    if (!c.error) {
      // The streamed text is evaluated just when the check fails, so errors[0] exists whenever it
      // is read.
      EXPECT_TRUE(ctx.errors.empty()) << ctx.errors[0];
      continue;
    }
    ASSERT_EQ(ctx.errors.size(), 1u);
    // The expected texts are fragments of the messages, so a list of layer names in a message can
    // go on past the part quoted here.
    EXPECT_NE(ctx.errors[0].find(c.error), std::string::npos) << ctx.errors[0];
  }
  SaveContext save;
  // Both masks were read from these same texts above, so this closes the round trip: what is
  // written can be read again.
  EXPECT_EQ(LayerMaskField::Write(~Layers::kCharacters, save),
            json::parse(R"({"allBut": ["Player", "Mount", "BodyPart", "MountPart"]})"));
  EXPECT_EQ(LayerMaskField::Write(Layers::Bit(Layers::kBuildable), save), json::parse(R"(["Buildable"])"));

  PhysicsSettings settings;
  // A pair given as numbers, a pair with one name, and a pair with an unknown name. All three go
  // into the same settings object, so the list must be empty after each one, and the good read
  // below starts from that.
  for (const char* bad : {R"({"ignoredLayerPairs": [[23, 8]]})", R"({"ignoredLayerPairs": [["WorldEdge"]]})",
                          R"({"ignoredLayerPairs": [["WorldEdge", "Walker"]]})"}) {
    SCOPED_TRACE(bad);
    LoadContext ctx;
    ReadFields(&settings, PhysicsSettings::StaticType(), json::parse(bad), ctx);
    EXPECT_EQ(ctx.errors.size(), 1u);
    EXPECT_TRUE(settings.ignoredLayerPairs.empty());
  }
  LoadContext ctx;
  ReadFields(&settings, PhysicsSettings::StaticType(),
             json::parse(R"({"ignoredLayerPairs": [["WorldEdge", "Player"], ["BodyPart", "Mount"]]})"), ctx);
  EXPECT_TRUE(ctx.errors.empty());
  EXPECT_EQ(settings.ignoredLayerPairs, (std::vector<std::vector<int>>{{Layers::kWorldEdge, Layers::kPlayer},
                                                                       {Layers::kBodyPart, Layers::kMount}}));
  EXPECT_EQ(PhysicsSettings::StaticType().FindField("ignoredLayerPairs")->write(&settings, save),
            json::parse(R"([["WorldEdge", "Player"], ["BodyPart", "Mount"]])"));
}

// A scene that starts with a thousand always-awake spheres on one spot plays with the first eight of
// them and says so once; bodies that merely overlap a few others, and kinematic ones, all play.
TEST_F(PhysicsContentTest, BodiesPiledOnOneSpotAreLeftOutPastTheFirstFew) {
  // Builds three groups far enough apart (y 200, z 10 and z -10) that no sphere of one touches
  // another group, so each group's count can be checked by itself.
  json objects = json::array();
  auto sphere = [&](const std::string& name, Vec3 at, json body) {
    objects.push_back(
        {{"name", name},
         {"position", {at.x, at.y, at.z}},
         {"components",
          {{{"type", "SphereCollider"}, {"fields", {{"radius", 1}}}}, {{"type", "Rigidbody"}, {"fields", body}}}}});
  };
  // With no gravity, a sleep threshold of 0 and frozen positions, these spheres neither drift
  // apart nor fall asleep, so the pile would stay at full cost.
  const json awake = {{"useGravity", false}, {"sleepThreshold", 0}, {"constraints", "FreezePosition"}};
  for (int i = 0; i < 1000; ++i) sphere("anchor", Vec3(0, 200, 0), awake);
  // Centres run from 0 to 1.5 with radius 1, so all four overlap, yet each has three others at
  // most, well under the limit of eight.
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
  // Adds 0 for an inactive object, so this counts those still playing; the ones left out remain in
  // the scene's list.
  for (auto& o : scene->Objects()) active[o->Name()] += o->ActiveInHierarchy();
  EXPECT_EQ(active["anchor"], 8);
  EXPECT_EQ(active["overlapping"], 4);
  EXPECT_EQ(active["kinematic"], 12);  // they never meet one another
  EXPECT_EQ(world->BodyCount(), 24);
  // The most pairs the three groups can form within themselves: 28 + 6 + 66 = 100. A pile of 1000
  // would form 499,500.
  EXPECT_LE(world->OverlapPairCount(), 8 * 7 / 2 + 4 * 3 / 2 + 12 * 11 / 2);
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_EQ(Log::Errors()[0],
            "Scene \"piles\": 992 moving bodies start mostly inside 8 others or more and are left out (the first: "
            "\"anchor\")");
  Log::ClearErrors();
}

}  // namespace
}  // namespace ty::test
