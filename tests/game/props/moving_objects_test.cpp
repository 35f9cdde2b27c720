// The obstacles that move by themselves, the collider that knocks the character over, the rope line,
// and the ball game, on the real character.
#include <gtest/gtest.h>

#include <cmath>

#include "game/props/ball_games.h"
#include "game/props/moving_objects.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/joints.h"
#include "platform/ui/graphic.h"
#include "player_fixture.h"

namespace ty {
namespace {

using test::PlayerFixture;

// Drives moving obstacles, a rope and a ball game through timed steps and compares angles,
// positions and counts with worked values. The fixture adds two event channels to the player
// fixture, each with a listener that raises a counter, so a test hands a component a reference to
// the channel and later reads how often it was raised. Components are created and their fields
// filled in before the first step runs. Time then moves on through Steps or Seconds, and the
// checks read the state left behind.
struct MovingObjectsTest : PlayerFixture {
  GameEvent knocked, goalEvent;
  int knocks = 0, goals = 0;

  void SetUp() override {
    PlayerFixture::SetUp();
    knocked.Event().AddListener(nullptr, [this](GameEvent*) { ++knocks; });
    goalEvent.Event().AddListener(nullptr, [this](GameEvent*) { ++goals; });
  }
  void TearDown() override {
    // The time scale is static and outlives the fixture, so a scale such as 0.65 left behind by a
    // failed test would slow down the tests after it.
    Time::SetTimeScale(1);
    PlayerFixture::TearDown();
  }
  // Maps an Euler angle above 180 to its negative equal, so that a swing through zero reads as one
  // continuous range: 320 becomes -40, while 40 stays 40.
  float AngleZ(Transform* t) {
    float z = t->LocalEulerAngles().z;
    return z > 180 ? z - 360 : z;
  }
  // Plays are counted under the clip's bare name: "ball_hit" stands for the clip loaded from
  // "@sounds/ball_hit.wav".
  int Played(const char* clip) { return AudioSystem::Of(engine).PlayCount(clip); }
};

TEST_F(MovingObjectsTest, SwingingBallSwingsBetweenItsTwoRotationsEndlesslyAlongItsCurve) {
  GameObject* pivot = scene->CreateObject("Pivot");
  pivot->transform()->SetLocalEulerAngles({0, 0, -40});
  auto* swing = pivot->AddComponent<SwingingBall>();
  swing->startingRotation = {0, 0, -40};
  // Despite its name this field holds the Euler angles of the far end of the swing, not a place.
  // One leg from -40 to 40 takes swingDuration, so there and back takes two seconds.
  swing->targetPosition = {0, 0, 40};
  swing->swingDuration = 1;
  swing->animationCurve = AnimationCurve::Linear(0, 0, 1, 1);
  Steps(1);
  struct Case {
    double at;
    float z;
  };
  double now = 0;
  // The times are absolute, so each pass runs just the difference from the last one. At 4.25 two
  // full periods of 2 s are over and a quarter of a new leg is done: -40 + 80 * 0.25 = -20.
  for (Case c : {Case{0.5, 0}, Case{1, 40}, Case{1.5, 0}, Case{2, -40}, Case{3, 40}, Case{4.25, -20}}) {
    Seconds(c.at - now);
    now = c.at;
    EXPECT_NEAR(AngleZ(pivot->transform()), c.z, 1.5f) << c.at;
  }
  // An eased curve lags behind the straight one early in a leg.
  GameObject* eased = scene->CreateObject("Eased");
  eased->transform()->SetLocalEulerAngles({0, 0, -40});
  auto* e = eased->AddComponent<SwingingBall>();
  e->startingRotation = {0, 0, -40};
  e->targetPosition = {0, 0, 40};
  e->swingDuration = 1;
  e->animationCurve = AnimationCurve::EaseInOut(0, 0, 1, 1);
  Steps(1);
  Seconds(0.25);
  // A straight curve would stand at -40 + 80 * 0.25 = -20 by now, so an angle below -25 can come
  // only from the easing.
  EXPECT_LT(AngleZ(eased->transform()), -25.f);
}

TEST_F(MovingObjectsTest, RotateTurnsOnGameTimeOrOnRealTimeThroughPausesAndSlowMotion) {
  auto make = [&](bool realTime) {
    auto* r = scene->CreateObject(realTime ? "Unscaled" : "Scaled")->AddComponent<Rotate>();
    r->rotationAxis = {0, 1, 0};
    r->rotationSpeed = 20;
    r->ignoreTimeScale = realTime;
    return r->transform();
  };
  Transform* scaled = make(false);
  Transform* unscaled = make(true);
  Steps(1);
  struct Case {
    float timeScale;
    float scaledTurn, unscaledTurn;  // degrees over one real second
  };
  // The scaled turn is speed times scale, 20 * 0.65 = 13 degrees, and nothing at scale 0. The
  // unscaled one has to make its 20 degrees in each case.
  for (Case c : {Case{0, 0, 20}, Case{0.65f, 13, 20}, Case{1, 20, 20}}) {
    Time::SetTimeScale(c.timeScale);
    // The objects keep turning from case to case, so each case measures from its own starting
    // angles.
    float s0 = scaled->LocalEulerAngles().y, u0 = unscaled->LocalEulerAngles().y;
    Seconds(1);
    // Adding 360 before the remainder keeps a turn across the wrap positive: from 350 to 10 gives
    // -340 + 360 = 20, and a turn of 13 gives 373 and then 13.
    EXPECT_NEAR(std::fmod(scaled->LocalEulerAngles().y - s0 + 360, 360.f), c.scaledTurn, 0.5f) << c.timeScale;
    EXPECT_NEAR(std::fmod(unscaled->LocalEulerAngles().y - u0 + 360, 360.f), c.unscaledTurn, 0.5f) << c.timeScale;
  }
}

TEST_F(MovingObjectsTest, KnockOverColliderDropsTheStandingCharacterLimpAndTellsItOnce) {
  SpawnCharacter();
  Steps(5);
  // A bar sweeping in from the side, as the course's obstacles do.
  GameObject* bar = scene->CreateObject("Bar");
  bar->transform()->SetPosition({3, 0.9f, 0});
  // Kinematic, so the bar goes where the test puts its transform, and neither gravity nor contacts
  // move it.
  bar->AddComponent<Rigidbody>()->SetIsKinematic(true);
  bar->AddComponent<BoxCollider>()->SetSize({0.3f, 0.3f, 2});
  auto* knock = bar->AddComponent<MovingObjectInteraction>();
  knock->knockEvent = Ref<GameEvent>(&knocked);
  // A crate it meets on the way is no player: nothing happens.
  GameObject* crate = scene->CreateObject("Crate");
  crate->transform()->SetPosition({1.6f, 0.9f, 0});
  crate->AddComponent<Rigidbody>()->SetMass(2);
  crate->AddComponent<BoxCollider>()->SetSize({0.4f, 0.4f, 0.4f});
  Steps(2);
  // Forty steps of 0.08 m bound the sweep to 3.2 m, so the loop ends even if the character is
  // never hit. The check on isActive stops the bar at the step that knocks the character over.
  for (int i = 0; i < 40 && !ragdoll->isActive; ++i) {
    bar->transform()->SetPosition(bar->transform()->Position() - Vec3(0.08f, 0, 0));
    Steps(1);
    if (i < 10) {
      EXPECT_FALSE(ragdoll->isActive) << "knocked by the crate's touch at step " << i;
    }
  }
  EXPECT_TRUE(ragdoll->isActive);
  EXPECT_EQ(knocks, 1);
  // The limp body touching it again counts as the player's too, but is no new knock-over.
  for (int i = 0; i < 10; ++i) {
    bar->transform()->SetPosition(bar->transform()->Position() - Vec3(0.1f, 0, 0));
    Steps(1);
  }
  EXPECT_EQ(knocks, 1);
}

TEST_F(MovingObjectsTest, RopeMovesItsAnchorTiesTheJointAndDrawsUntilCancelled) {
  GameObject* anchorGo = scene->CreateObject("Anchor");
  auto* anchor = anchorGo->AddComponent<Rigidbody>();
  anchor->SetUseGravity(false);
  anchorGo->AddComponent<SphereCollider>();
  // As the yard's: pinned in place but free to turn, so what hangs from it swings about it.
  anchor->SetConstraints(RigidbodyConstraints::FreezePosition);
  anchor->SetMass(10);
  // With no angular drag and no sleeping, the anchor's turning is neither damped nor halted while
  // the weight swings.
  anchor->SetAngularDrag(0);
  anchor->SetSleepThreshold(0);
  GameObject* ropeGo = scene->CreateObject("Rope");
  auto* line = ropeGo->AddComponent<LineRenderer>();
  auto* rope = ropeGo->AddComponent<Rope>();
  rope->rope = Ref<LineRenderer>(line);
  rope->anchor = Ref<Rigidbody>(anchor);
  GameObject* weight = scene->CreateObject("Weight");
  weight->transform()->SetPosition({10, 3, -5});
  weight->AddComponent<Rigidbody>()->SetMass(5);
  weight->AddComponent<SphereCollider>()->SetRadius(0.2f);
  auto* joint = weight->AddComponent<ConfigurableJoint>();
  joint->SetXMotion(ConfigurableJointMotion::Limited);
  joint->SetYMotion(ConfigurableJointMotion::Limited);
  joint->SetZMotion(ConfigurableJointMotion::Limited);
  // The joint starts without a connected body, so the later check proves that SetRope made the
  // tie.
  joint->SetConnectedBody(nullptr);
  Steps(2);
  ASSERT_EQ(rope->positions[0], Vec3(0));

  // One call moves the anchor, connects the joint to it and enables the line. The weight hangs
  // near y = 3 straight below the new anchor, which makes the rope's length 200 - 3 = 197.
  rope->SetRope(weight->transform(), {10, 200, -5}, joint);
  EXPECT_EQ(anchorGo->transform()->Position(), Vec3(10, 200, -5));
  EXPECT_EQ(joint->ConnectedBody().Get(), anchor);
  EXPECT_TRUE(rope->ropeEnabled);
  // Pushed sideways, the weight swings on the rope's length instead of falling or flying off.
  weight->GetComponent<Rigidbody>()->SetVelocity({4, 0, 0});
  Seconds(2);
  Vec3 w = weight->transform()->Position();
  EXPECT_NEAR(Distance(w, {10, 200, -5}), 197.f, 0.3f);
  // At 4 m/s for 2 s the weight covers nearly 8 m from x = 10 on so long a rope, so 12 leaves a
  // wide margin.
  EXPECT_GT(w.x, 12.f) << "it swings on, not held where it was tied";
  EXPECT_EQ(anchorGo->transform()->Position(), Vec3(10, 200, -5)) << "the anchor does not give";
  ASSERT_EQ(line->PositionCount(), 2);
  EXPECT_LT(Distance(line->positions[0], w), 0.2f) << "the line follows the moving end";
  EXPECT_EQ(line->positions[1], Vec3(10, 200, -5));

  rope->CancelRope();
  EXPECT_FALSE(rope->ropeEnabled);
  // Both ends are read before another step runs, so CancelRope itself must reset them. The steps
  // after that would bring the weight's position back if the line were still being updated.
  EXPECT_EQ(line->positions[0], Vec3(0));
  EXPECT_EQ(line->positions[1], Vec3(0));
  Steps(3);
  EXPECT_EQ(line->positions[0], Vec3(0)) << "no more drawing";
  EXPECT_EQ(joint->ConnectedBody().Get(), anchor) << "cancelling the line leaves the joint tied";
}

// ---- the ball game -------------------------------------------------------------------------------

TEST_F(MovingObjectsTest, BallSoundsOncePerSecondOfPlayerHitsAndOnlyForThePlayer) {
  GameObject* audioGo = scene->CreateObject("BallAudio");
  auto* source = audioGo->AddComponent<AudioSource>();
  source->playOnAwake = false;
  audioGo->AddComponent<AudioManager>();
  GameObject* ballGo = scene->CreateObject("Ball");
  ballGo->AddComponent<SphereCollider>();
  auto* ball = ballGo->AddComponent<Ball>();
  ball->hitClip = AudioClip::Load("@sounds/ball_hit.wav");
  GameObject* playerGo = scene->CreateObject("PlayerLike");
  playerGo->SetTag("Player");
  auto* playerCollider = playerGo->AddComponent<SphereCollider>();
  GameObject* other = scene->CreateObject("Crate");
  auto* otherCollider = other->AddComponent<SphereCollider>();
  Steps(1);
  // Calls the handler with a hand-made collision, so the moment of each hit is exact and does not
  // depend on physics contacts.
  auto hit = [&](Collider* by) {
    Collision c;
    c.collider = by;
    c.gameObject = by->gameObject();
    ball->OnCollisionEnter(c);
  };
  struct Case {
    double after;  // seconds since the previous hit
    Collider* by;
    int sounds;
  };
  int expected = 0;
  // The second counts from the last hit that sounded, not from the last hit. The third hit comes
  // 0.9 s after the first and is silent, the fourth 1.1 s after it and sounds. The crate's hit is
  // silent and does not start a new second either, or the player's hit 0.1 s later would be silent
  // too.
  for (Case c : {Case{0, playerCollider, 1}, Case{0.5, playerCollider, 0}, Case{0.4, playerCollider, 0},
                 Case{0.2, playerCollider, 1}, Case{1.2, otherCollider, 0}, Case{0.1, playerCollider, 1}}) {
    Seconds(c.after);
    hit(c.by);
    expected += c.sounds;
    EXPECT_EQ(Played("ball_hit"), expected) << "after " << c.after;
  }
  EXPECT_EQ(source->Clip(), ball->hitClip);
}

TEST_F(MovingObjectsTest, EveryEntryOfABallIntoTheGoalCountsAndTheCounterShowsItNearThePitch) {
  SpawnCharacter();
  GameObject* pitch = scene->CreateObject("Pitch");
  pitch->transform()->SetPosition({0, 0, 20});
  auto* soccer = pitch->AddComponent<Soccer>();
  GameObject* goalGo = scene->CreateObject("Goal");
  goalGo->transform()->SetPosition({0, 1, 30});
  goalGo->AddComponent<BoxCollider>()->SetIsTrigger(true);
  goalGo->GetComponent<BoxCollider>()->SetSize({4, 2, 2});
  auto* goal = goalGo->AddComponent<GoalTrigger>();
  goal->soccer = Ref<Soccer>(soccer);
  goal->soccerGoalEvent = Ref<GameEvent>(&goalEvent);
  GameObject* ballGo = scene->CreateObject("Football");
  // The tag is what tells the ball from the crate, which has the same collider and gets the same
  // velocities.
  ballGo->SetTag("Ball");
  ballGo->transform()->SetPosition({0, 1, 27});
  auto* body = ballGo->AddComponent<Rigidbody>();
  body->SetUseGravity(false);
  ballGo->AddComponent<SphereCollider>()->SetRadius(0.3f);
  GameObject* notABall = scene->CreateObject("Crate");
  notABall->transform()->SetPosition({1, 1, 27});
  notABall->AddComponent<Rigidbody>()->SetUseGravity(false);
  notABall->AddComponent<SphereCollider>()->SetRadius(0.3f);

  GameObject* hud = scene->CreateObject("GoalCounter");
  auto* counter = hud->AddComponent<GoalCounter>();
  // The counter sits on the parent and hides just this child. On the panel itself it would be
  // switched off along with it and could not show it again.
  GameObject* panel = scene->CreateObject("Panel", hud->transform());
  auto* text = panel->AddComponent<ui::Text>();
  counter->soccer = Ref<Soccer>(soccer);
  counter->text = Ref<ui::Text>(text);
  counter->panel = Ref<GameObject>(panel);
  counter->showDistance = 30;
  Steps(2);
  EXPECT_TRUE(panel->ActiveSelf()) << "the character is 20 m from the pitch";
  EXPECT_EQ(text->text, "GOALS 0");

  // In, out, in again: two goals. The crate going in counts nothing.
  for (Vec3 v : {Vec3(0, 0, 3), Vec3(0, 0, -3), Vec3(0, 0, 3)}) {
    body->SetVelocity(v);
    notABall->GetComponent<Rigidbody>()->SetVelocity(v);
    Seconds(1);
  }
  EXPECT_EQ(soccer->goals, 2);
  EXPECT_EQ(goals, 2);
  EXPECT_EQ(goal->ball.Get(), ballGo);
  EXPECT_EQ(text->text, "GOALS 2");

  // This puts the character 60 m from the pitch at z = 20, beyond the showDistance of 30.
  character->transform()->SetPosition({0, 0, -40});
  Steps(2);
  EXPECT_FALSE(panel->ActiveSelf()) << "far from the pitch the counter hides";
}

}  // namespace
}  // namespace ty
