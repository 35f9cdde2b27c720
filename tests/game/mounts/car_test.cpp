// The hovering car's body and sound on a plain box: the hover push by height, the four axes, and the
// engine pitch by forward speed.
#include "game/mounts/simple_car_physics.h"

#include <gtest/gtest.h>

#include "game/mounts/vehicle_audio.h"
#include "platform/audio/audio_source.h"
#include "test_util.h"

namespace ty {
namespace {

struct CarTest : test::EngineFixture {
  GameObject* car = nullptr;
  Rigidbody* body = nullptr;
  SimpleCarPhysics* physics = nullptr;

  void SetUp() override {
    EngineFixture::SetUp();
    PhysicsWorld::Of(engine);
    Physics::SetGravity(Vec3(0));
    GameObject* ground = scene->CreateObject("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
  }
  void TearDown() override { engine.input.ClearSource(InputSource::Script); }
  // A car whose centre stands `height` above the ground.
  void MakeCar(float height) {
    car = scene->CreateObject("Car");
    car->transform()->SetPosition({0, height, 0});
    body = car->AddComponent<Rigidbody>();
    car->AddComponent<BoxCollider>()->SetSize({2, 0.4f, 4});
    physics = car->AddComponent<SimpleCarPhysics>();
  }
  void Step() { Frames(1, 0.02); }
};

TEST_F(CarTest, TheHoverPushFallsFromFullAtTheGroundToNothingAtHoverHeight) {
  SimpleCarPhysics defaults;
  for (auto [distance, push] : {std::pair{0.f, 65.f}, {1.75f, 32.5f}, {3.5f, 0.f}, {6.f, 0.f}})
    EXPECT_FLOAT_EQ(defaults.HoverAcceleration(distance), push) << distance;

  // In the world: one step's push, whatever the car weighs (an acceleration).
  for (auto [height, mass, rise] :
       {std::tuple{1.75f, 1.f, 32.5f * 0.02f}, {1.75f, 40.f, 32.5f * 0.02f}, {3.5f, 1.f, 0.f}}) {
    SCOPED_TRACE(testing::Message() << "height " << height << ", mass " << mass);
    MakeCar(height);
    body->SetMass(mass);
    Step();
    EXPECT_NEAR(body->Velocity().y, rise, 0.01f);
    Destroy(car);
    Step();
  }
}

TEST_F(CarTest, TheFourAxesDriveAndTurnTheCar) {
  MakeCar(10);                                     // far above the ground: no hover
  car->transform()->SetRotation(Euler(0, 90, 0));  // facing +X
  engine.input.SetAxis(InputSource::Script, "Forward", 1);
  Step();
  Step();
  EXPECT_GT(body->Velocity().x, 0.5f);
  EXPECT_NEAR(body->Velocity().z, 0, 1e-3f);
  engine.input.SetAxis(InputSource::Script, "Forward", 0);
  engine.input.SetAxis(InputSource::Script, "Back", 1);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_LT(body->Velocity().x, 0);

  engine.input.SetAxis(InputSource::Script, "Back", 0);
  engine.input.SetAxis(InputSource::Script, "Right", 1);
  Step();
  Step();
  EXPECT_GT(body->AngularVelocity().y, 0.1f);  // turning from its forward towards its right
  engine.input.SetAxis(InputSource::Script, "Right", 0);
  engine.input.SetAxis(InputSource::Script, "Left", 1);
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_LT(body->AngularVelocity().y, 0);

  // Switched off it keeps no reading.
  physics->SetEnabled(false);
  EXPECT_EQ(physics->leftInput, 0);
}

TEST_F(CarTest, TheEnginePitchFollowsTheForwardSpeedEitherWay) {
  for (auto [speed, pitch] :
       {std::pair{0.f, 0.1f}, {5.f, 0.1f}, {100.f, 1.f}, {-100.f, 1.f}, {150.f, 1.5f}, {400.f, 2.f}})
    EXPECT_FLOAT_EQ(SimpleCarAudio::PitchFor(speed), pitch) << speed;

  // On the body: only the forward part of the velocity counts.
  MakeCar(10);
  auto* sound = car->AddComponent<AudioSource>();
  auto* audio = car->AddComponent<SimpleCarAudio>();
  audio->jetSound = Ref<AudioSource>(sound);
  car->transform()->SetRotation(Euler(0, 90, 0));
  body->SetVelocity(Vec3(-100, 0, 30));
  Step();
  EXPECT_NEAR(sound->pitch, 1, 0.02f);
  body->SetVelocity(Vec3(0));
  Step();
  EXPECT_FLOAT_EQ(sound->pitch, 0.1f);
}

}  // namespace
}  // namespace ty
