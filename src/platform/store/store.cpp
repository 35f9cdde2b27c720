#include "platform/store/store.h"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/log.h"

namespace ty {
namespace fs = std::filesystem;

namespace {

// Marks a file as ours, so another program's database at our path counts as the wrong schema.
constexpr int kAppId = 0x54595053;  // "TYPS"
constexpr int kSchemaVersion = 1;
// Short: a second running game holding the lock must not stall a frame for long.
constexpr int kBusyTimeoutMs = 250;

constexpr const char* kCreateSchema =
    "BEGIN;"
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
    "PRAGMA application_id=1415139411;"
    "PRAGMA user_version=1;"
    "COMMIT;";
static_assert(kAppId == 1415139411);

// Runs a statement that yields one row and keeps its first column.
int QueryOne(sqlite3* db, const char* sql, std::string* text, sqlite3_int64* num) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      if (text) {
        const unsigned char* t = sqlite3_column_text(s, 0);
        text->assign(t ? reinterpret_cast<const char*>(t) : "", size_t(sqlite3_column_bytes(s, 0)));
      }
      if (num) *num = sqlite3_column_int64(s, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_NOTFOUND;
    }
  }
  sqlite3_finalize(s);
  return rc;
}

bool IsLockError(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

std::string TimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// SQLite would happily open a garbage file and only fail on the first read; checking the header first keeps
// SQLite from touching a garbage file's side files at all. Empty and missing files become fresh stores.
bool LooksLikeSqlite(const char* file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return true;  // missing (created fresh) or not a file (SQLite says why)
  if (fs::file_size(file, ec) == 0) return true;
  char header[16] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(header, sizeof header);
  return in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0;
}

constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

// Moves the store and its side files to "<path>.corrupt-<stamp>[-n]". The side files go with it: a stale
// -wal left next to a fresh store would be replayed into it. All or nothing: a failed move is undone.
bool MoveAside(const std::string& path, std::string* dest, std::string* why) {
  auto taken = [](const std::string& name) {
    if (Exists(name)) return true;
    for (const char* side : kSideFiles)
      if (Exists(name + side)) return true;
    return false;
  };
  std::string base = path + ".corrupt-" + TimeStamp();
  *dest = base;
  for (int n = 2; taken(*dest); ++n) *dest = base + "-" + std::to_string(n);

  std::vector<std::pair<std::string, std::string>> moved;
  auto move = [&](const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
      *why = fmt::format("cannot move {} aside: {}", from, ec.message());
      for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::rename(it->second, it->first, ec);
      return false;
    }
    moved.emplace_back(from, to);
    return true;
  };
  if (!move(path, *dest)) return false;
  for (const char* side : kSideFiles)
    if (Exists(path + side) && !move(path + side, *dest + side)) return false;
  return true;
}

// Resets a statement when a lookup goes out of scope, so no read stays open across frames.
struct ResetOnExit {
  sqlite3_stmt* s;
  ~ResetOnExit() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// Every binding is reset before the call that made it returns, so the caller's bytes need no copy.
// An empty text must not pass a null pointer: that would bind NULL instead of ''.
bool BindText(sqlite3_stmt* s, int index, std::string_view text) {
  return sqlite3_bind_text64(s, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC, SQLITE_UTF8) ==
         SQLITE_OK;
}

}  // namespace

PrefStore::PrefStore() { OpenInMemory(); }

PrefStore::~PrefStore() { Close(); }

const std::string& PrefStore::Path() const { return path_; }

void PrefStore::Close() {
  if (!db_) return;
  Commit();
  CloseDb();
  path_.clear();
  writeFailing_ = false;
}

