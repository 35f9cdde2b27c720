// The shipped character templates, and the player template walking in a small headless scene.
#include <gtest/gtest.h>

#include "platform/character/animator.h"
#include "platform/character/third_person_camera.h"
#include "platform/character/third_person_controller.h"
#include "platform/character/third_person_input.h"
#include "platform/core/engine.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/scene/content.h"
#include "test_util.h"

namespace ty {
namespace {

// The EXPECT records load errors but does not stop the caller, and the result may be null, so
// callers assert on it before use.
GameObject* LoadTemplateOrFail(const char* path) {
  std::vector<std::string> errors;
  GameObject* t = AssetDatabase::Get().LoadTemplate(path, &errors);
  EXPECT_TRUE(errors.empty()) << path << ": " << (errors.empty() ? "" : errors.front());
  return t;
}

// Looks at the loaded template itself, with no engine or scene, so what is checked is the stored
// state and not what a running frame makes of it.
TEST(CharacterTemplates, PlayerIsARiggedRagdollAtRest) {
  GameObject* player = LoadTemplateOrFail("templates/player.json");
  ASSERT_TRUE(player);
  EXPECT_EQ(player->Tag(), "Player");
  EXPECT_EQ(player->Layer(), Layers::kPlayer);
  for (auto* type : {&ThirdPersonController::StaticType(), &ThirdPersonInput::StaticType(), &Animator::StaticType(),
                     &HumanoidRig::StaticType(), &CapsuleCollider::StaticType(), &Rigidbody::StaticType()})
    EXPECT_TRUE(player->GetComponentByType(*type)) << type->name;

  auto* rig = player->GetComponent<HumanoidRig>();
  for (auto b : {HumanBodyBones::Hips, HumanBodyBones::Chest, HumanBodyBones::Head, HumanBodyBones::LeftFoot,
                 HumanBodyBones::RightToes, HumanBodyBones::LeftLowerLeg, HumanBodyBones::RightHand})
    EXPECT_TRUE(rig->GetBoneTransform(b)) << HumanBoneName(b);

  // Every ragdoll part rests: kinematic, its collider off, jointed to the part above (the hips aside).
  int parts = 0;
  // The true argument takes in inactive objects as well, so a part that is switched off is still
  // checked.
  for (Rigidbody* rb : player->GetComponentsInChildren<Rigidbody>(true)) {
    // The root's own body carries the walking capsule and is no ragdoll part.
    if (rb->gameObject() == player) continue;
    ++parts;
    GameObject* bone = rb->gameObject();
    EXPECT_TRUE(rb->IsKinematic()) << bone->Name();
    EXPECT_EQ(bone->Layer(), Layers::kBodyPart) << bone->Name();
    for (Collider* c : bone->GetComponents<Collider>()) EXPECT_FALSE(c->Enabled()) << bone->Name();
    // The hips are the top of the joint chain and have nothing above them to hang from.
    if (bone->Name() != "Hips") {
      EXPECT_TRUE(bone->GetComponent<CharacterJoint>()) << bone->Name();
    }
  }
  // Eleven parts are the hips and ten jointed ones, the same least number of links that the limp
  // body test asks for.
  EXPECT_GE(parts, 11);
  EXPECT_LE(parts, 13);

  // Item holders under both hands and under the spine's first child.
  Transform* spine = rig->GetBoneTransform(HumanBodyBones::Spine);
  for (Transform* holderParent : {rig->GetBoneTransform(HumanBodyBones::LeftHand),
                                  rig->GetBoneTransform(HumanBodyBones::RightHand), spine->GetChild(0)})
    EXPECT_TRUE(holderParent->Find("ItemHandler")) << holderParent->gameObject()->Name();
  // The rope skill ties the right hand with a joint of its own.
  EXPECT_TRUE(rig->GetBoneTransform(HumanBodyBones::RightHand)->gameObject()->GetComponent<ConfigurableJoint>());
}

TEST(CharacterTemplates, MountHasSeatAndFootPointsWithBodies) {
  GameObject* mount = LoadTemplateOrFail("templates/mounts/horse.json");
  ASSERT_TRUE(mount);
  EXPECT_TRUE(mount->GetComponent<ThirdPersonInput>());
  auto* cc = mount->GetComponent<ThirdPersonController>();
  ASSERT_TRUE(cc);
  EXPECT_FALSE(cc->Enabled());  // switched on once the rider is seated
  for (const char* point : {"SitPoint", "LeftFootPoint", "RightFootPoint"}) {
    Transform* t = mount->transform()->FindDeep(point);
    ASSERT_TRUE(t) << point;
    EXPECT_TRUE(t->gameObject()->GetComponent<Rigidbody>()) << point;
  }
  Transform* hoof = mount->transform()->FindDeep("RearLeftHoof");
  ASSERT_TRUE(hoof);
  // With the template's origin on the ground, the hoof's transform sits about 4 cm up. A wrong
  // scale or a sunken rig would show here.
  EXPECT_NEAR(hoof->Position().y, 0.04f, 0.01f);
}

// Ground, the player template and the camera, stepped headless.
struct PlayerSceneTest : test::EngineFixture {
  GameObject* player = nullptr;
  ThirdPersonCamera* cam = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    PhysicsWorld::Of(engine);
    AnimatorSystem::Of(engine);
    auto* ground = scene->CreateObject("Ground");
    // Half the box's thickness below zero, so the ground's top is at y = 0, where the player is
    // placed.
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});

