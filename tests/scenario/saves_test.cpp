// Saves under faults, played as a player would: paid cannon flights on a balance at the top of the range,
// under a lock held by another program, and a start on a full disk.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

#include "platform/store/store.h"
#include "yard_run.h"

namespace ty {
namespace {

using test::kCannonShot;
using test::Yard;
using test::YardRun;
namespace fs = std::filesystem;

std::string StorePath(const test::TempDir& dir) { return dir.File("data/prefs.sqlite"); }

void Seed(const test::TempDir& dir, int coins) {
  PrefStore s;
  ASSERT_TRUE(s.Open(StorePath(dir)));
  s.SetInt("moneyKey", coins);
}

bool HasError(const YardRun& r, const std::string& part) {
  for (const auto& e : r.report["errors"])
    if (e.get<std::string>().find(part) != std::string::npos) return true;
  return false;
}

TEST(SavesScenario, APayoutOnABalanceAtTheTopOfTheRangeSaturates) {
  test::TempDir dir;
  Seed(dir, INT_MAX - 100);
  YardRun r = Yard(dir, 20, kCannonShot, "--spawn cannon");
  test::ExpectCleanRun(r);
  EXPECT_EQ(r.report["coins"], INT_MAX);
  EXPECT_EQ(test::Store(dir)["moneyKey"], INT_MAX);
}

// Another program holds the store's write lock through the whole flight and lets go only once the game has
// written its report, as it closes: the flight's coins wait in memory and reach the file all the same.
TEST(SavesScenario, ALockHeldByAnotherProgramOverTheLandingLosesNoCoins) {
  test::TempDir dir;
  Seed(dir, 0);
  const std::string locked = dir.File("locked"), report = dir.File("report.json");
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(StorePath(dir).c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      _exit(1);
    test::TempDir::Touch(locked);
    for (int i = 0; i < 120000 && !fs::exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
  }
  while (!fs::exists(locked)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  YardRun r = Yard(dir, 20, kCannonShot, "--spawn cannon");
  int status = 0;
  waitpid(holder, &status, 0);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(HasError(r, "database is locked")) << r.report["errors"].dump();
  int coins = r.report["coins"].get<int>();
  EXPECT_GT(coins, 100);
  EXPECT_EQ(test::Store(dir)["moneyKey"], coins);
}

// The disk is full when the game starts: it cannot make the store's side files, so it plays this run from
// memory and leaves the file alone; once there is room again the next start sees the coins.
TEST(SavesScenario, AStartOnAFullDiskKeepsTheSaveForTheNextStart) {
  if (test::RunCommand("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespace here";
  test::TempDir dir;
  YardRun paid = Yard(dir, 20, kCannonShot, "--spawn cannon");
  test::ExpectCleanRun(paid);
  int coins = paid.report["coins"].get<int>();
  ASSERT_GT(coins, 100);

  const std::string disk = dir.File("disk"), report = dir.File("full-report.json");
  fs::create_directories(disk);
  std::string out;
  int code = test::RunCommand(
      "unshare -m sh -c 'mount -t tmpfs -o size=512k tmpfs " + disk + " && cp " + StorePath(dir) + " " + disk +
          " && (dd if=/dev/zero of=" + disk + "/fill bs=4k 2>/dev/null; true) && " + TY_BINARY +
          " --headless --scene 1 --frames 30 --data-dir " + disk + " --report " + report + " && ls " + disk +
          " && rm " + disk + "/fill && " + TY_BINARY + " --print-store --data-dir " + disk + "' 2>&1",
      &out);
  ASSERT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("corrupt"), std::string::npos) << out;
  EXPECT_NE(out.find("left as it is"), std::string::npos) << out;
  nlohmann::json store = nlohmann::json::parse(out.substr(out.rfind('{')), nullptr, false);
  EXPECT_EQ(store["moneyKey"], coins) << out;
}

}  // namespace
}  // namespace ty