void PrefStore::CloseDb() {
  for (sqlite3_stmt** s : {&getStmt_, &setStmt_, &delStmt_, &delAllStmt_, &allStmt_, &beginStmt_, &commitStmt_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  sqlite3_close(db_);  // rolls back an open transaction
  db_ = nullptr;
}

// Nothing in here writes to a file before it has passed the checks, so a file that fails them is moved aside
// exactly as it was found.
PrefStore::OpenResult PrefStore::OpenDb(const char* file, std::string* why) {
  auto fail = [&](int rc, std::string what) {
    if (IsLockError(rc)) what = "held by another running game";
    *why = db_ && sqlite3_errcode(db_) != SQLITE_OK ? fmt::format("{}: {}", what, sqlite3_errmsg(db_)) : what;
    CloseDb();
    return IsLockError(rc) ? OpenResult::Locked : OpenResult::Unusable;
  };
  bool inMemory = std::string_view(file) == ":memory:";
  if (!inMemory && !LooksLikeSqlite(file)) return fail(SQLITE_NOTADB, "not a SQLite database");
  int rc = sqlite3_open_v2(file, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return fail(rc, "cannot open");
  // Until the file has passed, closing must neither fold a -wal into it nor delete that -wal.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  // A damaged file reports its first fault here.
  std::string check;
  rc = QueryOne(db_, "PRAGMA quick_check", &check, nullptr);
  if (rc != SQLITE_OK) return fail(rc, "integrity check failed");
  if (check != "ok") return fail(SQLITE_CORRUPT, "integrity check failed: " + check);

  sqlite3_int64 objects = 0, appId = 0, version = 0;
  std::string columns;
  if ((rc = QueryOne(db_, "SELECT count(*) FROM sqlite_master", nullptr, &objects)) != SQLITE_OK ||
      (rc = QueryOne(db_, "PRAGMA application_id", nullptr, &appId)) != SQLITE_OK ||
      (rc = QueryOne(db_, "PRAGMA user_version", nullptr, &version)) != SQLITE_OK ||
      (rc = QueryOne(db_,
                     "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('prefs') ORDER BY cid)",
                     &columns, nullptr)) != SQLITE_OK)
    return fail(rc, "cannot read the schema");
  bool empty = objects == 0 && appId == 0;
  if (!empty && (appId != kAppId || version != kSchemaVersion || columns != "key,kind,value"))
    return fail(SQLITE_CORRUPT, fmt::format("not a Tumbleyard store (application id {:#x}, version {}, columns '{}')",
                                            appId, version, columns));

  std::string mode;
  rc = QueryOne(db_, "PRAGMA journal_mode=WAL", &mode, nullptr);
  if (rc != SQLITE_OK) return fail(rc, "cannot set the journal mode");
  // Not fatal: a file system without shared memory keeps the rollback journal, still transactional.
  if (mode != "wal" && !inMemory) Log::Warn("store: {} runs with journal mode {}, not wal", file, mode);
  if ((rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr)) != SQLITE_OK)
    return fail(rc, "cannot set synchronous");
  if (empty && (rc = sqlite3_exec(db_, kCreateSchema, nullptr, nullptr, nullptr)) != SQLITE_OK)
    return fail(rc, "cannot create the schema");
  if (!Prepare(why)) return fail(sqlite3_errcode(db_), "cannot prepare statements");
  // A healthy store folds its -wal back in when the game closes it.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return OpenResult::Ok;
}

bool PrefStore::Prepare(std::string* why) {
  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } const list[] = {
      {&getStmt_, "SELECT kind, value FROM prefs WHERE key = ?1"},
      {&setStmt_, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)"},
      {&delStmt_, "DELETE FROM prefs WHERE key = ?1"},
      {&delAllStmt_, "DELETE FROM prefs"},
      {&allStmt_, "SELECT key, kind, value FROM prefs ORDER BY key"},
      {&beginStmt_, "BEGIN"},
      {&commitStmt_, "COMMIT"},
  };
  for (const auto& e : list) {
    if (sqlite3_prepare_v3(db_, e.sql, -1, SQLITE_PREPARE_PERSISTENT, e.stmt, nullptr) != SQLITE_OK) {
      *why = e.sql;
      return false;
    }
  }
  return true;
}

bool PrefStore::Open(const std::string& path) {
  Close();
  if (path.empty()) {
    Log::Error("store: no path given; keeping preferences in memory for this run");
    OpenInMemory();
    return false;
  }
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);

  std::string why;
  OpenResult r = OpenDb(path.c_str(), &why);
  if (r == OpenResult::Ok) {
    path_ = path;
    return true;
  }
  std::string problem = why;
  if (r == OpenResult::Unusable && Exists(path)) {
    std::string dest;
    if (MoveAside(path, &dest, &why)) {
      if (OpenDb(path.c_str(), &why) == OpenResult::Ok) {
        path_ = path;
        Log::Error("store: {} was unusable ({}); moved it to {} and started a fresh store", path, problem, dest);
        return true;
      }
      problem += fmt::format("; moved it to {}, but a fresh store failed too ({})", dest, why);
    } else {
      problem += "; " + why;
    }
  }
  Log::Error("store: cannot use {} ({}); keeping preferences in memory for this run", path, problem);
  OpenInMemory();
  return false;
}

