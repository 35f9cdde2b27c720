#include "platform/core/log.h"

#include <cstdio>

namespace ty::Log {
namespace {
LogLevel g_min = LogLevel::Info;
bool g_quiet = false;
std::vector<std::string>& ErrorList() {
  static std::vector<std::string> errors;
  return errors;
}
}  // namespace

void Write(LogLevel level, std::string_view line) {
  static const char* kNames[] = {"debug", "info", "warning", "error"};
  if (level == LogLevel::Error) ErrorList().emplace_back(line);
  if (g_quiet || level < g_min) return;
  std::fprintf(stderr, "[%s] %.*s\n", kNames[int(level)], int(line.size()), line.data());
}
void SetMinLevel(LogLevel level) { g_min = level; }
void SetQuiet(bool quiet) { g_quiet = quiet; }
const std::vector<std::string>& Errors() { return ErrorList(); }
void ClearErrors() { ErrorList().clear(); }
}  // namespace ty::Log
