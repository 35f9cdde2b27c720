// Index of this file (sections are marked "// ---- name ----"):
//   values           round trips, defaults, deletes, odd keys, the JSON dump
//   hard starts      a killed game, unusable or foreign files, starved descriptors, a full disk
//   held and bad     a held write lock, wrong stored values, no place for a store
//   threads          the saves used from another thread

#include "platform/store/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/core/assert.h"
#include "platform/core/log.h"

namespace ty {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class PrefStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = fs::temp_directory_path() / fmt::format("ty-store-test-{}-{}", getpid(), counter++);
    fs::create_directories(dir_);
    path_ = (dir_ / "prefs.db").string();
    Log::ClearErrors();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stores moved aside, without their side files.
  std::set<std::string> AsideFiles() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      if (name.starts_with("prefs.db.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm") &&
          !name.ends_with("-journal"))
        out.insert(e.path().string());
    }
    return out;
  }

  fs::path dir_;
  std::string path_;
};

// ---- values ----

TEST_F(PrefStoreTest, ValuesRoundTripBeforeCommitAndAfterReopen) {
  const int ints[] = {0, -1, 42, INT_MIN, INT_MAX};
  const float floats[] = {0.1f, -0.0f, 1e-45f, -3.4e38f, std::numeric_limits<float>::infinity()};
  const std::string strings[] = {"", "coins", "line\nbreak\ttab", "nul\0inside"s, std::string(100000, 'x')};
  // The parent folders do not exist yet.
  std::string path = (dir_ / "saves" / "slot" / "prefs.db").string();
  auto check = [&](const PrefStore& s) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(s.GetInt(fmt::format("i{}", i), 7), ints[i]);
      float f = s.GetFloat(fmt::format("f{}", i), 7);
      EXPECT_EQ(f, floats[i]);
      EXPECT_EQ(std::signbit(f), std::signbit(floats[i])) << i;
      EXPECT_EQ(s.GetString(fmt::format("s{}", i), "def"), strings[i]);
    }
    EXPECT_TRUE(std::isnan(s.GetFloat("nan", 1)));
  };
  {
    PrefStore s;
    ASSERT_TRUE(s.Open(path));
    EXPECT_EQ(s.Path(), path);
    for (int i = 0; i < 5; ++i) {
      s.SetInt(fmt::format("i{}", i), ints[i]);
      s.SetFloat(fmt::format("f{}", i), floats[i]);
      s.SetString(fmt::format("s{}", i), strings[i]);
    }
    s.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(s.HasPendingWrites());
    check(s);  // the frame's own writes are visible before the commit
    s.Commit();
    EXPECT_FALSE(s.HasPendingWrites());
  }
  PrefStore s;
  ASSERT_TRUE(s.Open(path));
  check(s);
  // Keys expected for writes in play change nothing: a new one stays missing, a stored one keeps
  // its value, and neither is written.
  s.Expect("later");
  s.Expect("i2");
  EXPECT_FALSE(s.HasKey("later"));
  EXPECT_EQ(s.GetInt("later", 7), 7);
  EXPECT_FALSE(s.HasPendingWrites());
  check(s);
  s.Commit();
  EXPECT_FALSE(s.HasKey("later"));
  check(s);
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(PrefStoreTest, MissingKeysAndOtherTypesGiveTheDefault) {
  PrefStore s;
  s.OpenInMemory();
  EXPECT_EQ(s.GetInt("missing", 5), 5);
  EXPECT_EQ(s.GetFloat("missing", 2.5f), 2.5f);
  EXPECT_EQ(s.GetString("missing", "none"), "none");
  EXPECT_EQ(s.GetInt("missing"), 0);
  EXPECT_EQ(s.GetString("missing"), "");

  s.SetInt("int", 3);
  s.SetFloat("float", 1.5f);
  s.SetString("string", "12");
  // Each key answers only to its own type; an int is not widened to a float and "12" is not parsed.
  EXPECT_EQ(s.GetFloat("int", -1), -1);
  EXPECT_EQ(s.GetString("int", "d"), "d");
  EXPECT_EQ(s.GetInt("float", -1), -1);
  EXPECT_EQ(s.GetString("float", "d"), "d");
  EXPECT_EQ(s.GetInt("string", -1), -1);
  EXPECT_EQ(s.GetFloat("string", -1), -1);

  // The last Set decides the type.
  s.SetString("int", "now text");
  EXPECT_EQ(s.GetInt("int", -1), -1);
  EXPECT_EQ(s.GetString("int"), "now text");
  s.SetFloat("string", 9.25f);
  EXPECT_EQ(s.GetFloat("string"), 9.25f);
  EXPECT_EQ(s.GetString("string", "d"), "d");
}