void PrefStore::OpenInMemory() {
  Close();
  std::string why;
  if (OpenDb(":memory:", &why) != OpenResult::Ok) Log::Error("store: cannot create an in-memory store ({})", why);
}

bool PrefStore::Find(std::string_view key, Kind kind) const {
  if (!db_) return false;
  BindText(getStmt_, 1, key);
  if (sqlite3_step(getStmt_) != SQLITE_ROW) return false;
  if (sqlite3_column_int(getStmt_, 0) != int(kind)) return false;
  // Also check the stored value itself, so a hand-edited file cannot hand back a wrong type.
  int type = sqlite3_column_type(getStmt_, 1);
  switch (kind) {
    case Kind::Int: return type == SQLITE_INTEGER;
    case Kind::Float: return type == SQLITE_FLOAT || type == SQLITE_NULL;  // NULL is a stored NaN
    case Kind::String: return type == SQLITE_TEXT;
  }
  return false;
}

int PrefStore::GetInt(std::string_view key, int def) const {
  if (!db_) return def;
  ResetOnExit reset{getStmt_};
  if (!Find(key, Kind::Int)) return def;
  sqlite3_int64 v = sqlite3_column_int64(getStmt_, 1);
  return v < INT_MIN || v > INT_MAX ? def : int(v);
}

float PrefStore::GetFloat(std::string_view key, float def) const {
  if (!db_) return def;
  ResetOnExit reset{getStmt_};
  if (!Find(key, Kind::Float)) return def;
  if (sqlite3_column_type(getStmt_, 1) == SQLITE_NULL) return std::numeric_limits<float>::quiet_NaN();
  return float(sqlite3_column_double(getStmt_, 1));
}

std::string PrefStore::GetString(std::string_view key, std::string_view def) const {
  if (!db_) return std::string(def);
  ResetOnExit reset{getStmt_};
  if (!Find(key, Kind::String)) return std::string(def);
  const unsigned char* t = sqlite3_column_text(getStmt_, 1);
  return std::string(t ? reinterpret_cast<const char*>(t) : "", size_t(sqlite3_column_bytes(getStmt_, 1)));
}

bool PrefStore::HasKey(std::string_view key) const {
  if (!db_) return false;
  ResetOnExit reset{getStmt_};
  BindText(getStmt_, 1, key);
  return sqlite3_step(getStmt_) == SQLITE_ROW;
}

void PrefStore::WriteFailed(const char* what) {
  if (!writeFailing_) Log::Error("store: {} failed: {}", what, sqlite3_errmsg(db_));
  writeFailing_ = true;
}

bool PrefStore::BeginWrite() {
  if (!db_) return false;
  if (!sqlite3_get_autocommit(db_)) return true;  // this frame's transaction is already open
  int rc = sqlite3_step(beginStmt_);
  sqlite3_reset(beginStmt_);
  if (rc != SQLITE_DONE) {
    WriteFailed("starting a write");
    return false;
  }
  return true;
}

