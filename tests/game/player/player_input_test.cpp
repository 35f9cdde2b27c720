// The action buttons: what each key does, when each button hides and when it comes back.
#include <gtest/gtest.h>

#include "game/player/active_prop.h"
#include "player_fixture.h"

namespace ty {
namespace {

using test::PlayerFixture;
using test::RecordingMount;

struct PlayerInputTest : PlayerFixture {
  RecordingMount* mount = nullptr;  // counts the jumps the player carries out
  void SetUp() override {
    PlayerFixture::SetUp();
    SpawnCharacter();
    Steps(2);
  }
};

TEST_F(PlayerInputTest, StandButtonStartsHiddenAndComesBackOnLanding) {
  EXPECT_FALSE(standButton->ActiveSelf());
  EXPECT_TRUE(jumpButton->ActiveSelf());
  fallEvent.InvokeEvent();
  EXPECT_TRUE(standButton->ActiveSelf());
}

TEST_F(PlayerInputTest, StandKeyOnlyActsWhileLyingDown) {
  player->ActivateRagdoll(false);
  Seconds(0.2);
  standButton->SetActive(true);
  Tap(KeyCode::Y);  // still in the air
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_TRUE(standButton->ActiveSelf());
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);

  ragdoll->isLyingDown = true;
  Tap(KeyCode::Y);
  EXPECT_EQ(ragdoll->state, RagdollState::blendToAnim);
  EXPECT_FALSE(standButton->ActiveSelf());
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Standing);
}

TEST_F(PlayerInputTest, JumpButtonReturnsAtLandingOrAfterTenSeconds) {
  ground->SetLayer(5);  // the landing below is the only one
  Tap(KeyCode::H);
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_FALSE(jumpButton->ActiveSelf());
  Seconds(3);
  fallEvent.InvokeEvent();  // landed at 3 s
  EXPECT_TRUE(jumpButton->ActiveSelf());
  jumpButton->SetActive(false);
  Seconds(6.8);
  EXPECT_FALSE(jumpButton->ActiveSelf());
  Seconds(0.2);
  EXPECT_TRUE(jumpButton->ActiveSelf());  // the timed show still comes at 10 s
}

TEST_F(PlayerInputTest, ExplodeButtonReturnsAfterFifteenSecondsOfGameTime) {
  Tap(KeyCode::P);
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_FALSE(explodeButton->ActiveSelf());
  Time::SetTimeScale(0);  // a pause holds the cooldown
  Seconds(20);
  EXPECT_FALSE(explodeButton->ActiveSelf());
  Time::SetTimeScale(1);
  Seconds(14.8);
  EXPECT_FALSE(explodeButton->ActiveSelf());
  Seconds(0.2);
  EXPECT_TRUE(explodeButton->ActiveSelf());
}

// While a prop holds the player the jump and explode keys do nothing and their buttons stay hidden;
// when it lets go they come back as far as their cooldowns allow.
TEST_F(PlayerInputTest, APropHoldingThePlayerTakesJumpAndExplodeAway) {
  Tap(KeyCode::P);  // explode cools down for 15 s
  Seconds(1);
  player->StandUp();
  Seconds(1);
  auto* prop = scene->CreateObject("Prop")->AddComponent<ActiveProp>();
  player->SetActiveProp(prop);
  EXPECT_FALSE(jumpButton->ActiveSelf());
  EXPECT_FALSE(explodeButton->ActiveSelf());
  RagdollState before = ragdoll->state;
  Tap(KeyCode::H);
  Tap(KeyCode::P);
  EXPECT_EQ(ragdoll->state, before);
  fallEvent.InvokeEvent();  // a landing or a cooldown ending while held shows nothing
  Seconds(14);
  EXPECT_FALSE(jumpButton->ActiveSelf());
  EXPECT_FALSE(explodeButton->ActiveSelf());

  player->RemoveProp();
  EXPECT_TRUE(jumpButton->ActiveSelf());
  EXPECT_TRUE(explodeButton->ActiveSelf());
  Tap(KeyCode::H);
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
}

TEST_F(PlayerInputTest, KeysActEvenWhileTheirButtonIsHidden) {
  mount = scene->CreateObject("Mount")->AddComponent<RecordingMount>();
  player->SetMount(mount);
  Tap(KeyCode::H);
  Seconds(1);
  ASSERT_FALSE(jumpButton->ActiveSelf());
  Tap(KeyCode::H);
  EXPECT_EQ(mount->forces.size(), 2u);
}

TEST_F(PlayerInputTest, PropsHideTheStandAndGetInButtons) {
  GameObject* getIn = scene->CreateObject("GetInButton");
  input->getInButton = Ref<GameObject>(getIn);
  input->SetGetInButtonState(false);
  EXPECT_FALSE(getIn->ActiveSelf());
  input->SetGetInButtonState(true);
  EXPECT_TRUE(getIn->ActiveSelf());
  standButton->SetActive(true);
  input->DisableStanding();
  EXPECT_FALSE(standButton->ActiveSelf());
}

using InputDataTest = test::EngineFixture;

TEST_F(InputDataTest, ShowsAndHidesTheObjectAndSwapsTheIconOnlyWhenGiven) {
  GameObject* control = scene->CreateObject("EngineControl");
  auto* icon = scene->CreateObject("Icon", control->transform())->AddComponent<ui::Image>();
  icon->SetSprite("Knob");
  InputData data;
  data.inputObject = Ref<GameObject>(control);
  data.inputIconImage = Ref<ui::Image>(icon);
  data.SetActive(false);
  EXPECT_FALSE(control->ActiveSelf());
  data.SetActive(true);
  EXPECT_TRUE(control->ActiveSelf());
  EXPECT_EQ(icon->sprite, "Knob");
  data.SetActive(true, "Checkmark");
  EXPECT_EQ(icon->sprite, "Checkmark");
  InputData empty;
  empty.SetActive(true, "Knob");  // nothing set: nothing to do
}

}  // namespace
}  // namespace ty
