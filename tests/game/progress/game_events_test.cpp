/*
 * Tests the channels through which parts of the game signal each other: a raise calls the
 * listeners in the order they were added and hands them the channel itself, which carries a score.
 * Probe components write each call to a shared log, and the tests compare that log with the exact
 * expected sequence. The cases cover removal, changes and nested raises while a raise is running,
 * and listeners whose component or scene is gone. The last tests load channels as content assets
 * and raise one through a reference by name.
 */
#include "game/shared/game_events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/events.h"
#include "platform/scene/content.h"
#include "test_util.h"

namespace ty {
namespace {

// Shared by all probes and by Note, so it shows the order of calls across listeners. SetUp clears
// it, as it outlives each test.
std::vector<std::string> g_log;

// A scene component that listens to a channel from its first frame, as the game's listeners do.
class ChannelProbe : public Component {
  TY_OBJECT(ChannelProbe)
 public:
  Ref<GameEvent> channel;
  std::string label = "probe";
  void Start() override {
    // A probe without a channel adds nothing by itself, which lets a test choose its listeners by
    // hand.
    if (channel) channel->Event().AddListener(this, &ChannelProbe::OnRaised);
  }
  // Logs the score as read during the call, so "a:3" shows both who was called and what the
  // channel carried.
  void OnRaised(GameEvent* e) { g_log.push_back(label + ":" + std::to_string(e->Score())); }
  void OnOther(GameEvent*) { g_log.push_back(label + ".other"); }
};

// Raises its channel while it is being destroyed (a prop letting go of the player on unload).
class RaiseOnDestroy : public Component {
  TY_OBJECT(RaiseOnDestroy)
 public:
  Ref<GameEvent> channel;
  void OnDestroy() override {
    // By this time the scene is already going down, so the raise can meet listeners that belong to
    // the same dying scene.
    if (channel) channel->InvokeEvent();
  }
};

// Something the level content wires to a channel, like a button's click.
class ContentRaiser : public Component {
  TY_OBJECT(ContentRaiser)
 public:
  ContentEvent onUse;
};

}  // namespace

// Registers the fields under the names that content uses for them.
TY_REGISTER(ChannelProbe) {
  t.Base<Component>();
  t.Field("channel", &ChannelProbe::channel);
  t.Field("label", &ChannelProbe::label);
}
// Its channel is set in code only, so no field is registered.
TY_REGISTER(RaiseOnDestroy) { t.Base<Component>(); }
TY_REGISTER(ContentRaiser) {
  t.Base<Component>();
  t.Field("onUse", &ContentRaiser::onUse);
}

namespace {

// The channel belongs to the fixture and not to the scene, so it is still there, with its listener
// list, after the scene is replaced.
struct ChannelTest : test::EngineFixture {
  GameEvent channel;
  void SetUp() override {
    EngineFixture::SetUp();
    g_log.clear();
  }
  // The channel is set after AddComponent but before the next frame, in which Start reads it. A
  // test that passes one must therefore run a frame before raising.
  ChannelProbe* Probe(const std::string& label, GameEvent* ch = nullptr) {
    auto* p = scene->CreateObject(label)->AddComponent<ChannelProbe>();
    p->label = label;
    p->channel = Ref<GameEvent>(ch);
    return p;
  }
  void Note(const std::string& s) { g_log.push_back(s); }
};

TEST_F(ChannelTest, RaiseCallsEveryListenerInOrderWithTheChannelItself) {
  channel.InvokeEvent();  // nobody listens: nothing happens
  GameEvent twin;         // same content, another channel
  std::vector<GameEvent*> seen;
  auto* a = Probe("a", &channel);
  auto* b = Probe("b", &channel);
  Frames(1);  // the probes add their listeners on their first frame
  channel.Event().AddListener(&twin, [&](GameEvent* e) { seen.push_back(e); });
  // Added through b's reference but with a as the owner: it lands on the same channel, after the
  // two probes' own listeners.
  b->channel->Event().AddListener(a, &ChannelProbe::OnOther);

  channel.SetScore(3);
  channel.Event().Raise(&channel);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a:3", "b:3", "a.other"}));
  EXPECT_EQ(seen, std::vector<GameEvent*>{&channel});
  twin.InvokeEvent();
  EXPECT_EQ(seen.size(), 1u) << "the twin channel has no listeners";
}

TEST_F(ChannelTest, ScoreKeepsTheLastValueSet) {
  Probe("p", &channel);
  Frames(1);
  channel.SetScore(7);
  channel.InvokeEvent();
  channel.InvokeEvent();  // a raiser that sets nothing passes the previous score on
  EXPECT_EQ(g_log, (std::vector<std::string>{"p:7", "p:7"}));
  EXPECT_EQ(channel.Score(), 7);
}

// Removal matches owner and method together: a loses both of its OnRaised entries in one call but
// keeps OnOther, and b keeps its own OnRaised.
TEST_F(ChannelTest, RemovingTakesOutEveryListenerOfThatOwnerAndOperation) {
  auto* a = Probe("a");
  auto* b = Probe("b");
  auto& ev = channel.Event();
  ev.AddListener(a, &ChannelProbe::OnRaised);
  ev.AddListener(a, &ChannelProbe::OnOther);
  ev.AddListener(a, &ChannelProbe::OnRaised);
  ev.AddListener(b, &ChannelProbe::OnRaised);
  // A plain function has no method to match, so the returned id is the way to remove it.
  int id = ev.AddListener(nullptr, [this](GameEvent*) { Note("fn"); });

  ev.RemoveListener(a, &ChannelProbe::OnRaised);
  ev.RemoveListener(a, &ChannelProbe::OnRaised);  // no longer there: nothing happens
  ev.RemoveListener(b, &ChannelProbe::OnOther);   // never added: nothing happens
  channel.InvokeEvent();
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.other", "b:0", "fn"}));

  g_log.clear();
  ev.RemoveListener(id);
  channel.InvokeEvent();
  EXPECT_EQ(g_log, (std::vector<std::string>{"a.other", "b:0"}));
}

// The first listener removes one and adds another in the middle of a raise. The running raise
// still calls the removed one and not the added one; the next does the reverse.
TEST_F(ChannelTest, ListenersAddedOrRemovedDuringARaiseCountFromTheNextRaise) {
  auto* victim = Probe("victim");
  auto* late = Probe("late");
  auto& ev = channel.Event();
  bool changed = false;
  ev.AddListener(nullptr, [&](GameEvent*) {
    Note("first");
    // Makes the change once, so the second raise shows its result without adding the late listener
    // again.
    if (changed) return;
    changed = true;
    ev.RemoveListener(victim, &ChannelProbe::OnRaised);
    ev.AddListener(late, &ChannelProbe::OnRaised);
  });
  ev.AddListener(victim, &ChannelProbe::OnRaised);

  channel.InvokeEvent();
  EXPECT_EQ(g_log, (std::vector<std::string>{"first", "victim:0"}));
  g_log.clear();
  channel.InvokeEvent();
  EXPECT_EQ(g_log, (std::vector<std::string>{"first", "late:0"}));
}

// Traced: outer0 raises the other channel, then its own again. That inner raise runs outer1,
// second and added to the end before "back" is noted. The outer raise then goes on with second and
// stops, since "added" came after it began.
TEST_F(ChannelTest, RaisesInsideARaiseCompleteInPlace) {
  GameEvent other;
  auto& ev = channel.Event();
  int depth = 0;
  ev.AddListener(nullptr, [&](GameEvent*) {
    Note("outer" + std::to_string(depth));
    // Only the first call goes on to raise; without this stop the listener would raise its own
    // channel without end.
    if (depth++ > 0) return;
    ev.AddListener(nullptr, [this](GameEvent*) { Note("added"); });
    other.InvokeEvent();
    channel.InvokeEvent();  // a new raise of the same channel: it sees the listener just added
    Note("back");
  });
  ev.AddListener(nullptr, [this](GameEvent*) { Note("second"); });
  other.Event().AddListener(nullptr, [this](GameEvent*) { Note("other"); });

  channel.InvokeEvent();
  EXPECT_EQ(g_log, (std::vector<std::string>{"outer0", "other", "outer1", "second", "added", "back", "second"}));
}

TEST_F(ChannelTest, ListenersOfDestroyedComponentsAreSkippedAndDropped) {
  auto* gone = Probe("gone", &channel);
  Probe("kept", &channel);
  Frames(1);
  Destroy(gone->gameObject());
  channel.InvokeEvent();  // destroying completes at the end of the frame
  Frames(1);
  channel.InvokeEvent();
  EXPECT_EQ(g_log, (std::vector<std::string>{"gone:0", "kept:0", "kept:0"}));
  // The dead listener has been taken out of the list as well, not just passed over on each raise.
  EXPECT_EQ(channel.Event().ListenerCount(), 1u);
}

// Tearing down the old scene raises the channel once. The probe in that scene must stay silent,
// while the listener owned by an asset outside the scene is called, so its count is 1 after the
// reload and 2 after the raise that follows.
TEST_F(ChannelTest, AfterAReloadOnlyTheNewSceneListensEachOnce) {
  GameEvent owningAsset;
  int assetCalls = 0;
  channel.Event().AddListener(&owningAsset, [&](GameEvent*) { ++assetCalls; });
  // The old scene: a listener, and a component that raises the channel while the scene is torn down.
  Probe("old", &channel);
  scene->CreateObject("raiser")->AddComponent<RaiseOnDestroy>()->channel = Ref<GameEvent>(&channel);
  Frames(1);

  engine.SetScene(std::make_unique<Scene>("reloaded"));
  EXPECT_EQ(g_log, std::vector<std::string>{}) << "a torn-down scene's listener was called";
  EXPECT_EQ(assetCalls, 1);
  // The fixture still points to the replaced scene, and Probe creates its objects through this
  // pointer.
  scene = engine.ActiveScene();
  Probe("new", &channel);
  Frames(1);
  channel.InvokeEvent();
  EXPECT_EQ(g_log, std::vector<std::string>{"new:0"});
  EXPECT_EQ(assetCalls, 2);
}

struct ChannelContentTest : ChannelTest {
  void SetUp() override {
    ChannelTest::SetUp();
    AssetDatabase::Get();  // resolves "@assets/..." references from here on
  }
  // Empties the database after each test, so that the next one does not start with this one's
  // loaded assets.
  void TearDown() override { AssetDatabase::Get().Clear(); }
};

// Goes through the whole folder, so a new channel file is tested without being listed here.
// Comparing pointers shows that no two files share one channel, which would mix up their
// listeners.
TEST_F(ChannelContentTest, EveryChannelAssetLoadsCleanAndIsItsOwnChannel) {
  namespace fs = std::filesystem;
  std::vector<DataAsset*> loaded;
  for (auto& f : fs::directory_iterator(fs::path(ContentRoot()) / "assets/channels")) {
    std::string rel = "assets/channels/" + f.path().filename().string();
    std::vector<std::string> errors;
    DataAsset* a = AssetDatabase::Get().LoadAsset(rel, &errors);
    // The message after << is built only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << rel << ": " << errors.front();
    ASSERT_NE(a, nullptr) << rel;
    for (DataAsset* other : loaded) EXPECT_NE(a, other) << rel;
    loaded.push_back(a);
  }
  auto& db = AssetDatabase::Get();
  // Loading by type also checks the kind of channel: these two carry their own event types, while
  // those in the list below are plain GameEvents.
  EXPECT_NE(db.Load<AmountChangeEvent>("assets/channels/coins_amount_changed.json"), nullptr);
  EXPECT_NE(db.Load<GpdrConsentChangedEvent>("assets/channels/gpdr_consent_changed.json"), nullptr);
  for (const char* name : {"mount_mounted", "mount_unmounted", "cannon_fired", "air_score_finished", "air_score_combo",
                           "ragdoll_fall", "prop_placed"})
    EXPECT_NE(db.Load<GameEvent>(std::string("assets/channels/") + name + ".json"), nullptr) << name;
}

TEST_F(ChannelContentTest, LevelContentRaisesAChannelByName) {
  nlohmann::json desc = {
      {"name", "Button"},
      {"components",
       {{{"type", "ContentRaiser"},
         {"fields", {{"onUse", {{{"target", "@assets/channels/cannon_fired.json"}, {"method", "InvokeEvent"}}}}}}}}}};
  LoadContext ctx;
  ctx.file = "inline";
  GameObject* go = BuildObject(desc, scene, nullptr, ctx, "");
  // Has to run before the errors are checked, so that those from the postponed work are seen too.
  ctx.RunDeferred();
  ASSERT_TRUE(ctx.errors.empty()) << ctx.errors.front();
  // The database returns the same object that the button's reference points to; the listener added
  // here would otherwise hear nothing.
  auto* fired = AssetDatabase::Get().Load<GameEvent>("assets/channels/cannon_fired.json");
  ASSERT_NE(fired, nullptr);
  std::vector<GameEvent*> seen;
  fired->Event().AddListener(nullptr, [&](GameEvent* e) { seen.push_back(e); });
  go->GetComponent<ContentRaiser>()->onUse.Invoke();
  EXPECT_EQ(seen, std::vector<GameEvent*>{fired});
}

}  // namespace
}  // namespace ty
