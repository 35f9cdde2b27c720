// The scene's service lookup: both rules, reloads, interfaces and the missing-service line.
#include <gtest/gtest.h>

#include "platform/core/services.h"
#include "test_util.h"

namespace ty {
namespace {

// Offers itself on waking under the rule that a newer component replaces the current one. Once the
// current one is destroyed, lookup gives null even if an older one still lives.
class Latest : public Component {
  TY_OBJECT(Latest)
 public:
  void Awake() override { Services::Offer(this, Services::kLastToWake); }
};

// Offers itself under the opposite rule: while the one taken first lives, later offers are
// dropped, and they are not remembered for when it goes.
class Firstcomer : public Component {
  TY_OBJECT(Firstcomer)
 public:
  void Awake() override { Services::Offer(this, Services::kFirstLive); }
};

// What a lower layer knows of a service without naming its class.
class Counter {
 public:
  static constexpr const char* kServiceName = "Counter";
  virtual void Count() = 0;

 protected:
  // Protected and not virtual, so outside code cannot delete a service through this interface.
  ~Counter() = default;
};

class Tally : public Component, public Counter {
  TY_OBJECT(Tally)
 public:
  int counted = 0;
  void Count() override { ++counted; }
  void Awake() override {
    Services::Offer(this, Services::kLastToWake);
    // A second offer puts the same object under the interface's type, so it can be looked up both
    // as Tally and as Counter.
    Services::OfferAs<Counter>(this, Services::kLastToWake);
  }
};

}  // namespace
TY_REGISTER(Latest) { t.Base<Component>(); }
TY_REGISTER(Firstcomer) { t.Base<Component>(); }
TY_REGISTER(Tally) { t.Base<Component>(); }

namespace {

struct ServicesTest : test::EngineFixture {
  template <class T>
  T* Add(const char* name) {
    return scene->CreateObject(name)->AddComponent<T>();
  }
};

TEST_F(ServicesTest, TheLastToWakeIsCurrentAndADestroyedOneLeavesNone) {
  EXPECT_EQ(Services::Find<Latest>(), nullptr);
  auto* a = Add<Latest>("a");
  EXPECT_EQ(Services::Find<Latest>(), a);
  auto* b = Add<Latest>("b");
  EXPECT_EQ(Services::Find<Latest>(), b);
  // The first component is still alive here, so the null below comes from the rule and not from a
  // lack of candidates.
  Destroy(b);
  Frames(1);
  EXPECT_EQ(Services::Find<Latest>(), nullptr) << "the older one is not taken back";
  auto* c = Add<Latest>("c");
  EXPECT_EQ(Services::Find<Latest>(), c);
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(ServicesTest, TheFirstLiveOneStaysUntilItIsDestroyed) {
  auto* a = Add<Firstcomer>("a");
  Add<Firstcomer>("b");
  EXPECT_EQ(Services::Find<Firstcomer>(), a);
  Destroy(a);
  Frames(1);
  EXPECT_EQ(Services::Find<Firstcomer>(), nullptr) << "the one that woke meanwhile was never taken";
  auto* c = Add<Firstcomer>("c");
  EXPECT_EQ(Services::Find<Firstcomer>(), c);
}

TEST_F(ServicesTest, EachSceneHasItsOwnAndAnInactiveObjectOffersOnWaking) {
  Add<Latest>("a");
  Add<Firstcomer>("f");
  engine.SetScene(std::make_unique<Scene>("reloaded"));
  EXPECT_EQ(Services::Find<Latest>(), nullptr);
  EXPECT_EQ(Services::Find<Firstcomer>(), nullptr);
  // The fixture's scene pointer was set for the scene just replaced, so the new one is taken from
  // the engine.
  GameObject* later = engine.ActiveScene()->CreateObject("later");
  later->SetActive(false);
  auto* f = later->AddComponent<Firstcomer>();
  EXPECT_EQ(Services::Find<Firstcomer>(), nullptr) << "offered when it wakes, not when it is added";
  later->SetActive(true);
  EXPECT_EQ(Services::Find<Firstcomer>(), f);
  // One offer was made in the new scene; the two made in the old one must not show up in the
  // count.
  EXPECT_EQ(engine.ActiveScene()->services.Count(), 1u);
}

TEST_F(ServicesTest, GetWritesOneLineNamingTheAskerAndFindStaysQuiet) {
  auto* who = Add<Tally>("Cannon");
  EXPECT_EQ(Services::Find<Firstcomer>(), nullptr);
  EXPECT_TRUE(Log::Errors().empty());
  EXPECT_EQ(Services::Get<Firstcomer>(who), nullptr);
  EXPECT_EQ(Services::Get<Firstcomer>(), nullptr);
  ASSERT_EQ(Log::Errors().size(), 2u);
  EXPECT_NE(Log::Errors()[0].find("Cannon: no Firstcomer in the scene"), std::string::npos) << Log::Errors()[0];
  EXPECT_NE(Log::Errors()[1].find("No Firstcomer in the scene"), std::string::npos) << Log::Errors()[1];
}

TEST_F(ServicesTest, AServiceCanBeFoundByAnInterfaceItImplements) {
  EXPECT_EQ(Services::Get<Counter>(), nullptr);
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_NE(Log::Errors()[0].find("No Counter in the scene"), std::string::npos);
  auto* tally = Add<Tally>("tally");
  // With two base classes, the Counter part may sit at another address than the Tally object. The
  // cast makes the pointers comparable and checks that lookup returns the adjusted one.
  ASSERT_EQ(Services::Get<Counter>(), static_cast<Counter*>(tally));
  Services::Get<Counter>()->Count();
  EXPECT_EQ(tally->counted, 1);
  EXPECT_EQ(Services::Find<Tally>(), tally);
}

TEST(ServicesOutsideAnEngineTest, FindsNothing) {
  // This test has no fixture and creates no engine, so lookup must cope with there being no scene
  // to ask.
  EXPECT_EQ(Services::Running(), nullptr);
  EXPECT_EQ(Services::Find<Latest>(), nullptr);
}

}  // namespace
}  // namespace ty

namespace ty {
namespace {

// Looks its service up on the way out, as a component that saves when the scene goes.
class Farewell : public Component {
  TY_OBJECT(Farewell)
 public:
  // Static because the component is already destroyed when the test reads the result.
  static inline bool foundOnDestroy = false;
  void OnDestroy() override { foundOnDestroy = Services::Find<Latest>() != nullptr; }
};

}  // namespace
TY_REGISTER(Farewell) { t.Base<Component>(); }

namespace {

TEST(ServicesAtShutdown, ComponentsTornDownWithTheEngineStillFindTheirScenesServices) {
  Farewell::foundOnDestroy = false;
  {
    // The engine lives in the inner block, so its teardown, and with it OnDestroy, is over before
    // the flag is checked.
    Engine engine;
    engine.SetScene(std::make_unique<Scene>("quitting"));
    Scene* scene = engine.ActiveScene();
    scene->CreateObject("service")->AddComponent<Latest>();
    scene->CreateObject("saver")->AddComponent<Farewell>();
    engine.Frame(1.0 / 60);
  }
  EXPECT_TRUE(Farewell::foundOnDestroy);
}

}  // namespace
}  // namespace ty
