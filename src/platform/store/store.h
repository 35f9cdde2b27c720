#pragma once
// The player's preference store (the game's saves): typed keys in one SQLite file in WAL mode.
// Writes collect in memory and the frame loop commits them once per frame in one transaction, so a killed
// game loses at most the writes of the frame it died in. Reads see the uncommitted writes. A commit that
// meets a lock or a full disk keeps its writes and tries again on a later frame: nothing is dropped while
// the game runs. Main thread only.
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace ty {

class PrefStore {
 public:
  PrefStore();   // starts as an empty in-memory store until Open()
  ~PrefStore();  // commits (waiting a little longer for a lock than a frame does)
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // Opens or creates the store file (parent folders created). Only a file that SQLite finds is not a
  // database or is corrupt, or that has another schema, or anything at path that is not a regular file
  // (a folder, a device, a link to one or to nothing), is moved aside to "<path>.corrupt-<YYYYmmdd-HHMMSS>"
  // (with its -wal/-shm files; never deleted); a fresh store is then created at path, with one error line.
  // Any other failure (another game holds the lock, out of file descriptors, a full disk, no permission)
  // leaves the file untouched: the store lives in memory for this run with one error line saying so, and
  // the next start tries the file again. Returns true when the file is in use.
  bool Open(const std::string& path);
  void OpenInMemory();
  const std::string& Path() const;  // file in use; empty while in memory

  // Each key has one type, set by its last Set. A Get of a missing key returns the default; so does a key
  // holding a value of another type (an int read as a float too), which is also reported once per key
  // with an error line. Before such a value is first overwritten the store file is copied aside to
  // "<path>.bad-value-<stamp>", so nothing stored is lost without a trace.
  int GetInt(std::string_view key, int def = 0) const;
  float GetFloat(std::string_view key, float def = 0) const;
  std::string GetString(std::string_view key, std::string_view def = "") const;
  void SetInt(std::string_view key, int v);
  void SetFloat(std::string_view key, float v);
  void SetString(std::string_view key, std::string_view v);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // A key the game will write in play: its entry is made now (while a scene loads) rather than by
  // its first write, in the middle of a frame. Reads and writes are unchanged.
  void Expect(std::string_view key);

  // Writes the frame's changes in one transaction; the engine calls it once at the end of every frame.
  // On failure the changes stay pending (one error line while it keeps failing) and a later call retries.
  void Commit();
  bool HasPendingWrites() const;

  // Logs `line` as an error the first time it is reported for `key` since the store was opened.
  void ReportOnce(std::string_view key, const std::string& line) const;

  nlohmann::json ToJson() const;        // one flat object key -> value (int, float or string as stored)
  static std::string DefaultDataDir();  // $XDG_DATA_HOME/tumbleyard or ~/.local/share/tumbleyard
  static constexpr const char* kFileName = "prefs.sqlite";  // the store's file in the data folder

  // Whether writing to `path` would land on the store file at `storePath` or one of SQLite's files
  // beside it: the same name once links are followed, or the same file under another name.
  static bool IsStoreFile(const std::string& path, const std::string& storePath);

 private:
  enum class Kind : int { Int = 0, Float = 1, String = 2 };
  enum class OpenResult { Ok, Unusable, Unavailable, Locked };
  using Value = std::variant<std::monostate, int, float, std::string>;  // monostate: deleted

  OpenResult OpenDb(const char* path, std::string* why);
  bool Prepare(std::string* why);
  void Close();    // commits first
  void CloseDb();  // drops statements and connection
  void Reset();    // forgets pending writes and reports
  // Binds key to the lookup and steps it; true when a row is ready (the caller resets).
  bool Lookup(std::string_view key) const;
  // True when the looked-up row holds a value of `kind`; otherwise reports it once.
  bool RowIs(std::string_view key, Kind kind) const;
  const Value* FindPending(std::string_view key) const;
  void Put(std::string_view key, Value v);
  bool Flush(int busyTimeoutMs);
  bool WritePending();
  void CopyAsideBeforeOverwrite(std::string_view key);
  void WriteFailed(const std::string& what);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* getStmt_ = nullptr;
  sqlite3_stmt* setStmt_ = nullptr;
  sqlite3_stmt* delStmt_ = nullptr;
  sqlite3_stmt* delAllStmt_ = nullptr;
  sqlite3_stmt* allStmt_ = nullptr;
  sqlite3_stmt* beginStmt_ = nullptr;
  sqlite3_stmt* commitStmt_ = nullptr;
  sqlite3_stmt* rollbackStmt_ = nullptr;
  std::string path_;
  // Changes not yet written. A written key keeps its entry (not live) for its next change, as the
  // same keys change all through play (the balance, the counters).
  struct Pending {
    Value value;
    bool live = false;
  };
  std::map<std::string, Pending, std::less<>> pending_;
  size_t livePending_ = 0;
  void ForgetPending();
  bool pendingDeleteAll_ = false;
  bool writeFailing_ = false;  // log a failing commit once, not every frame
  std::chrono::steady_clock::time_point retryAt_{};
  mutable std::set<std::string, std::less<>> badKeys_;   // keys found holding a value of the wrong kind
  mutable std::set<std::string, std::less<>> reported_;  // keys already reported
  bool copiedAside_ = false;
  // The thread that made it, the only one that may use it (asserted at every read, write and commit).
  std::thread::id thread_ = std::this_thread::get_id();
  bool OnItsThread() const { return std::this_thread::get_id() == thread_; }
};

}  // namespace ty
