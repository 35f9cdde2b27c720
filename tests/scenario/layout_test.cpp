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

// The rifle, the jetpack and the propeller lie in view at the start, none behind a control (they
// lay behind SWING and SLOW), and so does the character.
TEST(LayoutScenario, TheStartsPickupsLieInView) {
  for (const char* screen : kScreens) {
    SCOPED_TRACE(screen);
    test::TempDir dir;
    test::YardRun r = test::Yard(dir, 1, "", std::string("--screen ") + screen);
    test::ExpectCleanRun(r);
    EXPECT_TRUE(r.report["ui"]["behind"].empty()) << r.report["ui"]["behind"].dump();
    EXPECT_EQ(r.report["pickups"].size(), 3u) << r.report["pickups"].dump();
  }
}

// The coins button's question ends on "?", after spaces: the line breaks before the word it closes,
// never before the question mark alone (the report's ui.lines holds each text laid out on more
// than one line).
TEST(LayoutScenario, TheCoinsQuestionStartsNoLineWithClosingPunctuation) {
  test::TempDir dir;
  test::YardRun r = test::Yard(dir, 1.6, "0.5 click GetCoinsButton\n");
  test::ExpectCleanRun(r);
  const nlohmann::json& lines = r.report["ui"]["lines"]["DialogText"];
  ASSERT_GE(lines.size(), 2u) << r.report["ui"]["lines"].dump();
  for (const auto& line : lines) {
    std::string text = line.get<std::string>();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::string(".,;:!?)").find(text.front()), std::string::npos) << lines.dump();
  }
  EXPECT_NE(lines.back().get<std::string>().find("DollarIcon"), std::string::npos) << lines.dump();
}

}  // namespace
}  // namespace ty
