/*
 * Exercises ObjectExtensions::DeepClone on structs whose fields are made known to it by
 * TY_REGISTER. SamplePlan builds one plan with nested lists, an enum and an unset reference, and
 * the tests clone it to the same type, from a narrower type, and in ways that must fail. The
 * failing cases expect a DeepCloneError whose text names the cause, and an unchanged original.
 */
#include "game/data/object_extensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/shared/game_events.h"
#include "game/shared/game_mode_data.h"

namespace ty {
namespace {

struct CloneStep {
  TY_STRUCT(CloneStep)
  std::string name;
  std::vector<int> counts;
};

struct ClonePlan {
  TY_STRUCT(ClonePlan)
  int id = 0;
  float weight = 0;
  GameMode mode = GameMode::Sandbox;
  std::vector<CloneStep> steps;
  std::vector<std::vector<float>> grid;
  Ref<GameEvent> channel;
};

// Shares just the id field with ClonePlan, so it serves in both directions: narrow to wide fits,
// wide to narrow must fail.
struct CloneNarrow {
  TY_STRUCT(CloneNarrow)
  int id = 0;
};

}  // namespace

TY_REGISTER(CloneStep) {
  t.Field("name", &CloneStep::name);
  t.Field("counts", &CloneStep::counts);
}
TY_REGISTER(ClonePlan) {
  t.Field("id", &ClonePlan::id);
  t.Field("weight", &ClonePlan::weight);
  t.Field("mode", &ClonePlan::mode);
  t.Field("steps", &ClonePlan::steps);
  t.Field("grid", &ClonePlan::grid);
  t.Field("channel", &ClonePlan::channel);
}
TY_REGISTER(CloneNarrow) { t.Field("id", &CloneNarrow::id); }

namespace {

ClonePlan SamplePlan() {
  ClonePlan p;
  p.id = 42;
  // NaN compares unequal to itself, so the copy has to be checked with isnan. The grid holds no
  // NaN, which is why it can be compared whole with ==.
  p.weight = NAN;
  p.mode = GameMode::Tutorial;
  // The middle step is empty in both fields, so a clone that dropped empty elements would end with
  // two steps instead of three.
  p.steps = {{"jump", {1, 2, 3}}, {"", {}}, {"fly", {-7}}};
  p.grid = {{0.5f, 1.5f}, {}, {1e-30f}};
  return p;
}

TEST(DeepCloneTest, CopiesNestedListsWholly) {
  ClonePlan original = SamplePlan();
  ClonePlan copy = ObjectExtensions::DeepClone(original);
  EXPECT_EQ(copy.id, 42);
  EXPECT_TRUE(std::isnan(copy.weight));
  EXPECT_EQ(copy.mode, GameMode::Tutorial);
  ASSERT_EQ(copy.steps.size(), 3u);
  EXPECT_EQ(copy.steps[0].name, "jump");
  EXPECT_EQ(copy.steps[0].counts, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(copy.steps[1].counts.empty());
  EXPECT_EQ(copy.steps[2].counts, std::vector<int>{-7});
  EXPECT_EQ(copy.grid, original.grid);
  EXPECT_FALSE(copy.channel);

  // A list of values clones as well, element by element.
  std::vector<ClonePlan> plans{original, original};
  plans[1].id = 7;
  auto copies = ObjectExtensions::DeepClone(plans);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[1].id, 7);
  EXPECT_EQ(copies[1].steps[2].name, "fly");
}

TEST(DeepCloneTest, ReadsBackAsAnotherTypeWhenItsFieldsFit) {
  CloneNarrow narrow{5};
  // The narrow object supplies nothing but id, so the remaining fields of the wide result keep
  // their defaults.
  ClonePlan wide = ObjectExtensions::DeepClone<ClonePlan>(narrow);
  EXPECT_EQ(wide.id, 5);
  EXPECT_TRUE(wide.steps.empty());
}

TEST(DeepCloneTest, FailuresReachTheCallerAndLeaveTheOriginalAlone) {
  GameEvent live;
  struct Case {
    const char* what;
    std::function<void()> clone;
    const char* message;
  };
  ClonePlan withRef = SamplePlan();
  withRef.channel = Ref<GameEvent>(&live);
  ClonePlan badMode = SamplePlan();
  badMode.mode = GameMode(9);
  const Case cases[] = {
      {"a reference to a live asset", [&] { ObjectExtensions::DeepClone(withRef); }, "reference to GameEvent"},
      {"a value outside its enumeration", [&] { ObjectExtensions::DeepClone(badMode); }, "mode"},
      {"a result type without the written fields", [&] { ObjectExtensions::DeepClone<CloneNarrow>(SamplePlan()); },
       "has no field"},
  };
  // Another exception type would pass this catch and end the test as a failure, while a clone that
  // returns normally reaches ADD_FAILURE.
  for (auto& c : cases) {
    try {
      c.clone();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const DeepCloneError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_EQ(withRef.channel.Get(), &live);
  EXPECT_EQ(int(badMode.mode), 9);
}

}  // namespace
}  // namespace ty
