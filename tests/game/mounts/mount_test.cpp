// Riding the real mount templates with the real character: seating in 0.7 s, walking under the
// mount's own controller with the rider jointed on, the mount's limp fall and stand-up, dismounting
// (also in the middle of seating), and getting out of a prop first.
#include "game/player/mount.h"

#include <gtest/gtest.h>

#include "game/player/active_prop.h"
#include "platform/character/camera_states.h"
#include "platform/character/third_person_controller.h"
#include "platform/character/third_person_input.h"
#include "platform/physics/layers.h"
#include "player_fixture.h"

namespace ty {
namespace {

// A prop the player sits in; getting out only records when it happened.
class SeatProp : public ActiveProp {
  TY_OBJECT(SeatProp)
 public:
  std::function<void()> onGetOut;
  // The base version runs first, so the callback sees the player as ActiveProp has left it. With
  // no callback set, this behaves as the base does.
  void GetOut() override {
    ActiveProp::GetOut();
    if (onGetOut) onGetOut();
  }
};
TY_REGISTER(SeatProp) { t.Base<ActiveProp>(); }

constexpr const char* kMounts[] = {"templates/mounts/horse.json", "templates/mounts/ostrich.json",
                                   "templates/mounts/rhino.json"};

// The character stands ready after SetUp, but a mount exists only once a test calls Spawn. From
// then on mountObject and mount point at it, until UnmountPlayer destroys it a step later and the
// raw pointers must no longer be followed.
struct MountTest : test::PlayerFixture {
  CameraStateList states;
  GameEvent mounted, unmounted;
  int mounts = 0, unmounts = 0;
  GameObject* mountObject = nullptr;
  Mount* mount = nullptr;

  void SetUp() override {
    PlayerFixture::SetUp();
    // As the yard has it: the rider's limbs never collide with the mount they sit on.
    Physics::IgnoreLayerCollision(Layers::kBodyPart, Layers::kMount);
    Physics::IgnoreLayerCollision(Layers::kBodyPart, Layers::kMountPart);
    // The first state keeps its default name, which the dismount test reads back as "Default"; the
    // second carries the name the camera must switch to while riding.
    CameraState def, ride;
    ride.name = "Mounted";
    ride.distance = 7;
    states.states = {def, ride};
    cam->SetCameraStateList(&states);
    SpawnCharacter();
    mounted.Event().AddListener(probe, [this](GameEvent*) { ++mounts; });
    unmounted.Event().AddListener(probe, [this](GameEvent*) { ++unmounts; });
    Steps(2);
  }