void PrefStore::Upsert(std::string_view key, Kind kind) {
  ResetOnExit reset{setStmt_};
  if (!BindText(setStmt_, 1, key)) return WriteFailed("binding a key");
  sqlite3_bind_int(setStmt_, 2, int(kind));
  if (sqlite3_step(setStmt_) != SQLITE_DONE) return WriteFailed("a write");
  writeFailing_ = false;
}

void PrefStore::SetInt(std::string_view key, int v) {
  if (!BeginWrite()) return;
  sqlite3_bind_int(setStmt_, 3, v);
  Upsert(key, Kind::Int);
}

void PrefStore::SetFloat(std::string_view key, float v) {
  if (!BeginWrite()) return;
  // SQLite turns a NaN into NULL itself; bind it so explicitly and read NULL back as NaN.
  if (std::isnan(v)) sqlite3_bind_null(setStmt_, 3);
  else sqlite3_bind_double(setStmt_, 3, double(v));
  Upsert(key, Kind::Float);
}

void PrefStore::SetString(std::string_view key, std::string_view v) {
  if (!BeginWrite()) return;
  if (!BindText(setStmt_, 3, v)) {
    sqlite3_clear_bindings(setStmt_);
    return WriteFailed("binding a string");
  }
  Upsert(key, Kind::String);
}

void PrefStore::DeleteKey(std::string_view key) {
  if (!BeginWrite()) return;
  ResetOnExit reset{delStmt_};
  BindText(delStmt_, 1, key);
  if (sqlite3_step(delStmt_) != SQLITE_DONE) WriteFailed("deleting a key");
}

void PrefStore::DeleteAll() {
  if (!BeginWrite()) return;
  ResetOnExit reset{delAllStmt_};
  if (sqlite3_step(delAllStmt_) != SQLITE_DONE) WriteFailed("deleting all keys");
}

void PrefStore::Commit() {
  if (!HasPendingWrites()) return;
  int rc = sqlite3_step(commitStmt_);
  sqlite3_reset(commitStmt_);
  // A busy commit keeps its transaction open and is retried next frame; other failures roll back.
  if (rc != SQLITE_DONE) WriteFailed("committing the frame's writes");
}

bool PrefStore::HasPendingWrites() const { return db_ && !sqlite3_get_autocommit(db_); }

nlohmann::json PrefStore::ToJson() const {
  nlohmann::json out = nlohmann::json::object();
  if (!db_) return out;
  ResetOnExit reset{allStmt_};
  while (sqlite3_step(allStmt_) == SQLITE_ROW) {
    const unsigned char* k = sqlite3_column_text(allStmt_, 0);
    std::string key(k ? reinterpret_cast<const char*>(k) : "", size_t(sqlite3_column_bytes(allStmt_, 0)));
    int type = sqlite3_column_type(allStmt_, 2);
    switch (Kind(sqlite3_column_int(allStmt_, 1))) {
      case Kind::Int:
        if (type == SQLITE_INTEGER) out[key] = sqlite3_column_int64(allStmt_, 2);
        break;
      case Kind::Float:
        if (type == SQLITE_FLOAT) out[key] = float(sqlite3_column_double(allStmt_, 2));
        if (type == SQLITE_NULL) out[key] = std::numeric_limits<float>::quiet_NaN();
        break;
      case Kind::String:
        if (type == SQLITE_TEXT) {
          const unsigned char* t = sqlite3_column_text(allStmt_, 2);
          out[key] = std::string(t ? reinterpret_cast<const char*>(t) : "", size_t(sqlite3_column_bytes(allStmt_, 2)));
        }
        break;
    }
  }
  return out;
}

std::string PrefStore::DefaultDataDir() {
  // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return (fs::path(xdg) / "tumbleyard").string();
  const char* home = std::getenv("HOME");
  std::string dir = home && home[0] ? home : "";
  if (dir.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) dir = pw->pw_dir;
  }
  if (dir.empty()) dir = ".";
  return (fs::path(dir) / ".local" / "share" / "tumbleyard").string();
}

}  // namespace ty
