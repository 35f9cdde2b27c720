// Equipment slots on the real character's bones and the rifle's bursts: the real rifle template on a
// free body (so each impulse shows as a velocity change), then in the character's hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "game/inventory/assault_riffle.h"
#include "inventory_fixture.h"

namespace ty {
namespace {

using ::testing::ElementsAre;

struct RifleTest : test::InventoryFixture {
  GameObject* body = nullptr;
  Rigidbody* rb = nullptr;
  AssaultRiffle* rifle = nullptr;
  std::vector<double> shotTimes;  // game time of each velocity step along the rifle's forward
  int flashes = 0;                // shots that showed the muzzle flash
  // Speed along the rifle's forward axis at the previous reading; a shot is recognised by the jump
  // from it.
  float lastSpeed = 0;

  // The real rifle on a free 1 kg body without gravity.
  void MountRifle() {
    body = scene->CreateObject("Mount");
    body->transform()->SetPosition({20, 5, 0});
    // Turned by 30 degrees so that the rifle's forward lies along no world axis, and a push along
    // a fixed axis would fail the direction check.
    body->transform()->SetRotation(Euler(0, 30, 0));
    rb = body->AddComponent<Rigidbody>();
    // At 1 kg the velocity change equals the impulse in number, so a shot reads directly as a step
    // of 100.
    rb->SetMass(1);
    rb->SetUseGravity(false);
    rb->SetAngularDrag(0);
    body->AddComponent<SphereCollider>()->SetRadius(0.1f);
    GameObject* proto = AssetDatabase::Get().LoadTemplate("templates/items/rifle.json");
    ASSERT_TRUE(proto);
    rifle = Instantiate(proto, body->transform())->GetComponent<AssaultRiffle>();
    ASSERT_TRUE(rifle);
    probe->onLate = [this] {
      float along = glm::dot(rb->Velocity(), rifle->transform()->Forward());
      // A shot adds about 100, so a threshold of 1 tells it from small drift. Nothing slows the
      // body to rest between shots: three of them read as about 100, 200 and 300, and it is the
      // difference that is checked.
      if (along > lastSpeed + 1) {
        shotTimes.push_back(Time::Now());
        if (rifle->muzzleFlash && rifle->muzzleFlash->ParticleCount() > 0) ++flashes;
        EXPECT_NEAR(along - lastSpeed, 100, 0.5);
        EXPECT_NEAR(glm::length(rb->Velocity()), along, 0.5);  // all of it along the forward axis
      }
      lastSpeed = along;
    };
  }
  // The key stays down until it is released by a second call, so each Hold(true) needs its
  // Hold(false).
  void Hold(bool down) { engine.input.SetKey(InputSource::Script, KeyCode::Mouse0, down); }
};

TEST_F(RifleTest, SlotsHangOnTheHoldersOfTheHandsAndTheBackAndAFullSlotRefusesOrSwaps) {
  auto holderOf = [](ItemSlot* s) { return s ? s->transform()->Parent()->gameObject()->Name() : "none"; };
  EXPECT_EQ(holderOf(equipment->RightHand()), "RightHand");
  EXPECT_EQ(holderOf(equipment->LeftHand()), "LeftHand");
  EXPECT_EQ(holderOf(equipment->Spine()), "Chest");
  EXPECT_EQ(equipment->LeftFoot(), nullptr);
  EXPECT_EQ(equipment->RightFoot(), nullptr);

  ItemSlot* hand = equipment->RightHand();
  Item* rifle = Asset("rifle");
  Item* carbine = MakeItem("carbine", ItemType::Weapon, EquipSlot::RightHand, "templates/items/rifle.json");
  ASSERT_TRUE(hand->EquipItem(rifle));
  Ref<GameObject> first = hand->equippedItemObject;
  // EquipItem never displaces: on a full slot it returns false and leaves the object in place.
  // ReplaceItem makes the exchange and hands back the item it took out.
  EXPECT_FALSE(hand->EquipItem(carbine));
  EXPECT_EQ(hand->equippedItemObject, first);
  EXPECT_EQ(hand->ReplaceItem(carbine), rifle);
  EXPECT_FALSE(first->ActiveSelf());  // let go before the new clone wakes
  Steps(1);
  EXPECT_FALSE(first);
  EXPECT_EQ(hand->EquippedItem(), carbine);
  EXPECT_THAT(Names(inventory->equippedItems), ElementsAre("carbine"));
  ASSERT_EQ(equipment->equippedItemsObjects.size(), 1u);
  EXPECT_EQ(equipment->equippedItemsObjects[0].Get(), hand->equippedItemObject.Get());
  // The barrel points where the character faces; the recoil axis out of the stock.
  Transform* gun = hand->equippedItemObject->transform();
  // Below -0.5 means more than 120 degrees apart, so the rifle's forward axis points behind the
  // character.
  EXPECT_LT(glm::dot(gun->Forward(), character->transform()->Forward()), -0.5f);

  equipment->HideEquipment();
  // Hiding switches off the renderers of the equipment and leaves those of the character's own
  // body on.
  EXPECT_FALSE(gun->FindDeep("Barrel")->gameObject()->GetComponent<MeshRenderer>()->Enabled());
  EXPECT_TRUE(character->transform()->FindDeep("HeadMesh")->gameObject()->GetComponent<MeshRenderer>()->Enabled());
  equipment->ShowEquipment();
  EXPECT_TRUE(gun->FindDeep("Barrel")->gameObject()->GetComponent<MeshRenderer>()->Enabled());
}

TEST_F(RifleTest, HoldingFireTwoAndAHalfSecondsFiresAtZeroOneAndTwoSecondsAndLimpsTheCharacter) {
  MountRifle();
  // Waits out the rifle's first second, in which a press fires nothing.
  Seconds(1.1);
  EXPECT_EQ(ragdoll->state, RagdollState::animated);
  double pressed = Time::Now();
  Hold(true);
  Seconds(2.5);
  Hold(false);
  // Runs on to 4 s after the press, past the moment a fourth shot would be due at 3 s, to show
  // that releasing the key ends the burst.
  Seconds(1.5);
  ASSERT_EQ(shotTimes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(shotTimes[i] - pressed, double(i), 0.03) << "shot " << i;
  // The rifle is mounted on the free body and not held, yet firing it still makes the character go
  // limp.
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  EXPECT_EQ(stateData.GetPlayerState(), PlayerState::Ragdoll);
  EXPECT_EQ(Played("rifle_shot"), 3);
  EXPECT_EQ(flashes, 3);
}

TEST_F(RifleTest, APressTooSoonAfterTheLastBurstOrTheRiflesFirstSecondFiresNothing) {
  MountRifle();
  auto tap = [&] {
    Hold(true);
    Steps(2);
    Hold(false);
    Steps(2);
  };
  // A tap lasts four steps, 0.08 s. The first begins at 0.6 s, and the second at 0.6 + 0.08 + 0.5
  // = 1.18 s, just past the first second.
  Seconds(0.6);
  tap();  // within the first second
  EXPECT_TRUE(shotTimes.empty());
  Seconds(0.5);
  tap();  // a short burst
  ASSERT_EQ(shotTimes.size(), 1u);
  Seconds(0.4);
  tap();  // 0.5 s after that burst started
  EXPECT_EQ(shotTimes.size(), 1u);
  // The last tap begins at about 2.34 s, 1.16 s after the burst at 1.18 s, so it fires. The
  // refused tap between them did not restart the wait.
  Seconds(0.6);
  tap();
  EXPECT_EQ(shotTimes.size(), 2u);
}

TEST_F(RifleTest, AtAHighRateNoPressFiresBeforeTheRifleHasFoundTheCharacter) {
  MountRifle();
  // At 50 shots a second the wait is one step of 0.02 s, so the fire rate can no longer be what
  // stops a press at 0.1 s.
  rifle->fireRatePerSecond = 50;
  Steps(5);  // 0.1 s
  Hold(true);
  Steps(1);
  Hold(false);
  Steps(1);
  EXPECT_TRUE(shotTimes.empty());
  Seconds(0.2);
  Hold(true);
  // Held for a single step, because at this rate each further step could fire another shot.
  Steps(1);
  Hold(false);
  Steps(1);
  EXPECT_EQ(shotTimes.size(), 1u);
}

TEST_F(RifleTest, TheRifleInTheHandKicksTheLimpCharacterAwayFromWhereItPoints) {
  Item* rifle = Asset("rifle");
  ASSERT_TRUE(equipment->RightHand()->EquipItem(rifle));
  Transform* gun = equipment->RightHand()->equippedItemObject->transform();
  Seconds(1.2);
  // The forward axis is the direction of the recoil, so the barrel points the opposite way. The
  // height is dropped and the length made 1 again, so the later dot product is a horizontal
  // distance.
  Vec3 aim = -gun->Forward();
  aim.y = 0;
  aim = glm::normalize(aim);
  Vec3 start = BodyOf("Hips")->transform()->Position();
  Hold(true);
  // Shorter than the one second between shots, so exactly one is fired and the movement comes from
  // a single kick.
  Seconds(0.6);
  Hold(false);
  EXPECT_EQ(ragdoll->state, RagdollState::ragdolled);
  Vec3 moved = BodyOf("Hips")->transform()->Position() - start;
  EXPECT_LT(glm::dot(moved, aim), -0.1f) << "moved " << moved.x << " " << moved.y << " " << moved.z;
  EXPECT_EQ(equipment->weaponShots, 1);
}

}  // namespace
}  // namespace ty
