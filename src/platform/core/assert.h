#pragma once
// Asserts: preconditions that only a mistake in the game's own code can break (a call made where it
// has no meaning, a state the code must never reach). Never for what content, the saves, a script or
// a server can get wrong: those keep their error lines and their safe way on.
//
//   TY_ASSERT(!inFrame_, "a frame started inside a frame");     // a check, and nothing else
//   if (p->IsChildOf(this)) {                                   // a place with a safe way on
//     TY_ASSERT_FAILED("cannot parent \"{}\" under its own child", name);
//     return;
//   }
//
// With TY_ASSERTS (every sanitizer build: the one all tests run in, and the fuzz build) a failed
// assert stops the game at once, naming the place, the condition and the message. Release builds
// leave TY_ASSERT out, condition and all, and TY_ASSERT_FAILED writes its message as an error line, so
// the game goes the safe way as it did before.
#include <fmt/format.h>

#include <string>

#include "platform/core/log.h"

// On with AddressSanitizer (g++ and clang tell it differently), or where the build asks (-DTY_ASSERTS=ON).
#ifndef TY_ASSERTS
#if defined(__SANITIZE_ADDRESS__)
#define TY_ASSERTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TY_ASSERTS 1
#endif
#endif
#endif

namespace ty::detail {
[[noreturn]] void AssertFailed(const char* condition, const char* file, int line, const std::string& message);
}  // namespace ty::detail

#if TY_ASSERTS
#define TY_ASSERT(cond, ...) \
  ((cond) ? void(0) : ::ty::detail::AssertFailed(#cond, __FILE__, __LINE__, ::fmt::format(__VA_ARGS__)))
#define TY_ASSERT_FAILED(...) ::ty::detail::AssertFailed(nullptr, __FILE__, __LINE__, ::fmt::format(__VA_ARGS__))
#else
#define TY_ASSERT(cond, ...) ((void)0)
#define TY_ASSERT_FAILED(...) ::ty::Log::Error(__VA_ARGS__)
#endif
