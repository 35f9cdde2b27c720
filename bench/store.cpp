// Preference store write cost per frame: the store against hand-written SQLite doing the same work.
#include "platform/store/store.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The process id keeps two runs at the same time off each other's file, and `name` does the same
// for the two benchmarks in one run.
std::string TempDb(const char* name) {
  return (fs::temp_directory_path() / fmt::format("ty-bench-{}-{}.db", name, getpid())).string();
}

// Takes the journal files SQLite may leave beside the database as well, so that a run starts from
// nothing. The error_code overload makes an absent file no error.
void RemoveDb(const std::string& path) {
  std::error_code ec;
  for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(path + side, ec);
}

std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) keys.push_back(fmt::format("player.stat.{}", i));
  return keys;
}

// One iteration is one frame: N writes (ints and floats alternating), then the end-of-frame commit.
void BM_StoreWrites(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<std::string> keys = Keys(n);
  const std::string path = TempDb("store");
  RemoveDb(path);
  {
    // The inner block ends the store's life before RemoveDb deletes the files under it.
    ty::PrefStore store;
    if (!store.Open(path)) {
      state.SkipWithError("cannot open the store");
      return;
    }
    int frame = 0;
    for (auto _ : state) {
      for (int i = 0; i < n; ++i) {
        // Adding the frame number gives each key a new value every frame: key 3 gets 1.5 in frame
        // 0 and 2.0 in frame 1.
        if (i % 2 == 0) store.SetInt(keys[i], frame + i);
        else store.SetFloat(keys[i], float(frame + i) * 0.5f);
      }
      store.Commit();
      ++frame;
    }
  }
  RemoveDb(path);
  state.SetItemsProcessed(state.iterations() * n);
}

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The same frames with raw SQLite: same schema and pragmas, prepared INSERT OR REPLACE in a transaction.
void BM_RawSqliteWrites(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::vector<std::string> keys = Keys(n);
  const std::string path = TempDb("raw");
  RemoveDb(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    sqlite3_close(db);
    return;
  }
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=NORMAL");
  Exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID");
  sqlite3_stmt *insert = nullptr, *begin = nullptr, *commit = nullptr;
  // Prepared once, outside the timed loop, so the frames measure binding and stepping and not SQL
  // parsing.
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", -1, &insert, nullptr);
  sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  int frame = 0;
  for (auto _ : state) {
    // One transaction spans the frame, so its n inserts share a single commit.
    sqlite3_step(begin);
    sqlite3_reset(begin);
    for (int i = 0; i < n; ++i) {
      // SQLITE_STATIC tells SQLite not to copy the text. That holds because `keys` outlives the
      // statement and is not changed.
      sqlite3_bind_text(insert, 1, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
      sqlite3_bind_int(insert, 2, i % 2);
      if (i % 2 == 0) sqlite3_bind_int(insert, 3, frame + i);
      else sqlite3_bind_double(insert, 3, double(float(frame + i) * 0.5f));
      sqlite3_step(insert);
      // A stepped statement must be reset before it can be bound again for the next key.
      sqlite3_reset(insert);
    }
    sqlite3_step(commit);
    sqlite3_reset(commit);
    ++frame;
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements, so these go
  // first.
  sqlite3_finalize(insert);
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  sqlite3_close(db);
  RemoveDb(path);
  state.SetItemsProcessed(state.iterations() * n);
}

// Runs with 1, 10, 100 and 1000 writes per frame.
BENCHMARK(BM_StoreWrites)->RangeMultiplier(10)->Range(1, 1000);
BENCHMARK(BM_RawSqliteWrites)->RangeMultiplier(10)->Range(1, 1000);

}  // namespace
