/*
 * Judges and encodes web addresses purely by their characters, with no lookup or connection, and
 * hands addresses to SDL to open. The encoder and the two checks keep no state. Opening shares one
 * list for the whole process, which grows with each call and is read back through a const
 * reference.
 */
#include "platform/net/url.h"

#include <SDL.h>

#include <cctype>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty::net {

namespace {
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
      // The unsigned byte keeps both halves within 0 to 15 as indexes: a space (0x20) becomes %20,
      // and a two-byte UTF-8 letter becomes two such groups.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsHostAndPort(std::string_view text) {
  size_t colon = text.find(':');
  std::string_view host = text.substr(0, colon);
  if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return false;
  for (unsigned char c : host)
    if (!std::isalnum(c) && c != '.' && c != '-') return false;
  if (colon == std::string_view::npos) return true;
  std::string_view port = text.substr(colon + 1);
  // Five digits at most keep the value under 100000, so it cannot overflow; the range test below
  // then refuses 0 and 65536 upwards.
  if (port.empty() || port.size() > 5) return false;
  long value = 0;
  for (unsigned char c : port) {
    if (!std::isdigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value > 0 && value < 65536;
}

bool IsFetchableUrl(std::string_view url) {
  if (url.empty() || url.size() > 2048) return false;
  for (unsigned char c : url)
    if (c <= ' ' || c >= 0x7f) return false;  // no spaces, controls or raw non-ASCII bytes
  size_t sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  std::string scheme(url.substr(0, sep));
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = url.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (authority.find('@') != std::string_view::npos) return false;  // no user information
  std::string_view host = authority, port;
  if (!authority.empty() && authority.front() == '[') {  // an IPv6 address
    size_t close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (unsigned char c : authority.substr(1, close - 1))
      if (!std::isxdigit(c) && c != ':' && c != '.') return false;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return false;
    // The bracketed part is already checked, so only the port remains: "[::1]:8080" leaves "8080".
    host = {};
    port = after.empty() ? after : after.substr(1);
  } else {
    size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.empty()) return false;
    for (unsigned char c : host)
      if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
  }
  // An empty port passes, whether or not a colon was there. A second colon fails as a non-digit:
  // "a:1:2" gives the port "1:2".
  if (port.size() > 5) return false;
  for (unsigned char c : port)
    if (!std::isdigit(c)) return false;
  return true;
}

bool OpenUrl(const std::string& url) {
  // Recorded before anything can return, so the list also holds addresses that were only logged or
  // that failed to open.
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

// This is the live list, not a copy: a later OpenUrl may reallocate it and invalidate references
// to its elements.
const std::vector<std::string>& OpenedUrls() { return Opened(); }

}  // namespace ty::net
