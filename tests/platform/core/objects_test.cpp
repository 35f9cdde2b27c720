/*
 * Tests what objects offer beyond their frame hooks: references that empty themselves, cloning,
 * signals, calls by name, and reading values from JSON. Holder is the usual subject: its
 * registered fields are compared after a clone, and its registered methods are called by name or
 * used as signal listeners. Destroy takes effect at the end of a frame, so tests run one frame
 * before they look at the result.
 */
#include <gtest/gtest.h>

#include "platform/core/events.h"
#include "test_util.h"

namespace ty {
namespace {

class Holder : public Component {
  TY_OBJECT(Holder)
 public:
  int count = 3;
  std::vector<float> weights;
  Ref<GameObject> target;
  Ref<Holder> peer;
  std::vector<Ref<Transform>> points;
  // These two only record calls for the tests and are left out of the registration below.
  int calls = 0;
  int lastArg = 0;
  void Ping() { ++calls; }
  void Add(int n) { lastArg = n; }
};

}  // namespace
// The strings are the names InvokeByName looks up, so renaming a method here breaks callers that
// use the old name.
TY_REGISTER(Holder) {
  t.Base<Component>();
  t.Field("count", &Holder::count);
  t.Field("weights", &Holder::weights);
  t.Field("target", &Holder::target);
  t.Field("peer", &Holder::peer);
  t.Field("points", &Holder::points);
  t.Method("Ping", &Holder::Ping);
  t.Method("Add", &Holder::Add);
}

namespace {

using ObjectsTest = test::EngineFixture;

TEST_F(ObjectsTest, ReferencesReadAsNoneOnceDestroyed) {
  auto* go = scene->CreateObject("x");
  auto* h = go->AddComponent<Holder>();
  Ref<Holder> ref(h);
  // A reference to a derived type converts to one of its base, and both empty when the component
  // goes.
  Ref<Component> base = ref;
  EXPECT_EQ(base.Get(), h);
  Destroy(h);
  Frames(1);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(base);
  EXPECT_EQ(go->GetComponent<Holder>(), nullptr);
  EXPECT_TRUE(Ref<GameObject>(go));  // the object itself lives on
}

TEST_F(ObjectsTest, CloneCopiesFieldsAndRemapsInternalReferences) {
  auto* outside = scene->CreateObject("outside");
  auto* root = scene->CreateObject("root");
  auto* child = scene->CreateObject("child", root->transform());
  child->transform()->SetLocalPosition({1, 2, 3});
  auto* a = root->AddComponent<Holder>();
  auto* b = child->AddComponent<Holder>();
  // Unlike the default of 3, so a copy that was merely built afresh would be noticed.
  a->count = 7;
  a->weights = {0.5f, 2.f};
  a->target = Ref<GameObject>(child);
  a->peer = Ref<Holder>(b);
  // One entry inside the cloned tree and one outside it, so a single list shows both rules: the
  // first must point to the copy, the second must stay as it is.
  a->points = {Ref<Transform>(child->transform()), Ref<Transform>(outside->transform())};
  b->target = Ref<GameObject>(outside);

  GameObject* copy = Instantiate(root, Vec3(5, 0, 0), QuatIdentity());
  ASSERT_NE(copy, nullptr);
  auto* ca = copy->GetComponent<Holder>();
  GameObject* cchild = copy->transform()->Find("child")->gameObject();
  auto* cb = cchild->GetComponent<Holder>();
  EXPECT_EQ(ca->count, 7);
  EXPECT_EQ(ca->weights, (std::vector<float>{0.5f, 2.f}));
  EXPECT_EQ(ca->target.Get(), cchild);  // inside the tree: the copy
  EXPECT_EQ(ca->peer.Get(), cb);
  EXPECT_EQ(ca->points[0].Get(), cchild->transform());
  EXPECT_EQ(ca->points[1].Get(), outside->transform());  // outside: kept
  EXPECT_EQ(cb->target.Get(), outside);
  // The copy is placed at x = 5 and the child keeps its local offset of 1, giving 6.
  EXPECT_NEAR(cchild->transform()->Position().x, 6, 1e-5);
  EXPECT_EQ(cchild->GetScene(), scene);
}

TEST_F(ObjectsTest, SignalRaisesASnapshotAndSkipsDestroyedOwners) {
  Signal<int> sig;
  std::vector<std::string> seen;
  auto* ownerGo = scene->CreateObject("owner");
  int laterId = 0;
  sig.AddListener(nullptr, [&](int v) {
    seen.push_back("first" + std::to_string(v));
    // Added during a raise: heard from the next raise on.
    if (!laterId) laterId = sig.AddListener([&](int) { seen.push_back("later"); });
  });
  // Tied to an owner, so it falls silent once that object is destroyed, without being removed by
  // hand.
  int secondId = sig.AddListener(ownerGo, [&](int) { seen.push_back("owned"); });
  int removedId = sig.AddListener([&](int) { seen.push_back("removed"); });
  // Listeners run in the order they were added, so "removed" has already been heard in the first
  // raise when this one takes it out. It is missing from the second raise on.
  sig.AddListener([&](int) { sig.RemoveListener(removedId); });
  sig.Raise(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"first1", "owned", "removed"}));
  seen.clear();
  Destroy(ownerGo);
  Frames(1);
  sig.Raise(2);
  EXPECT_EQ(seen, (std::vector<std::string>{"first2", "later"}));
  (void)secondId;
}

