// Missions in a small scene: the current mission per mode from the store, completion through the
// observed channels, the notification, wrap-around, the three kinds, and the panel that freezes time.
#include "game/progress/missions_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../ui/ui_fixture.h"
#include "content_fixture.h"
#include "game/data/data_manager.h"
#include "game/ui/notifications.h"

namespace ty {
namespace {

// Raises event channels in a built scene and checks which mission is current, what the store holds
// and what the panel says. The fixture owns the channels, the three missions and their data; scene
// components point to them through Ref. MissionEventObserver lists the five channels, and when a
// raise completes the current mission, the manager moves its index, saves the progress and updates
// the panel. Saved progress is read when Start runs, so a test that needs a certain mission saves
// its index first. A second fixture loads mission files and checks the faults they report.
struct MissionsTest : test::GameUIFixture {
  AmountChangeEvent coins;
  GpdrConsentChangedEvent consent;
  GameModeData mode;
  GameEvent a, b, c, reset, flight;
  EventMission onA;
  ScoreMission score300;
  MultipleEventsMission abc;
  MissionsData data;
  DataManager* dm = nullptr;
  MissionsManager* manager = nullptr;
  MissionEventObserver* observer = nullptr;
  MissionPanel* panel = nullptr;
  ui::Text* title = nullptr;
  ui::Text* description = nullptr;
  ui::Text* notification = nullptr;

