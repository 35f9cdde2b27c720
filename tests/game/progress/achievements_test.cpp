// Achievements on the statistics: completion at the goal and for good, the popup with its stars on
// the real clock while the game is frozen, popups that follow each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../ui/ui_fixture.h"
#include "game/data/data_manager.h"
#include "game/progress/achievement_system.h"

namespace ty {
namespace {

// Feeds counts into an AchievementSystem and follows them through to the completion flags, the
// store and the popup. AddAchievementScore raises a statistic, completes the goals it meets, saves
// them and queues their popups; the popup then stops game time and runs on real time. SetUp builds
// five achievements on three statistics but runs no frame, so that a test can fill the store or
// change a goal before Wake lets the system load. After that, Real moves the clock and records the
// names shown.
struct AchievementsTest : test::GameUIFixture {
  AmountChangeEvent coins;
  AchievementsData data;
  Achievement walk30, walk100, bounce1, bounce2, car1;
  DataManager* dm = nullptr;
  AchievementSystem* system = nullptr;
  AchievementUnlockedPanel* popup = nullptr;
  ui::Text* name = nullptr;
  std::vector<GameObject*> stars;
  std::vector<std::string> shownNames;  // the name on the popup, each time it changed

  // Also used inside a test to replace a goal. The id is the key under which completion is saved,
  // so it must differ between achievements.
  static void Set(Achievement& a, const char* n, int id, AchievementType type, int goal) {
    a.achievementName = n;
    a.achievementID = id;
    a.type = type;
    a.goal = goal;
  }
  void SetUp() override {
    GameUIFixture::SetUp();
    Set(walk30, "Stroll", 1, AchievementType::DistanceTravelled, 30);
    Set(walk100, "Hike", 2, AchievementType::DistanceTravelled, 100);
    Set(bounce1, "Boing", 3, AchievementType::TrampolinesJumped, 1);
    Set(bounce2, "Boing Boing", 4, AchievementType::TrampolinesJumped, 2);
    Set(car1, "Road Rage", 5, AchievementType::CarsExploded, 1);

    GameObject* go = scene->CreateObject("Achievements");
    dm = go->AddComponent<DataManager>();
    dm->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    UIElement* el = MakeElement(AchievementUnlockedPanel::kElementName);
    popup = el->gameObject()->AddComponent<AchievementUnlockedPanel>();
    name = scene->CreateObject("Name", el->transform())->AddComponent<ui::Text>();
    popup->achievementNameText = Ref<ui::Text>(name);
    for (int i = 0; i < 3; ++i) {
      stars.push_back(scene->CreateObject("Star", el->transform()));
      popup->stars.emplace_back(stars.back());
    }
    system = go->AddComponent<AchievementSystem>();
    system->achievementsData = Ref<AchievementsData>(&data);
    system->achievementUnlockedPanel = Ref<AchievementUnlockedPanel>(popup);
    // This order counts: goals met by the same count pop up in it, and the run report lists
    // completed names in it.
    for (Achievement* a : {&walk30, &walk100, &bounce1, &bounce2, &car1}) system->achievements.emplace_back(a);
  }
  void Wake() { Frames(1); }
  // Real-time frames while the game may be frozen, noting each new name on the popup.
  void Real(double seconds) {
    // Adding 0.5 rounds to the nearest frame. A quotient that comes out just under 45 for 0.45 s
    // would otherwise be cut to 44 frames.
    int n = int(seconds / 0.01 + 0.5);
    for (int i = 0; i < n; ++i) {
      engine.Frame(0.01);
      // A name is added when it differs from the last one, so the same popup twice in a row would
      // show up once here. PopupsPlayed covers that case.
      if (popup->Playing() && (shownNames.empty() || shownNames.back() != name->text)) shownNames.push_back(name->text);
    }
  }
  int StarsOn() const {
    int on = 0;
    for (GameObject* s : stars) on += s->ActiveSelf();
    return on;
  }
};

TEST_F(AchievementsTest, DistanceInStepsOfTwentyCompletesAGoalOfThirtyAtForty) {
  Wake();
  system->AddAchievementScore(AchievementType::DistanceTravelled, 20);
  EXPECT_FALSE(walk30.IsComplete());
  EXPECT_FALSE(popup->Playing());
  // Two counts of 20 make 40, which passes 30 without ever equalling it, so the goal has to be
  // tested as reached or exceeded.
  system->AddAchievementScore(AchievementType::DistanceTravelled, 20);
  EXPECT_TRUE(walk30.IsComplete());
  EXPECT_FALSE(walk100.IsComplete());
  EXPECT_TRUE(dm->AchievementStatus(1)) << "saved at once";
  EXPECT_FALSE(dm->AchievementStatus(2));
  EXPECT_TRUE(popup->Playing());
  EXPECT_EQ(name->text, "Stroll");
  EXPECT_EQ(engine.BuildReport()["achievements"], nlohmann::json::array({"Stroll"}));
}

TEST_F(AchievementsTest, ThePopupFreezesTheGamePopsTheStarsAndEndsAtScaleOne) {
  Wake();
  Time::SetTimeScale(0.65f);  // slow motion: the popup still ends at 1
  system->AddAchievementScore(AchievementType::CarsExploded, 0);
  // No frame has run since the count: the freeze happens inside AddAchievementScore itself.
  EXPECT_EQ(Time::TimeScale(), 0.f);
  EXPECT_EQ(StarsOn(), 0);
  // With three stars the popup lasts 0.5 + 3 × 0.3 + 0.5 = 1.9 s, and the stars come at 0.5, 0.8
  // and 1.1 s. The checks fall at 0.45, 0.55, 0.85 and 1.15 s for the stars, then at 1.85 and 1.95
  // s for the end.
  Real(0.45);
  EXPECT_EQ(StarsOn(), 0);
  Real(0.1);
  EXPECT_EQ(StarsOn(), 1);
  EXPECT_GT(stars[0]->transform()->LocalScale().x, 1.f) << "pops in from 1.5 on the real clock";
  Real(0.3);
  EXPECT_EQ(StarsOn(), 2);
  Real(0.3);
  EXPECT_EQ(StarsOn(), 3);
  EXPECT_FLOAT_EQ(stars[0]->transform()->LocalScale().x, 1.f);
  // 0.5 + 0.3 per star + 0.5 of real time in all.
  Real(0.7);
  EXPECT_TRUE(popup->Playing());
  EXPECT_EQ(Time::TimeScale(), 0.f);
  Real(0.1);
  EXPECT_FALSE(popup->Playing());
  EXPECT_EQ(Time::TimeScale(), 1.f);
  EXPECT_EQ(popup->PopupsPlayed(), 1);
  EXPECT_TRUE(popup->GetComponent<UIElement>()->IsHidden());
}

TEST_F(AchievementsTest, TwoGoalsMetByOneCountPlayOneAfterTheOther) {
  Wake();
  // Lowers the goal from 100 to 40, so that a single count of 40 meets this one and the goal of 30
  // together.
  Set(walk100, "Hike", 2, AchievementType::DistanceTravelled, 40);
  system->AddAchievementScore(AchievementType::DistanceTravelled, 40);
  EXPECT_TRUE(walk30.IsComplete());
  EXPECT_TRUE(walk100.IsComplete());
  EXPECT_FALSE(bounce1.IsComplete()) << "another statistic's goals are not looked at";
  Real(1.85);
  EXPECT_EQ(Time::TimeScale(), 0.f) << "still frozen for the second";
  // Brings the total to 3.85 s, just past the 2 × 1.9 = 3.8 s that two popups take. Game time
  // returns to 1 once the queue is empty.
  Real(2);
  EXPECT_EQ(shownNames, (std::vector<std::string>{"Stroll", "Hike"}));
  EXPECT_EQ(popup->PopupsPlayed(), 2);
  EXPECT_EQ(Time::TimeScale(), 1.f);
  // One completing while another plays joins the queue too.
  system->AddAchievementScore(AchievementType::TrampolinesJumped, 0);
  Real(0.5);
  // The count reaches 2 while the popup for 1 is still playing. The 4.5 s from its start leave
  // room for both.
  system->AddAchievementScore(AchievementType::TrampolinesJumped, 0);
  Real(4);
  EXPECT_EQ(shownNames, (std::vector<std::string>{"Stroll", "Hike", "Boing", "Boing Boing"}));
}

TEST_F(AchievementsTest, ACompletedAchievementNeverPopsUpAgain) {
  dm->SaveAchievement(3, true);  // completed in an earlier run
  // Five is already past the goal of 2, but loading neither completes nor shows anything. The next
  // count, the sixth, does both.
  dm->SetTrampolinesJumped(5);
  Wake();
  EXPECT_TRUE(bounce1.IsComplete());
  EXPECT_FALSE(bounce2.IsComplete()) << "a goal met by the loaded count waits for the next count";
  system->AddAchievementScore(AchievementType::TrampolinesJumped, 0);
  Real(2);
  EXPECT_EQ(shownNames, std::vector<std::string>{"Boing Boing"});
  system->AddAchievementScore(AchievementType::TrampolinesJumped, 0);
  Real(2);
  // The seventh count still meets both goals, yet adds no popup. The one loaded as complete never
  // had one in this run.
  EXPECT_EQ(popup->PopupsPlayed(), 1);
  EXPECT_EQ(engine.BuildReport()["achievements"], nlohmann::json::array({"Boing", "Boing Boing"}));
}

TEST_F(AchievementsTest, NoStarsPopupLastsOneSecond) {
  // Without stars the sum is 0.5 + 0 + 0.5 = 1 s, so 0.95 s is still inside the popup and 1.05 s
  // is past it.
  popup->stars.clear();
  Wake();
  system->AddAchievementScore(AchievementType::CarsExploded, 0);
  Real(0.95);
  EXPECT_TRUE(popup->Playing());
  Real(0.1);
  EXPECT_FALSE(popup->Playing());
  EXPECT_EQ(Time::TimeScale(), 1.f);
}

}  // namespace
}  // namespace ty
