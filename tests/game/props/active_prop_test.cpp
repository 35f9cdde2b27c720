// The prop base on the real character: the throw step, the boost on it, and the 2-second event gate.
#include "game/player/active_prop.h"

#include <gtest/gtest.h>

#include "game/progress/air_score_system.h"
#include "game/services/boost.h"
#include "game/shared/game_events.h"
#include "player_fixture.h"

namespace ty {
namespace {

class ProbeProp : public ActiveProp {
  TY_OBJECT(ProbeProp)
 public:
  using ActiveProp::InvokeEventSafely;
};
TY_REGISTER(ProbeProp) { t.Base<ActiveProp>(); }

struct ActivePropTest : test::PlayerFixture {
  GameEvent jumpEvent, otherEvent;
  int jumps = 0, others = 0;
  ProbeProp* prop = nullptr;
  void SetUp() override {
    PlayerFixture::SetUp();
    SpawnCharacter();
    prop = scene->CreateObject("Prop")->AddComponent<ProbeProp>();
    prop->ragdollJumpEvent = Ref<GameEvent>(&jumpEvent);
    jumpEvent.Event().AddListener(prop, [this](GameEvent*) { ++jumps; });
    otherEvent.Event().AddListener(prop, [this](GameEvent*) { ++others; });
    Steps(2);
  }
  Vec3 SpineVelocity() { return ragdoll->spine->Velocity(); }
};

TEST_F(ActivePropTest, ThrowGoesLimpPushesByTheBoostAndStartsTheAirScore) {
  for (float boost : {1.f, 1.25f}) {
    SCOPED_TRACE(boost);
    Services::Find<Boost>()->boostMultiplier = boost;
    prop->RagdollThrow(Vec3(0, 100, 0), ForceMode::VelocityChange);
    EXPECT_TRUE(ragdoll->Ragdolled());
    EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);
    EXPECT_NEAR(SpineVelocity().y, 100 * boost, 1e-3);  // vertical velocity was cleared first
    for (Collider* c : ragdoll->RagdollColliders()) EXPECT_FALSE(c->Enabled());
    Seconds(0.32);
    for (Collider* c : ragdoll->RagdollColliders()) EXPECT_TRUE(c->Enabled());
    EXPECT_TRUE(Services::Find<AirScoreSystem>()->Scoring());
    Seconds(2.1);  // reopen the gate for the next round
  }
  EXPECT_EQ(jumps, 2);
}

TEST_F(ActivePropTest, ThrowWithoutArgumentsPushesNothing) {
  Steps(10);
  Vec3 before = SpineVelocity();
  prop->RagdollThrow();
  EXPECT_FALSE(ragdoll->Ragdolled());
  EXPECT_NEAR(glm::length(SpineVelocity() - before), 0, 1e-4);
  EXPECT_EQ(jumps, 1);
  EXPECT_EQ(Services::Find<AirScoreSystem>()->comboScore, 1);
}

TEST_F(ActivePropTest, GateDropsEventsForTwoSecondsOfGameTimeAndSkipsEmptyOnes) {
  prop->InvokeEventSafely(nullptr);  // an empty event does not close the gate
  EXPECT_TRUE(prop->eventsEnabled);
  prop->RagdollThrow();
  prop->RagdollThrow();
  prop->InvokeEventSafely(&otherEvent);  // one gate for all of the prop's events
  EXPECT_EQ(jumps, 1);
  EXPECT_EQ(others, 0);
  Time::SetTimeScale(0);  // paused: the gate's timer stands still
  Seconds(3);
  prop->RagdollThrow();
  EXPECT_EQ(jumps, 1);
  Time::SetTimeScale(1);
  Seconds(1.9);
  prop->InvokeEventSafely(&otherEvent);
  EXPECT_EQ(others, 0);
  Seconds(0.15);
  prop->InvokeEventSafely(&otherEvent);
  EXPECT_EQ(others, 1);
}

}  // namespace
}  // namespace ty
