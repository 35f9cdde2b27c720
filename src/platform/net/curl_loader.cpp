// libcurl is opened when the game first asks for something from the network, not at start: it and
// the TLS, Kerberos, LDAP and SSH libraries it brings are a quarter of what a start would load, and
// a run that downloads nothing never needs them. The game calls libcurl's functions as usual; the
// ones it uses are defined here (inside the game only) and forward to the library once it is open.
// A libcurl function not listed here fails to link: add it below.
#if !defined(__EMSCRIPTEN__)

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

#include "platform/core/log.h"

// Hidden: libcurl, once open, must find its own functions, not these.
#pragma GCC visibility push(hidden)
// libcurl's own variadic signatures end their named parameters on an enum.
#pragma GCC diagnostic ignored "-Wvarargs"
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace {

struct Library {
  bool open = false;
  long initFlags = CURL_GLOBAL_DEFAULT;
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) urlCleanup = nullptr;
  decltype(&curl_url_get) urlGet = nullptr;
  decltype(&curl_url_set) urlSet = nullptr;
};

Library& Lib() {
  static Library lib;
  return lib;
}

template <class F>
bool Find(void* handle, F& out, const char* name) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  return out != nullptr;
}

// Opens the library and sets it up once; libcurl's own set-up is safe to run on any thread in the
// versions the game is built with, and the once-flag keeps every other caller waiting for it.
const Library& Opened() {
  static std::once_flag once;
  std::call_once(once, [] {
    Library& l = Lib();
    void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      ty::Log::Error("net: cannot open libcurl: {}", dlerror());
      return;
    }
    bool all = Find(h, l.globalInit, "curl_global_init") && Find(h, l.easyInit, "curl_easy_init") &&
               Find(h, l.easySetopt, "curl_easy_setopt") && Find(h, l.easyPerform, "curl_easy_perform") &&
               Find(h, l.easyGetinfo, "curl_easy_getinfo") && Find(h, l.easyCleanup, "curl_easy_cleanup") &&
               Find(h, l.easyStrerror, "curl_easy_strerror") && Find(h, l.free, "curl_free") &&
               Find(h, l.url, "curl_url") && Find(h, l.urlCleanup, "curl_url_cleanup") &&
               Find(h, l.urlGet, "curl_url_get") && Find(h, l.urlSet, "curl_url_set");
    if (!all) {
      ty::Log::Error("net: libcurl lacks a function the game uses: {}", dlerror());
      return;
    }
    if (l.globalInit(l.initFlags) != CURLE_OK) {
      ty::Log::Error("net: libcurl did not start");
      return;
    }
    l.open = true;
  });
  return Lib();
}

}  // namespace

extern "C" {

// Only noted: the library starts with these flags when it is first used.
CURLcode curl_global_init(long flags) {
  Lib().initFlags = flags;
  return CURLE_OK;
}

CURL* curl_easy_init() {
  const Library& l = Opened();
  return l.open ? l.easyInit() : nullptr;
}

// Each option takes one value, of the type its number's range tells.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  const Library& l = Opened();
  if (!l.open) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode r;
  const long kind = long(option);
  if (kind < CURLOPTTYPE_OBJECTPOINT) r = l.easySetopt(curl, option, va_arg(ap, long));
  else if (kind < CURLOPTTYPE_FUNCTIONPOINT) r = l.easySetopt(curl, option, va_arg(ap, void*));
  else if (kind < CURLOPTTYPE_OFF_T) r = l.easySetopt(curl, option, va_arg(ap, void (*)()));
  else if (kind < CURLOPTTYPE_BLOB) r = l.easySetopt(curl, option, va_arg(ap, curl_off_t));
  else r = l.easySetopt(curl, option, va_arg(ap, void*));
  va_end(ap);
  return r;
}

CURLcode curl_easy_perform(CURL* curl) {
  const Library& l = Opened();
  return l.open ? l.easyPerform(curl) : CURLE_FAILED_INIT;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  const Library& l = Opened();
  if (!l.open) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode r = l.easyGetinfo(curl, info, va_arg(ap, void*));
  va_end(ap);
  return r;
}

void curl_easy_cleanup(CURL* curl) {
  const Library& l = Opened();
  if (l.open) l.easyCleanup(curl);
}

const char* curl_easy_strerror(CURLcode code) {
  const Library& l = Opened();
  return l.open ? l.easyStrerror(code) : "libcurl could not be opened";
}

void curl_free(void* p) {
  const Library& l = Opened();
  if (l.open) l.free(p);
}

CURLU* curl_url() {
  const Library& l = Opened();
  return l.open ? l.url() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  const Library& l = Opened();
  if (l.open) l.urlCleanup(handle);
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  const Library& l = Opened();
  return l.open ? l.urlGet(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  const Library& l = Opened();
  return l.open ? l.urlSet(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

}  // extern "C"

#pragma GCC visibility pop

#endif