  // Loads the template, places a copy where the character stands and seats the player at once. A
  // failed ASSERT here leaves only this helper, so the calling test would go on with the previous
  // mount pointers.
  void Spawn(const char* path) {
    std::vector<std::string> errors;
    GameObject* proto = AssetDatabase::Get().LoadTemplate(path, &errors);
    ASSERT_TRUE(proto) << (errors.empty() ? "" : errors.front());
    mountObject = Instantiate(proto, character->transform()->Position(), character->transform()->Rotation());
    mount = mountObject->GetComponent<Mount>();
    ASSERT_TRUE(mount);
    // The events must be replaced before MountPlayer, because the mounted event is raised during
    // that call and the counters listen to the fixture's own events.
    mount->mountMountedEvent = Ref<GameEvent>(&mounted);
    mount->mountUnmountedEvent = Ref<GameEvent>(&unmounted);
    mount->MountPlayer(player);
  }
  float FromSeat(const char* bone, const Ref<Transform>& point) const {
    return Distance(BodyOf(bone)->transform()->Position(), point->Position());
  }
  // Every rider's part on its rest point, jointed there.
  void ExpectSeated(const char* when) const {
    SCOPED_TRACE(when);
    EXPECT_LT(FromSeat("Hips", mount->sitPoint), 0.15f);
    EXPECT_LT(FromSeat("LeftLowerLeg", mount->leftFootPoint), 0.15f);
    EXPECT_LT(FromSeat("RightLowerLeg", mount->rightFootPoint), 0.15f);
    // Three joints are expected, one for the hips and one for each lower leg. The count is
    // asserted because the loop below would pass silently on an empty list.
    ASSERT_EQ(mount->activeJoints.size(), 3u);
    for (auto& j : mount->activeJoints) EXPECT_TRUE(j && j->Enabled());
  }
  ThirdPersonController* MountController() const { return mountObject->GetComponent<ThirdPersonController>(); }
};

TEST_F(MountTest, EachMountSeatsTheLimpRiderInSevenTenthsOfASecondAndWalksWithIt) {
  for (const char* path : kMounts) {
    SCOPED_TRACE(path);
    // From the second mount on, the earlier ride has to be undone first: dismount, stand the limp
    // player up, wait three seconds for it, then go back to the origin so the next mount spawns
    // there.
    if (mountObject) {
      mount->UnmountPlayer(player);
      player->StandUp();
      Seconds(3);
      character->transform()->SetPosition(Vec3(0));
      Steps(2);
    }
    Spawn(path);
    // No step has run since Spawn, so the checks down to the event count hold only if MountPlayer
    // does that work immediately rather than on the next frame.
    EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);
    EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
    EXPECT_EQ(player->GetMount(), mount);
    EXPECT_FALSE(player->Input()->Enabled());
    EXPECT_EQ(cam->CurrentStateName(), "Mounted");
    EXPECT_TRUE(mount->isMounted);
    // The counters run on across the loop. On the third mount, two dismounts have happened, so
    // mounts must be 3 = 1 + 2.
    EXPECT_EQ(mounts, 1 + unmounts);
    // Seating takes 0.7 s, so the checks sit on both sides of it: at 0.6 s the parts are still
    // kinematic and unjointed, at 0.8 s they are jointed and simulated again.
    Seconds(0.6);
    EXPECT_TRUE(mount->activeJoints.empty());  // still moving the parts
    EXPECT_FALSE(MountController()->Enabled());
    EXPECT_TRUE(BodyOf("Hips")->IsKinematic());
    Seconds(0.2);
    ExpectSeated("seated");
    EXPECT_TRUE(MountController()->Enabled());
    EXPECT_FALSE(BodyOf("Hips")->IsKinematic());
    Seconds(1);
    EXPECT_EQ(cam->MainTarget(), mountObject->transform());  // the mount's input has the camera

    Vec3 start = mountObject->transform()->Position();
    engine.input.SetAxis(InputSource::Script, "Vertical", 1);
    Seconds(2.5);
    // The axis keeps its value until it is set again, so it is released before the checks;
    // otherwise the next mount in the loop would start out walking.
    engine.input.SetAxis(InputSource::Script, "Vertical", 0);
    // More than 3.5 units in 2.5 s means an average above 1.4 units per second, which a mount that
    // only shuffles or is held back by its rider would miss.
    EXPECT_GT(Distance(mountObject->transform()->Position(), start), 3.5f);
    ExpectSeated("after the walk");
    Seconds(0.5);
  }
}

TEST_F(MountTest, JumpDropsTheMountLimpAndStandUpRaisesItWithTheRiderStillJointed) {
  Spawn("templates/mounts/horse.json");
  Seconds(1.5);
  Transform* body = mount->ragdoll->rootBone.Get();
  ASSERT_TRUE(body);
  // While riding, the player's Jump goes to the mount. The effects are checked without a step in
  // between, so the switch to limp must be complete when the call returns.
  player->Jump();
  MountRagdoll* rd = mount->ragdoll.Get();
  EXPECT_TRUE(rd->isRagdolled);
  EXPECT_EQ(body->Parent(), nullptr);  // the skeleton falls free
  EXPECT_TRUE(mountObject->GetComponent<Rigidbody>()->IsKinematic());
  EXPECT_FALSE(mountObject->GetComponent<CapsuleCollider>()->Enabled());
  EXPECT_FALSE(mountObject->GetComponent<Animator>()->Enabled());
  for (auto& c : rd->ragdollColliders) EXPECT_TRUE(c->Enabled());
  for (auto& b : rd->ragdollRigidbodies) EXPECT_FALSE(b->IsKinematic());
  Seconds(5);
  // Fallen over: the object has followed the limp body down.
  EXPECT_LT(body->Position().y, 0.6f);
  EXPECT_NEAR(mountObject->transform()->Position().x, body->Position().x, 0.01f);
  EXPECT_NEAR(mountObject->transform()->Position().z, body->Position().z, 0.01f);
  ExpectSeated("lying");

  // With a mount under the player, StandUp raises the mount and leaves the rider limp. After
  // UnmountPlayer the same call raises the character, as the seating test uses it.
  player->StandUp();
  EXPECT_FALSE(rd->isRagdolled);
  EXPECT_EQ(body->Parent(), mountObject->transform());
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);  // only the mount stood up
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  Seconds(2);
  EXPECT_TRUE(MountController()->IsGrounded());
  // Measured from the mount's own position, since it may have come to rest anywhere. Lying, the
  // root bone was below 0.6; standing, it must be more than 0.8 above the object.
  EXPECT_GT(body->Position().y, mountObject->transform()->Position().y + 0.8f);  // on its legs again
  ExpectSeated("standing again");
}

