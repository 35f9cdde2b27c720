// The hover car template with the real character: getting in from the zone with E, driving away
// hovering, the camera on the car, getting out beside it with everything given back, and a limp
// body that cannot get in.
#include "game/props/drivable_car.h"

#include <gtest/gtest.h>

#include "game/inventory/player_equipment.h"
#include "game/mounts/engine_input.h"
#include "game/mounts/simple_car_physics.h"
#include "platform/audio/audio_source.h"
#include "platform/character/third_person_input.h"
#include "player_fixture.h"

namespace ty {
namespace {

// The car starts at a height of 0.47, resting on the ground; the driving test later measures both
// its travel and its settling back against this.
constexpr Vec3 kCarAt{0, 0.47f, 10};
constexpr Vec3 kBesideTheCar{-2.1f, 0, 10};

// Shared set-up for the car tests: a parked car with the character 15 m away, outside its zone, so
// each test walks in by itself.
struct DrivableCarTest : test::PlayerFixture {
  GameObject* getInButton = nullptr;
  GameObject* engineControl = nullptr;
  GameObject* carObject = nullptr;
  DrivableCar* car = nullptr;

  void SetUp() override {
    PlayerFixture::SetUp();
    // The real state list is needed because the driving test checks the camera by state name,
    // "Car" while driving and "Default" after getting out.
    cam->SetCameraStateList(AssetDatabase::Get().Load<CameraStateList>("assets/camera_states.json"));
    getInButton = scene->CreateObject("GetInButton");
    getInButton->SetActive(false);
    engineControl = scene->CreateObject("EngineControl");
    scene->CreateObject("EngineInput")->AddComponent<EngineInput>()->spineEngineInput.inputObject =
        Ref<GameObject>(engineControl);
    SpawnCharacter(Vec3(0, 0, -5));
    input->getInButton = Ref<GameObject>(getInButton);
    character->AddComponent<PlayerEquipment>();
    std::vector<std::string> errors;
    GameObject* proto = AssetDatabase::Get().LoadTemplate("templates/vehicles/hover_car.json", &errors);
    ASSERT_TRUE(proto) << (errors.empty() ? "" : errors.front());
    carObject = Instantiate(proto, kCarAt, QuatIdentity());
    car = carObject->GetComponent<DrivableCar>();
    ASSERT_TRUE(car);
    Seconds(0.5);
  }
  // Teleports rather than walks. The three frames afterwards let physics notice the overlap and
  // the button follow it, so zone checks only make sense after them.
  void WalkInto(Vec3 p) {
    character->transform()->SetPosition(p);
    Steps(3);
  }
  Rigidbody* CarBody() const { return carObject->GetComponent<Rigidbody>(); }
  bool FigureShown() const {
    return car->driverFigure->transform()->Find("HeadMesh")->gameObject()->GetComponent<MeshRenderer>()->Enabled();
  }
  // The head's renderer stands for the whole body. The search starts at the character, so use it
  // only while the hips still hang under it, not when it is limp.
  bool BodyShown() const {
    return character->transform()->FindDeep("HeadMesh")->gameObject()->GetComponent<MeshRenderer>()->Enabled();
  }
};

TEST_F(DrivableCarTest, EDrivesOffHoveringWithTheCameraAndEOutPutsThePlayerBesideTheCar) {
  EXPECT_FALSE(carObject->GetComponent<SimpleCarPhysics>()->Enabled());  // parked: engine off
  EXPECT_FALSE(FigureShown());
  WalkInto(kBesideTheCar);
  ASSERT_TRUE(car->InZone());
  EXPECT_TRUE(getInButton->ActiveSelf());
  Tap(KeyCode::E);
  ASSERT_TRUE(car->InVehicle());
  EXPECT_EQ(player->PropInUse(), car);
  EXPECT_FALSE(getInButton->ActiveSelf());
  EXPECT_FALSE(BodyShown());
  EXPECT_TRUE(FigureShown());
  // Frozen, without a collider and with its input off, the hidden character can neither fall, bump
  // into the car nor walk on the driver's keys.
  EXPECT_TRUE(character->GetComponent<Rigidbody>()->IsKinematic());
  EXPECT_FALSE(character->GetComponent<CapsuleCollider>()->Enabled());
  EXPECT_FALSE(player->Input()->Enabled());
  EXPECT_FALSE(engineControl->ActiveSelf());
  EXPECT_EQ(cam->MainTarget(), carObject->transform());
  EXPECT_EQ(cam->CurrentStateName(), "Car");
  EXPECT_TRUE(carObject->GetComponent<AudioSource>()->IsPlaying());

  engine.input.SetAxis(InputSource::Script, "Forward", 1);
  Seconds(4);
  engine.input.SetAxis(InputSource::Script, "Forward", 0);
  Vec3 at = carObject->transform()->Position();
  // From z = 10 the car must pass z = 40 within four seconds, an average of more than 7.5 m/s.
  EXPECT_GT(at.z - kCarAt.z, 30.f);
  EXPECT_GT(at.y, 2.5f);
  EXPECT_LT(at.y, 4.f);
  // The hidden character rides along.
  EXPECT_LT(glm::distance(character->transform()->Position(), car->seatPoint->Position()), 1.f);

  // The exit happens while the car is still in the air, which is what makes the ground check below
  // meaningful.
  Tap(KeyCode::E);
  EXPECT_FALSE(car->InVehicle());
  EXPECT_EQ(player->PropInUse(), nullptr);
  Vec3 out = character->transform()->Position();
  EXPECT_NEAR(out.y, 0, 0.05f) << "on the ground, not at the hovering door";
  // Heights are flattened to 0 here because the get-out point hovers with the car while the player
  // is put on the ground.
  EXPECT_LT(
      glm::distance(Vec3(out.x, 0, out.z), Vec3(car->getOutPoint->Position().x, 0, car->getOutPoint->Position().z)),
      1.f);
  EXPECT_TRUE(BodyShown());
  EXPECT_FALSE(FigureShown());
  EXPECT_FALSE(character->GetComponent<Rigidbody>()->IsKinematic());
  EXPECT_TRUE(character->GetComponent<CapsuleCollider>()->Enabled());
  EXPECT_TRUE(player->Input()->Enabled());
  EXPECT_TRUE(engineControl->ActiveSelf());
  EXPECT_EQ(cam->MainTarget(), character->transform());
  EXPECT_EQ(cam->CurrentStateName(), "Default");
  EXPECT_FALSE(carObject->GetComponent<SimpleCarPhysics>()->Enabled());
  EXPECT_FALSE(carObject->GetComponent<AudioSource>()->IsPlaying());
  // Without its engine the car settles on the ground again.
  Seconds(6);
  // 0.6 is just above the starting 0.47 and far below the hovering band of 2.5 to 4, so a car
  // still hovering fails.
  EXPECT_LT(carObject->transform()->Position().y, 0.6f);
  // The message is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(Log::Errors().empty()) << Log::Errors().front();
}

TEST_F(DrivableCarTest, ALimpBodyInTheZoneCannotGetIn) {
  WalkInto(kBesideTheCar);
  // The button has to be showing first; otherwise finding it hidden later would not prove that
  // going limp took the player out of the zone.
  ASSERT_TRUE(getInButton->ActiveSelf());
  player->ActivateRagdoll(false);
  Steps(5);
  EXPECT_FALSE(car->InZone());
  EXPECT_FALSE(getInButton->ActiveSelf());
  Tap(KeyCode::E);
  EXPECT_FALSE(car->InVehicle());
  EXPECT_EQ(player->PropInUse(), nullptr);
}

}  // namespace
}  // namespace ty