TEST_F(PrefStoreTest, DeletesPersist) {
  {
    PrefStore s;
    ASSERT_TRUE(s.Open(path_));
    for (const char* k : {"a", "b", "c"}) s.SetInt(k, 1);
    s.Commit();
    EXPECT_TRUE(s.HasKey("b"));
    s.DeleteKey("b");
    s.DeleteKey("never there");
    EXPECT_FALSE(s.HasKey("b"));
    EXPECT_EQ(s.GetInt("b", 9), 9);
    EXPECT_TRUE(s.HasKey("a"));
    // No Commit: closing the store commits.
  }
  PrefStore s;
  ASSERT_TRUE(s.Open(path_));
  EXPECT_EQ(s.ToJson(), (nlohmann::json{{"a", 1}, {"c", 1}}));
  s.DeleteAll();
  EXPECT_FALSE(s.HasKey("a"));
  s.Commit();
  ASSERT_TRUE(s.Open(path_));
  EXPECT_TRUE(s.ToJson().empty());
}

// ---- hard starts ----

TEST_F(PrefStoreTest, KilledGameLosesOnlyItsUncommittedFrame) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    PrefStore s;
    if (!s.Open(path_)) _exit(2);
    s.SetInt("coins", 10);
    s.SetString("skin", "red");
    s.Commit();
    s.SetInt("coins", 25);
    s.Commit();
    s.SetInt("coins", 99);  // this frame never ends
    s.SetInt("unsaved", 1);
    s.DeleteKey("skin");
    _exit(0);  // no destructor, no commit, the WAL is left as the kill left it
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  PrefStore s;
  ASSERT_TRUE(s.Open(path_));
  EXPECT_EQ(s.GetInt("coins"), 25);
  EXPECT_EQ(s.GetString("skin"), "red");
  EXPECT_FALSE(s.HasKey("unsaved"));
  EXPECT_TRUE(Log::Errors().empty());
}

std::string Garbage() {
  std::string g;
  for (int i = 0; i < 8192; ++i) g += char((i * 7919) & 0xff);
  return g;
}

void MakeForeignDatabase(const std::string& path, bool leaveWal) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  if (leaveWal) {
    // Its last writes stay in the -wal only, as after a crash of that program.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE scores(name TEXT, points INT); INSERT INTO scores VALUES('x', 1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(fs::exists(path + "-wal"), leaveWal);
}

void MakeTruncatedStore(const std::string& path) {
  {
    PrefStore s;
    ASSERT_TRUE(s.Open(path));
    for (int i = 0; i < 500; ++i) s.SetString(fmt::format("key{}", i), std::string(200, 'v'));
  }
  fs::resize_file(path, fs::file_size(path) / 2);
}

