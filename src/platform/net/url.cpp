/*
 * UrlEncode and IsHostAndPort work on text alone, while OpenUrl records each address before it
 * either logs it or passes it to SDL.
 */
#include "platform/net/url.h"

#include <SDL.h>

#include <cctype>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty::net {

namespace {
// Built on first use and kept for the whole process, without a lock.
std::vector<std::string>& Opened() {
  static std::vector<std::string> urls;
  return urls;
}
bool Unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
}  // namespace

std::string UrlEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (Unreserved(c)) {
      out += char(c);
    } else {
      out += '%';
      // High four bits first, then the low four: '/' is 0x2F and becomes "%2F". Multi-byte UTF-8
      // characters are encoded byte by byte.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsHostAndPort(std::string_view text) {
  size_t colon = text.find(':');
  // Without a colon the count is npos, so the whole text is the host.
  std::string_view host = text.substr(0, colon);
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return false;
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '.' && c != '-') return false;
  if (colon == std::string_view::npos) return true;
  std::string_view port = text.substr(colon + 1);
  // Five digits at most keep the value under 100000, so it cannot overflow; the range test below
  // then refuses 0 and 65536.
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (unsigned char c : port) {
    if (!std::isdigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value > 0 && value < 65536;
}

bool OpenUrl(const std::string& url) {
  Opened().push_back(url);
  Engine* engine = Engine::Current();
  if (!engine || engine->headless) {
    Log::Info("Would open {}", url);
    return true;
  }
  if (SDL_OpenURL(url.c_str()) != 0) {
    Log::Warn("Cannot open {}: {}", url, SDL_GetError());
    return false;
  }
  return true;
}

const std::vector<std::string>& OpenedUrls() { return Opened(); }

}  // namespace ty::net
