// Player: the mount and prop hand-offs, traffic knocks and steering the limp body.
#include <gtest/gtest.h>

#include "game/player/active_prop.h"
#include "player_fixture.h"

namespace ty {
namespace {

using test::PlayerFixture;
using test::RecordingMount;

// Checks what Player hands on to a mount or a prop and what it does itself. SetUp spawns the
// character and lets it settle for five steps; Mount is left to the tests that need one, because a
// mount changes where StandUp and Jump end up. The recording mount counts the calls it gets, so a
// test can compare them with the ragdoll's state and with the player state in stateData. Those two
// states are separate: after a mounted jump or a traffic knock the body is limp while stateData
// still says Standing.
struct PlayerTest : PlayerFixture {
  RecordingMount* mount = nullptr;
  void SetUp() override {
    PlayerFixture::SetUp();
    SpawnCharacter();
    Steps(5);
  }
  void Mount() {
    mount = scene->CreateObject("Mount")->AddComponent<RecordingMount>();
    player->SetMount(mount);
  }
};

TEST_F(PlayerTest, WakesAsTheInstanceAndStartsStanding) {
  EXPECT_EQ(Services::Find<Player>(), player);
  EXPECT_EQ(player->Ragdoll(), ragdoll);
  EXPECT_EQ(player->GetPlayerInput(), input);
  EXPECT_TRUE(player->Controller() && player->Input() && player->GetAnimator());
  EXPECT_EQ(player->Camera(), cam);
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Standing);
}

// Going limp first sets both states, so a StandUp that also touched the player would show up in
// either of them.
TEST_F(PlayerTest, StandUpWhileMountedOnlyAsksTheMount) {
  Mount();
  player->ActivateRagdoll(false);
  ASSERT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);
  player->StandUp();
  EXPECT_EQ(mount->standUps, 1);
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
}

TEST_F(PlayerTest, MountGoesLimpWithTheRiderUnlessTheCallerSaysNot) {
  Mount();
  player->ActivateRagdoll(true);
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);
  EXPECT_EQ(mount->ragdolls, 0);
  // The player is already limp here, yet the mount still gets its call: the argument decides, not
  // a change of the ragdoll's state.
  player->ActivateRagdoll(false);
  EXPECT_EQ(mount->ragdolls, 1);
}

TEST_F(PlayerTest, JumpWhileMountedPassesTheBoostedForceToTheMount) {
  Mount();
  Services::Find<Boost>()->boostMultiplier = 1.25f;
  player->Jump();
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_EQ(mount->ragdolls, 1);
  ASSERT_EQ(mount->forces.size(), 1u);
  // The jump without boost is 30000 upwards, and 30000 × 1.25 = 37500. These values are exact in
  // float, so plain equality works.
  EXPECT_EQ(mount->forces[0].first, Vec3(0, 37500, 0));
  EXPECT_EQ(mount->forces[0].second, ForceMode::Force);
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Standing);  // a jump is not a fall of the player
}

TEST_F(PlayerTest, StandUpWithoutMountStandsThePlayer) {
  player->ActivateRagdoll(false);
  // Set by hand, since no step runs in which the body could land. StandUp has to clear it again.
  ragdoll->isLyingDown = true;
  player->StandUp();
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Standing);
  EXPECT_EQ(ragdoll->state, RagdollState::blendToAnim);
  EXPECT_FALSE(ragdoll->isLyingDown);
}

TEST_F(PlayerTest, LeavingAPropAsksItToLetGo) {
  struct Prop : ActiveProp {
    int outs = 0;
    void GetOut() override { ++outs; }
  };
  player->LeaveCurrentProp();  // none: nothing to do
  auto* prop = scene->CreateObject("Prop")->AddComponentOfType(std::make_unique<Prop>());
  player->SetActiveProp(static_cast<Prop*>(prop));
  player->LeaveCurrentProp();
  EXPECT_EQ(static_cast<Prop*>(prop)->outs, 1);
  player->RemoveProp();
  EXPECT_FALSE(player->PropInUse());
}

