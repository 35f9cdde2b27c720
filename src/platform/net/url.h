#pragma once
// Web addresses built from settings and documents, and opening them in the system's browser or store.
#include <string>
#include <string_view>
#include <vector>

namespace ty::net {

// Percent-encodes everything but letters, digits and "-._~": the result is one query value or path
// segment that can never end the query, start a fragment or change the host or path before it.
std::string UrlEncode(std::string_view text);

// A host name or address with an optional port ("promo.example.org", "127.0.0.1:8080"), nothing
// else: no scheme, user, path, query or spaces, so a setting can only ever choose the server.
bool IsHostAndPort(std::string_view text);

// True for an absolute http or https address with a host and without user information: the only
// addresses the game fetches (no file, ftp or other schemes a document could point at).
bool IsFetchableUrl(std::string_view url);

// Opens an address with the system's URL opener (a browser, the app store). Headless runs only log
// it. False when the system could not open it; nothing else happens then.
bool OpenUrl(const std::string& url);
// Every address OpenUrl was given in this process, in order (tests read it).
const std::vector<std::string>& OpenedUrls();

}  // namespace ty::net