void MakeStoreWithoutPrimaryKey(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE prefs(key TEXT NOT NULL, kind INTEGER NOT NULL, value);"
                         "PRAGMA application_id=1415139411; PRAGMA user_version=1;"
                         "INSERT INTO prefs VALUES('coins', 0, 1), ('coins', 0, 2);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(PrefStoreTest, UnusableFileIsMovedAsideAndReplaced) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  } const cases[] = {
      {"garbage", [](const std::string& p) { WriteFile(p, Garbage()); }},
      {"garbage with a stale wal",
       [](const std::string& p) {
         WriteFile(p, Garbage());
         WriteFile(p + "-wal", "stale wal");
       }},
      {"another program's database", [](const std::string& p) { MakeForeignDatabase(p, false); }},
      {"another program's database with its wal", [](const std::string& p) { MakeForeignDatabase(p, true); }},
      {"truncated store", MakeTruncatedStore},
      {"our table without its primary key", MakeStoreWithoutPrimaryKey},
  };
  // Same path every time: a later move aside must never overwrite an earlier one, even within one second.
  std::set<std::string> kept;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(path_);
    std::string bytes = ReadFile(path_);
    std::optional<std::string> wal;
    if (fs::exists(path_ + "-wal")) wal = ReadFile(path_ + "-wal");
    Log::ClearErrors();
    {
      PrefStore s;
      ASSERT_TRUE(s.Open(path_));
      EXPECT_EQ(Log::Errors().size(), 1u);
      EXPECT_TRUE(s.ToJson().empty());
      s.SetInt("fresh", 1);
    }
    std::set<std::string> now = AsideFiles();
    ASSERT_EQ(now.size(), kept.size() + 1);
    for (const std::string& f : now) {
      if (kept.count(f)) continue;
      EXPECT_TRUE(ReadFile(f) == bytes) << "moved file differs from the original";
      if (wal) {
        EXPECT_TRUE(ReadFile(f + "-wal") == *wal) << "moved wal differs from the original";
      }
    }
    kept = now;

    PrefStore again;
    ASSERT_TRUE(again.Open(path_));
    EXPECT_EQ(again.GetInt("fresh"), 1);
    again.OpenInMemory();
    fs::remove(path_);
  }
  EXPECT_EQ(Log::Errors().size(), 1u);
}

