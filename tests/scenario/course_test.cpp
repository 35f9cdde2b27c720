// The obstacle course and the football pitch played in the yard: headless, from their spawn points.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::Yard;
using test::YardRun;

double Z(const YardRun& r) { return r.report["player"]["position"][2].get<double>(); }

// Walking straight on from the pendulum spawn meets the first pendulum, which drops the character
// limp where it swings (the course's lane, long before its far end).
TEST(CourseScenario, APendulumOnTheWalkingLineDropsTheWalkingCharacterLimp) {
  test::TempDir dir;
  const std::string walk = "0 axis Vertical 1\n3.2 axis Vertical 0\n";
  YardRun before = Yard(dir, 1, walk, "--spawn pendulum");
  ExpectCleanRun(before);
  EXPECT_EQ(before.report["ragdoll"]["state"], "animated");
  double start = Z(before);

  YardRun hit = Yard(dir, 4.5, walk, "--spawn pendulum");
  ExpectCleanRun(hit);
  EXPECT_EQ(hit.report["ragdoll"]["state"], "ragdolled");
  EXPECT_GT(Z(hit), start);
  // The lane runs on for 32 m from the spawn to the finish arch.
  EXPECT_LT(Z(hit), start + 30) << "knocked over on the course, not somewhere beyond it";

  // Standing still before it, nothing reaches the character.
  YardRun still = Yard(dir, 4.5, "", "--spawn pendulum");
  ExpectCleanRun(still);
  EXPECT_EQ(still.report["ragdoll"]["state"], "animated");
}

// Walking on from the football spawn pushes the ball into the goal: one goal, one hit sound, and the
// HUD counter near the pitch shows it; far from the pitch the counter is hidden.
TEST(CourseScenario, AKickedBallIntoTheGoalCountsOneGoalOnTheCounterNearThePitch) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* spawn;
    const char* script;
    int goals;
    bool shown;
    const char* text;
  };
  for (const Case& c : {Case{"walked on", "--spawn football", "0 axis Vertical 1\n", 1, true, "GOALS 1"},
                        Case{"stood still", "--spawn football", "", 0, true, "GOALS 0"},
                        Case{"far away", "", "0 axis Vertical 1\n", 0, false, ""}}) {
    YardRun r = Yard(dir, 8, c.script, c.spawn);
    ExpectCleanRun(r);
    EXPECT_EQ(r.report["goals"], c.goals) << c.name;
    EXPECT_EQ(r.report["goalCounter"]["shown"], c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(r.report["goalCounter"]["text"], c.text) << c.name;
    }
    int sounds = r.report["audio"]["played"].value("ball_hit", 0);
    EXPECT_EQ(sounds > 0, c.goals > 0) << c.name << ": " << sounds << " hit sounds";
  }
}

}  // namespace
}  // namespace ty
