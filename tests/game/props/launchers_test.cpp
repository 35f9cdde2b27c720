// The props that fling the character, played with their templates on the real character: the
// trampoline, the wind machine, the swing pole, the bomb and the car, and the statistics they count.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/data/data_manager.h"
#include "game/progress/achievement_system.h"
#include "game/props/explosive_object.h"
#include "game/props/moving_objects.h"
#include "game/props/swing_pole.h"
#include "game/props/trampoline.h"
#include "game/props/wind_machine.h"
#include "game/world/object_state_utility.h"
#include "game/world/pooling_system.h"
#include "platform/render/particle_system.h"
#include "player_fixture.h"

namespace ty {
namespace {

using test::PlayerFixture;
using test::RecordingMount;

// Records the camera's rotation after the camera aimed itself (it is enabled after the camera).
class AimRecorder : public Component {
  TY_OBJECT(AimRecorder)
 public:
  Ref<Transform> cam;
  // The quaternion is written w first, so this is no rotation, and it stays so until a camera is
  // assigned.
  Quat aim{1, 0, 0, 0};
  void LateUpdate() override {
    if (cam) aim = cam->Rotation();
  }
};
TY_REGISTER(AimRecorder) { t.Base<Component>(); }

// Shared set-up for all launcher tests: live services, a two-effect explosion pool, a standing
// character, and counters fed by event listeners. Tests read results from the counters, from the
// statistics or from recorded forces.
struct LaunchersTest : PlayerFixture {
  AchievementsData stats;
  AmountChangeEvent coins;
  GameEvent jumpEvent, staticEvent, movingEvent;
  int jumps = 0, statics = 0, movings = 0;
  GameObject* fxTemplate = nullptr;

  void SetUp() override {
    PlayerFixture::SetUp();
    GameObject* services = scene->CreateObject("Launch services");
    // The object stays inactive while its components are added and given their event, statistics
    // and pool list, so they all go live together with those fields already filled.
    services->SetActive(false);
    auto* dm = services->AddComponent<DataManager>();
    dm->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    services->AddComponent<ObjectStateUtility>();
    services->AddComponent<AchievementSystem>()->achievementsData = Ref<AchievementsData>(&stats);
    std::vector<std::string> errors;
    fxTemplate = AssetDatabase::Get().LoadTemplate("templates/big_explosion.json", &errors);
    ASSERT_TRUE(fxTemplate) << (errors.empty() ? "" : errors.front());
    auto* pool = services->AddComponent<PoolingSystem>();
    pool->objectsToSpawn.push_back(PoolItem{Ref<GameObject>(fxTemplate), 2});
    services->SetActive(true);
    jumpEvent.Event().AddListener(nullptr, [this](GameEvent*) { ++jumps; });
    staticEvent.Event().AddListener(nullptr, [this](GameEvent*) { ++statics; });
    movingEvent.Event().AddListener(nullptr, [this](GameEvent*) { ++movings; });
    SpawnCharacter();
    Steps(5);
  }

