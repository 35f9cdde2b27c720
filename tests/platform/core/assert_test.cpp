// Asserts stop a build that has them (the sanitizer build) at a programmer's mistake, naming the place;
// a release build goes the safe way with an error line, as the game did before the checks were asserts.
#include "platform/core/assert.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/core/events.h"
#include "test_util.h"

namespace ty {
namespace {

class Ticker : public Component {
  TY_OBJECT(Ticker)
 public:
  void Tick() {}
};
class Other : public Component {
  TY_OBJECT(Other)
 public:
  void Tock() {}
};
TY_REGISTER(Ticker) { t.Base<Component>(); }
TY_REGISTER(Other) { t.Base<Component>(); }

struct AssertTest : test::EngineFixture {
  Transform* parent = nullptr;
  Transform* child = nullptr;
  void SetUp() override {
    test::EngineFixture::SetUp();
    parent = scene->CreateObject("Parent")->transform();
    child = scene->CreateObject("Child", parent)->transform();
  }
};

#if TY_ASSERTS

TEST(AssertMacroTest, AFailedAssertStopsAtOnceNamingThePlaceTheMessageAndTheCondition) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(TY_ASSERT(1 + 1 == 3, "sums are {}", "off"),
               "assert_test.cpp:[0-9]+: assertion failed: sums are off \\(1 \\+ 1 == 3\\)");
  EXPECT_DEATH(TY_ASSERT_FAILED("never {}", "here"), "assert_test.cpp:[0-9]+: assertion failed: never here");
  TY_ASSERT(1 + 1 == 2, "holds");
}

// The core's preconditions: each a mistake of the game's own code that a test run must not go past.
TEST_F(AssertTest, TheCoresPreconditionsStopTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Ticker* ticker = scene->CreateObject("Ticker")->AddComponent<Ticker>();
  Signal<> signal;
  const struct {
    const char* message;
    std::function<void()> mistake;
  } cases[] = {
      {"Cannot parent \"Parent\" under its own child", [&] { parent->SetParent(child); }},
      {"A transform cannot be destroyed on its own", [&] { Destroy(child); }},
      {"\"Child\" has its transform already", [&] { child->gameObject()->AddComponent<Transform>(); }},
      {"\"Child\" belongs to a scene already", [&] { scene->Adopt(child->gameObject()); }},
      {"A delayed call on Ticker \"Ticker\" names an operation of another type",
       [&] { ticker->After(1.f, &Other::Tock); }},
      {"A listener needs an owner and an operation",
       [&] { signal.AddListener(static_cast<Ticker*>(nullptr), &Ticker::Tick); }},
      {"Instantiate without a running scene",
       [&] {
         Engine sceneless;
         Instantiate(parent->gameObject());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_DEATH(c.mistake(), c.message);
  }
}

#else

TEST_F(AssertTest, AReleaseBuildLeavesTheCheckOutAndGoesTheSafeWayWithAnErrorLine) {
  int evaluated = 0;
  TY_ASSERT(++evaluated > 5, "never");
  EXPECT_EQ(evaluated, 0);

  parent->SetParent(child);
  EXPECT_EQ(parent->Parent(), nullptr);
  EXPECT_EQ(child->Parent(), parent);
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_EQ(Log::Errors()[0], "Cannot parent \"Parent\" under its own child");
  Log::ClearErrors();
}

#endif

}  // namespace
}  // namespace ty
