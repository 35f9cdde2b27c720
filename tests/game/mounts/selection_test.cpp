// The mount selection with the real mount data, templates and character: paging without wrap-around,
// the locked and unlocked captions, buying with coins (exactly enough, or too few), the screen's
// camera and time, and confirming a mount while another is ridden.
#include "game/mounts/selection_menu.h"

#include <gtest/gtest.h>

#include <set>

#include "game/data/data_manager.h"
#include "game/mounts/mount_data.h"
#include "game/player/mount.h"
#include "game/services/purchasable_object.h"
#include "game/ui/notifications.h"
#include "game/ui/ui_system_manager.h"
#include "platform/physics/layers.h"
#include "platform/store/store_system.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_system.h"
#include "player_fixture.h"

namespace ty {
namespace {

// The inline sprite tag that stands for the coin. Button captions put the price before it and a
// space after it; the notification ends right at the tag.
constexpr const char* kCoin = "<sprite=\"DollarIcon\" index=0>";

// Builds a whole selection screen in code, with the fixture's own events, three mounts on offer
// and the character as rider. The tests drive it through ShowSelection, ChangeSelection, Purchase
// and CloseSelection, and read the outcome from the texts, the showcase model, the coins and the
// player's mount.
struct SelectionTest : test::PlayerFixture {
  AmountChangeEvent coins;
  GpdrConsentChangedEvent consent;
  GameEvent mounted, unmounted;
  DataManager* data = nullptr;
  MountSelection* selection = nullptr;
  GameObject* stand = nullptr;
  GameObject* selectionCamera = nullptr;
  ui::Text* stateText = nullptr;
  ui::Text* buttonText = nullptr;
  ui::Text* notificationText = nullptr;
  NotificationPanel* notificationPanel = nullptr;
  // The same mounts as in selection->mounts and in the same order, kept as plain pointers so a
  // test can set the lock state directly.
  std::vector<MountData*> data_;

