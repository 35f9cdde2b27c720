#pragma once
// The player's preference store (the game's saves): typed keys in one SQLite file in WAL mode.
// Writes open a transaction lazily and the frame loop commits once per frame, so a killed game loses at
// most the writes of the frame it died in. Reads see the frame's uncommitted writes. Main thread only.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ty {

class PrefStore {
 public:
  PrefStore();   // starts as an empty in-memory store until Open()
  ~PrefStore();  // commits
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // Opens or creates the store file (parent folders created). A file that cannot be opened, is not a
  // SQLite database, fails its integrity check or has another schema is moved aside to
  // "<path>.corrupt-<YYYYmmdd-HHMMSS>" (with its -wal/-shm files; never deleted), a fresh store is created
  // at path and one error line is logged. Returns false only if no fresh store can be made either (or the
  // file is locked by another running game); the store then lives in memory so the game still runs.
  bool Open(const std::string& path);
  void OpenInMemory();
  const std::string& Path() const;  // file in use; empty while in memory

  // Each key has one type, set by its last Set. A Get of a missing key or of a key of another type
  // (an int read as a float too) returns the default.
  int GetInt(std::string_view key, int def = 0) const;
  float GetFloat(std::string_view key, float def = 0) const;
  std::string GetString(std::string_view key, std::string_view def = "") const;
  void SetInt(std::string_view key, int v);
  void SetFloat(std::string_view key, float v);
  void SetString(std::string_view key, std::string_view v);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Ends the current write transaction; the engine calls it once at the end of every frame.
  void Commit();
  bool HasPendingWrites() const;

  nlohmann::json ToJson() const;        // one flat object key -> value (int, float or string as stored)
  static std::string DefaultDataDir();  // $XDG_DATA_HOME/tumbleyard or ~/.local/share/tumbleyard

 private:
  enum class Kind : int { Int = 0, Float = 1, String = 2 };
  enum class OpenResult { Ok, Unusable, Locked };

  OpenResult OpenDb(const char* path, std::string* why);
  bool Prepare(std::string* why);
  void Close();    // commits first
  void CloseDb();  // drops statements and connection
  // Binds key to the lookup and steps it; true when a row of the wanted kind is ready (the caller resets).
  bool Find(std::string_view key, Kind kind) const;
  void Upsert(std::string_view key, Kind kind);  // value already bound to setStmt_
  bool BeginWrite();
  void WriteFailed(const char* what);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* getStmt_ = nullptr;
  sqlite3_stmt* setStmt_ = nullptr;
  sqlite3_stmt* delStmt_ = nullptr;
  sqlite3_stmt* delAllStmt_ = nullptr;
  sqlite3_stmt* allStmt_ = nullptr;
  sqlite3_stmt* beginStmt_ = nullptr;
  sqlite3_stmt* commitStmt_ = nullptr;
  std::string path_;
  bool writeFailing_ = false;  // log a failing write once, not every frame
};

}  // namespace ty
