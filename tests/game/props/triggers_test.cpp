// The level's trigger volumes as content places them: who sets them off (the root's tag or the
// collider's own), what repeats on a second entry, the one-time finish and the bounds' reload; and
// effects that switch themselves off.
#include <gtest/gtest.h>

#include "game/props/triggers.h"
#include "game/shared/game_events.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/scene/scene_manager.h"
#include "platform/ui/widgets.h"
#include "player_fixture.h"
#include "test_util.h"

namespace ty {
namespace {

// A short course of trigger zones along X, two metres wide, as the level content writes them.
constexpr const char* kCourse = R"({"scene": "TriggerCourse", "objects": [
  {"id": "on", "name": "TurnsOn", "active": false},
  {"id": "off", "name": "TurnsOff"},
  {"id": "both", "name": "InBoth"},
  {"id": "flag", "name": "FinishFlag",
   "components": [{"type": "DeactivateAfterSeconds", "fields": {"secondsToDeactivate": 1000}}]},
  {"name": "Activation", "position": [0, 0, 0], "components": [
    {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [2, 2, 2]}},
    {"type": "ActivationTrigger",
     "fields": {"objectsToActivate": ["#on", "#both"], "objectsToDeactivate": ["#off", "#both"]}}]},
  {"name": "Event", "position": [10, 0, 0], "components": [
    {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [2, 2, 2]}},
    {"type": "EventTrigger", "fields": {"eventToInvoke": "@test/triggers/entered.json"}}]},
  {"name": "SilentEvent", "position": [15, 0, 0], "components": [
    {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [2, 2, 2]}},
    {"type": "EventTrigger"}]},
  {"name": "Finish", "position": [20, 0, 0], "components": [
    {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [2, 2, 2]}},
    {"type": "FinishTrigger", "fields": {"onFinish": [{"target": "#flag", "method": "DeactivateObject"}]}}]},
  {"name": "Bounds", "position": [30, 0, 0], "components": [
    {"type": "BoxCollider", "fields": {"isTrigger": true, "size": [2, 2, 2]}},
    {"type": "BoundsTrigger"}]}
]})";

constexpr double kStep = 0.02;

struct TriggerVolumeTest : test::EngineFixture {
  test::TempDir dir;
  GameEvent* entered = nullptr;
  int enteredCount = 0;

  void SetUp() override {
    test::EngineFixture::SetUp();
    PhysicsWorld::Of(engine);
    AssetDatabase::Get().AddAsset("test/triggers/entered.json", std::make_unique<GameEvent>());
    entered = AssetDatabase::Get().Load<GameEvent>("test/triggers/entered.json");
    std::string course = dir.Write("course.json", kCourse);
    BuildList::Get().Set({course, course});
  }
  void TearDown() override { BuildList::Get().Load(); }

  // The course, freshly loaded as build index 1, with a listener on the event channel.
  void LoadCourse() {
    ASSERT_TRUE(SceneManager::Of(engine).LoadScene(1));
    scene = engine.ActiveScene();
    entered->Event().AddListener(Find("Event"), [this](GameEvent*) { ++enteredCount; });
  }
  GameObject* Find(const char* name) const {
    for (auto& o : engine.ActiveScene()->Objects())
      if (o->Name() == name) return o.get();
    return nullptr;
  }
  template <class T>
  T* Zone(const char* name) const {
    return Find(name)->GetComponent<T>();
  }

  // A kinematic body whose only collider is a child: a limb hanging below its root.
  GameObject* Body(const char* rootTag, const char* limbTag) {
    GameObject* root = scene->CreateObject("Runner");
    root->SetTag(rootTag);
    root->transform()->SetPosition({0, 50, 0});
    root->AddComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* limb = scene->CreateObject("Limb");
    limb->SetTag(limbTag);
    limb->transform()->SetParent(root->transform(), false);
    limb->AddComponent<SphereCollider>()->SetRadius(0.3f);
    return root;
  }
  // Into a zone and out again.
  void Visit(GameObject* body, float x) {
    body->transform()->SetPosition({x, 0, 0});
    Frames(2, kStep);
    if (engine.ActiveScene() != scene) return;  // reloaded: the body went with the old scene
    body->transform()->SetPosition({x, 50, 0});
    Frames(2, kStep);
  }
};

