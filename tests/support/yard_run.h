#pragma once
// Runs the real game headless in the yard (build index 1) with scripted input and reads its report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/store/store.h"
#include "test_util.h"

namespace ty::test {

// At the cannon spawn: get in with E once the cannon is ready (1 s), raise the barrel, fire with the
// pointer. The character lands about 12 s in, and the flight is paid in coins.
inline const char* kCannonShot =
    "1.5 tap E\n"
    "2.0 axis Vertical -1\n"
    "2.3 axis Vertical 0\n"
    "2.6 tap Mouse0\n";

struct YardRun {
  int code = -1;
  std::string out;
  nlohmann::json report;
};

// The yard for `seconds` of 0.02 s frames, with the actions of `script` ("TIME tap KEY" lines) and
// any further flags in `extra`. Saves live in dir/data, so runs in one dir share them.
inline YardRun Yard(const TempDir& dir, double seconds, const std::string& script = "", const std::string& extra = "",
                    double dt = 0.02) {
  YardRun r;
  std::string report = dir.File("report.json");
  std::remove(report.c_str());
  std::string cmd = std::string(TY_BINARY) + " --headless --scene 1 --fixed-dt " + std::to_string(dt) + " --frames " +
                    std::to_string(int(seconds / dt + 0.5)) + " --data-dir " + dir.File("data") + " --report " +
                    report + " " + extra;
  if (!script.empty()) cmd += " --script " + dir.Write("script.txt", script);
  r.code = RunCommand(cmd + " 2>&1", &r.out);
  std::ifstream in(report);
  if (in) r.report = nlohmann::json::parse(in, nullptr, false);
  return r;
}

inline void ExpectCleanRun(const YardRun& r) {
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_TRUE(r.report.is_object()) << r.out;
  EXPECT_TRUE(r.report["errors"].empty()) << r.report["errors"].dump();
}

// Writes integers into the saves of dir/data before a run, as an earlier session would have left them.
inline void SeedStore(const TempDir& dir, const nlohmann::json& values) {
  std::filesystem::create_directories(dir.File("data"));
  PrefStore store;  // committed as it closes
  ASSERT_TRUE(store.Open(dir.File("data/prefs.sqlite")));
  for (auto& [key, v] : values.items()) store.SetInt(key, v.get<int>());
}

// The saves of dir/data as one JSON object.
inline nlohmann::json Store(const TempDir& dir) {
  std::string out;
  EXPECT_EQ(RunCommand(std::string(TY_BINARY) + " --print-store --data-dir " + dir.File("data"), &out), 0);
  return nlohmann::json::parse(out, nullptr, false);
}

}  // namespace ty::test
