/*
 * Runs the world's background services frame by frame: switching distant groups of objects off,
 * switching one object off for a while, and handing out pooled copies. Each fixture sets its
 * component up in code, and the stream and the pool stay on a switched-off object until their
 * lists are filled, because they act on them in their first active frame. Waits are measured in
 * game time, so several tests change the time scale to tell it from real time. The last test loads
 * the same components from level content instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "content_fixture.h"
#include "game/player/player.h"
#include "game/world/object_state_utility.h"
#include "game/world/pooling_system.h"
#include "game/world/world_stream.h"
#include "platform/core/asset.h"
#include "platform/scene/content.h"
#include "test_util.h"

namespace ty {
namespace {

// ---- distance streaming ----------------------------------------------------------------------

struct StreamTest : test::EngineFixture {
  Player* player = nullptr;
  GameObject* streamGo = nullptr;
  DistanceStream* stream = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    player = scene->CreateObject("Player")->AddComponent<Player>();
    streamGo = scene->CreateObject("Stream");
    streamGo->SetActive(false);  // configured before its first frame, as level content would be
    stream = streamGo->AddComponent<DistanceStream>();
  }
  // Must be called before the stream is switched on if the group is to take part in the first
  // check. The order of calls is the order in the stream's list.
  GameObject* Group(Vec3 position, bool active = true) {
    GameObject* g = scene->CreateObject("Group");
    g->transform()->SetPosition(position);
    g->SetActive(active);
    stream->worldTransforms.push_back(Ref<Transform>(g->transform()));
    return g;
  }
};

TEST_F(StreamTest, FirstCheckOnFirstFrameByDistanceAndElevation) {
  struct Case {
    const char* what;
    Vec3 position;  // of the group; the player stands at the origin
    bool startsActive, on;
  };
  // Both slanted cases keep the distance at 500 and vary only the angle. At 30 degrees the group
  // lies 433 across and 250 below the player and stays on; at 17 degrees it lies 478 across and
  // 146 below and goes off. The limit is somewhere between the two.
  const float c30 = std::cos(glm::radians(30.f)), s30 = std::sin(glm::radians(30.f));
  const float c17 = std::cos(glm::radians(17.f)), s17 = std::sin(glm::radians(17.f));
  // Distance alone keeps a group on up to and including 120. Beyond that it stays on only when the
  // player looks down on it steeply enough; a group far above the player goes off, so the
  // direction of the height difference matters. The last case shows that a check also switches
  // groups on.
  const Case cases[] = {
      {"150 m at the player's height", {150, 0, 0}, true, false},
      {"100 m at the player's height", {0, 0, -100}, true, true},
      {"exactly at view distance", {0, 0, 120}, true, true},
      {"500 m seen from 30 degrees up", {-500 * c30, -500 * s30, 0}, true, true},
      {"500 m seen from 17 degrees up", {-500 * c17, -500 * s17, 0}, true, false},
      {"player straight above", {0, -1000, 0}, true, true},
      {"group above the player, far", {0, 1000, 0}, true, false},
      {"near group that starts off", {10, 0, 0}, false, true},
  };
  std::vector<GameObject*> groups;
  for (const Case& c : cases) groups.push_back(Group(c.position, c.startsActive));
  // The empty entry goes into the stream's list only. groups keeps matching cases index by index,
  // and the entries after the gap must still be checked.
  stream->worldTransforms.insert(stream->worldTransforms.begin() + 2, Ref<Transform>());  // empty entry
  streamGo->SetActive(true);
  Frames(1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(groups[i]->ActiveSelf(), cases[i].on) << cases[i].what;
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(StreamTest, ChecksAgainOnlyAfterTheIntervalOfGameTime) {
  GameObject* g = Group({150, 0, 0});
  stream->checksPerSecond = 2;
  streamGo->SetActive(true);
  Frames(1);
  ASSERT_FALSE(g->ActiveSelf());
  // The group is now 50 m away, so the next check will switch it on, whenever that comes.
  player->transform()->SetPosition({100, 0, 0});
  Time::SetTimeScale(0.5f);  // slow motion: half a second of game time is a whole real second
  // 0.9 real seconds at half speed are 0.45 of game time, short of the 0.5 between checks. The 0.2
  // further down bring it to 0.55, past the check.
  RunFor(0.9);
  EXPECT_FALSE(g->ActiveSelf());
  RunFor(0.2);
  EXPECT_TRUE(g->ActiveSelf());
  player->transform()->SetPosition({-100, 0, 0});  // 250 m away again
  RunFor(1.1);
  EXPECT_FALSE(g->ActiveSelf());
}

TEST_F(StreamTest, DisabledStreamNeverSwitches) {
  GameObject* far = Group({500, 0, 0});
  // One group is far and on, the other near and off, so a single check would change both. Neither
  // may change.
  GameObject* nearOff = Group({5, 0, 0}, false);
  stream->enabled = false;
  streamGo->SetActive(true);
  RunFor(3);
  EXPECT_TRUE(far->ActiveSelf());
  EXPECT_FALSE(nearOff->ActiveSelf());
  EXPECT_FALSE(stream->streamSequence.Running());
}

TEST_F(StreamTest, MissingOrDestroyedPlayerLeavesGroupsAlone) {
  GameObject* far = Group({500, 0, 0});
  Destroy(player->gameObject());
  // Lets the destruction take effect before the stream looks for its player.
  Frames(1);
  streamGo->SetActive(true);
  RunFor(2.5);
  EXPECT_TRUE(far->ActiveSelf());
  EXPECT_FALSE(Log::Errors().empty());  // the missing player is an error line, not a crash
  // The checks go on in spite of the error, and a group keeps its state while there is no player
  // to measure from.
  EXPECT_TRUE(stream->streamSequence.Running());
}

TEST_F(StreamTest, DestroyedGroupIsSkipped) {
  GameObject* gone = Group({500, 0, 0});
  GameObject* far = Group({600, 0, 0});
  streamGo->SetActive(true);
  Frames(1);
  Destroy(gone);
  // The first check switched this group off. Turning it on by hand gives a later check something
  // to do, after it has passed the destroyed entry that comes earlier in the list.
  far->SetActive(true);
  RunFor(1.5);
  EXPECT_FALSE(far->ActiveSelf());
}

// ---- switching an object off for a while -------------------------------------------------------

struct StateUtilityTest : test::EngineFixture {
  ObjectStateUtility* utility = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    utility = scene->CreateObject("Utility")->AddComponent<ObjectStateUtility>();
  }
};

TEST_F(StateUtilityTest, SwitchesBackOnAfterTheGameTime) {
  ASSERT_EQ(Services::Find<ObjectStateUtility>(), utility);
  GameObject* prop = scene->CreateObject("Bomb");
  Services::Find<ObjectStateUtility>()->DisableObjectFor(prop, 10);
  EXPECT_FALSE(prop->ActiveSelf());  // at once
  Time::SetTimeScale(0.5f);
  RunFor(19, 0.1);  // 9.5 s of game time
  EXPECT_FALSE(prop->ActiveSelf());
  Time::SetTimeScale(0);  // a pause screen freezes the wait
  // Five real seconds at scale 0 add nothing to the 9.5 already waited. The 0.7 that follow at
  // full speed make 10.2, just over the 10 asked for.
  RunFor(5, 0.1);
  EXPECT_FALSE(prop->ActiveSelf());
  Time::SetTimeScale(1);
  RunFor(0.7, 0.1);
  EXPECT_TRUE(prop->ActiveSelf());
}

TEST_F(StateUtilityTest, ObjectDestroyedDuringTheWaitIsLeftAlone) {
  GameObject* prop = scene->CreateObject("Placed prop");
  GameObject* other = scene->CreateObject("Other");
  utility->DisableObjectFor(prop, 2);
  // A second wait that ends at the same time shows that the destroyed object does not keep other
  // objects from coming back.
  utility->DisableObjectFor(other, 2);
  Destroy(prop);
  RunFor(3, 0.1);
  EXPECT_TRUE(other->ActiveSelf());
  utility->DisableObjectFor(nullptr, 1);  // nothing to switch
  RunFor(1.5, 0.1);
}

// ---- pooling ---------------------------------------------------------------------------------

// A template outside any scene, freed at the end of the test.
struct Template {
  GameObject* root;
  // The root is created directly and no scene owns it, so the pool copies from it but it never
  // runs as part of the level.
  explicit Template(const std::string& key, Vec3 at = Vec3(0)) : root(new GameObject(key)) {
    root->AddComponent<PooledItem>()->key = key;
    root->transform()->SetPosition(at);
  }
  // This struct owns the root and frees it here. Pass it by reference, as Add does, since a copied
  // Template would free the same root a second time.
  ~Template() { DeleteDetachedTree(root); }
};

struct PoolTest : test::EngineFixture {
  GameObject* poolGo = nullptr;
  PoolingSystem* pool = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    poolGo = scene->CreateObject("Pool");
    // The pool stands away from the origin, and one test also moves its template. A copy found at
    // world position zero has then taken over neither place.
    poolGo->transform()->SetPosition({5, 5, 5});
    poolGo->SetActive(false);
    pool = poolGo->AddComponent<PoolingSystem>();
  }
  // Only entries added before Run() count, because the copies are made when the pool object first
  // becomes active.
  void Add(const Template& t, int amount) { pool->objectsToSpawn.push_back({Ref<GameObject>(t.root), amount}); }
  void Run() {
    poolGo->SetActive(true);
    Frames(1);
  }
};

TEST_F(PoolTest, FourthRequestFindsNoneUntilACopyIsSwitchedOff) {
  Template boom("BigExplosion", {7, 8, 9});
  Add(boom, 3);
  Run();
  ASSERT_EQ(Services::Find<PoolingSystem>(), pool);
  ASSERT_EQ(pool->pooledObjects.size(), 3u);
  for (auto& copy : pool->pooledObjects) {
    EXPECT_FALSE(copy->ActiveSelf());
    EXPECT_EQ(copy->transform()->Parent(), poolGo->transform());
    EXPECT_EQ(copy->transform()->Position(), Vec3(0));
  }
  std::vector<GameObject*> got;
  // Each copy has to be switched on before the next request. Being handed out does not mark it as
  // taken, so the same one would be returned again.
  for (int i = 0; i < 3; ++i) {
    GameObject* g = Services::Find<PoolingSystem>()->GetObject("BigExplosion");
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->ActiveSelf());  // handed out still off: the caller switches it on
    g->SetActive(true);
    got.push_back(g);
  }
  EXPECT_NE(got[0], got[1]);
  EXPECT_NE(got[1], got[2]);
  EXPECT_NE(got[0], got[2]);
  EXPECT_EQ(pool->GetObject("BigExplosion"), nullptr);
  got[1]->transform()->SetPosition({40, 0, 2});
  got[1]->SetActive(false);  // the effect switches itself off: back in the pool
  Frames(1);
  GameObject* again = pool->GetObject("BigExplosion");
  // The only copy that is off is the one returned. It is not reset: the caller gets it where it
  // was left and has to place it.
  EXPECT_EQ(again, got[1]);
  EXPECT_EQ(again->transform()->Position(), Vec3(40, 0, 2));  // at its last position
  EXPECT_EQ(pool->pooledObjects.size(), 3u);                  // never grows
}

TEST_F(PoolTest, CopiesAreFoundOnlyByTheirOwnExactKey) {
  Template smoke("Smoke"), boom("BigExplosion");
  Add(smoke, 2);
  Add(boom, 1);
  Run();
  ASSERT_EQ(pool->pooledObjects.size(), 3u);
  // Copies lie in the list in the order of the entries, Smoke at 0 and 1 and BigExplosion at 2,
  // and a request returns the first free one with its key.
  EXPECT_EQ(pool->GetObject("BigExplosion"), pool->pooledObjects[2].Get());
  EXPECT_EQ(pool->GetObject("Smoke"), pool->pooledObjects[0].Get());
  pool->pooledObjects[0]->SetActive(true);
  EXPECT_EQ(pool->GetObject("Smoke"), pool->pooledObjects[1].Get());
  for (const char* key : {"bigexplosion", "Big Explosion", "", "Spark"})
    EXPECT_EQ(pool->GetObject(key), nullptr) << key;
}

TEST_F(PoolTest, FreeMeansOffInTheHierarchy) {
  Template boom("BigExplosion");
  Add(boom, 1);
  Run();
  // Off in the hierarchy is what counts: a copy that is on but under a switched-off parent is free.
  GameObject* holder = scene->CreateObject("Holder");
  GameObject* copy = pool->pooledObjects[0].Get();
  copy->transform()->SetParent(holder->transform());
  // The copy is on and so is its new parent, so it counts as in use. Switching off the holder
  // alone frees it again, with the copy's own switch untouched.
  copy->SetActive(true);
  EXPECT_EQ(pool->GetObject("BigExplosion"), nullptr);
  holder->SetActive(false);
  EXPECT_EQ(pool->GetObject("BigExplosion"), copy);
}

TEST_F(PoolTest, BrokenEntriesAndLostCopiesAreSkipped) {
  Template boom("BigExplosion");
  GameObject* bare = new GameObject("NoKey");  // a template without its PooledItem
  // The empty entry asks for three copies and yields none. The template without a key still yields
  // its one, which takes index 0 and cannot be found by key, so the total is 0 + 1 + 2 = 3 and the
  // explosions sit at 1 and 2.
  pool->objectsToSpawn.push_back({Ref<GameObject>(), 3});
  pool->objectsToSpawn.push_back({Ref<GameObject>(bare), 1});
  Add(boom, 2);
  Run();
  EXPECT_FALSE(Log::Errors().empty());  // the empty entry is reported
  ASSERT_EQ(pool->pooledObjects.size(), 3u);
  EXPECT_EQ(pool->GetObject("BigExplosion"), pool->pooledObjects[1].Get());
  Destroy(pool->pooledObjects[1].Get());  // something destroyed a copy during play
  Frames(1);
  EXPECT_EQ(pool->GetObject("BigExplosion"), pool->pooledObjects[2].Get());
  // No Template wraps this object, so the test has to free it itself.
  DeleteDetachedTree(bare);
}

TEST_F(PoolTest, FirstLivePoolWinsAndADestroyedOneCountsAsNone) {
  Run();
  GameObject* secondGo = scene->CreateObject("Second pool");
  secondGo->AddComponent<PoolingSystem>();
  EXPECT_EQ(Services::Find<PoolingSystem>(), pool);
  // Replacing the scene destroys both pools, after which the lookup must come back empty and not
  // with a stale pointer. The fixture's pool and poolGo must not be used from here on.
  engine.SetScene(std::make_unique<Scene>("reloaded"));
  EXPECT_FALSE(Services::Find<PoolingSystem>());
  auto* fresh = engine.ActiveScene()->CreateObject("Pool")->AddComponent<PoolingSystem>();
  EXPECT_EQ(Services::Find<PoolingSystem>(), fresh);
}

// ---- level content ---------------------------------------------------------------------------

using WorldContentTest = test::TempContentFixture;

TEST_F(WorldContentTest, FieldsLoadFromLevelContent) {
  dir.Write("templates/big_explosion.json", R"({"object": {"name": "Big Explosion", "components": [
      {"type": "PooledItem", "fields": {"key": "BigExplosion"}}]}})");
  // "#far" refers to an object by its id in the same scene, and "@" with a path refers to a
  // template file, which is written first so that it exists when the scene loads.
  dir.Write("scenes/s.json", R"({"scene": "S", "objects": [
      {"name": "Player", "components": [{"type": "Player"}]},
      {"id": "far", "name": "Far houses", "position": [300, 0, 0]},
      {"name": "World", "components": [
        {"type": "DistanceStream", "fields": {"worldTransforms": ["#far"], "viewDistance": 400,
                                              "checksPerSecond": 2, "enabled": true}},
        {"type": "ObjectStateUtility"},
        {"type": "PoolingSystem", "fields": {"objectsToSpawn": [
          {"objectToSpawn": "@templates/big_explosion.json", "amountToSpawn": 2}]}}]}
  ]})");
  std::vector<std::string> errors;
  auto s = LoadSceneFile("scenes/s.json", 1, &errors);
  ASSERT_NE(s, nullptr);
  // The message is evaluated only when the assertion fails, so errors[0] is not read while the
  // list is empty.
  ASSERT_TRUE(errors.empty()) << errors[0];
  engine.SetScene(std::move(s));
  Frames(1);
  auto* stream = engine.ActiveScene()->Find("World")->GetComponent<DistanceStream>();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->viewDistance, 400);
  EXPECT_EQ(stream->checksPerSecond, 2);
  // The houses stand 300 m from the player, beyond the 120 that applies without the field but
  // within the 400 given here. They stay on only if the loaded value is really used.
  EXPECT_TRUE(engine.ActiveScene()->Find("Far houses")->ActiveSelf());
  ASSERT_TRUE(Services::Find<PoolingSystem>());
  EXPECT_EQ(Services::Find<PoolingSystem>()->pooledObjects.size(), 2u);
  EXPECT_NE(Services::Find<PoolingSystem>()->GetObject("BigExplosion"), nullptr);
  EXPECT_TRUE(Services::Find<ObjectStateUtility>());
}

}  // namespace
}  // namespace ty
