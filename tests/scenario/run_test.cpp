// Whole-game runs of the real content, headless, as a player would start it.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "test_util.h"

namespace ty {
namespace {

// Starts the game as a separate process and judges it by its exit code, its printed text and the
// JSON report it writes. Tumbleyard builds the command for the headless runs, while the store and
// content checks run theirs directly. The report stays null when the game writes none, so a test
// checks is_object() before reading fields.
struct RunResult {
  int code = -1;
  std::string out;
  nlohmann::json report;
};

RunResult Tumbleyard(const std::string& args, const test::TempDir& dir) {
  RunResult r;
  std::string reportPath = dir.File("report.json");
  // Without this, a run that stops early would be judged by the report of an earlier run in the
  // same dir.
  std::remove(reportPath.c_str());
  std::string cmd = std::string(TY_BINARY) + " --headless --data-dir " + dir.File("data") + " --report " + reportPath +
                    " " + args + " 2>&1";
  r.code = test::RunCommand(cmd, &r.out);
  std::ifstream in(reportPath);
  // Parsing doesn't throw here: a broken file gives a discarded value, for which is_object() is
  // false just as for null.
  if (in) r.report = nlohmann::json::parse(in, nullptr, false);
  return r;
}

TEST(ScenarioRun, PlaySceneRunsThreeHundredFramesHeadless) {
  test::TempDir dir;
  RunResult r = Tumbleyard("--scene 1 --frames 300 --fixed-dt 0.02", dir);
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(r.report.is_object()) << r.out;
  EXPECT_EQ(r.report["frames"], 300);
  EXPECT_EQ(r.report["scene"], 1);
  // 300 frames of 0.02 s make 6.0 s, and game time equals real time because the time scale stays
  // 1.
  EXPECT_NEAR(r.report["time"].get<double>(), 6.0, 1e-6);
  EXPECT_NEAR(r.report["realTime"].get<double>(), 6.0, 1e-6);
  EXPECT_EQ(r.report["timeScale"], 1.0);
  EXPECT_GT(r.report["objects"].get<int>(), 3);
  EXPECT_TRUE(r.report["mode"].is_string());
  EXPECT_TRUE(r.report["errors"].is_array());
  EXPECT_TRUE(r.report["errors"].empty()) << r.report["errors"].dump();
}

TEST(ScenarioRun, BadFlagsAndFilesExitWithCodeTwo) {
  test::TempDir dir;
  for (std::string args : {"--frames x", "--scene 99", "--script /nonexistent/script.txt", "--mode Arcade", "--wat"}) {
    RunResult r = Tumbleyard(args, dir);
    EXPECT_EQ(r.code, 2) << args << ": " << r.out;
    EXPECT_NE(r.out.find("tumbleyard: "), std::string::npos) << r.out;
  }
  dir.Write("bad.txt", "0 tap H\n1 explode now\n");
  RunResult r = Tumbleyard("--script " + dir.File("bad.txt"), dir);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.out.find("line 2"), std::string::npos) << r.out;
}

TEST(ScenarioRun, StorePrintsAsFlatJson) {
  test::TempDir dir;
  std::string out;
  // Unlike the other commands this one has no 2>&1, since error text mixed into the output would
  // break the JSON parsed below.
  int code = test::RunCommand(std::string(TY_BINARY) + " --print-store --data-dir " + dir.File("data"), &out);
  ASSERT_EQ(code, 0);
  auto j = nlohmann::json::parse(out, nullptr, false);
  EXPECT_TRUE(j.is_object()) << out;
}

TEST(ScenarioRun, ContentValidates) {
  std::string out;
  int code = test::RunCommand(std::string(TY_TOOLS_DIR) + "/validate_content 2>&1", &out);
  EXPECT_EQ(code, 0) << out;
}

}  // namespace
}  // namespace ty
