#pragma once
// Small helpers for tests that step a real engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty::test {

// An engine with an empty running scene.
struct EngineFixture : ::testing::Test {
  Engine engine;
  Scene* scene = nullptr;
  void SetUp() override {
    Log::ClearErrors();
    engine.SetScene(std::make_unique<Scene>("test"));
    scene = engine.ActiveScene();
  }
  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }
  // Runs frames of `dt` until `seconds` of real time have passed.
  void RunFor(double seconds, double dt = 1.0 / 60.0) {
    int n = int(seconds / dt + 0.5);
    Frames(n, dt);
  }
};

// A fresh temporary directory, removed at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char tmpl[] = "/tmp/tytest-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string File(const std::string& name) const { return (path / name).string(); }
  static void Touch(const std::string& file) { std::ofstream{file}; }
  std::string Write(const std::string& name, const std::string& text) const {
    auto p = path / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p.string();
  }
};

// Runs a command, returning its exit code and its standard output.
inline int RunCommand(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace ty::test