  void SetUp() override {
    PlayerFixture::SetUp();
    engine.AddSystem<TweenSystem>();
    engine.AddSystem<ui::UISystem>(engine)->screenSize = Vec2(1920, 1080);
    Physics::IgnoreLayerCollision(Layers::kBodyPart, Layers::kMount);
    Physics::IgnoreLayerCollision(Layers::kBodyPart, Layers::kMountPart);
    GameObject* canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<ui::RectTransform>();
    canvas->AddComponent<ui::Canvas>();
    GameObject* managers = scene->CreateObject("Managers");
    managers->AddComponent<AudioSource>()->playOnAwake = false;
    managers->AddComponent<UISystemManager>();
    managers->AddComponent<PanelsManager>();
    data = managers->AddComponent<DataManager>();
    data->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    data->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
    GameObject* note = scene->CreateObject("Notification", canvas->transform());
    note->AddComponent<ui::RectTransform>();
    note->AddComponent<UIElement>()->elementName = "Notification";
    notificationPanel = note->AddComponent<NotificationPanel>();
    notificationText = note->AddComponent<ui::Text>();
    notificationPanel->notificationText = Ref<ui::Text>(notificationText);
    managers->AddComponent<NotificationSystem>()->notificationPanel = Ref<NotificationPanel>(notificationPanel);

    SpawnCharacter();
    stand = scene->CreateObject("Stand");
    // Far from the character at the origin, so the showcase models and the mounts that are ridden
    // stay apart.
    stand->transform()->SetPosition({40, 0, 40});
    selectionCamera = scene->CreateObject("StandCamera");
    selectionCamera->AddComponent<Camera>();
    // Off at first, so that a test finding it active knows ShowSelection switched it on.
    selectionCamera->SetActive(false);
    GameObject* texts = scene->CreateObject("Texts", canvas->transform());
    stateText = scene->CreateObject("State", texts->transform())->AddComponent<ui::Text>();
    buttonText = scene->CreateObject("Caption", texts->transform())->AddComponent<ui::Text>();

    GameObject* menu = scene->CreateObject("MountSelection");
    selection = menu->AddComponent<MountSelection>();
    selection->player = Ref<Player>(player);
    selection->purchaseManager = Ref<PurchaseManager>(menu->AddComponent<PurchaseManager>());
    selection->spawnPoint = Ref<Transform>(stand->transform());
    selection->selectionCameraObject = Ref<GameObject>(selectionCamera);
    selection->mountStateText = Ref<ui::Text>(stateText);
    selection->confirmationButtonText = Ref<ui::Text>(buttonText);
    // Fresh assets per test: the cached lock state lives as long as an asset does.
    for (const char* name : {"horse", "ostrich", "rhino"}) {
      auto* m = new MountData();
      owned_.emplace_back(m);
      // The size is read after the insertion, so the horse gets id 1 and price 500, the ostrich 2
      // and 1000, the rhino 3 and 1500. Ids therefore run one ahead of the index in data_ and
      // selection->mounts.
      m->id = int(owned_.size());
      m->price = 500 * int(owned_.size());
      // Capitalises the file name for display: the first letter goes through toupper and name + 1
      // is the rest of the string, so "horse" becomes "Horse".
      m->mountName = std::string(1, char(std::toupper(name[0]))) + (name + 1);
      m->mountTemplate = Ref<GameObject>(Template(std::string("templates/mounts/") + name + ".json"));
      m->mountShowcaseTemplate = Ref<GameObject>(Template(std::string("templates/mounts/") + name + "_showcase.json"));
      selection->mounts.emplace_back(m);
      data_.push_back(m);
    }
    Steps(2);
  }
  // Returns null when the template fails to load, after recording the failure. EXPECT is used
  // because ASSERT returns without a value and so cannot stand in a function that returns one.
  static GameObject* Template(const std::string& path) {
    std::vector<std::string> errors;
    GameObject* t = AssetDatabase::Get().LoadTemplate(path, &errors);
    EXPECT_TRUE(t) << path << (errors.empty() ? "" : ": " + errors.front());
    return t;
  }
  // The model now on the stand. It is read afresh on each call because paging replaces the model.
  GameObject* Showcase() const { return selection->currentShowcaseMount.Get(); }
  // Holds the mounts for the length of one test. The vector may move its unique_ptrs as it grows,
  // but the MountData objects stay where they are, so the pointers in data_ remain valid.
  std::vector<std::unique_ptr<MountData>> owned_;
};

TEST_F(SelectionTest, TheArrowsStopAtEitherEndAndTheScreenShowsNameOrPrice) {
  data_[1]->locked = false;  // the ostrich is owned
  selection->ShowSelection();
  EXPECT_EQ(stateText->text, "Locked");
  EXPECT_EQ(buttonText->text, std::string("500 ") + kCoin + " ");
  ASSERT_TRUE(Showcase());
  EXPECT_EQ(Showcase()->Name(), "HorseShowcase");
  EXPECT_EQ(Showcase()->transform()->Parent(), stand->transform());

  // The plain pointer is kept only to compare identity: a rebuilt horse model would have the same
  // name but be another object.
  GameObject* shown = Showcase();
  selection->ChangeSelection(-1);  // first: no wrap to the last
  EXPECT_EQ(selection->currentSelection, 0);
  EXPECT_EQ(Showcase(), shown);  // not even shown again
  selection->ChangeSelection(1);
  EXPECT_EQ(stateText->text, "Ostrich");
  EXPECT_EQ(buttonText->text, "Mount");
  EXPECT_EQ(Showcase()->Name(), "OstrichShowcase");
  selection->ChangeSelection(1);
  EXPECT_EQ(buttonText->text, std::string("1500 ") + kCoin + " ");
  selection->ChangeSelection(1);  // last: no wrap to the first
  EXPECT_EQ(selection->currentSelection, 2);
  EXPECT_EQ(Showcase()->Name(), "RhinoShowcase");
  // Replaced models are destroyed with a delay, so a step has to pass before the children of the
  // stand are counted. Of the three models shown, only the rhino may be left.
  Steps(1);
  EXPECT_EQ(stand->transform()->ChildCount(), 1);  // the earlier models are gone
}

TEST_F(SelectionTest, OpenTheScreenStopsTimeAndSwitchesToTheStandCamera) {
  selection->ShowSelection();
  EXPECT_EQ(Time::TimeScale(), 0);
  EXPECT_TRUE(selectionCamera->ActiveSelf());
  EXPECT_FALSE(cam->gameObject()->ActiveSelf());
  // A Ref reads as empty once its object is destroyed, which the check after the step relies on; a
  // raw pointer could not tell.
  Ref<GameObject> model(Showcase());
  selection->CloseSelection();
  EXPECT_EQ(Time::TimeScale(), 1);
  EXPECT_FALSE(selectionCamera->ActiveSelf());
  EXPECT_TRUE(cam->gameObject()->ActiveSelf());
  Steps(1);
  EXPECT_FALSE(model);
  // The screen keeps its place between openings.
  selection->ShowSelection();
  selection->ChangeSelection(1);
  selection->CloseSelection();
  selection->ShowSelection();
  EXPECT_EQ(Showcase()->Name(), "OstrichShowcase");
}

// Purchase has two meanings, decided by the lock state. On a locked mount it pays and unlocks but
// keeps the screen open; on an unlocked one it closes the screen and seats the player. The test
// calls it twice to pass through both.
TEST_F(SelectionTest, BuyingWithExactlyThePriceLeavesNoCoinsAndOffersTheMount) {
  data->SetMoney(500);
  selection->ShowSelection();
  selection->Purchase();
  EXPECT_EQ(data->Money(), 0);
  // The lock is looked up by the mount's id, which is 1 for the horse, not by its position 0 in
  // the list.
  EXPECT_FALSE(data->PurchasableLocked(1));
  EXPECT_EQ(stateText->text, "Horse");
  EXPECT_EQ(buttonText->text, "Mount");
  EXPECT_EQ(player->GetMount(), nullptr);  // bought, not yet ridden
  EXPECT_EQ(Time::TimeScale(), 0);

  selection->Purchase();  // now it is "Mount"
  EXPECT_EQ(Time::TimeScale(), 1);
  ASSERT_TRUE(selection->currentMount);
  EXPECT_EQ(player->GetMount(), selection->currentMount.Get());
  EXPECT_EQ(selection->currentMount->gameObject()->Name(), "Horse");
  // The mount appears where the character is, not at the stand 40 units away on both axes.
  EXPECT_LT(Distance(selection->currentMount->transform()->Position(), character->transform()->Position()), 0.5f);
  EXPECT_EQ(data->Money(), 0);
}

TEST_F(SelectionTest, TooFewCoinsChangeNothingAndSayNotEnough) {
  // One coin below the horse's price of 500, the other side of the boundary that the test with
  // exactly 500 covers.
  data->SetMoney(499);
  selection->ShowSelection();
  selection->Purchase();
  EXPECT_EQ(data->Money(), 499);
  EXPECT_TRUE(data->PurchasableLocked(1));
  EXPECT_EQ(stateText->text, "Locked");
  EXPECT_EQ(player->GetMount(), nullptr);
  EXPECT_EQ(notificationText->text, std::string("Not Enough ") + kCoin);
  EXPECT_FALSE(notificationPanel->GetComponent<UIElement>()->IsHidden());
  RunFor(1.2, kDt);  // real time: the screen has stopped game time
  EXPECT_TRUE(notificationPanel->GetComponent<UIElement>()->IsHidden());
}

TEST_F(SelectionTest, ASecondMountDismountsAndDestroysTheFirstBeforeItSpawns) {
  // With the locks off, a single Purchase confirms the shown mount and no coins are needed.
  for (MountData* m : data_) m->locked = false;
  std::vector<std::string> order;
  Ref<Mount> first;
  selection->ShowSelection();
  selection->Purchase();
  // Copied because selection->currentMount will point at the second mount later, while this
  // reference must show that the first one is gone.
  first = selection->currentMount;
  ASSERT_TRUE(first);
  // Long enough for the 0.7 s of seating to finish, so the change happens from a fully seated
  // ride.
  Seconds(1.5);
  // These are the events the template brings along, not the fixture's. Listening starts after the
  // first mounting, so that one is not recorded. The "mounted" entry comes from the second mount,
  // which works only because both templates refer to the same event assets.
  first->mountUnmountedEvent->Event().AddListener(probe, [&](GameEvent*) { order.push_back("unmounted"); });
  first->mountMountedEvent->Event().AddListener(probe, [&](GameEvent*) { order.push_back("mounted"); });
  selection->ShowSelection();
  selection->ChangeSelection(1);
  selection->Purchase();
  // The first mount is destroyed only when the frame has run, so its reference is checked after
  // this step.
  Steps(1);
  EXPECT_FALSE(first);
  ASSERT_TRUE(selection->currentMount);
  EXPECT_EQ(selection->currentMount->gameObject()->Name(), "Ostrich");
  EXPECT_EQ(player->GetMount(), selection->currentMount.Get());
  // Exactly two entries: a third would mean a doubled dismount or mounting. The size is asserted
  // so that the indexing below stays in range.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "unmounted");
  EXPECT_EQ(order[1], "mounted");
  // Past the 0.7 s of seating, so the second mount must have its three joints, without any trouble
  // left from the rider's previous ones.
  Seconds(1);
  EXPECT_EQ(selection->currentMount->activeJoints.size(), 3u);
}

}  // namespace
}  // namespace ty