TEST(TriggerTypes, TheEventTriggerIsNotThePointerWidget) {
  EXPECT_EQ(Registry::Get().Find("EventTrigger"), &EventTrigger::StaticType());
  EXPECT_EQ(Registry::Get().Find("PointerEventTrigger"), &ui::PointerEventTrigger::StaticType());
  EXPECT_EQ(EventTrigger::StaticType().FindField("pointerDown"), nullptr);
}

TEST_F(TriggerVolumeTest, RootTagSetsOffTheZonesOwnTagSetsOffTheBounds) {
  struct Case {
    const char* name;
    const char* rootTag;
    const char* limbTag;
    bool rootZones, bounds;
  } cases[] = {
      {"a limb of the standing character", "Player", "Untagged", true, false},
      {"a limp body in its container", "Untagged", "Player", false, true},
      {"the character's own collider", "Player", "Player", true, true},
      {"a stray prop", "Untagged", "Ragdoll", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enteredCount = 0;
    LoadCourse();
    Scene* course = scene;
    int finishes = 0;
    Zone<FinishTrigger>("Finish")->onFinish.AddListener([&] { ++finishes; });
    GameObject* body = Body(c.rootTag, c.limbTag);
    Frames(1, kStep);
    for (float x : {0.f, 10.f, 15.f, 20.f, 30.f}) Visit(body, x);

    if (c.bounds) {
      // A fresh copy of the same level: the switched objects and the finish are back as authored.
      ASSERT_NE(engine.ActiveScene(), course);
      EXPECT_EQ(engine.ActiveScene()->BuildIndex(), 1);
      EXPECT_EQ(Find("Runner"), nullptr);
      EXPECT_FALSE(Find("TurnsOn")->ActiveSelf());
      EXPECT_FALSE(Zone<FinishTrigger>("Finish")->finished);
    } else {
      EXPECT_EQ(engine.ActiveScene(), course);
      EXPECT_EQ(Find("TurnsOn")->ActiveSelf(), c.rootZones);
      EXPECT_EQ(Find("TurnsOff")->ActiveSelf(), !c.rootZones);
      EXPECT_EQ(Find("InBoth")->ActiveSelf(), !c.rootZones);      // listed in both: ends off
      EXPECT_EQ(Find("FinishFlag")->ActiveSelf(), !c.rootZones);  // the content-bound finish call
      EXPECT_EQ(Zone<FinishTrigger>("Finish")->finished, c.rootZones);
    }
    EXPECT_EQ(enteredCount, c.rootZones ? 1 : 0);  // the silent zone adds nothing
    EXPECT_EQ(finishes, c.rootZones ? 1 : 0);
  }
  EXPECT_TRUE(Log::Errors().empty()) << Log::Errors()[0];
}

TEST_F(TriggerVolumeTest, SecondEntriesRepeatExceptTheFinishWhichADirectCallStillRaises) {
  LoadCourse();
  // An empty entry in the content is named once and skipped.
  Zone<ActivationTrigger>("Activation")->objectsToActivate.emplace_back();
  int finishes = 0;
  auto* finish = Zone<FinishTrigger>("Finish");
  finish->onFinish.AddListener([&] { ++finishes; });
  GameObject* body = Body("Player", "Untagged");
  Frames(1, kStep);
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_NE(Log::Errors()[0].find("objectsToActivate[2] is empty"), std::string::npos) << Log::Errors()[0];

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Find("TurnsOn")->SetActive(false);
    Find("TurnsOff")->SetActive(true);
    Find("InBoth")->SetActive(true);
    for (float x : {0.f, 10.f, 20.f}) Visit(body, x);
    EXPECT_TRUE(Find("TurnsOn")->ActiveSelf());
    EXPECT_FALSE(Find("TurnsOff")->ActiveSelf());
    EXPECT_FALSE(Find("InBoth")->ActiveSelf());
    EXPECT_EQ(enteredCount, pass + 1);
    EXPECT_EQ(finishes, 1);
  }
  // A button or event bound to Finish raises it every time, finished or not.
  finish->Finish();
  InvokeByName(finish, "Finish");
  EXPECT_EQ(finishes, 3);
  EXPECT_TRUE(finish->finished);
  EXPECT_EQ(Log::Errors().size(), 1u);
}

TEST_F(TriggerVolumeTest, BoundsOutsideTheBuildListReportInsteadOfReloading) {
  // A scene that was never loaded by index has none to reload.
  auto* bounds = scene->CreateObject("Bounds");
  bounds->AddComponent<BoxCollider>()->SetIsTrigger(true);
  bounds->AddComponent<BoundsTrigger>();
  GameObject* body = Body("Player", "Player");
  Frames(1, kStep);
  Visit(body, 0);
  EXPECT_EQ(engine.ActiveScene(), scene);
  ASSERT_FALSE(Log::Errors().empty());
  EXPECT_NE(Log::Errors()[0].find("build index -1"), std::string::npos) << Log::Errors()[0];
}

