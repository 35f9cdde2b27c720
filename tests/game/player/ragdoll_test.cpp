// The ragdoll's state machine on the real character: going limp, blending back, the get-up clip,
// the stabiliser, the damage gate and the bones it leaves alone.
#include <gtest/gtest.h>

#include "platform/physics/layers.h"
#include "player_fixture.h"

namespace ty {
namespace {

using test::PlayerFixture;

// Drives vRagdoll directly, mostly without going through Player, and checks it against the clock.
// Its cycle is animated, then ragdolled on ActivateRagdoll, then blendToAnim on StandUp, then
// animated again once the blend has run out. Timers for the damage gate, the stabiliser and the
// controller's return run beside that cycle and do not end with it, which is why the waits between
// calls matter. Tests that need their own pose, bone tags or drop height skip this fixture and
// spawn the character themselves.
struct RagdollTest : PlayerFixture {
  void SetUp() override {
    PlayerFixture::SetUp();
    SpawnCharacter();
    Steps(5);
  }
};

TEST_F(RagdollTest, LimpThenBlendsBackWithinTheHoldAndFadeTimes) {
  Rigidbody* chest = BodyOf("Chest");
  ASSERT_TRUE(chest->IsKinematic());
  ragdoll->ActivateRagdoll();
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_FALSE(chest->IsKinematic());
  EXPECT_FALSE(player->GetAnimator()->Enabled());
  EXPECT_TRUE(player->Controller()->IsRagdolled());
  // While limp the hips hang under the ragdoll's container. StandUp must put them back under
  // hipsParent, as checked below, in the same call that makes the bones kinematic and turns the
  // animator on.
  EXPECT_EQ(ragdoll->characterHips->Parent(), ragdoll->_ragdollContainer->transform());
  Seconds(1.5);

  ragdoll->StandUp(0.8f);
  EXPECT_EQ(ragdoll->state, RagdollState::blendToAnim);
  EXPECT_FALSE(ragdoll->isActive);
  EXPECT_TRUE(chest->IsKinematic());
  EXPECT_TRUE(player->GetAnimator()->Enabled());
  EXPECT_EQ(ragdoll->characterHips->Parent(), ragdoll->hipsParent.Get());
  Seconds(0.54);
  EXPECT_EQ(ragdoll->state, RagdollState::blendToAnim);  // 0.05 s held, then 0.5 s of fade
  Steps(2);
  EXPECT_EQ(ragdoll->state, RagdollState::animated);
  EXPECT_TRUE(player->Controller()->IsRagdolled());  // the controller comes back 0.8 s after standing up
  // 0.54 + 0.26 s already makes the 0.8 s passed to StandUp, and the two steps between them carry
  // it just past that.
  Seconds(0.26);
  EXPECT_FALSE(player->Controller()->IsRagdolled());
}

TEST_F(RagdollTest, BlendAmountHoldsThenFadesLinearly) {
  ragdoll->ragdollingEndTime = 10;
  struct Case {
    float now, amount;
  };
  // The amount is 1 up to 10.05, then falls over 0.5 s: at 10.3 it is 1 - 0.25 / 0.5 = 0.5, and at
  // 10.55 it is 0. Times before the end of the limp phase clamp to 1, late ones to 0.
  for (Case c : {Case{10, 1}, Case{10.05f, 1}, Case{10.3f, 0.5f}, Case{10.55f, 0}, Case{12, 0}, Case{9, 1}})
    EXPECT_NEAR(ragdoll->BlendAmountAt(c.now), c.amount, 1e-4f) << c.now;
  // A fade of zero length leaves nothing to divide by, so the result must be a plain 0 even at the
  // moment the hold ends.
  ragdoll->ragdollToAnimationBlendTime = 0;  // content without a fade: straight to the animation
  EXPECT_EQ(ragdoll->BlendAmountAt(10.05f), 0.f);
}

TEST_F(RagdollTest, BlendMixesTheAnimatedAndTheFallenPoseByTheAmount) {
  Transform* hips = ragdoll->characterHips.Get();
  Vec3 animated(0);
  Quat animatedRot(1, 0, 0, 0);
  probe->onLate = [&] {  // after the animator posed the bones, before the blend
    animated = hips->Position();
    animatedRot = hips->Rotation();
  };
  ragdoll->ActivateRagdoll();
  Seconds(1.5);
  ragdoll->StandUp(0.8f);
  const BodyPart* part = nullptr;
  for (auto& b : ragdoll->bodyParts)
    if (b.transform == hips) part = &b;
  ASSERT_TRUE(part);
  // 0.05 s of hold plus 0.25 s of the 0.5 s fade lands on the midpoint, where a swapped or missing
  // pose is easiest to tell apart. An amount of 1 is the stored fallen pose, 0 the animated one.
  Seconds(0.3);
  float amount = ragdoll->BlendAmountAt(Time::Now());
  EXPECT_NEAR(amount, 0.5f, 1e-3f);
  Vec3 want = animated + (part->storedPosition - animated) * amount;
  EXPECT_LT(Distance(hips->Position(), want), 1e-4f);
  EXPECT_LT(Angle(hips->Rotation(), Slerp(animatedRot, part->storedRotation, amount)), 0.05f);
  EXPECT_GT(Distance(part->storedPosition, animated), 0.01f);  // the two poses differ at all
}

TEST_F(RagdollTest, SecondActivationWhileLimpChangesNothing) {
  ragdoll->ActivateRagdoll();
  // Without this wait the gate would still be shut from the first activation, and the checks below
  // could not tell whether the second one had shut it again.
  Seconds(0.3);
  ASSERT_FALSE(ragdoll->inApplyDamage);         // the first gate has opened again
  size_t sequences = engine.sequences.Count();  // the gate's delayed reset among them, until it came
  ragdoll->ActivateRagdoll();
  Damage d;
  player->Controller()->TakeDamage(d);  // a knock while limp goes the same way
  EXPECT_FALSE(ragdoll->inApplyDamage);
  EXPECT_EQ(engine.sequences.Count(), sequences);
  EXPECT_FALSE(engine.IsInvoking(ragdoll, "ResetDamage"));
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
}

TEST_F(RagdollTest, StandingUpEarlyStillLetsTheStabiliserRunOutItsWait) {
  ragdoll->ActivateRagdoll();
  Seconds(0.2);
  ragdoll->StandUp(0.8f);
  EXPECT_EQ(ragdoll->state, RagdollState::blendToAnim);  // accepted at once
  // 0.2 + 1.76 = 1.96 s after going limp the stabiliser is still waiting, and three steps later it
  // is done. The wait counts from going limp; StandUp neither cuts it short nor restarts it.
  Seconds(1.76);
  EXPECT_TRUE(ragdoll->inStabilize);
  Steps(3);
  EXPECT_FALSE(ragdoll->inStabilize);  // the animator is on: no waiting for the body to settle
}

TEST_F(RagdollTest, DamageMakesLimpOnlyWhenItSaysSoAndPassesAtMostOncePerGate) {
  Damage soft;
  soft.activeRagdoll = false;
  soft.damageValue = 1;
  player->Controller()->TakeDamage(soft);
  EXPECT_EQ(ragdoll->state, RagdollState::animated);

  ragdoll->ActivateRagdoll();
  // Going limp shuts the damage gate as well, so it has to open before the first hit can count.
  Seconds(0.3);
  float health = player->Controller()->currentHealth;
  Damage hit;
  hit.damageValue = 5;
  ragdoll->ApplyDamage(hit);
  // The first hit shuts the gate and this one, at the same moment, is dropped: health falls by 5,
  // not 10. After another 0.24 s the gate is open and the third hit counts.
  ragdoll->ApplyDamage(hit);
  EXPECT_FLOAT_EQ(player->Controller()->currentHealth, health - 5);
  Seconds(0.24);
  ragdoll->ApplyDamage(hit);
  EXPECT_FLOAT_EQ(player->Controller()->currentHealth, health - 10);
}

TEST_F(RagdollTest, ExplosionThrowsTheBodyUpWithoutBreakingIt) {
  Rigidbody* leg = ragdoll->upperLegRight.Get();
  GameObject* fx = scene->CreateObject("Explosion", character->transform());
  // Starts switched off so that the check after Explode proves the explosion turned it on.
  fx->SetActive(false);
  ragdoll->assPlodeParticle = Ref<GameObject>(fx);
  stateData.SetPlayerState(PlayerState::Standing);
  player->Explode();
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_TRUE(fx->ActiveSelf());
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Standing);
  Steps(1);
  EXPECT_GT(leg->Velocity().y, 5.f);
  Seconds(3);
  for (Rigidbody* rb : ragdoll->RagdollBodies()) {
    EXPECT_TRUE(IsFinite(rb->Position()));
    // A bone far from the hips would mean that the joints gave way under the throw.
    EXPECT_LT(Distance(rb->Position(), ragdoll->characterHips->Position()), 1.5f) << rb->gameObject()->Name();
  }
}

// Lying down before going limp: on the back the hips face up, on the belly down.
struct FacingCase {
  float pitch;
  const char* state;
};
// Derives from PlayerFixture rather than RagdollTest, whose SetUp would already have spawned a
// standing character. Here each case needs its own pitch at the spawn.
class GetUpFacingTest : public PlayerFixture, public ::testing::WithParamInterface<FacingCase> {};

TEST_P(GetUpFacingTest, GetUpClipFollowsWhichWayTheHipsFace) {
  SpawnCharacter({0, 0.2f, 0}, Euler(GetParam().pitch, 0, 0));
  Steps(2);
  ragdoll->ActivateRagdoll();
  Seconds(1.5);
  ragdoll->StandUp(0.8f);
  EXPECT_EQ(player->GetAnimator()->CurrentStateName(), GetParam().state);
  EXPECT_STREQ(vRagdoll::GetUpStateFor(ragdoll->characterHips->Forward()), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Facing, GetUpFacingTest,
                         ::testing::Values(FacingCase{-90, "StandUp@FromBack"}, FacingCase{90, "StandUp@FromBelly"}));

TEST_F(PlayerFixture, BonesTaggedToBeIgnoredStayKinematic) {
  // Three tags keep a bone out of the ragdoll: Weapon, Ignore Ragdoll and Untagged. The bones not
  // listed here go limp as usual.
  SpawnCharacter({0, 0, 0}, QuatIdentity(),
                 {{"LeftLowerArm", "Weapon"}, {"RightLowerArm", "Ignore Ragdoll"}, {"Head", "Untagged"}});
  Steps(2);
  ragdoll->ActivateRagdoll();
  Steps(5);
  for (const char* bone : {"LeftLowerArm", "RightLowerArm", "Head"}) EXPECT_TRUE(BodyOf(bone)->IsKinematic()) << bone;
  for (const char* bone : {"Spine", "Chest", "LeftUpperArm", "RightLowerLeg"})
    EXPECT_FALSE(BodyOf(bone)->IsKinematic()) << bone;
  EXPECT_EQ(BodyOf("Chest")->gameObject()->Tag(), "Player");  // parts take the character's own tag
  EXPECT_EQ(BodyOf("Head")->gameObject()->Tag(), "Untagged");
}

TEST_F(PlayerFixture, LandingOnGroundLayersCountsAsLyingDown) {
  struct Case {
    int layer;
    bool lands;
  };
  // The fall is the same in each round and only the ground's layer differs. On layer 5 the body
  // still comes down, but that contact neither sets isLyingDown nor raises the fall event.
  for (Case c : {Case{Layers::kDefault, true}, Case{Layers::kBuildable, true}, Case{5, false}}) {
    SCOPED_TRACE(c.layer);
    ground->SetLayer(c.layer);
    SpawnCharacter({0, 1.5f, 0});
    int falls = 0;
    // The lambda writes to a local of this round and is registered under the player, who is
    // destroyed before the next round begins.
    fallEvent.Event().AddListener(player, [&](GameEvent*) { ++falls; });
    Steps(2);
    ragdoll->ActivateRagdoll();
    Seconds(2);
    EXPECT_EQ(ragdoll->isLyingDown, c.lands);
    // Asks for at least one event, not exactly one, so a body that reports several contacts passes
    // too.
    EXPECT_EQ(falls > 0, c.lands);
    ragdoll->StandUp(0.8f);
    EXPECT_FALSE(ragdoll->isLyingDown);
    Destroy(character);
    Steps(1);
  }
}

}  // namespace
}  // namespace ty