    auto* camGo = scene->CreateObject("Main Camera");
    camGo->AddComponent<Camera>();
    cam = camGo->AddComponent<ThirdPersonCamera>();
    std::vector<std::string> errors;
    cam->SetCameraStateList(
        Cast<CameraStateList>(AssetDatabase::Get().LoadAsset("assets/camera_states.json", &errors)));
    EXPECT_TRUE(errors.empty());

    GameObject* proto = LoadTemplateOrFail("templates/player.json");
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
    // player.
    ASSERT_TRUE(proto);
    player = Instantiate(proto, Vec3(0, 0, 0), QuatIdentity());
  }
  // The tests set the Vertical axis and leave it held, so it is let go here.
  void TearDown() override { engine.input.ClearSource(InputSource::Script); }
};

TEST_F(PlayerSceneTest, HoldingForwardWalksTheCharacterAndTheCameraFollows) {
  RunFor(0.5);
  auto* cc = player->GetComponent<ThirdPersonController>();
  EXPECT_TRUE(cc->IsGrounded());
  // No test code hands the camera a target; it has found the player by itself within the first
  // half second.
  EXPECT_EQ(cam->MainTarget(), player->transform());
  Vec3 start = player->transform()->Position();
  Vec3 camStart = cam->transform()->Position();

  engine.input.SetAxis(InputSource::Script, "Vertical", 1);
  RunFor(3);
  Vec3 end = player->transform()->Position();
  EXPECT_GE(end.z - start.z, 5.f);
  EXPECT_NEAR(end.x, start.x, 0.3f);
  EXPECT_NEAR(end.y, 0, 0.1f);
  // The bound is a little below the 5 units asked of the player, since the camera may trail
  // behind. The distance check then makes sure it has not been left far back.
  EXPECT_GE(cam->transform()->Position().z - camStart.z, 4.5f);
  EXPECT_LT(Distance(cam->transform()->Position(), end), 7.f);

  // The animator walks while it moves.
  auto* anim = player->GetComponent<Animator>();
  EXPECT_EQ(anim->CurrentStateName(), "Locomotion");
  EXPECT_GT(anim->GetFloat("Speed"), 2.f);
  auto clips = anim->GetCurrentAnimatorClipInfo(0);
  ASSERT_FALSE(clips.empty());
  // Full forward input without sprinting must lead with the walk clip.
  EXPECT_EQ(clips[0].clip->AssetPath(), "animations/walk.json");

  auto report = engine.BuildReport();
  ASSERT_TRUE(report.contains("player"));
  // Index 2 is z. The report must agree with the transform read after the last frame.
  EXPECT_NEAR(report["player"]["position"][2].get<float>(), end.z, 1e-3f);
  EXPECT_TRUE(report["player"]["grounded"].get<bool>());
}

TEST_F(PlayerSceneTest, SwitchedOffInputLeavesTheCharacterStanding) {
  RunFor(0.5);
  player->GetComponent<ThirdPersonInput>()->SetEnabled(false);
  // The axis is held for the whole second, so standing still is due to the disabled component and
  // not to missing input.
  engine.input.SetAxis(InputSource::Script, "Vertical", 1);
  Vec3 start = player->transform()->Position();
  RunFor(1);
  EXPECT_LT(Distance(player->transform()->Position(), start), 0.05f);
}

}  // namespace
}  // namespace ty

