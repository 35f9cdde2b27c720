// The cannon template on the real character: climbing in and out with E, aiming, firing, the throw
// that follows the shot, the 2-second cooldown, and a zone that ignores limp bodies and the first second.
#include "game/props/cannon.h"

#include <gtest/gtest.h>

#include "game/inventory/player_equipment.h"
#include "game/mounts/customize_menu.h"
#include "game/mounts/engine_input.h"
#include "player_fixture.h"

namespace ty {
namespace {

constexpr Vec3 kOutside{0, 0, -9};
constexpr Vec3 kInZone{2.5f, 0, -1.5f};

struct CannonTest : test::PlayerFixture {
  GameEvent fired, jumped;
  int fires = 0, jumps = 0;
  GameObject* cannonObject = nullptr;
  Cannon* cannon = nullptr;
  GameObject* getInButton = nullptr;
  GameObject* engineControl = nullptr;
  MeshRenderer* item = nullptr;  // something held in the right hand

  void SetUp() override { Build(true); }

  void Build(bool withServices) {
    PlayerFixture::SetUp();
    getInButton = scene->CreateObject("GetInButton");
    getInButton->SetActive(false);
    engineControl = scene->CreateObject("EngineControl");
    SpawnCharacter(kOutside);
    input->getInButton = Ref<GameObject>(getInButton);
    GameObject* holder = character->transform()->FindDeep("RightHand")->Find("ItemHandler")->gameObject();
    item = scene->CreateObject("Sword", holder->transform())->AddComponent<MeshRenderer>();
    if (withServices) {
      auto* engineInput = scene->CreateObject("EngineInput")->AddComponent<EngineInput>();
      engineInput->spineEngineInput.inputObject = Ref<GameObject>(engineControl);
      character->AddComponent<PlayerEquipment>();
      scene->CreateObject("CustomizeMenu")->AddComponent<CustomizeMenu>()->playerMesh = Ref<GameObject>(character);
    }
    std::vector<std::string> errors;
    GameObject* proto = AssetDatabase::Get().LoadTemplate("templates/cannon.json", &errors);
    ASSERT_TRUE(proto) << (errors.empty() ? "" : errors.front());
    cannonObject = Instantiate(proto, Vec3(0), QuatIdentity());
    cannon = cannonObject->GetComponent<Cannon>();
    ASSERT_TRUE(cannon);
    cannon->fireEvent = Ref<GameEvent>(&fired);
    cannon->ragdollJumpEvent = Ref<GameEvent>(&jumped);
    fired.Event().AddListener(cannon, [this](GameEvent*) { ++fires; });
    jumped.Event().AddListener(cannon, [this](GameEvent*) { ++jumps; });
  }

