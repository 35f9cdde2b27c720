#pragma once
// Levelled logging. Error lines are kept so that the run report can list them. A warning or error line that
// repeats word for word is printed and listed once, with a count.
#include <fmt/format.h>
#include <string>
#include <vector>

namespace ty {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

namespace Log {
void Write(LogLevel level, std::string_view line);
void SetMinLevel(LogLevel level);  // lines below it are not printed (errors are still kept)
void SetQuiet(bool quiet);         // print nothing, keep errors
const std::vector<std::string>& Errors();
void ClearErrors();

template <class... A>
void Debug(fmt::format_string<A...> f, A&&... a) {
  Write(LogLevel::Debug, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Info(fmt::format_string<A...> f, A&&... a) {
  Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Warn(fmt::format_string<A...> f, A&&... a) {
  Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void Error(fmt::format_string<A...> f, A&&... a) {
  Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}
}  // namespace Log

}  // namespace ty
