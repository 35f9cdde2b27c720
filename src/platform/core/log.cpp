#include "platform/core/log.h"

#include <cstdio>
#include <unordered_map>

namespace ty::Log {
namespace {
LogLevel g_min = LogLevel::Info;
bool g_quiet = false;
std::vector<std::string>& ErrorList() {
  static std::vector<std::string> errors;
  return errors;
}
// Warnings and errors seen so far: how often, and where an error sits in the list.
struct Seen {
  long count = 0;
  size_t error = size_t(-1);
};
std::unordered_map<std::string, Seen>& SeenLines() {
  static std::unordered_map<std::string, Seen> seen;
  return seen;
}
// How many different lines are counted; beyond that, new lines are printed and listed as they come.
constexpr size_t kMaxSeenLines = 10000;
bool PowerOfTen(long n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}
}  // namespace

// A line that repeats (a fault met every frame) is printed and listed once; the listed line carries its
// count, and the printed one is repeated with the count at 10, 100, 1000... times.
void Write(LogLevel level, std::string_view line) {
  static const char* kNames[] = {"debug", "info", "warning", "error"};
  long count = 1;
  if (level >= LogLevel::Warning) {
    auto& lines = SeenLines();
    std::string key = std::string(1, char('0' + int(level))) + std::string(line);
    auto it = lines.find(key);
    if (it == lines.end() && lines.size() >= kMaxSeenLines) {
      // A flood of different lines (each naming its own value): counting them would only grow the table,
      // so each is taken as new.
      if (level == LogLevel::Error) ErrorList().emplace_back(line);
    } else {
      if (it == lines.end()) it = lines.emplace(std::move(key), Seen{}).first;
      Seen& seen = it->second;
      count = ++seen.count;
      if (level == LogLevel::Error) {
        if (count == 1) {
          seen.error = ErrorList().size();
          ErrorList().emplace_back(line);
        } else if (seen.error < ErrorList().size()) {
          ErrorList()[seen.error] = fmt::format("{} (seen {} times)", line, count);
        }
      }
      if (count > 1 && !PowerOfTen(count)) return;
    }
  }
  if (g_quiet || level < g_min) return;
  if (count > 1)
    std::fprintf(stderr, "[%s] %.*s (seen %ld times)\n", kNames[int(level)], int(line.size()), line.data(), count);
  else std::fprintf(stderr, "[%s] %.*s\n", kNames[int(level)], int(line.size()), line.data());
}
void SetMinLevel(LogLevel level) { g_min = level; }
void SetQuiet(bool quiet) { g_quiet = quiet; }
const std::vector<std::string>& Errors() { return ErrorList(); }
void ClearErrors() {
  ErrorList().clear();
  SeenLines().clear();
}
}  // namespace ty::Log