  void WalkInto(Vec3 p) {
    character->transform()->SetPosition(p);
    Steps(3);
  }
  // Past the first second, standing in the zone, then E.
  void Load() {
    Seconds(1.1);
    WalkInto(kInZone);
    ASSERT_TRUE(cannon->InZone());
    Tap(KeyCode::E);
    ASSERT_TRUE(cannon->InVehicle());
  }
  // The fire key goes down for one frame.
  void PressFire() {
    engine.input.SetKey(InputSource::Script, KeyCode::Mouse0, true);
    Steps(1);
    engine.input.SetKey(InputSource::Script, KeyCode::Mouse0, false);
  }
  Transform* Pipe() const { return cannon->cannonPipe->transform(); }
  float Pitch() const { return Pipe()->LocalEulerAngles().x; }
  // A body part's renderer, wherever the hips hang (under the character, or its container while limp).
  MeshRenderer* BodyPart(const char* name) const {
    Transform* t = character->transform()->FindDeep(name);
    if (!t) t = ragdoll->characterHips->FindDeep(name);
    return t->gameObject()->GetComponent<MeshRenderer>();
  }
  MeshRenderer* FigurePart(const char* name) const {
    return cannon->placeholderCharacter->transform()->FindDeep(name)->gameObject()->GetComponent<MeshRenderer>();
  }
  bool CannonCollidersEnabled() const {
    for (Collider* c : cannonObject->GetComponentsInChildren<Collider>())
      if (!c->Enabled()) return false;
    return true;
  }
};

TEST_F(CannonTest, ETakesThePlayerInAndPutsItOutAgainWithEverythingRestored) {
  BodyPart("ChestMesh")->material.color = Color(0.9f, 0.1f, 0.1f, 1);  // the character's current look
  Load();
  Rigidbody* body = character->GetComponent<Rigidbody>();
  EXPECT_EQ(player->PropInUse(), cannon);
  EXPECT_FALSE(getInButton->ActiveSelf());
  EXPECT_FALSE(character->GetComponent<Animator>()->Enabled());
  EXPECT_TRUE(body->IsKinematic());
  for (const char* part : {"HeadMesh", "ChestMesh", "LeftFootMesh"}) EXPECT_FALSE(BodyPart(part)->Enabled()) << part;
  EXPECT_FALSE(item->Enabled());
  EXPECT_FALSE(engineControl->ActiveSelf());
  EXPECT_TRUE(FigurePart("HeadMesh")->Enabled());
  EXPECT_EQ(FigurePart("ChestMesh")->material.color, Color(0.9f, 0.1f, 0.1f, 1));
  EXPECT_LT(glm::distance(character->transform()->Position(), cannon->playerIdlePoint->Position()), 1e-3f);
  for (Collider* c : cannonObject->GetComponentsInChildren<Collider>()) EXPECT_FALSE(c->Enabled());

  Tap(KeyCode::E);
  EXPECT_FALSE(cannon->InVehicle());
  EXPECT_EQ(player->PropInUse(), nullptr);
  EXPECT_LT(glm::distance(character->transform()->Position(), cannon->getOutPoint->Position()), 0.05f);
  EXPECT_TRUE(character->GetComponent<Animator>()->Enabled());
  EXPECT_FALSE(body->IsKinematic());
  for (const char* part : {"HeadMesh", "ChestMesh", "LeftFootMesh"}) EXPECT_TRUE(BodyPart(part)->Enabled()) << part;
  EXPECT_TRUE(item->Enabled());
  EXPECT_TRUE(engineControl->ActiveSelf());
  EXPECT_FALSE(FigurePart("HeadMesh")->Enabled());
  EXPECT_TRUE(CannonCollidersEnabled());
  EXPECT_TRUE(cannon->InZone());  // the way out stays in the zone: E climbs back in
  Steps(5);
  EXPECT_TRUE(getInButton->ActiveSelf());
  EXPECT_FALSE(ragdoll->Ragdolled());
}

// Something knocks the hidden character limp inside (no key of the player's can): it climbs out limp,
// body and root together at the get-out point, left to the ragdoll until it stands up.
TEST_F(CannonTest, ACharacterKnockedLimpInsideClimbsOutLimpAtTheGetOutPoint) {
  Load();
  player->ActivateRagdoll(false);
  Steps(5);
  Tap(KeyCode::E);
  Vec3 out = cannon->getOutPoint->Position();
  Steps(3);
  EXPECT_TRUE(ragdoll->Ragdolled());
  EXPECT_TRUE(character->GetComponent<Rigidbody>()->IsKinematic());
  EXPECT_FALSE(character->GetComponent<Animator>()->Enabled());
  EXPECT_LT(glm::distance(ragdoll->characterHips->Position(), out), 1.5f);
  EXPECT_LT(glm::distance(character->transform()->Position(), ragdoll->characterHips->Position()), 0.05f);
  EXPECT_TRUE(BodyPart("HeadMesh")->Enabled());
  Seconds(2);  // it lies down beside the cannon, not under the ground
  EXPECT_GT(ragdoll->characterHips->Position().y, 0.f);
  EXPECT_LT(glm::distance(Vec2(ragdoll->characterHips->Position().x, ragdoll->characterHips->Position().z),
                          Vec2(out.x, out.z)),
            2.f);
}

TEST_F(CannonTest, AHiddenEngineControlStaysHiddenAfterClimbingOut) {
  engineControl->SetActive(false);
  Load();
  Tap(KeyCode::E);
  EXPECT_FALSE(engineControl->ActiveSelf());
  EXPECT_FALSE(cannon->EngineEnabled());
}

TEST_F(CannonTest, AxesTurnTheCannonAndHoldTheBarrelBetweenSixtyUpAndFifteenDown) {
  Load();
  float yaw = cannonObject->transform()->EulerAnglesWorld().y;
  engine.input.SetAxis(InputSource::Script, "Horizontal", 1);
  Steps(10);
  engine.input.SetAxis(InputSource::Script, "Horizontal", 0);
  EXPECT_NEAR(cannonObject->transform()->EulerAnglesWorld().y, yaw + 10, 0.01f);  // a degree a frame

  struct Case {
    float axis, held;
  };
  for (Case c : {Case{1, 14.9f}, Case{-1, 300}, Case{0.5f, 14.9f}}) {
    SCOPED_TRACE(c.axis);
    engine.input.SetAxis(InputSource::Script, "Vertical", c.axis);
    for (int i = 0; i < 150; ++i) {
      Steps(1);
      float p = Pitch();
      ASSERT_TRUE(p >= 299.99f || p <= 15.0f) << "pitch " << p << " at frame " << i;
    }
    EXPECT_NEAR(Pitch(), c.held, 0.01f);
  }
  engine.input.SetAxis(InputSource::Script, "Vertical", 0);
  // Once the stick is let go nothing clamps any more, and the barrel keeps its aim.
  float aim = Pitch();
  Steps(5);
  EXPECT_NEAR(Pitch(), aim, 1e-4f);
  EXPECT_NEAR(Pipe()->LocalEulerAngles().y, 0, 0.01f);
}

struct CannonShotTest : CannonTest, ::testing::WithParamInterface<float> {};

TEST_P(CannonShotTest, AShotPushesAlongTheBarrelWhateverTheBoostAndTheThrowFollows) {
  Services::Find<Boost>()->boostMultiplier = GetParam();
  Load();
  // The mount only records what reaches it: the same force and mode as the character's own push.
  auto* recorder = scene->CreateObject("Recorder")->AddComponent<test::RecordingMount>();
  player->SetMount(recorder);
  Vec3 barrel = Pipe()->Forward();
  Vec3 muzzle = cannon->playerSpawnPoint->Position();
  PressFire();
  player->SetMount(nullptr);
  ASSERT_EQ(recorder->forces.size(), 1u);
  EXPECT_LT(glm::distance(recorder->forces[0].first, barrel * 110000.f), 0.5f);
  EXPECT_EQ(recorder->forces[0].second, ForceMode::Force);
  EXPECT_LT(glm::distance(character->transform()->Position(), muzzle), 1e-3f);

  EXPECT_EQ(fires, 1);
  EXPECT_EQ(player->PropInUse(), nullptr);
  EXPECT_FALSE(cannon->InVehicle());
  EXPECT_FALSE(cannon->InZone());
  EXPECT_FALSE(getInButton->ActiveSelf());
  EXPECT_TRUE(ragdoll->Ragdolled());
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);
  EXPECT_TRUE(BodyPart("HeadMesh")->Enabled());
  EXPECT_TRUE(item->Enabled());
  EXPECT_TRUE(engineControl->ActiveSelf());
  EXPECT_FALSE(FigurePart("HeadMesh")->Enabled());
  EXPECT_TRUE(CannonCollidersEnabled());
  AudioSource* shot = Services::Find<AllAudioManager>()->currentSource.Get();
  ASSERT_TRUE(shot && shot->Clip());
  EXPECT_EQ(shot->Clip()->Name(), "cannon_shot");
  EXPECT_FLOAT_EQ(shot->volume, 0.5f);

