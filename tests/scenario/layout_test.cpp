// What lies where on the yard's screen: every mode's HUD, each screen and each message on its own,
// at the shapes of screen the game is played on, with nothing drawn over or under anything else
// that is not meant to lie there (the run report's ui.overlaps).
#include <gtest/gtest.h>

#include <string>

#include "yard_run.h"

namespace ty {
namespace {

// A desktop window, a phone held sideways (2532 x 1170) and a tablet (4:3).
const char* const kScreens[] = {"1280x720", "2532x1170", "2048x1536"};

void ExpectNoOverlaps(const test::YardRun& r) {
  test::ExpectCleanRun(r);
  EXPECT_TRUE(r.report["ui"]["overlaps"].empty()) << r.report["ui"]["overlaps"].dump();
}

TEST(LayoutScenario, EveryModesHudLiesClear) {
  for (const char* mode : {"Sandbox", "Action"})
    for (const char* screen : kScreens) {
      SCOPED_TRACE(std::string(mode) + " at " + screen);
      test::TempDir dir;
      ExpectNoOverlaps(test::Yard(dir, 2, "", std::string("--mode ") + mode + " --screen " + screen));
    }
}

}  // namespace
}  // namespace ty