TEST_F(MountTest, DismountingGivesThePlayerBackAndLeavesTheRiderLimp) {
  Spawn("templates/mounts/horse.json");
  Seconds(1.5);
  // Copied first because UnmountPlayer empties activeJoints; the copies let the test follow what
  // becomes of the joints themselves.
  std::vector<Ref<Joint>> joints = mount->activeJoints;
  Ref<GameObject> gone(mountObject);
  mount->UnmountPlayer(player);
  // Right after the call a joint may still exist, but it must no longer hold. Only after the step
  // below must the references read as empty, along with the mount's.
  for (auto& j : joints) EXPECT_FALSE(j && j->Enabled());
  EXPECT_TRUE(mount->activeJoints.empty());
  EXPECT_EQ(player->GetMount(), nullptr);
  EXPECT_TRUE(player->Input()->Enabled());
  EXPECT_EQ(unmounts, 1);
  Steps(1);
  EXPECT_FALSE(gone);
  for (auto& j : joints) EXPECT_FALSE(j);
  EXPECT_EQ(cam->MainTarget(), character->transform());
  EXPECT_EQ(cam->CurrentStateName(), "Default");
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);
}

TEST_F(MountTest, DismountingMidSeatingLetsTheMovedPartsFallFree) {
  Spawn("templates/mounts/horse.json");
  // 0.3 s falls well inside the 0.7 s of seating, so the parts are still being moved as kinematic
  // bodies and no joint exists yet.
  Seconds(0.3);
  ASSERT_TRUE(BodyOf("Hips")->IsKinematic());
  mount->UnmountPlayer(player);
  for (const char* bone : {"Hips", "LeftLowerLeg", "RightLowerLeg"}) EXPECT_FALSE(BodyOf(bone)->IsKinematic()) << bone;
  float before = BodyOf("Hips")->transform()->Position().y;
  Seconds(1);
  // A part left kinematic would hang in the air where the seating stopped, so a drop of more than
  // half a unit shows that gravity has it again.
  EXPECT_LT(BodyOf("Hips")->transform()->Position().y, before - 0.5f);
}

TEST_F(MountTest, MountingFromAPropGetsOutOfItBeforeGoingLimp) {
  GameObject* seat = scene->CreateObject("Seat");
  auto* prop = seat->AddComponent<SeatProp>();
  Steps(1);
  prop->GetIn();
  ASSERT_EQ(player->PropInUse(), prop);
  // Starts as true so that the test also fails if the callback never runs. It turns false only
  // when the prop is left while the ragdoll is still animated.
  bool limpAtGetOut = true;
  prop->onGetOut = [&] { limpAtGetOut = ragdoll->state != RagdollState::animated; };
  Spawn("templates/mounts/horse.json");
  EXPECT_FALSE(limpAtGetOut);
  EXPECT_EQ(player->PropInUse(), nullptr);
  EXPECT_EQ(player->GetMount(), mount);
}

}  // namespace
}  // namespace ty