namespace ty {
namespace {

// The template's ragdoll let go: it falls, lies on the ground in one piece, and survives the
// hardest push of the game (a velocity change of about 412 on one body).
TEST_F(PlayerSceneTest, LimpBodyHoldsTogetherUnderTheHardestPush) {
  RunFor(0.2);
  // An enabled animator would go on posing the bones that physics is about to move.
  player->GetComponent<Animator>()->SetEnabled(false);
  player->GetComponent<ThirdPersonController>()->EnableRagdoll();
  // One joint of the ragdoll: the bone, the body it is jointed to, and the bone's origin in that
  // body's local space, taken at the moment of letting go.
  struct Link {
    Transform* bone;
    Rigidbody* to;
    Vec3 restInTo;
  };
  std::vector<Link> links;
  Rigidbody* chest = nullptr;
  for (Rigidbody* rb : player->GetComponentsInChildren<Rigidbody>()) {
    if (rb->gameObject() == player) continue;
    // EnableRagdoll deals with the root only as far as this test relies on it; the parts rest
    // kinematic with their colliders off, so both are switched here to let them fall.
    rb->SetIsKinematic(false);
    for (Collider* c : rb->gameObject()->GetComponents<Collider>()) c->SetEnabled(true);
    // The hips have no CharacterJoint and so give no link; the other parts are each measured
    // against the body they hang from.
    if (auto* j = rb->GetComponent<CharacterJoint>())
      links.push_back({rb->transform(), j->ConnectedBody().Get(),
                       j->ConnectedBody()->transform()->InverseTransformPoint(rb->transform()->Position())});
    if (rb->gameObject()->Name() == "Chest") chest = rb;
  }
  ASSERT_TRUE(chest);
  ASSERT_GE(links.size(), 10u);
  // Carries each rest point along with its parent body and measures how far the bone has come away
  // from it. A bone that only turns about its own origin gives 0, so the gap shows how far the
  // joint was pulled apart; 6 cm is allowed.
  auto holdsTogether = [&](const char* when) {
    for (const Link& l : links) {
      Vec3 p = l.bone->Position();
      // A fatal failure here leaves only this lambda, and the test itself goes on to its next
      // stage.
      ASSERT_TRUE(IsFinite(p)) << when << " " << l.bone->gameObject()->Name();
      EXPECT_LT(Distance(p, l.to->transform()->TransformPoint(l.restInTo)), 0.06f)
          << when << " " << l.bone->gameObject()->Name();
      // The ground's top is at 0, so anything lower than 5 cm beneath it has gone through.
      EXPECT_GT(p.y, -0.05f) << when << " " << l.bone->gameObject()->Name();
    }
  };
  RunFor(3);
  holdsTogether("after the fall");
  Transform* hips = player->GetComponent<HumanoidRig>()->GetBoneTransform(HumanBodyBones::Hips);
  // Shows that the body really fell; a ragdoll still held upright would pass the joint checks
  // without effort.
  EXPECT_LT(hips->Position().y, 0.4f);

  // A velocity change ignores mass: the chest alone gets 412 upwards at once, and the joints must
  // drag all the other parts after it.
  chest->AddForce(Vec3(0, 412, 0), ForceMode::VelocityChange);
  // Checked early, while the joints are still under the strain of the push, and again once the
  // body has had time to come down.
  RunFor(0.1);
  holdsTogether("while flung");
  RunFor(12);
  holdsTogether("after landing");
}

}  // namespace
}  // namespace ty

namespace ty {
namespace {

TEST_F(PlayerSceneTest, MountWalksUnderItsOwnControllerOnceSwitchedOn) {
  GameObject* proto = LoadTemplateOrFail("templates/mounts/horse.json");
  ASSERT_TRUE(proto);
  // Five units to the side, clear of the player standing at the origin.
  GameObject* mount = Instantiate(proto, Vec3(5, 0, 0), QuatIdentity());
  // Both templates carry a ThirdPersonInput. With the player's switched off, the held axis is left
  // to the mount.
  player->GetComponent<ThirdPersonInput>()->SetEnabled(false);
  RunFor(0.3);
  EXPECT_EQ(cam->MainTarget(), mount->transform());  // the mount's input takes the camera
  engine.input.SetAxis(InputSource::Script, "Vertical", 1);
  RunFor(1);
  EXPECT_NEAR(mount->transform()->Position().z, 0, 0.05f);  // not yet switched on
  mount->GetComponent<ThirdPersonController>()->SetEnabled(true);
  RunFor(2);
  // The axis has been held since before the controller was enabled, so the walk begins without a
  // new press.
  EXPECT_GT(mount->transform()->Position().z, 4.f);
  EXPECT_NEAR(mount->transform()->Position().y, 0, 0.1f);
  EXPECT_TRUE(mount->GetComponent<ThirdPersonController>()->IsGrounded());
}

}  // namespace
}  // namespace ty
