// Index of this file (sections are marked "// ---- name ----"):
//   file checks         the header check, free names and moving a bad store aside
//   statements          SQLite's memory from the block pool, binding and reading columns
//   opening             open, prepare, reopen in memory; closing
//   reads               typed lookups through the pending writes, bad values reported once
//   writes and commits  puts, deletes, writing the pending frame, flushing and committing
//   outside views       the JSON dump, the store file's name and the data folder

#include "platform/store/store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <limits>
#include <utility>
#include <vector>

#include "platform/core/assert.h"
#include "platform/core/block_pool.h"
#include "platform/core/log.h"
#include "platform/store/durable.h"

namespace ty {
namespace fs = std::filesystem;

namespace {

// ---- file checks ----

// Marks a file as ours, so another program's database at our path counts as the wrong schema.
constexpr int kAppId = 0x54595053;  // "TYPS"
constexpr int kSchemaVersion = 1;
// Opening waits a little for a second running game; a frame's commit waits less, since a busy commit just
// keeps its changes for a later frame; closing the game waits longest, as there is no later frame.
constexpr int kOpenBusyTimeoutMs = 250;
constexpr int kFrameBusyTimeoutMs = 100;
constexpr int kCloseBusyTimeoutMs = 2000;
constexpr auto kRetryDelay = std::chrono::milliseconds(500);

constexpr const char* kCreateSchema =
    "BEGIN;"
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;"
    "PRAGMA application_id=1415139411;"
    "PRAGMA user_version=1;"
    "COMMIT;";
static_assert(kAppId == 1415139411);
// Column name and primary-key position of each column, as the schema above makes them.
constexpr const char* kExpectedColumns = "key:1,kind:0,value:0";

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

bool IsRegularFile(const std::string& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Something at p that no store can be: a folder, a device, a pipe, a link to one of them or to nothing.
bool IsOtherThanFile(const std::string& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return false;
  if (!S_ISLNK(st.st_mode)) return true;
  return stat(p.c_str(), &st) != 0 ? errno == ENOENT : !S_ISREG(st.st_mode);
}

enum class Header { Fine, NotSqlite, NotAFile, Unreadable };

// SQLite would happily open a garbage file and only fail on the first read; checking the header first keeps
// SQLite from touching a garbage file's side files at all. Empty and missing files become fresh stores. A
// file that cannot be read right now (out of descriptors, no permission) says nothing about its contents.
// Only a regular file is a store: SQLite would write its pages into a device (and its journal beside
// it) or create the file a dangling link points at.
Header CheckHeader(const char* file, std::string* why) {
  struct stat st {};
  if (lstat(file, &st) != 0) {
    if (errno == ENOENT) return Header::Fine;
    *why = fmt::format("cannot look at it: {}", std::strerror(errno));
    return Header::Unreadable;
  }
  if (S_ISLNK(st.st_mode) && stat(file, &st) != 0) {
    if (errno != ENOENT) {
      *why = fmt::format("cannot look at it: {}", std::strerror(errno));
      return Header::Unreadable;
    }
    *why = "a link to nothing, not a file";
    return Header::NotAFile;
  }
  if (!S_ISREG(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
    return Header::NotAFile;
  }
  if (st.st_size == 0) return Header::Fine;
  int fd = open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = fmt::format("cannot read it: {}", std::strerror(errno));
    return Header::Unreadable;
  }
  char header[16] = {};
  ssize_t n = pread(fd, header, sizeof header, 0);
  int err = errno;
  close(fd);
  if (n < 0) {
    *why = fmt::format("cannot read it: {}", std::strerror(err));
    return Header::Unreadable;
  }
  return n == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0 ? Header::Fine : Header::NotSqlite;
}

constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

#ifdef __EMSCRIPTEN__
// The browser's files are memory copied to IndexedDB a whole file at a time: a rollback journal
// leaves the one database file complete between commits, where a write-ahead log grows a second.
constexpr std::string_view kJournalMode = "delete";
#else
constexpr std::string_view kJournalMode = "wal";
#endif

// A name beside path, "<path><tag><stamp>[-n]", taken by no file nor any side file.
std::string FreeName(const std::string& path, const char* tag) {
  auto taken = [](const std::string& name) {
    if (Exists(name)) return true;
    for (const char* side : kSideFiles)
      if (Exists(name + side)) return true;
    return false;
  };
  std::string base = path + tag + TimeStamp();
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

// Moves the store and its side files to "<path>.corrupt-<stamp>[-n]". The side files go with it: a stale
// -wal left next to a fresh store would be replayed into it. All or nothing: a failed move is undone.
bool MoveAside(const std::string& path, std::string* dest, std::string* why) {
  *dest = FreeName(path, ".corrupt-");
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

// ---- statements ----

// Resets a statement when a lookup goes out of scope, so no read stays open across frames.
struct ResetOnExit {
  sqlite3_stmt* s;
  ~ResetOnExit() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};

// SQLite takes its memory from the block pool, set up before its first use: every statement step
// allocates its cursors and values anew (Debian's build has no lookaside memory), and a frame that
// saves would otherwise go to the heap for each.
void* SqliteMalloc(int n) { return ty::block_pool::AllocateSized(size_t(n)); }
void SqliteFree(void* p) { ty::block_pool::FreeSized(p); }
void* SqliteRealloc(void* p, int n) { return ty::block_pool::ReallocateSized(p, size_t(n)); }
int SqliteSize(void* p) { return int(ty::block_pool::SizeOf(p)); }
int SqliteRoundup(int n) { return (n + 15) & ~15; }
int SqliteInit(void*) { return SQLITE_OK; }
void SqliteShutdown(void*) {}

void UsePooledMemory() {
  static const bool done = [] {
    static const sqlite3_mem_methods methods{SqliteMalloc,  SqliteFree, SqliteRealloc,  SqliteSize,
                                             SqliteRoundup, SqliteInit, SqliteShutdown, nullptr};
    // Refused once SQLite has started elsewhere in the process; it then keeps the heap.
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
  }();
  (void)done;
}

// Runs a statement that returns no rows.
bool Step(sqlite3_stmt* s) {
  ResetOnExit reset{s};
  return sqlite3_step(s) == SQLITE_DONE;
}

// Every binding is reset before the call that made it returns, so the caller's bytes need no copy.
// An empty text must not pass a null pointer: that would bind NULL instead of ''.
bool BindText(sqlite3_stmt* s, int index, std::string_view text) {
  return sqlite3_bind_text64(s, index, text.data() ? text.data() : "", text.size(), SQLITE_STATIC, SQLITE_UTF8) ==
         SQLITE_OK;
}

std::string ColumnText(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return std::string(t ? reinterpret_cast<const char*>(t) : "", size_t(sqlite3_column_bytes(s, col)));
}

// What a stored value is, for an error line.
std::string Describe(sqlite3_stmt* s, int col) {
  switch (sqlite3_column_type(s, col)) {
    case SQLITE_INTEGER: return fmt::format("the whole number {}", sqlite3_column_int64(s, col));
    case SQLITE_FLOAT: return fmt::format("the real number {}", sqlite3_column_double(s, col));
    case SQLITE_TEXT: {
      std::string t = ColumnText(s, col);
      if (t.size() > 40) t = t.substr(0, 40) + "...";
      return fmt::format("the text \"{}\"", t);
    }
    case SQLITE_BLOB: return fmt::format("a blob of {} bytes", sqlite3_column_bytes(s, col));
    default: return "no value (NULL)";
  }
}

const char* KindName(int kind) {
  switch (kind) {
    case 0: return "a whole number";
    case 1: return "a real number";
    case 2: return "a text";
    default: return "an unknown kind";
  }
}

}  // namespace

PrefStore::PrefStore() { OpenInMemory(); }

PrefStore::~PrefStore() { Close(); }

const std::string& PrefStore::Path() const { return path_; }

// ---- opening ----

void PrefStore::Reset() {
  pending_.clear();
  livePending_ = 0;
  pendingDeleteAll_ = false;
  writeFailing_ = false;
  retryAt_ = {};
  badKeys_.clear();
  reported_.clear();
  copiedAside_ = false;
}

void PrefStore::Close() {
  if (db_) {
    if (HasPendingWrites() && !Flush(kCloseBusyTimeoutMs) && !path_.empty())
      Log::Error("store: {} changes could not be written to {} and are lost", livePending_ + pendingDeleteAll_, path_);
    CloseDb();
  }
  path_.clear();
  Reset();
}

void PrefStore::CloseDb() {
  for (sqlite3_stmt** s :
       {&getStmt_, &setStmt_, &delStmt_, &delAllStmt_, &allStmt_, &beginStmt_, &commitStmt_, &rollbackStmt_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  sqlite3_close(db_);  // rolls back an open transaction
  db_ = nullptr;
}

// Nothing in here writes to a file before it has passed the checks, so a file that fails them is moved aside
// exactly as it was found, and a file that could not be checked is left exactly as it was.
PrefStore::OpenResult PrefStore::OpenDb(const char* file, std::string* why) {
  auto fail = [&](int rc, std::string what, OpenResult result) {
    if (db_ && sqlite3_errcode(db_) != SQLITE_OK) {
      what += fmt::format(": {}", sqlite3_errmsg(db_));
      if (int err = sqlite3_system_errno(db_)) what += fmt::format(" ({})", std::strerror(err));
    } else if (!db_ && rc != SQLITE_OK) {
      what += fmt::format(": {}", sqlite3_errstr(rc));
    }
    *why = what;
    CloseDb();
    return result;
  };
  // Only SQLite's own verdict on the contents condemns a file; a lock or a failing system call does not.
  auto failRc = [&](int rc, const std::string& what) {
    int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
      return fail(rc, "held by another running game", OpenResult::Locked);
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) return fail(rc, what, OpenResult::Unusable);
    return fail(rc, what, OpenResult::Unavailable);
  };
  bool inMemory = std::string_view(file) == ":memory:";
  if (!inMemory) {
    std::string headerWhy;
    switch (CheckHeader(file, &headerWhy)) {
      case Header::Fine: break;
      case Header::NotSqlite: return fail(SQLITE_OK, "not a SQLite database", OpenResult::Unusable);
      case Header::NotAFile: return fail(SQLITE_OK, headerWhy, OpenResult::Unusable);
      case Header::Unreadable: return fail(SQLITE_OK, headerWhy, OpenResult::Unavailable);
    }
  }
  UsePooledMemory();
  int rc = sqlite3_open_v2(file, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) return failRc(rc, "cannot open");
  // Until the file has passed, closing must neither fold a -wal into it nor delete that -wal.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(db_, kOpenBusyTimeoutMs);

  // A damaged file reports its first fault here.
  std::string check;
  rc = QueryOne(db_, "PRAGMA quick_check", &check, nullptr);
  if (rc != SQLITE_OK) return failRc(rc, "integrity check failed");
  if (check != "ok") return fail(SQLITE_CORRUPT, "integrity check failed: " + check, OpenResult::Unusable);

  sqlite3_int64 objects = 0, appId = 0, version = 0;
  std::string columns;
  if ((rc = QueryOne(db_, "SELECT count(*) FROM sqlite_master", nullptr, &objects)) != SQLITE_OK ||
      (rc = QueryOne(db_, "PRAGMA application_id", nullptr, &appId)) != SQLITE_OK ||
      (rc = QueryOne(db_, "PRAGMA user_version", nullptr, &version)) != SQLITE_OK ||
      (rc = QueryOne(db_,
                     "SELECT group_concat(name || ':' || pk, ',') FROM "
                     "(SELECT name, pk FROM pragma_table_info('prefs') ORDER BY cid)",
                     &columns, nullptr)) != SQLITE_OK)
    return failRc(rc, "cannot read the schema");
  bool empty = objects == 0 && appId == 0;
  // A table without its primary key would take a second row for a key and hand back either.
  if (!empty && (appId != kAppId || version != kSchemaVersion || columns != kExpectedColumns))
    return fail(
        SQLITE_OK,
        fmt::format("not a Tumbleyard store (application id {:#x}, version {}, columns '{}')", appId, version, columns),
        OpenResult::Unusable);

  std::string mode;
  rc = QueryOne(db_, ("PRAGMA journal_mode=" + std::string(kJournalMode)).c_str(), &mode, nullptr);
  if (rc != SQLITE_OK) return failRc(rc, "cannot set the journal mode");
  // Not fatal: a file system without shared memory keeps the rollback journal, still transactional.
  if (mode != kJournalMode && !inMemory) Log::Warn("store: {} runs with journal mode {}, not {}", file, mode, kJournalMode);
  if ((rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr)) != SQLITE_OK)
    return failRc(rc, "cannot set synchronous");
  if (empty && (rc = sqlite3_exec(db_, kCreateSchema, nullptr, nullptr, nullptr)) != SQLITE_OK)
    return failRc(rc, "cannot create the schema");
  if (!Prepare(why)) return failRc(sqlite3_errcode(db_), "cannot prepare statements");
  // A healthy store folds its -wal back in when the game closes it.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // Every stored key has its pending entry (not live) from the start: the first change in a run of a
  // balance or a counter takes no new entry either.
  {
    ResetOnExit reset{allStmt_};
    while (sqlite3_step(allStmt_) == SQLITE_ROW) pending_.try_emplace(ColumnText(allStmt_, 0));
  }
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
      // Prepared once like the others: a frame that writes does not parse SQL.
      {&beginStmt_, "BEGIN IMMEDIATE"},
      {&commitStmt_, "COMMIT"},
      {&rollbackStmt_, "ROLLBACK"},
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
  // Whatever stands at the path is moved aside as it is: a link goes, never what it points at.
  if (r == OpenResult::Unusable && (IsRegularFile(path) || IsOtherThanFile(path))) {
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
    Log::Error("store: cannot use {} ({}); keeping preferences in memory for this run", path, problem);
  } else {
    Log::Error(
        "store: cannot use {} now ({}); the file is left as it is and tried again at the next start. This run's "
        "progress is kept in memory only and will not be saved",
        path, problem);
  }
  OpenInMemory();
  return false;
}

void PrefStore::OpenInMemory() {
  Close();
  std::string why;
  if (OpenDb(":memory:", &why) != OpenResult::Ok) Log::Error("store: cannot create an in-memory store ({})", why);
}

// ---- reads ----

void PrefStore::ReportOnce(std::string_view key, const std::string& line) const {
  if (reported_.insert(std::string(key)).second) Log::Error("{}", line);
}

const PrefStore::Value* PrefStore::FindPending(std::string_view key) const {
  TY_ASSERT(OnItsThread(), "store: read from another thread than the one that made it");
  auto it = pending_.find(key);
  return it == pending_.end() || !it->second.live ? nullptr : &it->second.value;
}

bool PrefStore::Lookup(std::string_view key) const {
  if (!db_ || pendingDeleteAll_) return false;
  BindText(getStmt_, 1, key);
  return sqlite3_step(getStmt_) == SQLITE_ROW;
}

bool PrefStore::RowIs(std::string_view key, Kind kind) const {
  int stored = sqlite3_column_int(getStmt_, 0);
  int type = sqlite3_column_type(getStmt_, 1);
  bool ok = stored == int(kind);
  // Also check the stored value itself, so a hand-edited file cannot hand back a wrong type.
  if (ok) {
    switch (kind) {
      case Kind::Int: {
        sqlite3_int64 v = sqlite3_column_int64(getStmt_, 1);
        ok = type == SQLITE_INTEGER && v >= INT_MIN && v <= INT_MAX;
        break;
      }
      case Kind::Float: ok = type == SQLITE_FLOAT || type == SQLITE_NULL; break;  // NULL is a stored NaN
      case Kind::String: ok = type == SQLITE_TEXT; break;
    }
  }
  if (!ok) {
    badKeys_.insert(std::string(key));
    std::string what = Describe(getStmt_, 1);
    if (stored != int(kind)) what += fmt::format(" stored as {}", KindName(stored));
    else if (kind == Kind::Int && type == SQLITE_INTEGER) what += " (too large for a balance or counter)";
    ReportOnce(key, fmt::format("store: \"{}\" holds {}, where {} belongs; reading the default instead", key, what,
                                KindName(int(kind))));
  }
  return ok;
}

int PrefStore::GetInt(std::string_view key, int def) const {
  if (const Value* p = FindPending(key)) return std::holds_alternative<int>(*p) ? std::get<int>(*p) : def;
  if (!db_) return def;
  ResetOnExit reset{getStmt_};
  if (!Lookup(key) || !RowIs(key, Kind::Int)) return def;
  return int(sqlite3_column_int64(getStmt_, 1));
}

float PrefStore::GetFloat(std::string_view key, float def) const {
  if (const Value* p = FindPending(key)) return std::holds_alternative<float>(*p) ? std::get<float>(*p) : def;
  if (!db_) return def;
  ResetOnExit reset{getStmt_};
  if (!Lookup(key) || !RowIs(key, Kind::Float)) return def;
  if (sqlite3_column_type(getStmt_, 1) == SQLITE_NULL) return std::numeric_limits<float>::quiet_NaN();
  return float(sqlite3_column_double(getStmt_, 1));
}

std::string PrefStore::GetString(std::string_view key, std::string_view def) const {
  if (const Value* p = FindPending(key))
    return std::holds_alternative<std::string>(*p) ? std::get<std::string>(*p) : std::string(def);
  if (!db_) return std::string(def);
  ResetOnExit reset{getStmt_};
  if (!Lookup(key) || !RowIs(key, Kind::String)) return std::string(def);
  return ColumnText(getStmt_, 1);
}

bool PrefStore::HasKey(std::string_view key) const {
  if (const Value* p = FindPending(key)) return !std::holds_alternative<std::monostate>(*p);
  if (!db_) return false;
  ResetOnExit reset{getStmt_};
  return Lookup(key);
}

// ---- writes and commits ----

// The file still holds the bad value: a consistent copy of it is taken before the write replaces it.
void PrefStore::CopyAsideBeforeOverwrite(std::string_view key) {
  if (copiedAside_ || path_.empty() || !db_) return;
  if (!key.empty() ? !badKeys_.count(key) : badKeys_.empty()) return;
  copiedAside_ = true;
  std::string dest = FreeName(path_, ".bad-value-");
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_, "VACUUM INTO ?1", -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    BindText(s, 1, dest);
    rc = sqlite3_step(s);
  }
  sqlite3_finalize(s);
  if (rc == SQLITE_DONE) Log::Warn("store: copied {} to {} before overwriting a bad value", path_, dest);
  else Log::Error("store: cannot copy {} aside before overwriting a bad value: {}", path_, sqlite3_errmsg(db_));
}

void PrefStore::Put(std::string_view key, Value v) {
  TY_ASSERT(OnItsThread(), "store: written from another thread than the one that made it");
  CopyAsideBeforeOverwrite(key);
  auto it = pending_.find(key);
  if (it == pending_.end()) it = pending_.emplace(std::string(key), Pending{}).first;
  it->second.value = std::move(v);
  if (!it->second.live) ++livePending_;
  it->second.live = true;
}

void PrefStore::Expect(std::string_view key) {
  if (pending_.find(key) == pending_.end()) pending_.emplace(std::string(key), Pending{});
}

void PrefStore::SetInt(std::string_view key, int v) { Put(key, v); }
void PrefStore::SetFloat(std::string_view key, float v) { Put(key, v); }
void PrefStore::SetString(std::string_view key, std::string_view v) { Put(key, std::string(v)); }
void PrefStore::DeleteKey(std::string_view key) { Put(key, std::monostate{}); }

void PrefStore::DeleteAll() {
  TY_ASSERT(OnItsThread(), "store: written from another thread than the one that made it");
  CopyAsideBeforeOverwrite({});
  ForgetPending();
  pendingDeleteAll_ = true;
}

bool PrefStore::WritePending() {
  if (pendingDeleteAll_) {
    ResetOnExit reset{delAllStmt_};
    if (sqlite3_step(delAllStmt_) != SQLITE_DONE) return false;
  }
  for (const auto& [key, p] : pending_) {
    if (!p.live) continue;
    const Value& value = p.value;
    if (std::holds_alternative<std::monostate>(value)) {
      ResetOnExit reset{delStmt_};
      if (!BindText(delStmt_, 1, key) || sqlite3_step(delStmt_) != SQLITE_DONE) return false;
      continue;
    }
    ResetOnExit reset{setStmt_};
    if (!BindText(setStmt_, 1, key)) return false;
    if (const int* i = std::get_if<int>(&value)) {
      sqlite3_bind_int(setStmt_, 2, int(Kind::Int));
      sqlite3_bind_int(setStmt_, 3, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
      sqlite3_bind_int(setStmt_, 2, int(Kind::Float));
      // SQLite turns a NaN into NULL itself; bind it so explicitly and read NULL back as NaN.
      if (std::isnan(*f)) sqlite3_bind_null(setStmt_, 3);
      else sqlite3_bind_double(setStmt_, 3, double(*f));
    } else {
      sqlite3_bind_int(setStmt_, 2, int(Kind::String));
      if (!BindText(setStmt_, 3, std::get<std::string>(value))) return false;
    }
    if (sqlite3_step(setStmt_) != SQLITE_DONE) return false;
  }
  return true;
}

void PrefStore::WriteFailed(const std::string& what) {
  retryAt_ = std::chrono::steady_clock::now() + kRetryDelay;
  if (!writeFailing_)
    Log::Error("store: {} failed: {}; {} changes are kept and written when the store takes them", what,
               sqlite3_errmsg(db_), livePending_ + pendingDeleteAll_);
  writeFailing_ = true;
}

bool PrefStore::Flush(int busyTimeoutMs) {
  if (!db_) return false;
  if (!HasPendingWrites()) return true;
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  // IMMEDIATE takes the write lock up front, so a held lock is met here and not halfway through the writes.
  if (!Step(beginStmt_)) {
    WriteFailed("writing the saves");
    return false;
  }
  bool ok = WritePending();
  if (ok) ok = Step(commitStmt_);
  if (!ok) {
    WriteFailed("writing the saves");
    if (!sqlite3_get_autocommit(db_)) Step(rollbackStmt_);
    return false;
  }
  ForgetPending();
  pendingDeleteAll_ = false;
  if (writeFailing_ && !path_.empty()) Log::Info("store: the saves are written to {} again", path_);
  writeFailing_ = false;
  if (!path_.empty()) SavesChanged();
  return true;
}

void PrefStore::Commit() {
  TY_ASSERT(OnItsThread(), "store: committed from another thread than the one that made it");
  if (!HasPendingWrites()) return;
  if (writeFailing_ && std::chrono::steady_clock::now() < retryAt_) return;
  Flush(kFrameBusyTimeoutMs);
}

bool PrefStore::HasPendingWrites() const { return livePending_ > 0 || pendingDeleteAll_; }

void PrefStore::ForgetPending() {
  for (auto& [key, p] : pending_) p.live = false;
  livePending_ = 0;
}

// ---- outside views ----

nlohmann::json PrefStore::ToJson() const {
  nlohmann::json out = nlohmann::json::object();
  if (db_ && !pendingDeleteAll_) {
    ResetOnExit reset{allStmt_};
    while (sqlite3_step(allStmt_) == SQLITE_ROW) {
      std::string key = ColumnText(allStmt_, 0);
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
          if (type == SQLITE_TEXT) out[key] = ColumnText(allStmt_, 2);
          break;
      }
    }
  }
  for (const auto& [key, p] : pending_) {
    if (!p.live) continue;
    const Value& value = p.value;
    if (const int* i = std::get_if<int>(&value)) out[key] = *i;
    else if (const float* f = std::get_if<float>(&value)) out[key] = *f;
    else if (const std::string* s = std::get_if<std::string>(&value)) out[key] = *s;
    else out.erase(key);
  }
  return out;
}

bool PrefStore::IsStoreFile(const std::string& path, const std::string& storePath) {
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
  struct stat pathStat {};
  const bool exists = stat(path.c_str(), &pathStat) == 0;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string store = storePath + suffix;
    std::error_code ec2;
    if (!ec && fs::weakly_canonical(fs::absolute(store, ec2), ec2) == target && !ec2) return true;
    struct stat st {};
    if (exists && stat(store.c_str(), &st) == 0 && st.st_dev == pathStat.st_dev && st.st_ino == pathStat.st_ino)
      return true;
  }
  return false;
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