TEST_F(PlayerTest, TrafficCarKnocksTheCharacterOverWithoutAFall) {
  GameObject* car = scene->CreateObject("Car");
  car->SetTag("TrafficCar");
  // The box spans y 0.3 to 1.5 and keeps that height with gravity off. Its front starts at z -2.5
  // and, at a speed of 8, passes z 0 after about 0.31 s, well inside the 0.6 s below.
  car->transform()->SetPosition({0, 0.9f, -3});
  car->AddComponent<BoxCollider>()->SetSize({1.6f, 1.2f, 1});
  auto* rb = car->AddComponent<Rigidbody>();
  rb->SetMass(800);
  rb->SetUseGravity(false);
  Steps(1);
  rb->SetVelocity({0, 0, 8});
  Seconds(0.6);
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Standing);
}

// Steering pushes the spine by a velocity change of direction × axis × sensitivity × dt × 30.
TEST_F(PlayerTest, SteeringUsesTheGroundOrAirSensitivityAndNothingAtRest) {
  ragdoll->ActivateRagdoll();
  Seconds(0.5);
  Rigidbody* spine = ragdoll->spine.Get();
  Vec3 before(0), after(0);
  // The steering push falls between these two callbacks of one frame. Taking the difference there
  // keeps gravity and contacts from the physics step out of the measured change.
  probe->onUpdate = [&] { before = spine->Velocity(); };
  probe->onLate = [&] { after = spine->Velocity(); };
  struct Case {
    bool lyingDown;
    float vertical, horizontal, sensitivity;
  };
  // Lying down takes 3.5 and the air 4, so full forward on the ground gives 3.5 × 30 = 105 times
  // kDt along the view. The last case has both axes at 0 and must add nothing.
  for (Case c : {Case{true, 1, 0, 3.5f}, Case{false, 1, 0, 4}, Case{false, 0, -1, 4}, Case{true, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.lyingDown << " " << c.vertical << " " << c.horizontal);
    ragdoll->isLyingDown = c.lyingDown;
    engine.input.SetAxis(InputSource::Script, "Vertical", c.vertical);
    engine.input.SetAxis(InputSource::Script, "Horizontal", c.horizontal);
    Steps(1);
    Vec3 fwd = Normalized(Vec3(cam->Forward().x, 0, cam->Forward().z));
    Vec3 want = (fwd * c.vertical + cam->Right() * c.horizontal) * c.sensitivity * float(kDt) * 30.f;
    EXPECT_LT(Distance(after - before, want), 1e-3f) << (after - before).x << " " << (after - before).z;
  }
  // The last case had a vertical axis of 0, so this field holds the flattened unit direction
  // itself, not the push scaled by the axis.
  EXPECT_EQ(ragdoll->directionVertical, Normalized(Vec3(cam->Forward().x, 0, cam->Forward().z)));
}

TEST_F(PlayerTest, SteeringStopsWhileControlsAreOff) {
  ragdoll->ActivateRagdoll();
  Seconds(0.5);
  Rigidbody* spine = ragdoll->spine.Get();
  Vec3 before(0), after(0);
  probe->onUpdate = [&] { before = spine->Velocity(); };
  probe->onLate = [&] { after = spine->Velocity(); };
  // The axis stays held to the end, so the push resumes without new input once the controls are
  // back.
  engine.input.SetAxis(InputSource::Script, "Vertical", 1);
  ragdoll->DisableControlsForOneFrame();
  Steps(1);
  EXPECT_EQ(after, before);
  Seconds(0.12);
  EXPECT_TRUE(ragdoll->inputEnabled);
  EXPECT_NE(after, before);
}

TEST_F(PlayerTest, ReportShowsPlayerAndRagdollState) {
  player->ActivateRagdoll(false);
  auto r = engine.BuildReport();
  EXPECT_EQ(r["playerState"], "Ragdoll");
  EXPECT_EQ(r["ragdoll"]["state"], "ragdolled");
  EXPECT_EQ(r["ragdoll"]["isLyingDown"], false);
}

}  // namespace
}  // namespace ty