// ---- the real character ----

struct CharacterTriggerTest : test::PlayerFixture {
  GameObject* Zone(Vec3 at) {
    GameObject* z = scene->CreateObject("Zone");
    z->transform()->SetPosition(at);
    auto* box = z->AddComponent<BoxCollider>();
    box->SetIsTrigger(true);
    box->SetSize({3, 3, 3});
    return z;
  }
};

TEST_F(CharacterTriggerTest, TheCharacterSetsOffTheZonesStandingAndLimpInItsContainer) {
  SpawnCharacter();
  Steps(10);
  GameObject* gate = scene->CreateObject("Gate");
  gate->SetActive(false);
  Zone({0, 1, 0})->AddComponent<ActivationTrigger>()->objectsToActivate = {Ref<GameObject>(gate)};
  Steps(3);
  EXPECT_TRUE(gate->ActiveSelf());  // the walking character's own collider

  player->ActivateRagdoll(false);
  Steps(10);
  Transform* hips = ragdoll->characterHips.Get();
  ASSERT_NE(hips, nullptr);
  ASSERT_FALSE(hips->Root()->gameObject()->CompareTag("Player"));  // limp: under the container
  auto* finish = Zone(hips->Position())->AddComponent<FinishTrigger>();
  int finishes = 0;
  finish->onFinish.AddListener([&] { ++finishes; });
  Steps(3);
  EXPECT_EQ(finishes, 1);  // many limbs entered, one finish
  EXPECT_TRUE(Log::Errors().empty()) << Log::Errors()[0];
}

// ---- switching off after a delay ----

struct DeactivateAfterSecondsTest : test::EngineFixture {
  GameObject* effect = nullptr;
  DeactivateAfterSeconds* timer = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    effect = scene->CreateObject("Effect");
    timer = effect->AddComponent<DeactivateAfterSeconds>();  // switched on now: the default 3 s run
  }
  void Seconds(double s) { Frames(int(s / kStep + 0.5), kStep); }
  bool On() const { return effect->ActiveSelf(); }
};

TEST_F(DeactivateAfterSecondsTest, EachSwitchOnStartsAFullDelayOfGameTime) {
  Seconds(2.9);
  EXPECT_TRUE(On());
  Seconds(0.2);
  EXPECT_FALSE(On());

  // Off and on again before the delay ends: the first delay is gone, the new one is whole.
  effect->SetActive(true);
  Seconds(2);
  effect->SetActive(false);
  effect->SetActive(true);
  Seconds(2);
  EXPECT_TRUE(On());
  Seconds(1.1);
  EXPECT_FALSE(On());

  // Only the component switched off and on: the same.
  effect->SetActive(true);
  Seconds(2);
  timer->SetEnabled(false);
  timer->SetEnabled(true);
  Seconds(2);
  EXPECT_TRUE(On());
  Seconds(1.1);
  EXPECT_FALSE(On());

  // The game paused: the delay stands still.
  effect->SetActive(true);
  Time::SetTimeScale(0);
  Seconds(5);
  EXPECT_TRUE(On());
  Time::SetTimeScale(1);
  Seconds(3.1);
  EXPECT_FALSE(On());
}

TEST_F(DeactivateAfterSecondsTest, AnotherDelayAndADirectSwitchOffEndEveryPendingDelay) {
  timer->StartSequence(timer->DisableWithDelay(0.5f));
  Seconds(0.6);
  EXPECT_FALSE(On());
  // The default run from the switch-on ended with it: the next switch-on has its full 3 s.
  effect->SetActive(true);
  Seconds(2.9);
  EXPECT_TRUE(On());
  Seconds(0.2);
  EXPECT_FALSE(On());

  effect->SetActive(true);
  timer->StartSequence(timer->DisableWithDelay(1.5f));
  InvokeByName(timer, "DeactivateObject");
  EXPECT_FALSE(On());
  effect->SetActive(true);
  Seconds(2.9);
  EXPECT_TRUE(On());  // neither the 1.5 s nor the first 3 s run survived
  Seconds(0.2);
  EXPECT_FALSE(On());
}

}  // namespace
}  // namespace ty
