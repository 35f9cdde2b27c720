// The jetpack and the propeller templates worn on the real character's back: the throttle control,
// one run per held throttle, the stiffened spine and the push, crashes, the propeller's blades, a
// prop taking the player over, and the sounds that follow the runs.
#include "game/mounts/engines.h"

#include <gtest/gtest.h>

#include "game/mounts/engine_input.h"
#include "game/mounts/vehicle_audio.h"
#include "game/player/active_prop.h"
#include "platform/audio/audio_source.h"
#include "player_fixture.h"

namespace ty {
namespace {

struct EngineTest : test::PlayerFixture {
  GameEvent crash;
  GameObject* control = nullptr;
  GameObject* worn = nullptr;
  ThrustEngine* thrust = nullptr;
  Rigidbody* chest = nullptr;
  int starts = 0, stops = 0;

  void SetUp() override {
    PlayerFixture::SetUp();
    control = scene->CreateObject("EngineControl");
    control->SetActive(false);
    scene->CreateObject("EngineInput")->AddComponent<EngineInput>()->spineEngineInput.inputObject =
        Ref<GameObject>(control);
    SpawnCharacter();
    Steps(2);
  }

  // A run still going would end as the scene goes, calling the counters above after they are gone.
  void TearDown() override {
    Hold(false);
    Steps(1);
    PlayerFixture::TearDown();
  }

  // The engine's template on the back's holder (as the spine slot puts it there), with the test's
  // crash event; its first frame runs.
  void Wear(const char* path) {
    std::vector<std::string> errors;
    GameObject* proto = AssetDatabase::Get().LoadTemplate(path, &errors);
    ASSERT_TRUE(proto) << (errors.empty() ? "" : errors.front());
    Transform* holder = character->transform()->FindDeep("Chest")->Find("ItemHandler");
    worn = Instantiate(proto, holder->Position(), holder->Rotation());
    worn->transform()->SetParent(holder, true);
    thrust = worn->GetComponent<ThrustEngine>();
    ASSERT_TRUE(thrust);
    thrust->eventToStop = Ref<GameEvent>(&crash);
    thrust->StartThrottleEvent().AddListener([this] { ++starts; });
    thrust->StopThrottleEvent().AddListener([this] { ++stops; });
    chest = BodyOf("Chest");
    Steps(1);
    ASSERT_EQ(thrust->spineRigidbody.Get(), chest);
  }
  void Hold(bool held) { engine.input.SetKey(InputSource::Script, KeyCode::L, held); }
  AudioSource* Source() const { return worn->GetComponent<AudioSource>(); }
  std::string Playing() const {
    AudioSource* s = Source();
    return s->IsPlaying() && s->Clip() ? s->Clip()->Name() : "silence";
  }
};

TEST_F(EngineTest, PuttingAnEngineOnShowsTheBackControlAndTakingItOffHidesIt) {
  Wear("templates/items/jetpack.json");
  EXPECT_TRUE(control->ActiveSelf());
  // Only the back has a control.
  Services::Find<EngineInput>()->EnableInput(false, EquipSlot::RightHand);
  EXPECT_TRUE(control->ActiveSelf());
  worn->SetActive(false);
  EXPECT_FALSE(control->ActiveSelf());
  EXPECT_TRUE(Log::Errors().empty()) << Log::Errors().front();
}

TEST_F(EngineTest, AHeldThrottleIsOneRunThatCarriesTheStiffLimpCharacterUp) {
  Wear("templates/items/jetpack.json");
  float startHeight = chest->Position().y;
  Hold(true);
  Seconds(2);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 0);
  EXPECT_TRUE(thrust->onThrottle);
  EXPECT_TRUE(ragdoll->Ragdolled());
  EXPECT_EQ(chest->Constraints(), RigidbodyConstraints::FreezeRotation);
  EXPECT_LT(Magnitude(chest->AngularVelocity()), 1e-4f);
  for (auto& p : thrust->thrusterParticles) EXPECT_TRUE(p->ActiveSelf());
  EXPECT_GT(chest->Position().y - startHeight, 2.f);