  // Loads and instantiates a template, then points every prop and explosive in it, children
  // included, at the fixture's events, so the counters cover whatever was placed. It uses EXPECT
  // and a null return because ASSERT cannot be used in a function that returns a value.
  GameObject* Place(const char* path, Vec3 pos) {
    std::vector<std::string> errors;
    GameObject* proto = AssetDatabase::Get().LoadTemplate(path, &errors);
    EXPECT_TRUE(proto) << path << ": " << (errors.empty() ? "" : errors.front());
    if (!proto) return nullptr;
    GameObject* go = Instantiate(proto, pos, QuatIdentity());
    for (ActiveProp* p : go->GetComponentsInChildren<ActiveProp>()) p->ragdollJumpEvent = Ref<GameEvent>(&jumpEvent);
    for (ExplosiveObject* e : go->GetComponentsInChildren<ExplosiveObject>()) {
      e->staticObjectExplodeEvent = Ref<GameEvent>(&staticEvent);
      e->movingObjectExplodeEvent = Ref<GameEvent>(&movingEvent);
    }
    return go;
  }
  // Passed straight to OnTriggerEnter to fake a touch, which lets a test choose the exact moment
  // without relying on physics contact.
  Collider& Capsule() { return *character->GetComponent<CapsuleCollider>(); }
  Vec3 SpineVelocity() { return BodyOf("Spine")->Velocity(); }
  // Puts a recording mount on the player so a test can check the exact force and mode instead of
  // the motion that results. Clear its list before the stretch to be measured, as earlier pushes
  // stay in it.
  RecordingMount* RecordForces() {
    auto* m = scene->CreateObject("Recorder")->AddComponent<RecordingMount>();
    player->SetMount(m);
    return m;
  }
};

// ---- trampoline ----------------------------------------------------------------------------------

TEST_F(LaunchersTest, TrampolineUnderTheCharacterThrowsItUpOnceAndCountsTheJump) {
  Place("templates/trampoline.json", {0, 0, 0});
  Steps(3);
  EXPECT_TRUE(ragdoll->isActive);
  EXPECT_GT(SpineVelocity().y, 20.f);  // flying up, whatever the joints shared out since
  EXPECT_EQ(stats.trampolinesJumped, 1);
  EXPECT_EQ(jumps, 1);
  EXPECT_EQ(stats.bombsExploded + stats.carsExploded, 0);
  EXPECT_EQ(Services::Find<AirScoreSystem>()->comboScore, 1) << "the limbs that follow are ignored for 0.5 s";
}

TEST_F(LaunchersTest, TrampolineIgnoresASecondTouchWithinHalfASecond) {
  // Placed 30 m away so that the character cannot touch it by itself and only the direct calls
  // below count.
  auto* tramp = Place("templates/trampoline.json", {30, 0, 0})->GetComponent<Trampoline>();
  Steps(1);
  struct Case {
    double after;  // seconds since the last counted bounce
    int counted;
  };
  tramp->OnTriggerEnter(Capsule());
  int expected = 1;
  // Each wait runs from the previous touch, so they add up: touches at 0.2 and 0.44 s after the
  // first bounce are ignored and the one at 0.54 s counts. Then 0.4 s is ignored and 0.54 s counts
  // again. An ignored touch therefore does not restart the half second.
  for (Case c : {Case{0.2, 0}, Case{0.24, 0}, Case{0.1, 1}, Case{0.4, 0}, Case{0.14, 1}}) {
    Seconds(c.after);
    tramp->OnTriggerEnter(Capsule());
    expected += c.counted;
    EXPECT_EQ(stats.trampolinesJumped, expected) << "after " << c.after;
  }
  // The ragdoll-jump event has its own 2 s gate on top.
  EXPECT_EQ(jumps, 1);
}

TEST_F(LaunchersTest, TrampolineVelocityChangeIsAWholeNumberInRangeTimesTheBoost) {
  auto* tramp = Place("templates/trampoline.json", {30, 0, 0})->GetComponent<Trampoline>();
  Steps(1);
  for (float boost : {1.f, 1.25f}) {
    Services::Find<Boost>()->boostMultiplier = boost;
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 12; ++i) {
      // Just over the half-second block, so each of the twelve touches is counted.
      Seconds(0.52);
      Rigidbody* spine = BodyOf("Spine");
      // If the fall were not cleared, a draw of 200 would come out as 160 and drop below the
      // allowed range.
      spine->SetVelocity({3, -40, 2});  // the throw clears the fall before it pushes
      tramp->OnTriggerEnter(Capsule());
      float vy = spine->Velocity().y;
      // Dividing by the boost recovers the drawn number: 250 at a boost of 1.25 is 200. Rounding
      // after the boost instead would leave fractions here.
      float n = vy / boost;
      EXPECT_NEAR(n, std::round(n), 1e-3f) << vy;
      lo = std::min(lo, vy);
      hi = std::max(hi, vy);
    }
    EXPECT_GE(lo, 170 * boost - 1e-3f);
    EXPECT_LE(hi, 229 * boost + 1e-3f);
    EXPECT_LT(lo, hi) << "the strength is drawn anew each time";
  }
  // Two boosts with twelve bounces each; a touch lost to the block would show up here.
  EXPECT_EQ(stats.trampolinesJumped, 24);
}

TEST_F(LaunchersTest, BounceShakesTheCameraAroundWhereItAimsAndThenLetsGo) {
  // Created after the camera, so its LateUpdate sees the finished aim. Whatever the camera's
  // rotation differs by at the end of the frame is the shake.
  auto* rec = scene->CreateObject("Aim")->AddComponent<AimRecorder>();
  rec->cam = Ref<Transform>(cam->transform());
  auto* tramp = Place("templates/trampoline.json", {30, 0, 0})->GetComponent<Trampoline>();
  Steps(2);
  // Turning the camera every frame moves the aim, so a shake that held on to the rotation it
  // started from would drift out of the limit below.
  probe->onUpdate = [&] { cam->RotateCamera(4, 1); };  // the player looks around meanwhile
  tramp->OnTriggerEnter(Capsule());
  float most = 0;
  for (int i = 0; i < 17; ++i) {  // 0.34 s: the camera keeps aiming while it shakes
    Steps(1);
    float off = Angle(cam->transform()->Rotation(), rec->aim);
    // With all three axes at 0.6 the combined angle is about 1.04 degrees, still under 1.2.
    EXPECT_LT(off, 1.2f) << "frame " << i;  // 0.6 degrees per axis at most
    most = std::max(most, off);
  }
  EXPECT_GT(most, 0.05f);
  Seconds(0.1);
  // By now 0.44 s have passed since the bounce, and the camera must match its aim exactly, with no
  // leftover offset.
  EXPECT_LT(Angle(cam->transform()->Rotation(), rec->aim), 1e-3f);
}

// ---- explosives ----------------------------------------------------------------------------------

TEST_F(LaunchersTest, ExplosionThrowsAwayFromItAndUpward) {
  struct Case {
    Vec3 bombOffset;  // from the character
    Vec3 direction;
  };
  RecordingMount* rec = RecordForces();
  // For a bomb level with the character, the push is the unit vector away from it plus 0.6 upward,
  // then scaled to length 330. A bomb straight below gives (0, 1.6, 0), which normalizes to
  // straight up.
  Vec3 level = glm::normalize(Vec3(1, 0.6f, 0));
  for (Case c : {Case{{0, -2, 0}, {0, 1, 0}}, Case{{-3, 0, 0}, level}, Case{{0, 0, 4}, {0, 0.6f, -1}}}) {
    GameObject* bomb = Place("templates/bomb.json", {60, 0, 0});
    Steps(1);
    // The thrown character keeps moving: the bomb goes where the case wants it right before the touch.
    bomb->transform()->SetPosition(character->transform()->Position() + c.bombOffset);
    // Drops anything recorded while the bomb was being placed, so the single entry expected below
    // belongs to this explosion.
    rec->forces.clear();
    bomb->GetComponent<ExplosiveObject>()->OnTriggerEnter(Capsule());
    ASSERT_EQ(rec->forces.size(), 1u);
    auto [force, mode] = rec->forces[0];
    EXPECT_EQ(mode, ForceMode::VelocityChange);
    EXPECT_NEAR(glm::length(force), 330.f, 0.01f);
    EXPECT_LT(Angle(glm::normalize(force), glm::normalize(c.direction)), 0.1f)
        << c.bombOffset.x << "," << c.bombOffset.z;
    Destroy(bomb);
    Steps(1);
  }
}

TEST_F(LaunchersTest, EachExplosionCountsOneCarOrOneBombAndRaisesItsEvents) {
  struct Case {
    const char* path;
    int bombs, cars, statics, movings;
  };
  // A bomb raises its static event through the gate and again directly; the gate then drops the
  // ragdoll-jump event. A car raises the static one through the gate and its moving one directly.
  for (Case c : {Case{"templates/bomb.json", 1, 0, 2, 0}, Case{"templates/car.json", 0, 1, 1, 1}}) {
    stats.bombsExploded = stats.carsExploded = stats.trampolinesJumped = 0;
    jumps = statics = movings = 0;
    GameObject* go = Place(c.path, {60, 0, 0});
    Steps(1);
    // Searched in the children because the explosive part of the car sits below the template's
    // root, while the bomb carries it on the root.
    go->GetComponentInChildren<ExplosiveObject>()->OnTriggerEnter(Capsule());
    EXPECT_EQ(stats.bombsExploded, c.bombs) << c.path;
    EXPECT_EQ(stats.carsExploded, c.cars) << c.path;
    EXPECT_EQ(stats.trampolinesJumped, 0) << c.path;
    EXPECT_EQ(statics, c.statics) << c.path;
    EXPECT_EQ(movings, c.movings) << c.path;
    EXPECT_EQ(jumps, 0) << c.path;
    Destroy(go);
    Steps(1);
  }
}

TEST_F(LaunchersTest, CharacterWalkingIntoABombSetsItOffOnceWithThePooledEffect) {
  // Near enough to overlap the standing character, so here physics itself delivers the touch.
  GameObject* bomb = Place("templates/bomb.json", {0.3f, 0, 0});
  Steps(3);
  EXPECT_FALSE(bomb->ActiveSelf());
  EXPECT_EQ(stats.bombsExploded, 1);
  EXPECT_EQ(statics, 2);
  auto* pool = Services::Find<PoolingSystem>();
  ASSERT_EQ(pool->pooledObjects.size(), 2u);
  EXPECT_TRUE(pool->pooledObjects[0]->ActiveSelf());
  GameObject* fx = pool->pooledObjects[0].Get();
  EXPECT_LT(Distance(fx->transform()->Position(), bomb->transform()->Position()), 1e-4f);
  EXPECT_GT(fx->GetComponentInChildren<ParticleSystem>()->ParticleCount(), 0);
  // One explosion takes one effect; the second stays in reserve.
  EXPECT_FALSE(pool->pooledObjects[1]->ActiveSelf());
  Seconds(3.1);
  EXPECT_FALSE(fx->ActiveSelf()) << "the effect goes back to the pool by itself";
  // The character has been lying around the spot for three seconds, and the switched-off bomb must
  // not have counted again.
  EXPECT_EQ(stats.bombsExploded, 1);
}

TEST_F(LaunchersTest, ExplodedObjectsComeBackAfterTheirTime) {
  struct Case {
    const char* path;
    bool car;
    double seconds;
  };
  for (Case c : {Case{"templates/car.json", true, 10}, Case{"templates/bomb.json", false, 55}}) {
    GameObject* go = Place(c.path, {60, 0, 0});
    Steps(1);
    auto* ex = go->GetComponentInChildren<ExplosiveObject>();
    ex->OnTriggerEnter(Capsule());
    // What disappears differs: a car switches off its whole root, so its body keeps its own active
    // flag though it is hidden with the parent, while a bomb switches off itself.
    GameObject* gone = c.car ? go : ex->gameObject();  // the car's parent, or the bomb itself
    EXPECT_FALSE(gone->ActiveSelf()) << c.path;
    EXPECT_TRUE(ex->gameObject()->ActiveSelf() || !c.car) << "the car body itself stays switched on";
    // Checks both sides of the return time: a car is still gone at 9.9 s and back at 10.1 s, a
    // bomb at 54.9 and 55.1 s.
    Seconds(c.seconds - 0.1);
    EXPECT_FALSE(gone->ActiveSelf()) << c.path;
    Seconds(0.2);
    EXPECT_TRUE(gone->ActiveSelf()) << c.path;
    // The counter runs on across explosions and cases, so only the difference belongs to this
    // second blast.
    int before = statics;
    ex->OnTriggerEnter(Capsule());  // armed again, its gate long open
    EXPECT_FALSE(gone->ActiveSelf()) << c.path;
    EXPECT_EQ(statics - before, c.car ? 1 : 2) << c.path;
    Destroy(go);
    Steps(1);
  }
}

// ---- swing pole ----------------------------------------------------------------------------------

struct SwingPoleTest : LaunchersTest {
  SwingPole* pole = nullptr;
  Rigidbody* hand = nullptr;
  void SetUp() override {
    // The base set-up must come first, since it creates the character that the pole is placed on
    // and whose hand is looked up.
    LaunchersTest::SetUp();
    // The grip column stands over the character: walking in is touching it.
    pole = Place("templates/swing_pole.json", {-1, 0, 0})->GetComponent<SwingPole>();
    hand = BodyOf("RightHand");
  }
  void Release() { Tap(KeyCode::Mouse0); }
};

TEST_F(SwingPoleTest, CatchesTheHandHangsThenReleaseMultipliesTheSpineVelocity) {
  Steps(2);
  EXPECT_TRUE(pole->swinging);
  EXPECT_EQ(player->PropInUse(), pole);
  EXPECT_TRUE(ragdoll->isHanging);
  EXPECT_TRUE(Services::Find<AirScoreSystem>()->paused);
  // During the approach the hand is kinematic, so it is moved to the grip rather than pulled by
  // physics. It becomes dynamic again once the joint holds it.
  EXPECT_TRUE(hand->IsKinematic());
  Seconds(1.8);
  ASSERT_TRUE(pole->handJoint);
  EXPECT_FALSE(hand->IsKinematic());
  Seconds(0.5);
  EXPECT_LT(Distance(hand->Position(), pole->GripPoint->Position()), 0.15f) << "held at the grip";

  Rigidbody* spine = BodyOf("Spine");
  spine->SetVelocity({2, 1, -1});
  Vec3 before(0);
  // The joints may change the velocity set above before the release is handled, so the probe takes
  // the value in the very frame of the release. A spine at (2, 1, -1) would leave at (26, 13,
  // -13).
  probe->onUpdate = [&] { before = spine->Velocity(); };
  engine.input.SetKey(InputSource::Script, KeyCode::Mouse0, true);
  Steps(1);
  engine.input.SetKey(InputSource::Script, KeyCode::Mouse0, false);
  probe->onUpdate = nullptr;
  // Guards the next check, which a zero velocity would pass without any multiplying.
  EXPECT_GT(glm::length(before), 0.1f);
  EXPECT_LT(Distance(spine->Velocity(), before * 13.f), 1e-3f);
  EXPECT_FALSE(pole->swinging);
  EXPECT_FALSE(ragdoll->isHanging);
  EXPECT_FALSE(player->PropInUse());
  EXPECT_FALSE(pole->handJoint);
  EXPECT_FALSE(Services::Find<AirScoreSystem>()->paused);
  EXPECT_EQ(hand->gameObject()->GetComponents<ConfigurableJoint>().size(), 1u) << "only the arm's own joint is left";
}

TEST_F(SwingPoleTest, TouchingAgainWithinThreeSecondsOfLettingGoDoesNotCatch) {
  Seconds(2);
  ASSERT_TRUE(pole->handJoint);
  Release();
  struct Case {
    double wait;
    bool catches;
  };
  // The waits add up to 1.0, 2.9 and 3.1 s after letting go, so only the last touch is past three
  // seconds, and the refused ones do not start the wait again.
  for (Case c : {Case{1.0, false}, Case{1.9, false}, Case{0.2, true}}) {
    Seconds(c.wait);
    pole->OnTriggerEnter(*BodyOf("Chest")->gameObject()->GetComponent<Collider>());  // a limb, limp
    EXPECT_EQ(pole->swinging, c.catches) << c.wait;
  }
}

TEST_F(SwingPoleTest, LettingGoDuringTheApproachLeavesTheHandFree) {
  Seconds(0.5);
  ASSERT_TRUE(pole->swinging);
  Release();
  EXPECT_FALSE(pole->swinging);
  EXPECT_FALSE(hand->IsKinematic());
  // Well past the moment the joint would have formed, so an approach that carried on after the
  // release would be noticed.
  Seconds(2);
  EXPECT_FALSE(pole->handJoint);
  EXPECT_FALSE(hand->IsKinematic());
  EXPECT_FALSE(ragdoll->isHanging);
}

TEST_F(SwingPoleTest, DetachReleasesAndKeepsThePoleClosed) {
  Seconds(2);
  pole->DetachFromProp();
  EXPECT_FALSE(pole->swinging);
  EXPECT_FALSE(player->PropInUse());
  // Longer than the three-second wait after an ordinary release, so the refusal below can only
  // come from the detach.
  Seconds(4);
  pole->OnTriggerEnter(Capsule());
  EXPECT_FALSE(pole->swinging);
  pole->DetachFromProp();  // not on the pole: nothing to fling
  EXPECT_FALSE(Services::Find<AirScoreSystem>()->paused);
}

// ---- wind machine --------------------------------------------------------------------------------

TEST_F(LaunchersTest, WindMachinePushesWhileInsideAndStopsOnExit) {
  RecordingMount* rec = RecordForces();
  Services::Find<Boost>()->boostMultiplier = 1.25f;
  GameObject* wind = Place("templates/wind_machine.json", {0, -1, 0});
  Steps(3);
  EXPECT_TRUE(ragdoll->isActive);
  EXPECT_TRUE(wind->GetComponent<WindMachine>()->playerInside);
  EXPECT_EQ(jumps, 1);
  EXPECT_EQ(Services::Find<AirScoreSystem>()->comboScore, 1) << "one throw for the entry, not one per limb";
  auto* stream = wind->GetComponentInChildren<ParticleSystem>();
  ASSERT_TRUE(stream && stream->ParticleCount() > 0);
  EXPECT_GT(stream->Particles()[0].velocity.y, 5.f) << "the visible stream blows upward";
  rec->forces.clear();
  Steps(10);
  // Exactly one push per physics step, however many limbs are inside the stream.
  ASSERT_EQ(rec->forces.size(), 10u);
  const float power = wind->GetComponent<WindMachine>()->power;
  for (auto& [f, mode] : rec->forces) {
    EXPECT_EQ(mode, ForceMode::Force);
    // 0.02 is the length of a physics step, so with this boost the upward force is 0.75 times the
    // power: a power of 100 would give 75.
    EXPECT_NEAR(f.y, power * 0.02f * 30 * 1.25f, 1e-2f);
  }

  wind->transform()->SetPosition({80, -1, 0});  // the stream moves off the limp body
  Steps(3);
  EXPECT_FALSE(wind->GetComponent<WindMachine>()->playerInside);
  // Cleared only after the exit has been noticed, because the pushes up to that point are
  // legitimate.
  rec->forces.clear();
  Steps(5);
  EXPECT_TRUE(rec->forces.empty());
}

// A wind machine placed as its template comes (as Build mode places them) lifts the character.
TEST_F(LaunchersTest, AWindMachineFromTheTemplateLiftsTheCharacter) {
  Place("templates/wind_machine.json", {0, -1, 0});
  // No recorder is mounted here, so the pushes reach the body itself and the height shows that
  // they overcome gravity.
  Seconds(3);
  EXPECT_TRUE(ragdoll->isActive);
  EXPECT_GT(ragdoll->characterHips->Position().y, 3.f);
}

// ---- moving car ----------------------------------------------------------------------------------

TEST_F(LaunchersTest, MovingBallSlidesToTheAxisCoordinateAndBackEndlessly) {
  // The distance is an absolute coordinate on the chosen axis, not an offset: starting from z = 5
  // with 8 the target is z = 8, not 13, and x and y are kept.
  EXPECT_EQ(MovingBall::TargetFor({2, 1, 5}, {0, 0, 1}, 8), Vec3(2, 1, 8));
  GameObject* car = Place("templates/car.json", {0, 0, 0});
  // Position, distance and duration are all set before the first frame runs, so the movement
  // starts from these values and not from the template's.
  car->transform()->SetLocalPosition({2, 1, 5});
  auto* ball = car->GetComponent<MovingBall>();
  ball->distanceToTravel = 8;
  ball->movementDuration = 1;
  Steps(1);
  struct Case {
    double at;
    Vec3 pos;
  };
  double now = 0;
  for (Case c : {Case{1, {2, 1, 8}}, Case{2, {2, 1, 5}}, Case{3, {2, 1, 8}}, Case{4, {2, 1, 5}}}) {
    // The case times are absolute, so only the remainder since the last check is played.
    Seconds(c.at - now);
    now = c.at;
    EXPECT_LT(Distance(car->transform()->LocalPosition(), c.pos), 0.05f) << c.at;
  }
  // At 4.5 s the car is in the middle of a leg from 5 to 8. Being well between the ends shows that
  // it slides instead of jumping, and that it sets off again after two full round trips.
  Seconds(0.5);
  EXPECT_GT(car->transform()->LocalPosition().z, 5.5f);
  EXPECT_LT(car->transform()->LocalPosition().z, 7.5f);
}

}  // namespace
}  // namespace ty