  // The throw is counted 0.225 s after the shot: air score and the gated jump event.
  Vec3 hips = ragdoll->characterHips->Position();
  Steps(10);
  EXPECT_EQ(jumps, 0);
  EXPECT_EQ(Services::Find<AirScoreSystem>()->comboScore, 0);
  Steps(2);
  EXPECT_EQ(jumps, 1);
  EXPECT_EQ(Services::Find<AirScoreSystem>()->comboScore, 1);
  Seconds(0.3);
  EXPECT_TRUE(Services::Find<AirScoreSystem>()->Scoring());
  // The character really flies off along the barrel.
  Vec3 flown = ragdoll->characterHips->Position() - hips;
  EXPECT_GT(glm::dot(flown, barrel), 8.f);
  EXPECT_GT(flown.y, 1.f);
  EXPECT_TRUE(IsFinite(flown));
}

INSTANTIATE_TEST_SUITE_P(Boost, CannonShotTest, ::testing::Values(1.f, 1.25f));

TEST_F(CannonTest, WithinTwoSecondsOfAShotFiringWaitsWithThePlayerStillLoaded) {
  Load();
  PressFire();
  ASSERT_EQ(fires, 1);
  float shotAt = Time::Now();
  // Back on its feet and back in the cannon well within the cooldown.
  Steps(5);
  player->StandUp();
  Seconds(0.9);
  ASSERT_FALSE(ragdoll->Ragdolled());
  WalkInto(kInZone);
  Tap(KeyCode::E);
  ASSERT_TRUE(cannon->InVehicle());
  ASSERT_LT(Time::Now() - shotAt, 1.5f);

  PressFire();
  EXPECT_EQ(fires, 1);
  EXPECT_TRUE(cannon->InVehicle());  // still loaded, hidden and frozen, and still the cannon's
  EXPECT_EQ(player->PropInUse(), cannon);
  EXPECT_FALSE(BodyPart("HeadMesh")->Enabled());
  EXPECT_FALSE(ragdoll->Ragdolled());

  Seconds(1);  // the cooldown is over
  PressFire();
  EXPECT_EQ(fires, 2);
  EXPECT_FALSE(cannon->InVehicle());
  EXPECT_TRUE(ragdoll->Ragdolled());
  EXPECT_TRUE(BodyPart("HeadMesh")->Enabled());
}

TEST_F(CannonTest, FireAndEInTheSameFrameOnlyFire) {
  Load();
  engine.input.SetKey(InputSource::Script, KeyCode::Mouse0, true);
  engine.input.SetKey(InputSource::Script, KeyCode::E, true);
  Steps(1);
  EXPECT_EQ(fires, 1);
  EXPECT_FALSE(cannon->InVehicle());
  EXPECT_TRUE(ragdoll->Ragdolled());
}

TEST_F(CannonTest, ALimpPlayerInTheZoneGetsNoGetInButton) {
  Seconds(1.1);
  WalkInto(kInZone);
  ASSERT_TRUE(getInButton->ActiveSelf());
  player->ActivateRagdoll(false);
  Steps(20);  // the limp body lies in the zone
  EXPECT_FALSE(cannon->InZone());
  EXPECT_FALSE(getInButton->ActiveSelf());
  Tap(KeyCode::E);
  EXPECT_FALSE(cannon->InVehicle());
  EXPECT_EQ(player->PropInUse(), nullptr);
}

TEST_F(CannonTest, NothingWorksInTheFirstSecond) {
  WalkInto(kInZone);
  Seconds(0.85);
  EXPECT_FALSE(cannon->InZone());
  EXPECT_FALSE(getInButton->ActiveSelf());
  Tap(KeyCode::E);
  EXPECT_FALSE(cannon->InVehicle());
  EXPECT_EQ(player->PropInUse(), nullptr);
  Seconds(0.2);  // standing still in the zone: it counts from the next physics step
  EXPECT_TRUE(cannon->InZone());
  EXPECT_TRUE(getInButton->ActiveSelf());
}

TEST_F(CannonTest, EOutsideTheZoneAndGetOutWhenNotLoadedDoNothing) {
  Seconds(1.1);
  Tap(KeyCode::E);
  EXPECT_FALSE(cannon->InVehicle());
  Vec3 at = character->transform()->Position();
  cannon->DetachFromProp();  // bound to a button in the level, pressed by someone not in the cannon
  cannon->Fire();
  EXPECT_LT(glm::distance(character->transform()->Position(), at), 1e-3f);
  EXPECT_EQ(fires, 0);
  EXPECT_FALSE(ragdoll->Ragdolled());
}

struct CannonWithoutServicesTest : CannonTest {
  void SetUp() override { Build(false); }
};

TEST_F(CannonWithoutServicesTest, StillLoadsAndFiresAndSaysOnceWhatIsMissing) {
  Load();
  EXPECT_FALSE(BodyPart("HeadMesh")->Enabled());
  EXPECT_TRUE(FigurePart("HeadMesh")->Enabled());
  Tap(KeyCode::E);
  EXPECT_TRUE(BodyPart("HeadMesh")->Enabled());
  Steps(5);
  Tap(KeyCode::E);
  ASSERT_TRUE(cannon->InVehicle());
  PressFire();
  EXPECT_EQ(fires, 1);
  EXPECT_TRUE(ragdoll->Ragdolled());
  int engine = 0, equipment = 0, customize = 0;
  for (const std::string& e : Log::Errors()) {
    engine += e.find("no EngineInput") != std::string::npos;
    equipment += e.find("no PlayerEquipment") != std::string::npos;
    customize += e.find("no CustomizeMenu") != std::string::npos;
  }
  EXPECT_EQ(engine, 1);
  EXPECT_EQ(equipment, 1);
  EXPECT_EQ(customize, 1);
}

}  // namespace
}  // namespace ty