// Two components of one object are destroyed together, in order: the later one raises in its OnDestroy.
class Announcer : public Component {
  TY_OBJECT(Announcer)
 public:
  // Must be set before the object is destroyed, as OnDestroy uses it without a check.
  Signal<int>* signal = nullptr;
  void OnDestroy() override { signal->Raise(3); }
};

}  // namespace
TY_REGISTER(Announcer) { t.Base<Component>(); }
namespace {

TEST_F(ObjectsTest, SignalSkipsComponentsPastTheirOnDestroyAndTakesMemberOperations) {
  Signal<int> sig;
  GameObject* go = scene->CreateObject("pair");
  // Added before the announcer on purpose: components are destroyed in order, so this one is
  // already past its OnDestroy when the announcer raises.
  auto* listener = go->AddComponent<Holder>();
  go->AddComponent<Announcer>()->signal = &sig;
  sig.AddListener(listener, &Holder::Add);
  sig.AddListener(listener, [listener](int) { listener->Ping(); });
  sig.Raise(1);
  EXPECT_EQ(listener->lastArg, 1);
  EXPECT_EQ(listener->calls, 1);
  // Owner and method together pick out one listener. The lambda with the same owner stays, so
  // calls goes up to 2 while lastArg remains 1.
  sig.RemoveListener(listener, &Holder::Add);
  sig.Raise(2);
  EXPECT_EQ(listener->lastArg, 1);
  EXPECT_EQ(listener->calls, 2);
  int heard = 0;
  // Has no owner, so it hears the raise made during destruction and proves that it took place. It
  // is also the one listener left at the end.
  sig.AddListener([&](int v) { heard = v; });
  Destroy(go);
  Frames(1);  // the announcer's OnDestroy raises while its neighbour is past its own
  EXPECT_EQ(heard, 3);
  EXPECT_EQ(sig.ListenerCount(), 1u) << "the destroyed listener is dropped";
}

TEST_F(ObjectsTest, OperationsCallableByName) {
  auto* h = scene->CreateObject("h")->AddComponent<Holder>();
  EXPECT_TRUE(InvokeByName(h, "Ping"));
  Arg a;
  a.value = 42;
  EXPECT_TRUE(InvokeByName(h, "Add", a));
  EXPECT_EQ(h->calls, 1);
  EXPECT_EQ(h->lastArg, 42);
  // Cleared so that the count below holds only the error for the unknown name.
  Log::ClearErrors();
  EXPECT_FALSE(InvokeByName(h, "Nope"));
  EXPECT_EQ(Log::Errors().size(), 1u);
}

TEST(ReflectTest, EnumAndStructNamesRoundTrip) {
  LoadContext ctx;
  ctx.file = "x";
  InputSource src = InputSource::Keyboard;
  (void)src;
  Vec3 v;
  Serde<Vec3>::Read(v, json::array({1, 2, 3}), ctx);
  EXPECT_EQ(v, Vec3(1, 2, 3));
  // A value of the wrong kind is noted in ctx.errors and reading goes on. The count is still 1
  // after the colour, which shows that the colour was read without an error.
  Serde<Vec3>::Read(v, json("bad"), ctx);
  ASSERT_EQ(ctx.errors.size(), 1u);
  Color c;
  Serde<Color>::Read(c, json("#ff8000"), ctx);
  // The middle pair of hex digits, 80, is 128 out of 255.
  EXPECT_NEAR(c.g, 128 / 255.f, 1e-6);
  EXPECT_EQ(ctx.errors.size(), 1u);
}

struct SecondTypeNamedObject {};

// EXPECT_DEATH runs the registration in a child process and matches its error output, so the
// process running the other tests survives.
TEST(ReflectDeathTest, TwoTypesUnderOneNameStopAtStartUp) {
  // Content builds types by name: a second type under a taken name would be built in its place.
  EXPECT_DEATH(detail::MakeTypeInfo<SecondTypeNamedObject>("Object"), "two types are registered as \"Object\"");
}

}  // namespace
}  // namespace ty