  Hold(false);
  Steps(1);
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(thrust->onThrottle);
  EXPECT_EQ(chest->Constraints(), RigidbodyConstraints::None);
  for (auto& p : thrust->thrusterParticles) EXPECT_FALSE(p->ActiveSelf());
}

struct Crash {
  bool throttling;
  float speed;
  bool cut;
};
struct EngineCrashTest : EngineTest, testing::WithParamInterface<Crash> {};

TEST_P(EngineCrashTest, ACrashCutsTheEngineForThreeSecondsOnlyWhenThrottlingFasterThanSix) {
  const Crash c = GetParam();
  Wear("templates/items/jetpack.json");
  if (c.throttling) {
    Hold(true);
    Steps(3);
  }
  chest->SetVelocity(Vec3(0, 0, c.speed));
  crash.InvokeEvent();
  EXPECT_EQ(thrust->inputEnabled, !c.cut);
  EXPECT_EQ(thrust->onThrottle, c.throttling && !c.cut);
  EXPECT_EQ(stops, c.cut ? 1 : 0);
  if (!c.cut) return;
  // The key stays down: nothing for three seconds of game time, then a new run.
  Seconds(2.9);
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(thrust->onThrottle);
  Seconds(0.2);
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(thrust->onThrottle);
}

INSTANTIATE_TEST_SUITE_P(Speeds, EngineCrashTest,
                         testing::Values(Crash{false, 20, false}, Crash{true, 6, false}, Crash{true, 6.5f, true}));

TEST_F(EngineTest, ThePropellerPushesToTheLeftAndTurnsItsBladesOnlyWhileThrottling) {
  Wear("templates/items/propeller.json");
  Transform* blades = worn->GetComponent<Propeller>()->PropellerTransform.Get();
  ASSERT_TRUE(blades);
  Quat still = blades->LocalRotation();
  Steps(10);
  EXPECT_EQ(blades->LocalRotation(), still);
  Vec3 from = chest->Position();
  Hold(true);
  Steps(1);
  EXPECT_NEAR(glm::degrees(glm::angle(glm::inverse(still) * blades->LocalRotation())), 0.02f * 1600, 0.5f);
  Seconds(1.5);
  Hold(false);
  Steps(1);
  Quat stopped = blades->LocalRotation();
  Steps(10);
  EXPECT_EQ(blades->LocalRotation(), stopped);
  Vec3 moved = chest->Position() - from;
  EXPECT_LT(moved.x, -1.f) << "the character faces +Z, so its left is -X";
  EXPECT_GT(std::abs(moved.x), 3 * std::abs(moved.z));
}

TEST_F(EngineTest, APropHoldingThePlayerSilencesTheThrottleAndEndsARun) {
  Wear("templates/items/jetpack.json");
  auto* prop = scene->CreateObject("Prop")->AddComponent<ActiveProp>();
  Hold(true);
  Steps(5);
  ASSERT_TRUE(thrust->onThrottle);
  player->SetActiveProp(prop);
  Steps(1);
  EXPECT_FALSE(thrust->onThrottle);
  EXPECT_EQ(chest->Constraints(), RigidbodyConstraints::None);
  Steps(20);
  EXPECT_EQ(starts, 1);
  player->RemoveProp();
  Steps(1);
  EXPECT_EQ(starts, 2);
}

TEST_F(EngineTest, TakenOffMidRunTheSpineTurnsFreelyAgain) {
  Wear("templates/items/jetpack.json");
  Hold(true);
  Steps(5);
  worn->SetActive(false);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(chest->Constraints(), RigidbodyConstraints::None);
  EXPECT_FALSE(Source()->IsPlaying());
  EXPECT_TRUE(Log::Errors().empty()) << Log::Errors().front();
}

TEST_F(EngineTest, TheJetpackIgnitesIntoItsThrustAndShutsOffIntoSilence) {
  Wear("templates/items/jetpack.json");
  auto* audio = worn->GetComponent<JetpackAudio>();
  ASSERT_TRUE(audio && Source());
  EXPECT_EQ(Playing(), "silence");
  Hold(true);
  Steps(1);
  EXPECT_EQ(Playing(), "jetpack_ignition");
  Seconds(0.7 / 2.3 - 0.04);
  EXPECT_EQ(Playing(), "jetpack_ignition");
  Steps(3);
  EXPECT_EQ(Playing(), "jetpack_thrust");
  Seconds(2);
  EXPECT_EQ(Playing(), "jetpack_thrust");  // it loops
  // A second start before a stop plays nothing new.
  audio->StartAudio();
  Steps(1);
  EXPECT_EQ(Playing(), "jetpack_thrust");

  Hold(false);
  Steps(1);
  EXPECT_EQ(Playing(), "jetpack_off");
  Seconds(0.6 / 2 + 0.04);
  EXPECT_EQ(Playing(), "silence");

  // Throttling again while the shut-off still sounds: the new run is heard through to its thrust.
  Hold(true);
  Steps(3);
  Hold(false);
  Steps(1);
  Hold(true);
  Steps(5);
  EXPECT_EQ(Playing(), "jetpack_ignition");
  Seconds(1);
  EXPECT_EQ(Playing(), "jetpack_thrust");
}

TEST_F(EngineTest, ThePropellerLoopsItsSoundWhileThrottling) {
  Wear("templates/items/propeller.json");
  EXPECT_EQ(Playing(), "silence");
  Hold(true);
  Seconds(2.5);
  EXPECT_EQ(Playing(), "propeller_loop");
  EXPECT_TRUE(Source()->loop);
  Hold(false);
  Steps(1);
  EXPECT_EQ(Playing(), "silence");
}

// The yard's crash source measures how hard a knock closes, not how fast the body slides: a limp
// character skidding over the ground under the propeller is no crash.
TEST(CrashSensorTest, AKnockIsAsHardAsItsClosingSpeed) {
  struct Case {
    Vec3 relative;
    std::vector<Vec3> normals;
    float speed;
  };
  for (const Case& c : {Case{{12, -1, 0}, {{0, 1, 0}}, 1},            // skidding over the ground
                        Case{{0, -10, 0}, {{0, 1, 0}}, 10},           // falling flat onto it
                        Case{{-9, 0, 0}, {{0, 1, 0}, {1, 0, 0}}, 9},  // the hardest contact counts
                        Case{{3, 4, 0}, {}, 5}}) {                    // no contact points: the whole speed
    Collision k;
    k.relativeVelocity = c.relative;
    for (Vec3 n : c.normals) k.contacts.push_back(ContactPoint{.normal = n});
    EXPECT_FLOAT_EQ(CrashSensor::KnockSpeed(k), c.speed) << c.relative.x << "," << c.relative.y;
  }
}

}  // namespace
}  // namespace ty
