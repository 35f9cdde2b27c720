// The prop bar built from the prop inventory with the real button template, pressed as a player
// presses it: its buttons, the highlight of the prop being placed, and the capacity of additions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "build_fixture.h"
#include "game/build/prop_bar.h"

namespace ty {
namespace {

// The inventory is a plain member and the bar gets a Ref to it, so a test can put props in the
// list before MakeBar and read the same list back after an addition.
struct PropBarTest : test::BuildFixture {
  PropInventory inventory;
  PropBar* bar = nullptr;

  // A bar over an inventory of `count` props of their own (more may be added to the list first).
  void MakeBar(int count) {
    // Appends after whatever the test already listed, so with two entries present the first prop
    // made here, Prop0, sits at index 2.
    for (int i = 0; i < count; ++i) inventory.items.emplace_back(MakeProp("Prop" + std::to_string(i)));
    GameObject* go = scene->CreateObject("PropBar", canvas->transform());
    go->AddComponent<ui::RectTransform>()->sizeDelta = Vec2(1400, 160);
    go->AddComponent<ui::GridLayoutGroup>()->cellSize = Vec2(120, 120);
    bar = go->AddComponent<PropBar>();
    bar->propsInventory = Ref<PropInventory>(&inventory);
    bar->builder = Ref<Builder>(builder);
    std::vector<std::string> errors;
    GameObject* proto = AssetDatabase::Get().LoadTemplate("templates/ui/prop_button.json", &errors);
    // The loader's first error goes into the failure message; the empty check is needed because
    // front() on an empty vector is undefined.
    ASSERT_TRUE(proto) << (errors.empty() ? "" : errors.front());
    bar->propButtonTemplate = Ref<PropButton>(proto->GetComponent<PropButton>());
    // The bar fills itself from the fields set above during this step, so they must all be
    // assigned before it.
    Steps(1);
  }
  size_t Buttons() const {
    size_t n = 0;
    // Skips empty references and buttons already marked for destruction, which still exist until
    // the engine removes them.
    for (auto& b : bar->propButtons) n += b && !b->gameObject()->PendingDestroy();
    return n;
  }
  // The names of the highlighted buttons.
  std::vector<std::string> Highlighted() const {
    std::vector<std::string> out;
    for (auto& b : bar->propButtons)
      if (b && b->Highlighted()) out.push_back(b->gameObject()->Name());
    return out;
  }
  void Press(const std::string& name) {
    ASSERT_TRUE(uiSystem->Click(name)) << "no button " << name;
    Seconds(0.4);  // the button's pop plays out before it acts
  }
  std::string AddAndCatchLog(PropItem* prop) {
    // A refused addition is told apart by what it writes to stderr, so the capture has to begin
    // before AddProp and end right after it.
    testing::internal::CaptureStderr();
    bar->AddProp(prop);
    return testing::internal::GetCapturedStderr();
  }
};

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST_F(PropBarTest, EveryPropGetsAButtonWithItsIconInInventoryOrder) {
  MakeBar(3);
  ASSERT_EQ(Buttons(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    PropButton* b = bar->propButtons[i].Get();
    EXPECT_EQ(b->gameObject()->Name(), "PropButton" + std::to_string(i));
    EXPECT_EQ(b->PropItemValue(), inventory.items[i].Get());
    EXPECT_EQ(b->itemImage->sprite, "Knob");
    EXPECT_EQ(b->transform()->Parent(), bar->transform());
  }
  EXPECT_THAT(Highlighted(), IsEmpty());
}

TEST_F(PropBarTest, AnEmptyInventoryGivesAnEmptyBar) {
  MakeBar(0);
  EXPECT_EQ(Buttons(), 0u);
  EXPECT_EQ(bar->transform()->ChildCount(), 0);
}

// Ten props are more than the seven at which additions stop, yet each gets a button: the limit is
// applied when adding, not when the bar is built.
TEST_F(PropBarTest, TheCapacityBoundsAdditionsButNotTheButtonsOfWhatIsThere) {
  MakeBar(10);
  EXPECT_EQ(Buttons(), 10u);
  EXPECT_THAT(AddAndCatchLog(MakeProp("Eleventh")), HasSubstr("Not Enough Space, Prop Inventory Is Full"));
  Steps(1);
  EXPECT_EQ(inventory.items.size(), 10u);
  EXPECT_EQ(Buttons(), 10u);
}

TEST_F(PropBarTest, SixPropsTakeOneMoreAndRefuseTheNext) {
  MakeBar(6);
  PropItem* seventh = MakeProp("Seventh");
  EXPECT_THAT(AddAndCatchLog(seventh), Not(HasSubstr("Not Enough Space")));
  // The addition rebuilds the buttons; this step lets the six replaced ones be destroyed before
  // the children are counted.
  Steps(1);
  EXPECT_EQ(inventory.items.size(), 7u);
  ASSERT_EQ(Buttons(), 7u);
  EXPECT_EQ(bar->propButtons[6]->PropItemValue(), seventh);
  EXPECT_EQ(bar->transform()->ChildCount(), 7);  // the old buttons are gone
  // The bar now holds seven, so even a prop it already lists is turned away with the message about
  // space.
  EXPECT_THAT(AddAndCatchLog(seventh), HasSubstr("Not Enough Space, Prop Inventory Is Full"));
  EXPECT_EQ(inventory.items.size(), 7u);
}

TEST_F(PropBarTest, APressHighlightsItsButtonUntilThePlacementIsConfirmedOrCancelled) {
  MakeBar(3);
  Press("PropButton1");
  ASSERT_TRUE(builder->IsInBuildMode());
  EXPECT_EQ(Preview()->templateName, "Prop1");
  EXPECT_THAT(Highlighted(), ElementsAre("PropButton1"));

  // Another press while placing changes nothing.
  Press("PropButton2");
  EXPECT_THAT(Highlighted(), ElementsAre("PropButton1"));
  EXPECT_EQ(Preview()->templateName, "Prop1");
  // One copy means that the second press did not spawn a second preview beside the first.
  EXPECT_EQ(Copies().size(), 1u);

  builder->ConfirmBuild();
  EXPECT_THAT(Highlighted(), IsEmpty());
  Press("PropButton2");
  EXPECT_THAT(Highlighted(), ElementsAre("PropButton2"));
  builder->CancelBuild();
  EXPECT_THAT(Highlighted(), IsEmpty());
  // The cancelled preview is removed during this step, so counting copies earlier could still
  // include it.
  Steps(1);
  EXPECT_EQ(Copies().size(), 1u);  // the one placed
}

// The list becomes Twice, Twice, Prop0. Buttons 0 and 1 carry the same prop, and the highlight is
// matched by prop, so pressing button 1 lights button 0, the first match.
TEST_F(PropBarTest, APropListedTwiceHasTwoButtonsAndEitherHighlightsTheFirst) {
  inventory.items.emplace_back(MakeProp("Twice"));
  inventory.items.push_back(inventory.items[0]);
  MakeBar(1);
  ASSERT_EQ(Buttons(), 3u);
  Press("PropButton1");
  EXPECT_THAT(Highlighted(), ElementsAre("PropButton0"));
  builder->CancelBuild();
  Press("PropButton0");
  EXPECT_THAT(Highlighted(), ElementsAre("PropButton0"));
}

}  // namespace
}  // namespace ty
