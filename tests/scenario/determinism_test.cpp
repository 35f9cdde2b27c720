// A scripted run of the yard repeats exactly: run twice in one process (the game started again by the
// same code, as a test or a replay leans on) and once more in a process of its own, it ends with every
// object where the others left it (the report's poseHash, bit for bit), the same coins and the same
// report. What may differ is only what the wall clock says (the report's startup).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/runtime.h"
#include "yard_run.h"

namespace ty {
namespace {

using nlohmann::json;

struct Case {
  const char* spawn;
  const char* script;
  double seconds;
  void (*didIt)(const json& report);  // the run did what it was scripted to
};

const char* kWalkIn = "0.3 axis Vertical 1\n1.7 axis Vertical 0\n";

// The cannon's flight lands and is paid, the bomb's too; the trampoline's bounces are still going
// at the end.
const Case kCases[] = {
    {"cannon", test::kCannonShot, 20, [](const json& r) { EXPECT_GT(r["coins"].get<int>(), 0); }},
    {"bomb", kWalkIn, 16,
     [](const json& r) {
       EXPECT_EQ(r["stats"]["bombsExploded"], 1);
       EXPECT_GT(r["coins"].get<int>(), 0);
     }},
    {"trampoline", kWalkIn, 12,
     [](const json& r) {
       EXPECT_GE(r["stats"]["trampolinesJumped"].get<int>(), 1);
       EXPECT_GT(r["airScore"].get<int>(), 0);
     }},
    // What the character picks up stays until the game is closed: a run started again has none of it.
    {"pickup", kWalkIn, 4, [](const json& r) { EXPECT_EQ(r["inventory"], json::array({"rifle"})); }},
};

std::vector<std::string> Args(const test::TempDir& dir, const Case& c) {
  const std::string frames = std::to_string(int(c.seconds / 0.02 + 0.5));
  std::vector<std::string> args = {"--headless", "--scene", "1", "--fixed-dt", "0.02", "--frames", frames};
  args.insert(args.end(), {"--data-dir", dir.File("data"), "--report", dir.File("report.json")});
  args.insert(args.end(), {"--script", dir.Write("script.txt", c.script), "--spawn", c.spawn});
  return args;
}

json ReadReport(const test::TempDir& dir) {
  std::ifstream in(dir.File("report.json"));
  json r = json::parse(in, nullptr, false);
  // What the machine measured, not what the game did: the steady clock at start-up, the frames' own
  // time and what the heap holds.
  if (r.is_object())
    for (const char* measured : {"startup", "frameCpu", "memory"}) r.erase(measured);
  return r;
}

// The game run inside this process, as main runs it.
json RunHere(const Case& c) {
  test::TempDir dir;
  std::vector<std::string> args = Args(dir, c);
  args.insert(args.begin(), "tumbleyard");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  EXPECT_EQ(RunGame(int(argv.size()), argv.data()), 0) << c.spawn;
  return ReadReport(dir);
}

// The game binary in a process of its own.
json RunApart(const Case& c) {
  test::TempDir dir;
  std::string cmd = TY_BINARY;
  for (const std::string& a : Args(dir, c)) cmd += " " + a;
  std::string out;
  EXPECT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  return ReadReport(dir);
}

TEST(DeterminismScenario, AScriptedRunRepeatsExactlyInOneProcessAndInAnother) {
  std::vector<std::string> hashes;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.spawn);
    json first = RunHere(c);
    json second = RunHere(c);
    json apart = RunApart(c);
    ASSERT_TRUE(first.is_object() && second.is_object() && apart.is_object());
    EXPECT_TRUE(first["errors"].empty()) << first["errors"].dump();
    c.didIt(first);

    for (const json* other : {&second, &apart}) {
      EXPECT_EQ((*other)["poseHash"], first["poseHash"]);
      EXPECT_EQ((*other)["coins"], first["coins"]);
      json diff = json::diff(first, *other);
      EXPECT_TRUE(diff.empty()) << diff.dump(1);
    }
    hashes.push_back(first["poseHash"].get<std::string>());
  }
  // The hash follows the poses: every run ends with the yard in a state of its own.
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(std::unique(hashes.begin(), hashes.end()), hashes.end());
}

}  // namespace
}  // namespace ty
