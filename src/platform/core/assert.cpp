/*
 * Prints a failed assertion's place, message and, when given, its condition to stderr, then
 * flushes, since abort need not flush streams.
 */
#include "platform/core/assert.h"

#include <cstdio>
#include <cstdlib>

namespace ty::detail {

void AssertFailed(const char* condition, const char* file, int line, const std::string& message) {
  if (condition) std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", file, line, message.c_str(), condition);
  else std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, message.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace ty::detail