namespace ty {
namespace {

// Checks the asset files themselves, whereas the fixture above makes up its own ids and prices and
// would not notice a mistake in them.
TEST(MountContent, EachMountOnOfferHasItsOwnIdPriceNameAndARideableTemplate) {
  std::set<int> ids;
  for (const char* name : {"horse", "ostrich", "rhino"}) {
    SCOPED_TRACE(name);
    std::vector<std::string> errors;
    auto* m = Cast<MountData>(AssetDatabase::Get().LoadAsset(std::string("assets/mounts/") + name + ".json", &errors));
    ASSERT_TRUE(m) << (errors.empty() ? "" : errors.front());
    // Inserting into a set reports false for a value it already holds, so two mounts sharing an id
    // fail here. The lock state is looked up by id, so such mounts would be bought together.
    EXPECT_TRUE(ids.insert(m->id).second);
    EXPECT_GT(m->Price(), 0);
    EXPECT_FALSE(m->MountName().empty());
    ASSERT_TRUE(m->Template());
    Mount* mount = m->Template()->GetComponent<Mount>();
    ASSERT_TRUE(mount);
    // The rider is jointed onto these three points, so they must be set in the template and carry
    // a Rigidbody.
    for (const Ref<Transform>* point : {&mount->sitPoint, &mount->leftFootPoint, &mount->rightFootPoint}) {
      ASSERT_TRUE(*point);
      EXPECT_TRUE((*point)->gameObject()->GetComponent<Rigidbody>());
    }
    EXPECT_TRUE(mount->mountMountedEvent && mount->mountUnmountedEvent);
    // Going limp detaches the root bone from the mount and lets it fall on its own, for which it
    // needs a body.
    MountRagdoll* rd = m->Template()->GetComponent<MountRagdoll>();
    ASSERT_TRUE(rd && rd->rootBone);
    EXPECT_TRUE(rd->rootBone->gameObject()->GetComponent<Rigidbody>());
    ASSERT_TRUE(m->MountShowcaseTemplate());
    // The argument true includes inactive children, so a body on a switched-off part is found as
    // well.
    EXPECT_FALSE(m->MountShowcaseTemplate()->GetComponentInChildren<Rigidbody>(true));  // a model, no physics
  }
}

}  // namespace
}  // namespace ty