// Only a regular file is a store: SQLite would write its pages into a device and its journal beside
// it, or create the file a dangling link names. What stands there is moved aside as it is (a link,
// never what it points at) and a fresh store is started; a link to a healthy store still serves.
TEST_F(PrefStoreTest, AnythingButARegularFileIsMovedAsideForAFreshStore) {
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* why;
  } const cases[] = {
      {"a link to a device", [](const std::string& p) { fs::create_symlink("/dev/null", p); }, "not a regular file"},
      {"a link to nothing", [&](const std::string& p) { fs::create_symlink(elsewhere / "gone.db", p); },
       "a link to nothing"},
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, "a folder"},
      {"a pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "not a regular file"},
  };
  size_t aside = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(path_);
    Log::ClearErrors();
    {
      PrefStore s;
      ASSERT_TRUE(s.Open(path_));
      s.SetInt("fresh", 1);
    }
    ASSERT_EQ(Log::Errors().size(), 1u);
    EXPECT_NE(Log::Errors()[0].find(c.why), std::string::npos) << Log::Errors()[0];
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path_)));
    EXPECT_EQ(AsideFiles().size(), ++aside);
    EXPECT_FALSE(fs::exists(elsewhere / "gone.db"));
    PrefStore again;
    ASSERT_TRUE(again.Open(path_));
    EXPECT_EQ(again.GetInt("fresh"), 1);
    again.OpenInMemory();
    for (const char* side : {"", "-wal", "-shm"}) fs::remove(path_ + side);
  }

  const std::string kept = (elsewhere / "kept.db").string();
  {
    PrefStore s;
    ASSERT_TRUE(s.Open(kept));
    s.SetInt("coins", 7);
  }
  fs::create_symlink(kept, path_);
  Log::ClearErrors();
  PrefStore linked;
  ASSERT_TRUE(linked.Open(path_));
  EXPECT_EQ(linked.GetInt("coins"), 7);
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(PrefStoreTest, StoreHeldByAnotherGameIsLeftInPlace) {
  {
    PrefStore s;
    ASSERT_TRUE(s.Open(path_));
    s.SetInt("coins", 5);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE prefs SET value = 6;", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  {
    // A locked store is healthy: no moving aside, this run just keeps its preferences in memory.
    PrefStore s;
    EXPECT_FALSE(s.Open(path_));
    EXPECT_EQ(Log::Errors().size(), 1u);
    EXPECT_TRUE(AsideFiles().empty());
    EXPECT_FALSE(s.HasKey("coins"));
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  PrefStore s;
  ASSERT_TRUE(s.Open(path_));
  EXPECT_EQ(s.GetInt("coins"), 5);
}

// Runs `body` in a child process and returns its exit code (-1 when it died).
template <class F>
int InChild(F body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SaveCoins(const std::string& path, int coins) {
  PrefStore s;
  ASSERT_TRUE(s.Open(path));
  s.SetInt("coins", coins);
}

// A start that cannot get file descriptors (every count from none free to enough) leaves the save where it
// is; a start that could open it keeps what it wrote; the next normal start sees the coins either way.
TEST_F(PrefStoreTest, DescriptorStarvedStartKeepsTheSave) {
  SaveCoins(path_, 500);
  const std::string before = ReadFile(path_);
  int failed = 0;
  for (int spare = 0; spare <= 6; ++spare) {
    SCOPED_TRACE(spare);
    int code = InChild([&] {
      std::vector<int> fds;
      for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fds.push_back(fd);
      if (errno != EMFILE) return 3;
      for (int i = 0; i < spare && !fds.empty(); ++i) {
        close(fds.back());
        fds.pop_back();
      }
      Log::ClearErrors();
      PrefStore s;
      bool opened = s.Open(path_);
      if (!opened && Log::Errors().size() != 1) return 4;
      if (!opened && Log::Errors()[0].find("left as it is") == std::string::npos) return 5;
      s.SetInt("coins", s.GetInt("coins") + 1);  // in memory when the file could not be had
      return opened ? 0 : 1;
    });
    ASSERT_TRUE(code == 0 || code == 1) << code;
    failed += code == 1;
    EXPECT_TRUE(AsideFiles().empty());
    PrefStore s;
    ASSERT_TRUE(s.Open(path_));
    EXPECT_GE(s.GetInt("coins"), 500);
  }
  EXPECT_GE(failed, 1) << "no start ran short of descriptors";
  (void)before;
}

// A full disk at start-up: the open cannot make its side files; the save stays as it was, and once there is
// room again the next start reads the coins. Needs a private mount namespace for a small tmpfs.
TEST_F(PrefStoreTest, DiskFullStartKeepsTheSave) {
  const std::string disk = (dir_ / "disk").string();
  fs::create_directories(disk);
  int code = InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
      return 77;
    const std::string path = disk + "/prefs.db";
    {
      PrefStore s;
      if (!s.Open(path)) return 3;
      s.SetInt("coins", 500);
    }
    for (const char* side : {"-wal", "-shm"}) fs::remove(path + side);
    const std::string before = ReadFile(path);
    {
      std::ofstream fill(disk + "/fill", std::ios::binary);
      std::string block(4096, 'x');
      while (fill.write(block.data(), std::streamsize(block.size())) && fill.flush()) {
      }
    }
    Log::ClearErrors();
    {
      PrefStore s;
      if (s.Open(path)) return 4;  // the side files could be made: the disk was not full after all
      if (Log::Errors().size() != 1 || Log::Errors()[0].find("left as it is") == std::string::npos) return 5;
      s.SetInt("coins", 501);
    }
    if (ReadFile(path) != before) return 6;
    for (const auto& e : fs::directory_iterator(disk))
      if (e.path().filename().string().find("corrupt") != std::string::npos) return 7;
    fs::remove(disk + "/fill");
    PrefStore s;
    if (!s.Open(path)) return 8;
    return s.GetInt("coins") == 500 ? 0 : 9;
  });
  if (code == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(code, 0);
}

// ---- held and bad ----

// Another connection holds the write lock: the frame's changes wait in memory (one error line), reads see
// them, and the first commit after the lock is freed writes them.
TEST_F(PrefStoreTest, HeldLockKeepsChangesUntilALaterCommit) {
  SaveCoins(path_, 10);
  PrefStore s;
  ASSERT_TRUE(s.Open(path_));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  Log::ClearErrors();
  s.SetInt("coins", 40);
  s.SetString("skin", "red");
  for (int frame = 0; frame < 3; ++frame) {
    s.Commit();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_TRUE(s.HasPendingWrites());
  EXPECT_EQ(s.GetInt("coins"), 40);
  EXPECT_EQ(Log::Errors().size(), 1u);
  s.SetInt("coins", 45);  // a later payout on top of the waiting one
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  for (int frame = 0; frame < 10 && s.HasPendingWrites(); ++frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    s.Commit();
  }
  EXPECT_FALSE(s.HasPendingWrites());

  // Closing the game while the lock is held waits for it a little longer than a frame does.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  s.SetInt("coins", 60);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  s.OpenInMemory();
  release.join();
  sqlite3_close(other);
  PrefStore again;
  ASSERT_TRUE(again.Open(path_));
  EXPECT_EQ(again.GetInt("coins"), 60);
  EXPECT_EQ(again.GetString("skin"), "red");
}

// Values of the wrong kind, as a hand edit or another tool may leave them: read as the default, reported
// once with their key, and the file is copied aside before the first overwrite.
TEST_F(PrefStoreTest, BadStoredValuesAreReportedOnceAndCopiedAsideBeforeTheOverwrite) {
  struct Case {
    const char* name;
    const char* row;  // kind, value
    const char* says;
  } const cases[] = {
      {"text", "0, 'lots'", "the text \"lots\""},
      {"blob", "0, x'00ff'", "a blob of 2 bytes"},
      {"null", "0, NULL", "no value"},
      {"huge real", "0, 1e300", "the real number"},
      {"beyond int", "0, 99999999999", "too large"},
      {"a text key read as an int", "2, '12'", "stored as a text"},
      {"an unknown kind", "7, 3", "stored as an unknown kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SaveCoins(path_, 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    std::string sql = fmt::format("INSERT OR REPLACE INTO prefs VALUES('moneyKey', {})", c.row);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string stored = ReadFile(path_);

    Log::ClearErrors();
    PrefStore s;
    ASSERT_TRUE(s.Open(path_));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.GetInt("moneyKey", 0), 0);
    ASSERT_EQ(Log::Errors().size(), 1u);
    EXPECT_NE(Log::Errors()[0].find("\"moneyKey\""), std::string::npos) << Log::Errors()[0];
    EXPECT_NE(Log::Errors()[0].find(c.says), std::string::npos) << Log::Errors()[0];
    auto copies = [&] {
      std::vector<fs::path> out;
      for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().starts_with("prefs.db.bad-value-") && e.path().extension() != ".db-wal" &&
            !e.path().string().ends_with("-wal") && !e.path().string().ends_with("-shm"))
          out.push_back(e.path());
      return out;
    };
    EXPECT_TRUE(copies().empty()) << "reading alone copies nothing";
    s.SetInt("moneyKey", 5);
    s.SetInt("moneyKey", 6);
    s.Commit();
    ASSERT_EQ(copies().size(), 1u);
    sqlite3* cdb = nullptr;
    ASSERT_EQ(sqlite3_open(copies()[0].c_str(), &cdb), SQLITE_OK);
    std::string kept;
    sqlite3_exec(
        cdb, "SELECT quote(value) FROM prefs WHERE key = 'moneyKey'",
        [](void* out, int, char** v, char**) {
          *static_cast<std::string*>(out) = v[0] ? v[0] : "";
          return 0;
        },
        &kept, nullptr);
    sqlite3_close(cdb);
    PrefStore copy;  // the copy is a store the game itself can open
    ASSERT_TRUE(copy.Open(copies()[0].string()));
    EXPECT_EQ(copy.GetInt("coins"), 1);
    EXPECT_NE(kept, "6");
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(s.GetInt("moneyKey"), 6);
    (void)stored;
  }
}

TEST_F(PrefStoreTest, UncreatableStoreFallsBackToMemory) {
  WriteFile(dir_ / "file", "not a folder");
  PrefStore s;
  EXPECT_FALSE(s.Open((dir_ / "file" / "prefs.db").string()));
  EXPECT_EQ(Log::Errors().size(), 1u);
  EXPECT_EQ(s.Path(), "");
  s.SetInt("coins", 3);
  EXPECT_EQ(s.GetInt("coins"), 3);
  EXPECT_EQ(ReadFile(dir_ / "file"), "not a folder");
}

TEST_F(PrefStoreTest, OddKeysAreStoredVerbatim) {
  const std::string keys[] = {"",         "a",    "a\0b"s,     "it's", "\"quoted\"", "a;b", "'); DROP TABLE prefs; --",
                              "%s {} ?1", "ключ", "🎮 level 3", "A"};
  {
    PrefStore s;
    ASSERT_TRUE(s.Open(path_));
    for (const std::string& k : keys) s.SetString(k, "v:" + k);
  }
  PrefStore s;
  ASSERT_TRUE(s.Open(path_));
  for (const std::string& k : keys) EXPECT_EQ(s.GetString(k), "v:" + k) << k;
  nlohmann::json j = s.ToJson();
  EXPECT_EQ(j.size(), std::size(keys));
  EXPECT_EQ(j["ключ"], "v:ключ");
}

TEST_F(PrefStoreTest, ToJsonKeepsStoredTypes) {
  PrefStore s;
  s.SetInt("level", 4);
  s.SetFloat("volume", 0.5f);
  s.SetString("name", "Tumbler");
  nlohmann::json j = s.ToJson();
  EXPECT_EQ(j, (nlohmann::json{{"level", 4}, {"volume", 0.5}, {"name", "Tumbler"}}));
  EXPECT_TRUE(j["level"].is_number_integer());
  EXPECT_TRUE(j["volume"].is_number_float());
}

TEST_F(PrefStoreTest, DefaultDataDirFollowsXdg) {
  auto restore = [](const char* name, const char* old) { old ? setenv(name, old, 1) : unsetenv(name); };
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string oldXdg = xdg ? xdg : "", oldHome = home ? home : "";
  setenv("HOME", "/home/player", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(PrefStore::DefaultDataDir(), "/data/tumbleyard");
  setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(PrefStore::DefaultDataDir(), "/home/player/.local/share/tumbleyard");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(PrefStore::DefaultDataDir(), "/home/player/.local/share/tumbleyard");
  restore("XDG_DATA_HOME", xdg ? oldXdg.c_str() : nullptr);
  restore("HOME", home ? oldHome.c_str() : nullptr);
}

#if TY_ASSERTS
// ---- threads ----

// The saves belong to the thread that made them (the game's main thread): a worker that touches them
// (a download, a clip's encoder) is a mistake that stops a test run at once.
TEST_F(PrefStoreTest, AnotherThreadReadingOrWritingTheSavesStopsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PrefStore s;
  ASSERT_TRUE(s.Open(path_));
  s.SetInt("coins", 5);
  auto elsewhere = [&](auto use) { std::thread([&] { use(); }).join(); };
  EXPECT_DEATH(elsewhere([&] { s.SetInt("coins", 6); }), "store: written from another thread");
  EXPECT_DEATH(elsewhere([&] { s.GetInt("coins"); }), "store: read from another thread");
  EXPECT_DEATH(elsewhere([&] { s.Commit(); }), "store: committed from another thread");
  EXPECT_EQ(s.GetInt("coins"), 5);
}
#endif

}  // namespace
}  // namespace ty