  void SetUp() override {
    GameUIFixture::SetUp();
    dm = scene->CreateObject("Data")->AddComponent<DataManager>();
    dm->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    dm->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
    auto* notePanel = MakePanel<NotificationPanel>("Notification");
    notification = notePanel->gameObject()->AddComponent<ui::Text>();
    notePanel->notificationText = Ref<ui::Text>(notification);
    scene->CreateObject("Notes")->AddComponent<NotificationSystem>()->notificationPanel =
        Ref<NotificationPanel>(notePanel);

    panel = MakePanel<MissionPanel>("MissionPanel");
    title = scene->CreateObject("Title", panel->transform())->AddComponent<ui::Text>();
    description = scene->CreateObject("Description", panel->transform())->AddComponent<ui::Text>();
    panel->titleText = Ref<ui::Text>(title);
    panel->descriptionText = Ref<ui::Text>(description);

    onA.description = "Raise A";
    onA.requiredEvent = Ref<GameEvent>(&a);
    score300.description = "Score 300 in one flight";
    score300.requiredEvent = Ref<GameEvent>(&flight);
    score300.requiredScore = 300;
    abc.description = "A, then B, then C";
    abc.requiredEvents = {Ref<GameEvent>(&a), Ref<GameEvent>(&b), Ref<GameEvent>(&c)};
    abc.resetProgressEvent = Ref<GameEvent>(&reset);
    // The order matters to the tests: index 0 is the single event, 1 the score and 2 the ordered
    // events, so a saved 1 starts at the score mission.
    data.missions = {Ref<Mission>(&onA), Ref<Mission>(&score300), Ref<Mission>(&abc)};

    GameObject* go = scene->CreateObject("Missions");
    manager = go->AddComponent<MissionsManager>();
    manager->missionPanel = Ref<MissionPanel>(panel);
    manager->gameModeData = Ref<GameModeData>(&mode);
    observer = go->AddComponent<MissionEventObserver>();
    // The reset channel is observed as well, so it already has a listener before a mission starts;
    // the listener count test allows for that.
    for (GameEvent* e : {&a, &b, &c, &reset, &flight}) observer->missionEvents.emplace_back(e);
    Frames(1);
  }
  void Start(GameMode m = GameMode::Sandbox) {
    // The running mode and the mode of the mission data are set together, so progress is read and
    // saved under the mode the test names.
    mode.SetValue(m);
    data.gameMode = m;
    manager->InitializeMissions(&data);
  }
  void Raise(GameEvent& e, int score = 0) {
    // The score is put on the event before the call, so listeners find it there. The default of 0
    // also wipes the score of an earlier raise.
    e.SetScore(score);
    e.InvokeEvent();
  }
  int Saved(GameMode m) { return dm->MissionsProgress(m); }
};

TEST_F(MissionsTest, NoSavedProgressStartsAtMissionOne) {
  Start();
  EXPECT_EQ(manager->currentMissionIndex, 0);
  EXPECT_EQ(manager->CurrentMission(), &onA);
  EXPECT_EQ(title->text, "Mission 1");
  EXPECT_EQ(description->text, "Raise A");
  // The whole object is compared, so an extra or renamed key in the report fails too.
  EXPECT_EQ(engine.BuildReport()["mission"],
            nlohmann::json({{"mode", "Sandbox"}, {"index", 0}, {"description", "Raise A"}}));
}

TEST_F(MissionsTest, SavedProgressPicksTheMissionAndAtOrPastTheEndStartsOver) {
  struct Case {
    int saved;
    int index;
    const char* title;
  };
  // With three missions the valid indexes are 0 to 2. A saved 3 is what completing the last
  // mission leaves behind; 7 and -4 lie outside the list and must lead to the first mission as
  // well.
  for (Case k : {Case{1, 1, "Mission 2"}, Case{2, 2, "Mission 3"}, Case{3, 0, "Mission 1"}, Case{7, 0, "Mission 1"},
                 Case{-4, 0, "Mission 1"}}) {
    dm->SaveMissionsProgress(k.saved, GameMode::Build);
    Start(GameMode::Build);
    EXPECT_EQ(manager->currentMissionIndex, k.index) << k.saved;
    EXPECT_EQ(title->text, k.title) << k.saved;
  }
}

TEST_F(MissionsTest, CompletingNotifiesSavesForTheModeAndStartsTheNextAtOnce) {
  // The other mode gets a number that differs from the 1 expected for Action, so a save under the
  // wrong mode would show.
  dm->SaveMissionsProgress(2, GameMode::Sandbox);
  Start(GameMode::Action);
  Raise(b);
  EXPECT_EQ(manager->currentMissionIndex, 0) << "only the current mission's channel counts";
  Raise(a);
  EXPECT_EQ(manager->currentMissionIndex, 1);
  EXPECT_EQ(Saved(GameMode::Action), 1);
  EXPECT_EQ(Saved(GameMode::Sandbox), 2) << "another mode's progress is its own";
  EXPECT_EQ(notification->text, "Mission Complete!");
  EXPECT_EQ(title->text, "Mission 2");
  EXPECT_EQ(description->text, "Score 300 in one flight");
  // The notification hides after 3 s of real time, also while the game is frozen.
  Time::SetTimeScale(0);
  // 2.8 s stops just short of the 3 s, and the next 0.4 s carries the total to 3.2 s.
  RunFor(2.8);
  EXPECT_FALSE(notification->gameObject()->GetComponent<UIElement>()->IsHidden());
  RunFor(0.4);
  EXPECT_TRUE(notification->gameObject()->GetComponent<UIElement>()->IsHidden());
}

TEST_F(MissionsTest, AScoreMissionNeedsItsChannelWithAtLeastTheScore) {
  dm->SaveMissionsProgress(1, GameMode::Sandbox);
  Start();
  // 1000 points on the wrong channel count for nothing, 299 on the right one is one short, and
  // exactly 300 completes: the limit is inclusive.
  Raise(a, 1000);
  Raise(flight, 299);
  EXPECT_EQ(manager->currentMissionIndex, 1);
  Raise(flight, 300);
  EXPECT_EQ(manager->currentMissionIndex, 2);
}

TEST_F(MissionsTest, CompletingTheLastSavesTheCountAndTheFirstBecomesCurrent) {
  dm->SaveMissionsProgress(2, GameMode::Sandbox);
  Start();
  Raise(a);
  Raise(b);
  Raise(c);
  // The store holds 3, one past the last index, while the index in memory has already wrapped to
  // 0. Starting again from a saved 3 also gives 0, so the two agree.
  EXPECT_EQ(Saved(GameMode::Sandbox), 3);
  EXPECT_EQ(manager->currentMissionIndex, 0);
  EXPECT_EQ(title->text, "Mission 1");
  EXPECT_EQ(engine.BuildReport()["mission"]["index"], 0);
  // The first mission is live again after the wrap, and completing it replaces the saved 3 with 1.
  Raise(a);
  EXPECT_EQ(Saved(GameMode::Sandbox), 1);
  EXPECT_EQ(title->text, "Mission 2");
}

TEST_F(MissionsTest, OrderedChannelsIgnoreOutOfOrderRaisesAndTheResetStartsOver) {
  struct Case {
    std::vector<GameEvent*> raises;
    bool completes;
  };
  // In the first case the early C is ignored without losing A, so B and the second C finish the
  // mission. In the second, the reset makes it wait for A again, so B and C do nothing. In the
  // last, just the closing A counts, one step of three.
  for (const Case& k : {Case{{&a, &c, &b, &c}, true}, Case{{&a, &reset, &b, &c}, false},
                        Case{{&a, &reset, &a, &b, &c}, true}, Case{{&b, &c, &a}, false}}) {
    // A completing round saves 3 and makes the first mission current, so the saved 2 is put back
    // for every round.
    dm->SaveMissionsProgress(2, GameMode::Sandbox);
    Start();
    for (size_t i = 0; i < k.raises.size(); ++i) {
      Raise(*k.raises[i]);
      bool last = i + 1 == k.raises.size();
      // The index must hold after every raise, which catches a mission that completes too early;
      // the last raise of a completing case is the exception.
      if (!last || !k.completes) {
        ASSERT_EQ(manager->currentMissionIndex, 2) << "raise " << i;
      }
    }
    // The ordered mission is the last in the list, so completing it wraps to 0.
    EXPECT_EQ(manager->currentMissionIndex, k.completes ? 0 : 2) << k.raises.size();
  }
}

TEST_F(MissionsTest, OneOrderedChannelCompletesOnItsFirstRaise) {
  MultipleEventsMission single;
  single.requiredEvents = {Ref<GameEvent>(&b)};
  // A second mission follows so that completion shows as index 1. Alone in the list, the mission
  // would wrap to 0, which looks the same as not completing.
  data.missions = {Ref<Mission>(&single), Ref<Mission>(&onA)};
  Start();
  Raise(b);
  EXPECT_EQ(manager->currentMissionIndex, 1);
}

TEST_F(MissionsTest, StartingAgainInEveryNewSceneKeepsOneResetListener) {
  size_t others = reset.Event().ListenerCount();  // the observer's
  for (int i = 0; i < 4; ++i) abc.StartMission();
  // Four starts may add one listener in total; adding one per start would give others + 4.
  EXPECT_EQ(reset.Event().ListenerCount(), others + 1);
  // The progress is set by hand and the manager was never initialized here, so the raise tests the
  // mission's own reset listener.
  abc.currentEventIndex = 2;
  Raise(reset);
  EXPECT_EQ(abc.currentEventIndex, 0);
}

TEST_F(MissionsTest, ThePanelFreezesTheGameAndClosingResumesAtScaleOne) {
  dm->SaveMissionsProgress(1, GameMode::Sandbox);
  Start();
  Time::SetTimeScale(0.65f);  // slow motion running
  manager->ShowMissionPanel();
  EXPECT_EQ(Time::TimeScale(), 0.f);
  EXPECT_FALSE(panel->GetComponent<UIElement>()->IsHidden());
  EXPECT_EQ(title->text, "Mission 2");
  EXPECT_EQ(description->text, "Score 300 in one flight");
  double before = Time::Now();
  RunFor(1);
  EXPECT_EQ(Time::Now(), before);
  // The method is looked up by its name as text, so renaming it without its binding fails here and
  // not at compile time.
  InvokeByName(panel, "HidePanel");  // the close button's binding
  EXPECT_EQ(Time::TimeScale(), 1.f);
  EXPECT_TRUE(panel->GetComponent<UIElement>()->IsHidden());
}

TEST_F(MissionsTest, AReloadedSceneNoLongerHearsTheOldManager) {
  Start();
  // The manager and the observer sit on the same object, so both go. The channel belongs to the
  // fixture and lives on, so a listener left behind would still be called by the raise below.
  Destroy(manager->gameObject());
  Frames(1);
  Raise(a);
  // Completing the mission would have saved 1.
  EXPECT_EQ(Saved(GameMode::Sandbox), 0);
  EXPECT_EQ(a.Event().ListenerCount(), 0u);
}

}  // namespace
}  // namespace ty

