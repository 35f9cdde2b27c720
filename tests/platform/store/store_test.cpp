#include "platform/store/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>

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

}  // namespace
}  // namespace ty
