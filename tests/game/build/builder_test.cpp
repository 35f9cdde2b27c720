// Placing props: the preview following the build ray, turning it, confirming and cancelling, and
// the two looks of a placeable prop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_fixture.h"
#include "platform/physics/layers.h"

namespace ty {
namespace {

using BuilderTest = test::BuildFixture;

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
// The angle between two rotations, in degrees.
float AngleBetween(Quat a, Quat b) { return glm::degrees(2.f * std::acos(std::min(1.f, std::abs(glm::dot(a, b))))); }

TEST_F(BuilderTest, APreviewStartsAtTheOriginFollowsTheRayInTenthsAndStaysAtTheLastHit) {
  raycaster->StartRaycasting();
  ASSERT_TRUE(builder->EnterBuildMode(MakeProp()));
  PlaceableObject* preview = Preview();
  ASSERT_TRUE(preview);
  ExpectNear(preview->transform()->Position(), Vec3(0));  // nothing hit yet
  EXPECT_TRUE(PanelShown());
  EXPECT_TRUE(builder->IsInBuildMode());

  LookAt({3, 0, 4});
  Seconds(0.05);  // the ray has not looked again yet
  ExpectNear(preview->transform()->Position(), Vec3(0));
  Seconds(0.2);
  ExpectNear(preview->transform()->Position(), Vec3(3, 0, 4));
  // The preview's own collider is off: looking straight at it still finds the ground behind.
  LookAt({3, 0, 4});
  Seconds(0.2);
  ExpectNear(raycaster->HitPosition(), Vec3(3, 0, 4));

  LookAtSky();
  Seconds(0.3);
  ExpectNear(preview->transform()->Position(), Vec3(3, 0, 4));
  // Beyond the ray's length counts as nothing.
  raycaster->raycastDistance = 5;
  LookAt({-2, 0, 1});
  Seconds(0.3);
  ExpectNear(preview->transform()->Position(), Vec3(3, 0, 4));

  // Paused, the preview stands still.
  raycaster->raycastDistance = 12;
  Time::SetTimeScale(0);
  Seconds(0.3);
  ExpectNear(preview->transform()->Position(), Vec3(3, 0, 4));
  Time::SetTimeScale(1);
  Seconds(0.3);
  ExpectNear(preview->transform()->Position(), Vec3(-2, 0, 1));
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(BuilderTest, ASecondPickWhileAPreviewIsOutReturnsFalseAndChangesNothing) {
  raycaster->StartRaycasting();
  PropItem* first = MakeProp("First");
  PropItem* second = MakeProp("Second");
  ASSERT_TRUE(builder->EnterBuildMode(first));
  Steps(1);
  PlaceableObject* preview = Preview();
  EXPECT_FALSE(builder->EnterBuildMode(second));
  EXPECT_FALSE(builder->EnterBuildMode(first));
  Steps(1);
  EXPECT_EQ(Preview(), preview);
  ASSERT_EQ(Copies().size(), 1u);
  EXPECT_EQ(Copies()[0]->templateName, "First");
  EXPECT_TRUE(PanelShown());
  EXPECT_FALSE(builder->EnterBuildMode(nullptr));
}

TEST_F(BuilderTest, HeldRotateTurnsAboutTheWorldVerticalEveryTenthAndKeepsTheTilt) {
  ASSERT_TRUE(builder->EnterBuildMode(MakeProp()));
  Transform* t = Preview()->transform();
  t->SetEulerAnglesWorld({10, 0, 20});
  builder->RotateObject(15);  // the first step at once, then one every 0.1 s
  Seconds(0.05);
  EXPECT_LT(AngleBetween(t->Rotation(), Euler(10, 15, 20)), 0.01f);
  Seconds(0.3);  // 0.35 s: steps at 0, 0.1, 0.2 and 0.3
  EXPECT_LT(AngleBetween(t->Rotation(), Euler(10, 60, 20)), 0.01f);
  builder->StopRotation();
  Seconds(0.3);
  EXPECT_LT(AngleBetween(t->Rotation(), Euler(10, 60, 20)), 0.01f);
}

TEST_F(BuilderTest, TwoRotationsTurnTogetherAndStopRotationStopsOnlyTheLater) {
  builder->RotateObject(15);  // nothing to turn: ends at once
  ASSERT_TRUE(builder->EnterBuildMode(MakeProp()));
  Transform* t = Preview()->transform();
  builder->RotateObject(15);
  builder->RotateObject(5);
  Seconds(0.15);  // two steps of each
  EXPECT_NEAR(t->EulerAnglesWorld().y, 40, 0.01f);
  builder->StopRotation();
  Seconds(0.2);  // the first keeps turning
  EXPECT_NEAR(t->EulerAnglesWorld().y, 70, 0.01f);
  builder->StopRotation();  // the same, stopped already
  Seconds(0.2);
  EXPECT_NEAR(t->EulerAnglesWorld().y, 100, 0.01f);
  // A rotation ends with its object.
  builder->CancelBuild();
  Steps(1);
  Seconds(0.2);
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(BuilderTest, ConfirmRaisesPlacedBeforeFinishedAndLeavesASolidPropInItsOwnLook) {
  std::vector<std::string> order;
  placedChannel.Event().AddListener(nullptr, [&](GameEvent*) { order.push_back("placed"); });
  builder->BuildFinished().AddListener(nullptr, [&] { order.push_back("finished"); });
  raycaster->StartRaycasting();
  LookAt({2, 0, 2});
  Seconds(0.2);
  ASSERT_TRUE(builder->EnterBuildMode(MakeProp()));
  PlaceableObject* p = Preview();
  GameObject* hidden = p->transform()->Find("Hidden")->gameObject();
  EXPECT_EQ(BodyColour(p), look.material.color);
  const int notBuildable = ~Layers::Bit(Layers::kBuildable);
  EXPECT_EQ(p->renderers.size(), 1u);                                    // the child that was off takes no part
  EXPECT_FALSE(Physics::Raycast({2, 5, 2}, vec3::down, 10, notBuildable));  // only the ground is there
  hidden->SetActive(true);
  hidden->GetComponent<MeshRenderer>()->material.color = Color(0, 0, 1, 1);
  Seconds(0.15);

  builder->ConfirmBuild();
  EXPECT_EQ(order, (std::vector<std::string>{"placed", "finished"}));
  EXPECT_FALSE(builder->IsInBuildMode());
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(p->IsPlaced());
  EXPECT_EQ(BodyColour(p), test::kBodyColour);
  EXPECT_EQ(hidden->GetComponent<MeshRenderer>()->material.color, Color(0, 0, 1, 1));  // not restored either
  Steps(2);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({2, 5, 2}, vec3::down, hit, 10, notBuildable));
  EXPECT_EQ(hit.collider->gameObject()->Name(), "Body");
  EXPECT_NEAR(hit.point.y, 1, 0.05f);

  // The prop stays where the last pass put it; a second confirm places nothing again.
  LookAt({-3, 0, -3});
  Seconds(0.3);
  ExpectNear(p->transform()->Position(), Vec3(2, 0, 2));
  builder->ConfirmBuild();
  EXPECT_EQ(order.size(), 2u);
  EXPECT_EQ(builder->currentObject.Get(), p);
}

TEST_F(BuilderTest, CancelRaisesCancelledWhileThePreviewStillStandsThenRemovesIt) {
  ASSERT_TRUE(builder->EnterBuildMode(MakeProp()));
  PlaceableObject* preview = Preview();
  bool previewStoodAtCancel = false;
  builder->BuildCancelled().AddListener(nullptr, [&] {
    previewStoodAtCancel = builder->currentObject && !builder->currentObject->gameObject()->PendingDestroy();
  });
  Ref<PlaceableObject> watched(preview);
  builder->CancelBuild();
  EXPECT_TRUE(previewStoodAtCancel);
  EXPECT_FALSE(builder->IsInBuildMode());
  EXPECT_FALSE(PanelShown());
  Steps(1);
  EXPECT_FALSE(watched);
  EXPECT_TRUE(Copies().empty());
  builder->ConfirmBuild();  // nothing left to place
  EXPECT_TRUE(Copies().empty());

  // Idle, cancel still tells its listeners and hides the panel; a prop placed before stays.
  ASSERT_TRUE(builder->EnterBuildMode(MakeProp()));
  builder->ConfirmBuild();
  int cancels = 0;
  builder->BuildCancelled().AddListener(nullptr, [&] { ++cancels; });
  panel->ShowPanel();
  builder->CancelBuild();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(PanelShown());
  Steps(1);
  ASSERT_EQ(Copies().size(), 1u);
  EXPECT_TRUE(Copies()[0]->IsPlaced());
}

TEST_F(BuilderTest, ANewSceneHasNoneOfThePropsPlacedBefore) {
  ASSERT_TRUE(builder->EnterBuildMode(MakeProp()));
  builder->ConfirmBuild();
  Ref<PlaceableObject> placed(Copies().at(0));
  engine.SetScene(std::make_unique<Scene>("again"));
  Steps(1);
  EXPECT_FALSE(placed);
  EXPECT_TRUE(Copies().empty());
}

}  // namespace
}  // namespace ty