namespace ty {
namespace {

struct MissionContentTest : test::TempContentFixture {};

TEST_F(MissionContentTest, BrokenMissionFilesAreFaultsWithTheirFile) {
  // The good file refers to this channel by path, so it has to exist before that one is loaded.
  dir.Write("assets/a.json", R"({"type": "GameEvent"})");
  dir.Write("assets/none.json", R"({"type": "MissionsData", "fields": {"missions": []}})");
  dir.Write("assets/noevent.json", R"({"type": "EventMission", "fields": {"description": "x"}})");
  dir.Write("assets/order.json", R"({"type": "MultipleEventsMission", "fields": {"requiredEvents": []}})");
  dir.Write("assets/good.json",
            R"({"type": "MultipleEventsMission", "fields": {"requiredEvents": ["@assets/a.json"]}})");
  // A broken file is reported but not refused: the asset still comes back, along with exactly one
  // error.
  for (const char* bad : {"assets/none.json", "assets/noevent.json", "assets/order.json"}) {
    std::vector<std::string> errors;
    EXPECT_NE(AssetDatabase::Get().LoadAsset(bad, &errors), nullptr) << "still loads: " << bad;
    ASSERT_EQ(errors.size(), 1u) << bad;
    // With a start position of 0, rfind can match at the very beginning only, so this checks that
    // the error starts with the file's path.
    EXPECT_EQ(errors[0].rfind(bad, 0), 0u) << errors[0];
  }
  // This has the same type as the ordered file above but with one event filled in, which ties that
  // file's fault to its empty list.
  std::vector<std::string> errors;
  AssetDatabase::Get().LoadAsset("assets/good.json", &errors);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace ty
