/*
 * Checks when the engine calls a component's hooks, and how objects are destroyed, timed, looked
 * up and parented. Probe writes its label and the hook's name to the shared g_log, and Only picks
 * out one label's entries, so other probes don't disturb a comparison. Adding a component to an
 * active object runs Awake and OnEnable at once, so a label needed in those entries goes into
 * g_nextLabel first. Under an inactive parent or in a scene not yet set, it can be given
 * afterwards. The log outlives a test, so tests that read it clear it first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "test_util.h"

namespace ty {
namespace {

std::vector<std::string> g_log;
std::string g_nextLabel = "p";  // the label the next probe is made with (hooks may run on AddComponent)

class Probe : public Component {
  TY_OBJECT(Probe)
 public:
  // The label is taken at construction, since Awake may already log before AddComponent returns to
  // the caller.
  Probe() : label(g_nextLabel) {}
  std::string label;
  void Awake() override { g_log.push_back(label + ".Awake"); }
  void OnEnable() override { g_log.push_back(label + ".OnEnable"); }
  void Start() override { g_log.push_back(label + ".Start"); }
  void FixedUpdate() override { g_log.push_back(label + ".FixedUpdate"); }
  void Update() override { g_log.push_back(label + ".Update"); }
  void LateUpdate() override { g_log.push_back(label + ".LateUpdate"); }
  void OnDisable() override { g_log.push_back(label + ".OnDisable"); }
  void OnDestroy() override { g_log.push_back(label + ".OnDestroy"); }
};

// Adds a sibling while updating: the newcomer must start before its first Update, next frame.
class Spawner : public Component {
  TY_OBJECT(Spawner)
 public:
  bool done = false;
  void Update() override {
    if (done) return;
    done = true;
    // Set before AddComponent, whose hooks log at once, and put back afterwards so that later
    // probes get the usual label.
    g_nextLabel = "late";
    gameObject()->GetScene()->CreateObject("late")->AddComponent<Probe>();
    g_nextLabel = "p";
  }
};

}  // namespace
TY_REGISTER(Probe) {
  t.Base<Component>();
  t.Field("label", &Probe::label);
}
TY_REGISTER(Spawner) { t.Base<Component>(); }

namespace {

using LifecycleTest = test::EngineFixture;

// Keeps the entries that begin with the label and a dot, in order, and cuts that part off: for
// "a", "a.Awake" gives "Awake". The dot keeps a label such as "ab" from matching "a".
std::vector<std::string> Only(const std::string& label) {
  std::vector<std::string> out;
  for (auto& s : g_log)
    if (s.rfind(label + ".", 0) == 0) out.push_back(s.substr(label.size() + 1));
  return out;
}

TEST_F(LifecycleTest, HooksRunInFrameOrder) {
  g_log.clear();
  g_nextLabel = "a";
  scene->CreateObject("a")->AddComponent<Probe>();
  g_nextLabel = "p";
  // 1/30 s at time scale 1 holds one whole 0.02 s step, with the remainder carried.
  engine.Frame(1.0 / 30.0);
  EXPECT_EQ(Only("a"), (std::vector<std::string>{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
  g_log.clear();
  engine.Frame(1.0 / 30.0);  // 0.0133 carried + 0.0333 = two steps
  // The 0.0467 s at hand hold two 0.02 s steps and leave about 0.0067. Awake, OnEnable and Start
  // do not come again.
  EXPECT_EQ(Only("a"), (std::vector<std::string>{"FixedUpdate", "FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(LifecycleTest, SceneActivationWakesEveryoneBeforeEnabling) {
  g_log.clear();
  auto s = std::make_unique<Scene>("two");
  // The scene is not running yet, so adding the probe calls no hook and the label can still be
  // changed.
  s->CreateObject("x")->AddComponent<Probe>()->label = "x";
  s->CreateObject("y")->AddComponent<Probe>()->label = "y";
  engine.SetScene(std::move(s));
  // Guards the fixed indexes below. The hooks come in two passes over the whole scene, so an
  // OnEnable can count on every other component being awake.
  ASSERT_GE(g_log.size(), 4u);
  EXPECT_EQ(g_log[0], "x.Awake");
  EXPECT_EQ(g_log[1], "y.Awake");
  EXPECT_EQ(g_log[2], "x.OnEnable");
  EXPECT_EQ(g_log[3], "y.OnEnable");
}

TEST_F(LifecycleTest, InactiveParentKeepsChildAsleepUntilActivated) {
  g_log.clear();
  auto* parent = scene->CreateObject("parent");
  // Switched off before the child gets its probe; otherwise Awake would run inside AddComponent
  // under the wrong label.
  parent->SetActive(false);
  auto* child = scene->CreateObject("child", parent->transform());
  child->AddComponent<Probe>()->label = "c";
  Frames(2);
  EXPECT_TRUE(Only("c").empty());
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_FALSE(child->ActiveInHierarchy());
  parent->SetActive(true);
  // Read without a frame in between: SetActive itself runs these hooks, while Start waits for a
  // frame.
  EXPECT_EQ(Only("c"), (std::vector<std::string>{"Awake", "OnEnable"}));
  parent->SetActive(false);
  EXPECT_EQ(Only("c").back(), "OnDisable");
}

TEST_F(LifecycleTest, DisabledComponentWakesButDoesNotRun) {
  g_log.clear();
  auto* go = scene->CreateObject("d");
  g_nextLabel = "d";
  auto* p = go->AddComponent<Probe>();
  g_nextLabel = "p";
  EXPECT_EQ(Only("d"), (std::vector<std::string>{"Awake", "OnEnable"}));
  // Disabled before any frame has run, so Start is still owed and comes only after the component
  // is enabled again.
  p->SetEnabled(false);
  g_log.clear();
  Frames(2);
  EXPECT_TRUE(Only("d").empty());
  p->SetEnabled(true);
  Frames(1);
  auto d = Only("d");
  // One frame may or may not hold a physics step, so only the first two entries and the last are
  // fixed.
  ASSERT_GE(d.size(), 3u);
  EXPECT_EQ(d[0], "OnEnable");
  EXPECT_EQ(d[1], "Start");
  EXPECT_EQ(d.back(), "LateUpdate");
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
  auto* go = scene->CreateObject("doomed");
  auto* child = scene->CreateObject("kid", go->transform());
  auto* p = child->AddComponent<Probe>();
  p->label = "k";
  Frames(1);
  // The Refs turn false once their objects are freed. The plain pointers must not be used after
  // that frame.
  Ref<GameObject> ref(go);
  Ref<Probe> pref(p);
  g_log.clear();
  Destroy(go);
  EXPECT_TRUE(ref);  // still there until the frame ends
  EXPECT_TRUE(g_log.empty());
  Frames(1);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(pref);
  auto k = Only("k");
  // Only the last two entries are compared, since the frame may log other hooks before the object
  // goes.
  ASSERT_GE(k.size(), 2u);
  EXPECT_EQ(k[k.size() - 2], "OnDisable");
  EXPECT_EQ(k.back(), "OnDestroy");
  EXPECT_EQ(scene->Find("kid"), nullptr);
}

TEST_F(LifecycleTest, DelayedDestroyWaitsScaledTime) {
  auto* go = scene->CreateObject("later");
  Ref<GameObject> ref(go);
  Destroy(go, 0.5f);
  RunFor(0.4);
  EXPECT_TRUE(ref);
  RunFor(0.2);
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsBeforeItsFirstUpdate) {
  g_log.clear();
  scene->CreateObject("spawner")->AddComponent<Spawner>();
  Frames(1);
  // The newcomer was made in the middle of the frame's updates, yet it gets neither Update nor
  // LateUpdate in that frame.
  EXPECT_EQ(Only("late"), (std::vector<std::string>{"Awake", "OnEnable"}));
  Frames(1);
  auto late = Only("late");
  ASSERT_GE(late.size(), 4u);
  EXPECT_EQ(late[2], "Start");
}

TEST_F(LifecycleTest, TimeScaleZeroRunsNoPhysicsSteps) {
  g_log.clear();
  scene->CreateObject("f")->AddComponent<Probe>()->label = "f";
  // Frames still pass, but at scale 0 no scaled time builds up from which a step could be taken.
  Time::SetTimeScale(0);
  Frames(10);
  for (auto& s : Only("f")) EXPECT_NE(s, "FixedUpdate");
  Time::SetTimeScale(1);
}

TEST_F(LifecycleTest, FrameDeltaIsCappedAtAThirdOfASecond) {
  engine.Frame(5.0);
  EXPECT_NEAR(Time::DeltaTime(), 1.f / 3.f, 1e-6);
  EXPECT_NEAR(Time::UnscaledDeltaTime(), 1.f / 3.f, 1e-6);
  Time::SetTimeScale(0.5f);
  // Below the cap only the scale counts: 0.1 * 0.5 = 0.05.
  engine.Frame(0.1);
  EXPECT_NEAR(Time::DeltaTime(), 0.05f, 1e-6);
  Time::SetTimeScale(1);
}

TEST_F(LifecycleTest, FindersAndComponentLookups) {
  auto* root = scene->CreateObject("root");
  auto* mid = scene->CreateObject("mid", root->transform());
  auto* leaf = scene->CreateObject("leaf", mid->transform());
  leaf->SetTag("Player");
  auto* p = leaf->AddComponent<Probe>();
  EXPECT_EQ(root->transform()->Find("mid/leaf"), leaf->transform());
  EXPECT_EQ(root->transform()->FindDeep("leaf"), leaf->transform());
  EXPECT_EQ(root->GetComponentInChildren<Probe>(), p);
  // The search upwards begins with the object itself, so the leaf's own transform is found before
  // its parent's.
  EXPECT_EQ(leaf->GetComponentInParent<Transform>(), leaf->transform());
  EXPECT_EQ(scene->FindWithTag("Player"), leaf);
  // The leaf's own flag stays on. An inactive object above it is enough to hide it from lookups
  // that don't ask for inactive ones.
  mid->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Probe>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Probe>(true), p);
  EXPECT_EQ(scene->FindWithTag("Player"), nullptr);
}

TEST_F(LifecycleTest, WorldPoseFollowsParents) {
  auto* a = scene->CreateObject("a");
  auto* b = scene->CreateObject("b", a->transform());
  a->transform()->SetPosition({10, 0, 0});
  // A yaw of 90 degrees turns +Z into +X, so one unit ahead of a at x = 10 is x = 11.
  a->transform()->SetRotation(Euler(0, 90, 0));
  b->transform()->SetLocalPosition({0, 0, 1});  // a metre ahead of a, which faces +X
  Vec3 p = b->transform()->Position();
  EXPECT_NEAR(p.x, 11, 1e-4);
  EXPECT_NEAR(p.z, 0, 1e-4);
  b->transform()->SetParent(nullptr);  // keeps the world pose
  EXPECT_NEAR(b->transform()->Position().x, 11, 1e-4);
  EXPECT_NEAR(b->transform()->EulerAnglesWorld().y, 90, 1e-3);
}

}  // namespace
}  // namespace ty

namespace ty {
namespace {

class SpawnAndKill : public Component {
  TY_OBJECT(SpawnAndKill)
 public:
  bool done = false;
  void Update() override {
    if (done) return;
    done = true;
    g_nextLabel = "gone";
    GameObject* go = gameObject()->GetScene()->CreateObject("gone");
    go->AddComponent<Probe>();
    g_nextLabel = "p";
    Destroy(go);  // freed at the end of this frame, before it ever started
  }
};

}  // namespace
TY_REGISTER(SpawnAndKill) { t.Base<Component>(); }
namespace {

TEST_F(LifecycleTest, DestroyedBeforeItsFirstFrameNeverStarts) {
  g_log.clear();
  scene->CreateObject("spawner")->AddComponent<SpawnAndKill>();
  // The first frame makes and frees the object; the other two show that nothing follows. OnDisable
  // and OnDestroy still come, to match the Awake and OnEnable that ran.
  Frames(3);
  EXPECT_EQ(Only("gone"), (std::vector<std::string>{"Awake", "OnEnable", "OnDisable", "OnDestroy"}));
}

}  // namespace
}  // namespace ty
