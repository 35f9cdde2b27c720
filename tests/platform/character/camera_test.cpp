// The third-person camera: state lists replaced at run time, states changed by name, pulling in
// in front of walls.
#include <gtest/gtest.h>

#include "platform/character/third_person_camera.h"
#include "platform/core/engine.h"
#include "platform/core/services.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "test_util.h"

namespace ty {
namespace {

// Sets only the fields these tests compare; the others, yMaxLimit among them, keep the defaults of
// CameraState.
CameraState Named(std::string name, float distance, float fov) {
  CameraState s;
  s.name = std::move(name);
  s.distance = distance;
  s.fov = fov;
  return s;
}

struct CameraTest : test::EngineFixture {
  // The camera is handed the address of a list, and CameraStates() returns that same address, so
  // the lists are fixture members that outlive the test body.
  CameraStateList modeA, modeB;
  ThirdPersonCamera* cam = nullptr;
  Transform* target = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    PhysicsWorld::Of(engine);
    modeA.states = {Named("Default", 4, 60), Named("Mounted", 7, 70)};
    modeB.states = {Named("Default", 3, 50)};
    target = scene->CreateObject("Target")->transform();
    auto* go = scene->CreateObject("Camera");
    go->AddComponent<Camera>();
    cam = go->AddComponent<ThirdPersonCamera>();
    // At this rate a smooth change from 7 to 4 must come within 0.01 of its goal in the 2 seconds
    // the state test allows.
    cam->smoothBetweenState = 5;
    cam->SetCameraStateList(&modeA);
    cam->SetMainTarget(target);
  }
};

TEST_F(CameraTest, TheLastToWakeIsTheInstance) {
  EXPECT_EQ(Services::Find<ThirdPersonCamera>(), cam);
  auto* second = scene->CreateObject("Camera2")->AddComponent<ThirdPersonCamera>();
  EXPECT_EQ(Services::Find<ThirdPersonCamera>(), second);
  Destroy(second->gameObject());
  Frames(1);
  EXPECT_FALSE(Services::Find<ThirdPersonCamera>());
}

TEST_F(CameraTest, ChangesStateByNameAndRefusesUnknownOnes) {
  EXPECT_TRUE(cam->ChangeState("Mounted", false));
  EXPECT_EQ(cam->CurrentStateName(), "Mounted");
  EXPECT_FLOAT_EQ(cam->CurrentState().distance, 7.f);
  Frames(1);
  EXPECT_FLOAT_EQ(cam->GetComponent<Camera>()->fieldOfView, 70.f);

  EXPECT_FALSE(cam->ChangeState("Flying", true));
  EXPECT_EQ(cam->CurrentStateName(), "Mounted");

  // A smooth change eases over.
  EXPECT_TRUE(cam->ChangeState("Default", true));
  Frames(1);
  EXPECT_GT(cam->CurrentState().distance, 4.f);
  EXPECT_LT(cam->CurrentState().distance, 7.f);
  RunFor(2);
  EXPECT_NEAR(cam->CurrentState().distance, 4.f, 0.01f);
  EXPECT_NEAR(Distance(cam->transform()->Position(), cam->Pivot()), 4.f, 0.05f);
}

TEST_F(CameraTest, ReplacingTheListKeepsTheStateByNameOrFallsBackToDefault) {
  cam->ChangeState("Mounted", false);
  CameraStateList withMounted;
  withMounted.states = {Named("Default", 5, 55), Named("Mounted", 9, 75)};
  cam->SetCameraStateList(&withMounted);
  EXPECT_EQ(cam->CurrentStateName(), "Mounted");
  EXPECT_FLOAT_EQ(cam->CurrentState().distance, 9.f);

  cam->SetCameraStateList(&modeB);
  EXPECT_EQ(cam->CameraStates(), &modeB);
  EXPECT_EQ(cam->CurrentStateName(), "Default");
  EXPECT_FLOAT_EQ(cam->CurrentState().distance, 3.f);
  EXPECT_FALSE(cam->ChangeState("Mounted", false));
}

TEST_F(CameraTest, FollowsItsTargetAndOrbitsWithLookInput) {
  Frames(1);
  Vec3 before = cam->transform()->Position();
  target->SetPosition({0, 0, 10});
  RunFor(2);
  EXPECT_NEAR(cam->transform()->Position().z - before.z, 10, 0.05f);
  // Looking along the target's forward, from behind it.
  EXPECT_GT(glm::dot(cam->Forward(), vec3::forward), 0.9f);
  cam->RotateCamera(30, 0);  // 90 degrees at sensitivity 3
  Frames(1);
  EXPECT_GT(glm::dot(Normalized(Vec3(cam->Forward().x, 0, cam->Forward().z)), vec3::right), 0.99f);
  EXPECT_GT(glm::dot(cam->Right(), vec3::back), 0.99f);
  cam->RotateCamera(0, 1000);
  EXPECT_FLOAT_EQ(cam->MouseY(), cam->CurrentState().yMaxLimit);
}

TEST_F(CameraTest, PullsInFrontOfAWallBehindTheTarget) {
  Frames(1);
  EXPECT_NEAR(cam->Distance(), 4, 0.01f);
  auto* wall = scene->CreateObject("Wall");
  wall->transform()->SetPosition({0, 1.5f, -2.5f});
  wall->AddComponent<BoxCollider>()->SetSize({6, 6, 0.5f});
  Frames(1);
  EXPECT_LT(cam->Distance(), 2.3f);
  EXPECT_GT(cam->transform()->Position().z, -2.25f);
  Destroy(wall);
  RunFor(3);
  EXPECT_NEAR(cam->Distance(), 4, 0.05f);
}

// A wall closer behind the target than the camera's least distance: the camera stops short of it
// rather than inside it, and eases back out once it is gone.
TEST_F(CameraTest, NeverStopsInsideAWallCloseBehindTheTarget) {
  Frames(1);
  for (float gap : {0.6f, 0.3f, 0.12f}) {  // from the pivot to the wall's face; the last within the sweep's width
    auto* wall = scene->CreateObject("Wall");
    wall->transform()->SetPosition({0, 1.5f, -gap - 1.f});
    wall->AddComponent<BoxCollider>()->SetSize({6, 6, 2});
    Frames(2);
    Vec3 eye = cam->transform()->Position();
    EXPECT_FALSE(Physics::CheckSphere(eye, 0.05f)) << "the camera is in the wall " << gap << " m behind";
    EXPECT_GT(eye.z, -gap) << gap;
    RaycastHit hit;
    EXPECT_FALSE(Physics::Linecast(cam->Pivot(), eye, hit)) << "the wall stands between " << gap;
    Destroy(wall);
    RunFor(3);
    EXPECT_NEAR(cam->Distance(), 4, 0.05f);
  }
}

// However fast the target goes (a blast flings the body at hundreds of metres a second), it stays in
// the middle of the picture.
TEST_F(CameraTest, AFastTargetStaysInThePicture) {
  Frames(1);
  auto* view = cam->GetComponent<Camera>();
  for (int i = 0; i < 20; ++i) {
    target->SetPosition(target->Position() + Vec3(0, 4, 3));  // 300 m/s
    Frames(1);
    Vec3 s = view->WorldToScreenPoint(target->Position(), Vec2(1280, 720));
    ASSERT_GT(s.z, 0) << i;
    EXPECT_GT(s.x, 1280 * 0.25f) << i;
    EXPECT_LT(s.x, 1280 * 0.75f) << i;
    EXPECT_GT(s.y, 720 * 0.15f) << i;
    EXPECT_LT(s.y, 720 * 0.85f) << i;
  }
}

// A body handed over (a limp character spread wide) is framed whole: its middle followed, the camera
// backed off until its every side is in the picture; without one the camera goes back to its target.
TEST_F(CameraTest, ABodyHandedOverIsFramedWhole) {
  Frames(1);
  auto* view = cam->GetComponent<Camera>();
  Vec3 centre(0, 0.5f, 0);
  float radius = 2.5f;
  for (int i = 0; i < 120; ++i) {
    cam->FrameBody(centre, radius);
    Frames(1);
  }
  for (Vec3 side : {vec3::up, vec3::down, vec3::left, vec3::right, vec3::forward, vec3::back}) {
    Vec3 s = view->WorldToScreenPoint(centre + side * radius, Vec2(1280, 720));
    EXPECT_GT(s.z, 0);
    EXPECT_TRUE(s.x >= 0 && s.x <= 1280 && s.y >= 0 && s.y <= 720) << side.x << side.y << side.z;
  }
  EXPECT_GT(cam->Distance(), 4.5f);
  RunFor(3);  // handed over no more
  EXPECT_NEAR(cam->Distance(), 4, 0.05f);
  EXPECT_NEAR(cam->Pivot().y, target->Position().y + cam->CurrentState().height, 0.05f);
}

}  // namespace
}  // namespace ty
