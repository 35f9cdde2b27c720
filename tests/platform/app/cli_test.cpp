// The game's command line given bad input: one line and exit code 2 for each case; and whatever the game
// writes (the run report, the printed saves) stays valid JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/store/store.h"
#include "test_util.h"

namespace ty {
namespace {

std::string Game() { return std::string(TY_BINARY) + " --headless --frames 3"; }

TEST(CommandLineTest, BadFlagsAndScriptsExitWithCodeTwoAndOneLine) {
  test::TempDir dir;
  const std::string data = " --data-dir " + dir.File("data");
  struct Case {
    std::string args;
    const char* says;
  } const cases[] = {
      {data + " --script " + dir.path.string(), "is not a file"},
      {data + " --script " + dir.File("missing.txt"), "does not exist"},
      {" --data-dir ''", "--data-dir needs a folder"},
      {data + " --report ''", "--report needs a file"},
      {data + " --replay-export ''", "--replay-export needs a file"},
      {data + " --script " + dir.Write("nan.txt", "nan tap H\n"), "line 1: bad time \"nan\""},
      {data + " --script " + dir.Write("inf.txt", "0 tap H\ninf tap H\n"), "line 2: bad time \"inf\""},
      {data + " --script " + dir.Write("axis.txt", "1 axis Horizontal nan\n"), "bad axis value \"nan\""},
      {data + " --script " + dir.Write("key.txt", "1 tap 12345678901\n"), "unknown key \"12345678901\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(test::RunCommand(Game() + c.args + " 2>&1", &out), 2) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

TEST(CommandLineTest, InvalidUtf8NeverBreaksTheReportOrThePrintedSaves) {
  test::TempDir dir;
  std::string out;
  std::string script = dir.Write("click.txt",
                                 "0.01 click Pause\xff\xfe"
                                 "Button\n");
  ASSERT_EQ(test::RunCommand(Game() + " --data-dir " + dir.File("data") + " --script " + script + " --report " +
                                 dir.File("report.json") + " 2>&1",
                             &out),
            0)
      << out;
  std::ifstream in(dir.File("report.json"));
  nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << out;
  ASSERT_EQ(report["errors"].size(), 1u);
  EXPECT_NE(report["errors"][0].get<std::string>().find("no button"), std::string::npos);
  // The frames' own time: every frame of the run but the first, the scene's start.
  EXPECT_EQ(report["frameCpu"]["frames"], 2);
  EXPECT_GT(report["frameCpu"]["meanMs"].get<double>(), 0);
  EXPECT_GE(report["frameCpu"]["maxMs"].get<double>(), report["frameCpu"]["meanMs"].get<double>());
  EXPECT_TRUE(report["memory"]["heapBytes"].is_number_unsigned());

  {
    PrefStore s;
    ASSERT_TRUE(s.Open(dir.File("data/prefs.sqlite")));
    s.SetString("name\xff", "bad \xc3\x28 text");
  }
  ASSERT_EQ(test::RunCommand(std::string(TY_BINARY) + " --print-store --data-dir " + dir.File("data"), &out), 0);
  nlohmann::json saves = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(saves.is_discarded()) << out;
  // The bad bytes come out replaced, the key and its value still there.
  ASSERT_TRUE(saves.contains("name\xef\xbf\xbd")) << out;
  EXPECT_EQ(saves["name\xef\xbf\xbd"], "bad \xef\xbf\xbd( text");
}

// A report or screenshot named into the data folder would overwrite the saves (or a creation) under a
// name the player chose: refused before the game starts, by whatever name or link it comes.
TEST(CommandLineTest, NoReportOrScreenshotIsWrittenIntoTheDataFolder) {
  test::TempDir dir;
  {
    PrefStore s;
    ASSERT_TRUE(s.Open(dir.File("data/prefs.sqlite")));
    s.SetInt("moneyKey", 4200);
  }
  std::filesystem::create_symlink(dir.File("data/prefs.sqlite"), dir.File("link.json"));
  std::filesystem::create_symlink(dir.File("data"), dir.File("folder"));
  std::filesystem::create_hard_link(dir.File("data/prefs.sqlite"), dir.File("hard.json"));
  for (const std::string& args :
       {"--report " + dir.File("data/prefs.sqlite"), "--report " + dir.File("data/report.json"),
        "--report " + dir.File("link.json"), "--report " + dir.File("folder/x.json"),
        "--report " + dir.File("hard.json"), "--screenshot " + dir.File("data/shot.png")}) {
    SCOPED_TRACE(args);
    std::string out;
    EXPECT_EQ(test::RunCommand(Game() + " --data-dir " + dir.File("data") + " " + args + " 2>&1", &out), 2) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("is in the data folder"), std::string::npos) << out;
  }
  PrefStore s;
  ASSERT_TRUE(s.Open(dir.File("data/prefs.sqlite")));
  EXPECT_EQ(s.GetInt("moneyKey"), 4200);
}

// A report that does not reach its file (a full disk) is an error line and exit code 2, not an empty file.
TEST(CommandLineTest, AReportThatCannotBeWrittenEndsWithCodeTwo) {
  test::TempDir dir;
  std::string out;
  EXPECT_EQ(test::RunCommand(Game() + " --data-dir " + dir.File("data") + " --report /dev/full 2>&1", &out), 2) << out;
  EXPECT_NE(out.find("tumbleyard: cannot write report \"/dev/full\": No space left on device"), std::string::npos)
      << out;
}

// A play scene that cannot be read, named on a headless command line: nothing to play, exit 2.
TEST(CommandLineTest, AnUnreadableStartSceneEndsAHeadlessRunWithCodeTwo) {
  test::TempDir content;
  content.Write("build.json", R"({"scenes": ["scenes/menu.json", "scenes/broken.json"]})");
  content.Write("scenes/menu.json", R"({"scene": "Menu", "objects": []})");
  content.Write("scenes/broken.json", R"({"scene": "Yard", "objects": [)");
  std::string out;
  EXPECT_EQ(test::RunCommand("TY_CONTENT=" + content.path.string() + " " + Game() + " --scene 1 --data-dir " +
                                 content.File("data") + " 2>&1",
                             &out),
            2)
      << out;
  EXPECT_NE(out.find("tumbleyard: scene 1 (scenes/broken.json) cannot be loaded"), std::string::npos) << out;
  EXPECT_EQ(test::RunCommand("TY_CONTENT=" + content.path.string() + " " + Game() + " --scene 0 --data-dir " +
                                 content.File("data") + " 2>&1",
                             &out),
            0)
      << out;
}

// A fault met every frame is listed once, with how often it was met.
TEST(LogTest, RepeatedLinesAreListedOnceWithACount) {
  Log::ClearErrors();
  Log::SetQuiet(true);
  for (int frame = 0; frame < 9360; ++frame) {
    Log::Error("Rigidbody on \"Ball\": its velocity is not finite; ignored");
    if (frame % 1000 == 0) Log::Error("frame {}", frame);
  }
  Log::SetQuiet(false);
  ASSERT_EQ(Log::Errors().size(), 11u);
  EXPECT_EQ(Log::Errors()[0], "Rigidbody on \"Ball\": its velocity is not finite; ignored (seen 9360 times)");
  EXPECT_EQ(Log::Errors()[1], "frame 0");
  Log::ClearErrors();
  // A flood of different lines, more than are counted: every one is still listed.
  Log::SetQuiet(true);
  for (int i = 0; i < 12000; ++i) Log::Error("value {} is out of range", i);
  Log::Error("value 11999 is out of range");
  Log::SetQuiet(false);
  EXPECT_EQ(Log::Errors().size(), 12001u);
  EXPECT_EQ(Log::Errors()[9999], "value 9999 is out of range");
  Log::ClearErrors();
}

}  // namespace
}  // namespace ty
