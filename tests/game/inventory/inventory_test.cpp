// The main inventory and its pickups on the real character, and the inventory screen's entries with
// their command menus, pressed as a player presses them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "game/inventory/assault_riffle.h"
#include "inventory_fixture.h"
#include "platform/app/runtime.h"
#include "platform/scene/content.h"

namespace ty {
namespace {

// Beside a pickup: counts the character's colliders entering it, step by step.
class EntryCounter : public Component {
  TY_OBJECT(EntryCounter)
 public:
  int* mostInOneStep = nullptr;  // outlives the pickup
  // Step numbers start at 0 or above, so -1 matches none and the first entry always begins a new
  // count.
  int step_ = -1, inStep_ = 0;
  void OnTriggerEnter(Collider&) override {
    // Turns the fixed time into a whole step number at 50 steps a second. The added 0.5 rounds to
    // the nearest number: a time stored slightly under 0.06 gives about 2.9999, which would be cut
    // to 2 without it and comes out as 3 with it.
    int now = int(Time::FixedTime() * 50 + 0.5);
    // A further entry in the same step raises the count, and the first one in a new step sets it
    // back to 1. The maximum is written out through the pointer, since the component goes away
    // with its pickup.
    inStep_ = now == step_ ? inStep_ + 1 : 1;
    step_ = now;
    *mostInOneStep = std::max(*mostInOneStep, inStep_);
  }
};

}  // namespace

TY_REGISTER(EntryCounter) { t.Base<Component>(); }

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An item's sprite image is a content file like any other: a path out of the content folder, or a
// pipe (which would be waited on for ever), is an error naming the file and the field.
TEST(ItemSprite, ASpriteImageGoesThroughTheContentChecks) {
  test::TempDir content;
  // The content root is a setting shared by the whole process, so the old one is kept here and put
  // back after the loop.
  const std::string savedRoot = ContentRoot();
  SetContentRoot(content.path.string());
  ASSERT_EQ(mkfifo(content.File("pipe.png").c_str(), 0600), 0);
  for (auto [name, why] : {std::pair{"/tmp/sprite.png", "is absolute"}, std::pair{"../sprite.png", "leaves the content"},
                           std::pair{"pipe.png", "is not a regular file"}}) {
    // A fresh context for each name keeps the error lists apart, so exactly one error can be
    // expected each time.
    LoadContext ctx;
    ctx.file = "assets/items/rifle.json";
    ctx.field = "itemSprite";
    SpriteRef sprite;
    Serde<SpriteRef>::Read(sprite, json(name), ctx);
    ASSERT_EQ(ctx.errors.size(), 1u) << name;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the file and the field.
    EXPECT_EQ(ctx.errors[0].rfind("assets/items/rifle.json: itemSprite: sprite image", 0), 0u) << ctx.errors[0];
    EXPECT_NE(ctx.errors[0].find(why), std::string::npos) << ctx.errors[0];
  }
  SetContentRoot(savedRoot);
}

struct InventoryTest : test::InventoryFixture {
  // Returns a Ref instead of a plain pointer, because the Ref tests false once the object is
  // destroyed. That is how the tests see that a pickup was taken.
  Ref<GameObject> Pickup(const char* templatePath, Vec3 at) {
    std::vector<std::string> errors;
    GameObject* proto = AssetDatabase::Get().LoadTemplate(templatePath, &errors);
    EXPECT_TRUE(proto) << (errors.empty() ? "" : errors.front());
    return Ref<GameObject>(Instantiate(proto, at, QuatIdentity()));
  }
};

// ---- container ----

TEST_F(InventoryTest, AFullInventoryOrAnItemAlreadyHeldRefusesTheItem) {
  Item* rifle = MakeItem("rifle");
  EXPECT_TRUE(inventory->AddItem(rifle, false));
  EXPECT_FALSE(inventory->AddItem(rifle, false));  // in the inventory
  // Empties the inventory again, so that the next refusal can come only from the rifle being in
  // the equipped list.
  inventory->DestroyItem(rifle);
  inventory->AddEquippedItem(rifle);
  EXPECT_FALSE(inventory->AddItem(rifle, false));  // on the character
  // The equipped rifle takes up no place: sixteen further items still fit beside it, and the
  // seventeenth is refused.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(inventory->AddItem(MakeItem("item" + std::to_string(i)), false));
  EXPECT_FALSE(inventory->AddItem(MakeItem("seventeenth"), false));
  EXPECT_FALSE(inventory->AddItem(MakeItem("unchecked"), true));  // the check does not lift the capacity
  EXPECT_EQ(inventory->inventoryItems.size(), 16u);
  EXPECT_EQ(owned.items.size(), 16u);
  Steps(1);
  EXPECT_EQ(Entries().size(), 16u);
}

TEST_F(InventoryTest, ASecondCopyGetsASecondEntryAndDestroyingTakesOneCopyAndBothEntries) {
  Item* rifle = MakeItem("rifle");
  Item* other = MakeItem("other");
  ASSERT_TRUE(inventory->AddItem(rifle, true));
  ASSERT_TRUE(inventory->AddItem(other, true));
  // With true as the second argument an item already held is accepted again; with false this call
  // would be refused.
  ASSERT_TRUE(inventory->AddItem(rifle, true));
  Steps(1);
  EXPECT_THAT(Shown(), ElementsAre("rifle", "other", "rifle"));
  EXPECT_EQ(Entries()[2]->gameObject()->Name(), "InventoryEntry2");

  // The lists and the grid are treated differently. The lists lose the first match, so rifle,
  // other, rifle becomes other, rifle, while the grid loses both rifle entries and shows other
  // alone.
  EXPECT_TRUE(inventory->DestroyItem(rifle));
  Steps(1);
  EXPECT_THAT(Names(inventory->inventoryItems), ElementsAre("other", "rifle"));
  EXPECT_THAT(Names(owned.items), ElementsAre("other", "rifle"));
  EXPECT_THAT(Shown(), ElementsAre("other"));
  EXPECT_EQ(Entries()[0]->gameObject()->Name(), "InventoryEntry0");  // renumbered in grid order

  // Out of the lists but with an entry (a use that failed to remove it) is not destroyed twice.
  EXPECT_TRUE(inventory->RemoveItemFromMainInventory(other));
  // The item has left the lists, so the call returns false and its entry stays in the grid, as the
  // check after the step shows.
  EXPECT_FALSE(inventory->DestroyItem(other));
  EXPECT_FALSE(inventory->RemoveItemFromMainInventory(MakeItem("never held")));
  Steps(1);
  EXPECT_THAT(Shown(), ElementsAre("other"));
  // The rifle is still in the inventory list but the other item is not, so the swap is refused and
  // logs one error.
  EXPECT_FALSE(inventory->SwapItems(rifle, other));
  EXPECT_EQ(Log::Errors().size(), 1u);
  Log::ClearErrors();
}

TEST_F(InventoryTest, ANewSceneShowsWhatTheOwnedListStillHoldsOnceEach) {
  Item* rifle = Asset("rifle");
  Item* jetpack = Asset("jetpack");
  ASSERT_TRUE(inventory->AddItem(rifle, false));
  ASSERT_TRUE(inventory->AddItem(jetpack, false));
  Steps(1);
  Click("InventoryEntry0");
  Click("UseButton");
  // Equipping takes the rifle off the owned list, which is why the next scene must show the
  // jetpack alone.
  ASSERT_EQ(equipment->RightHand()->EquippedItem(), rifle);
  owned.items.emplace_back(jetpack);  // listed twice: still shown once

  // The scene's own objects go; the owned list (a shared asset) stays.
  Destroy(inventory->gameObject());
  // The entries hang under the grid and not under the inventory object, so they have to be
  // destroyed separately. This is done before the step, while the old inventory can still be asked
  // for them.
  for (InventoryItemUI* e : Entries()) Destroy(e->gameObject());
  Steps(1);
  inventory = MakeInventory();
  Steps(1);
  EXPECT_THAT(Shown(), ElementsAre("jetpack"));
  EXPECT_THAT(Names(inventory->inventoryItems), ElementsAre("jetpack"));
  EXPECT_THAT(Names(owned.items), ElementsAre("jetpack", "jetpack"));  // loading adds nothing to it
}

TEST_F(InventoryTest, GivenItemsArriveOnceAsFromAPickupAndAnUnknownNameIsAnErrorLine) {
  // The fixture has already made and started an inventory, so it is removed before the launch
  // values are set and a new one is started with them.
  Destroy(inventory->gameObject());
  Steps(1);
  // Launch items are handed out once per process. The mark is reset here so that an earlier
  // inventory in the same run does not use up this test's turn.
  MutableLaunch().taken.give = false;
  MutableLaunch().give = {"rifle", "sword"};
  inventory = MakeInventory();
  // Names are looked up among these items, so the list must be filled before the step in which the
  // new inventory starts.
  inventory->launchItems = {Ref<Item>(Asset("rifle")), Ref<Item>(Asset("jetpack"))};
  Steps(1);
  EXPECT_THAT(Names(inventory->inventoryItems), ElementsAre("rifle"));
  EXPECT_THAT(Names(owned.items), ElementsAre("rifle"));
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_NE(Log::Errors()[0].find("\"sword\": the items of this scene are rifle, jetpack"), std::string::npos);

  // The next play scene of the same run gets them from the owned list only.
  Destroy(inventory->gameObject());
  // With the owned list emptied, anything the next inventory held would have to come from the
  // launch names. Those are still set and the rifle is on offer again, so an empty inventory shows
  // that the mark from the first handover holds.
  owned.items.clear();
  Steps(1);
  inventory = MakeInventory();
  inventory->launchItems = {Ref<Item>(Asset("rifle"))};
  Steps(1);
  EXPECT_THAT(inventory->inventoryItems, IsEmpty());
  MutableLaunch().give.clear();
  Log::ClearErrors();
}

// ---- pickups ----

TEST_F(InventoryTest, ThePickupTurnsOnTheSpotAndTheWalkingCharacterTakesIt) {
  Ref<GameObject> pickup = Pickup("templates/items/rifle_pickup.json", {0, 0, 6});
  Steps(50);  // one second
  // Fifty steps of 0.02 s at 100 degrees a second give 100 degrees. The tolerance of 2 degrees
  // equals the turn of a single step.
  float turned = glm::degrees(glm::angle(pickup->transform()->LocalRotation()));
  EXPECT_NEAR(turned, 100, 2);
  EXPECT_THAT(Names(inventory->inventoryItems), IsEmpty());

  // Half a unit short of the pickup's position is near enough for the colliders to meet.
  character->transform()->SetPosition({0, 0, 5.5f});
  Steps(3);
  EXPECT_FALSE(pickup);
  EXPECT_THAT(Names(inventory->inventoryItems), ElementsAre("rifle"));
  EXPECT_EQ(Played("pickup"), 1);
}

TEST_F(InventoryTest, TheLimpBodyTakesPickupsOnceEvenWithManyLimbsInItAndOneHeldOrWithoutRoomIsGoneForNothing) {
  Item* rifle = Asset("rifle");
  ASSERT_TRUE(inventory->AddItem(rifle, false));
  Ref<GameObject> held = Pickup("templates/items/rifle_pickup.json", {0, 0, 2});
  Ref<GameObject> jetpack = Pickup("templates/items/jetpack_pickup.json", {0, 0, 4});
  // Limp, the bones hang outside the character: they count as the player's still.
  player->ActivateRagdoll(false);
  // Each limb gets the same velocity, so the body flies as a whole along +Z, through the pickups
  // at 2 and 4.
  for (Rigidbody* b : ragdoll->RagdollBodies()) b->SetVelocity({0, 1.5f, 4.5f});
  Seconds(2.5);
  EXPECT_FALSE(held);
  EXPECT_FALSE(jetpack);
  EXPECT_THAT(Names(inventory->inventoryItems), ElementsAre("rifle", "jetpack"));

  // Laid on the lying body: its limbs all enter in the same step, and it is taken once.
  for (int i = 0; i < 14; ++i) inventory->AddItem(MakeItem("item" + std::to_string(i)), false);
  Vec3 hips = BodyOf("Hips")->transform()->Position();
  Ref<GameObject> propeller = Pickup("templates/items/propeller_pickup.json", hips - Vec3(0, 0.9f, 0));
  int together = 0;
  // Added before the first step so that it sees the first contacts. The later check for more than
  // one entry in a step matters: without it, a single touch would also pass and prove nothing
  // about limbs arriving together.
  propeller->AddComponent<EntryCounter>()->mostInOneStep = &together;
  Steps(3);
  EXPECT_GT(together, 1);
  EXPECT_FALSE(propeller);
  EXPECT_EQ(inventory->inventoryItems.size(), 16u);
  EXPECT_FALSE(inventory->inventoryItems.back()->Name() == "propeller");
  // One sound for each pickup that disappeared: the rifle already held, the jetpack, and the
  // propeller that found no room. Several limbs in the propeller still make one sound.
  EXPECT_EQ(Played("pickup"), 3);
}

// ---- the screen ----

TEST_F(InventoryTest, OneMenuIsOpenAtATimeAndPressingAnOpenEntryAgainDoesNothing) {
  inventory->AddItem(Asset("rifle"), false);
  inventory->AddItem(Asset("jetpack"), false);
  Steps(1);
  // Asks for the entries anew on each call, so that an index refers to the grid as it is at that
  // moment.
  auto open = [&](int i) { return Entries()[size_t(i)]->DropdownOpen(); };
  EXPECT_FALSE(open(0));
  Click("InventoryEntry0");
  ASSERT_TRUE(open(0));
  EXPECT_FLOAT_EQ(Entries()[0]->dropDown->LocalScale().y, 1);  // unfolded
  Click("InventoryEntry0");
  EXPECT_TRUE(open(0));
  EXPECT_FLOAT_EQ(Entries()[0]->dropDown->LocalScale().y, 1);
  Click("InventoryEntry1");
  EXPECT_TRUE(open(1));
  EXPECT_FALSE(open(0));
  Click("CancelButton");
  EXPECT_FALSE(open(1));
  EXPECT_EQ(Played("equip"), 0);
}

TEST_F(InventoryTest, UseOnWeaponsPutsThemInTheHandAndASecondSendsTheFirstBackToTheEndOfTheGrid) {
  Item* rifle = Asset("rifle");
  // Shares the rifle's template but is a separate item, so the two can be told apart by name in
  // the hand and in the lists.
  Item* carbine = MakeItem("carbine", ItemType::Weapon, EquipSlot::RightHand, "templates/items/rifle.json");
  inventory->AddItem(rifle, false);
  inventory->AddItem(Asset("jetpack"), false);
  inventory->AddItem(carbine, false);
  Steps(1);
  Click("InventoryEntry0");
  Click("UseButton");
  EXPECT_EQ(Played("equip"), 1);
  EXPECT_THAT(Shown(), ElementsAre("jetpack", "carbine"));
  ItemSlot* hand = equipment->RightHand();
  ASSERT_EQ(hand->EquippedItem(), rifle);
  Ref<GameObject> clone = hand->equippedItemObject;
  ASSERT_TRUE(clone && clone->GetComponent<AssaultRiffle>());
  EXPECT_EQ(clone->transform()->Parent(), hand->transform());
  EXPECT_EQ(clone->transform()->LocalPosition(), Vec3(0));
  EXPECT_THAT(Names(inventory->equippedItems), ElementsAre("rifle"));
  EXPECT_THAT(Names(owned.items), ElementsAre("jetpack", "carbine"));

  // The grid was renumbered when the rifle left: the jetpack is now entry 0 and the carbine entry
  // 1.
  Click("InventoryEntry1");
  Click("UseButton");
  EXPECT_EQ(hand->EquippedItem(), carbine);
  // The rifle's clone is destroyed in the exchange; what returns to the inventory is the item,
  // which gets a new entry at the end.
  EXPECT_FALSE(clone);
  EXPECT_THAT(Shown(), ElementsAre("jetpack", "rifle"));
  EXPECT_THAT(Names(inventory->equippedItems), ElementsAre("carbine"));
  EXPECT_THAT(Names(owned.items), ElementsAre("jetpack", "rifle"));
  EXPECT_EQ(equipment->equippedItemsObjects.size(), 1u);
}

TEST_F(InventoryTest, UseOnEnginesPutsTheirIconOnTheEngineControlAndAFullInventoryKeepsTheOldEngine) {
  Item* jetpack = Asset("jetpack");
  Item* propeller = Asset("propeller");
  inventory->AddItem(jetpack, false);
  inventory->AddItem(propeller, false);
  // Fourteen more items beside the two engines fill the sixteen places. Using the jetpack then
  // frees one, leaving fifteen.
  for (int i = 0; i < 14; ++i) inventory->AddItem(MakeItem("item" + std::to_string(i)), false);
  Steps(1);
  Click("InventoryEntry0");
  Click("UseButton");
  EXPECT_EQ(equipment->Spine()->EquippedItem(), jetpack);
  EXPECT_EQ(engineIcon->sprite, "textures/icons/jetpack.png");
  EXPECT_EQ(equipment->Spine()->transform()->Parent()->gameObject()->Name(), "Chest");
  EXPECT_EQ(inventory->inventoryItems.size(), 15u);

  // Full again, so the exchange works only because the propeller gives up its place to the
  // returning jetpack: sixteen before and sixteen after.
  inventory->AddItem(MakeItem("fills the last place"), false);
  Steps(1);
  Click("InventoryEntry0");  // the propeller
  Click("UseButton");
  EXPECT_EQ(equipment->Spine()->EquippedItem(), propeller);
  EXPECT_EQ(engineIcon->sprite, "textures/icons/propeller.png");
  EXPECT_EQ(Shown().back(), "jetpack");  // back in the inventory, not lost
  EXPECT_EQ(inventory->inventoryItems.size(), 16u);
  EXPECT_EQ(Played("equip"), 2);
}

TEST_F(InventoryTest, UseOnAnItemWithNowhereToGoOnlyPlaysTheSoundAndAConsumableDoesNothing) {
  struct Case {
    ItemType type;
    EquipSlot slot;
    int sounds;
  };
  const Case cases[] = {
      {ItemType::Weapon, EquipSlot::Spine, 1},     {ItemType::Weapon, EquipSlot::None, 1},
      {ItemType::Weapon, EquipSlot::LeftFoot, 1},  // the character has no foot slots
      {ItemType::Engine, EquipSlot::RightHand, 1}, {ItemType::Consumable, EquipSlot::RightHand, 0},
  };
  int sounds = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumName(c.type)) + " for " + std::string(EnumName(c.slot)));
    // The template is a valid one in each case, so a refusal comes from the type and slot and not
    // from a missing object.
    Item* item = MakeItem("odd", c.type, c.slot, "templates/items/rifle.json");
    ASSERT_TRUE(inventory->AddItem(item, false));
    Steps(1);
    Click("InventoryEntry0");
    Click("UseButton");
    // The play count runs on through the loop, so the expected totals are 1, 2, 3, 4 and again 4
    // for the consumable.
    sounds += c.sounds;
    EXPECT_EQ(Played("equip"), sounds);
    EXPECT_THAT(Shown(), ElementsAre("odd"));
    EXPECT_THAT(inventory->equippedItems, IsEmpty());
    // Clears the grid so that the next case's item is InventoryEntry0 again.
    inventory->DestroyItem(item);
    Steps(1);
  }
}

TEST_F(InventoryTest, DropThrowsTheItemAwayForTheRun) {
  inventory->AddItem(Asset("rifle"), false);
  inventory->AddItem(Asset("propeller"), false);
  Steps(1);
  Click("InventoryEntry1");
  Click("DropButton");
  EXPECT_THAT(Shown(), ElementsAre("rifle"));
  // The item leaves the owned list as well as the grid. Since a new scene fills its inventory from
  // that list, a dropped item does not come back with the next scene.
  EXPECT_THAT(Names(owned.items), ElementsAre("rifle"));
  EXPECT_FALSE(equipment->Spine()->EquippedItem());
}

}  // namespace
}  // namespace ty
