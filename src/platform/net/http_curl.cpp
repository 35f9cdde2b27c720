// The desktop's transfers: libcurl, one worker thread a request.
#ifndef __EMSCRIPTEN__
#include <curl/curl.h>

#include <mutex>
#include <thread>

#include "platform/core/application.h"
#include "platform/net/http.h"

namespace ty::net {

namespace {

// What the two curl callbacks share with Run. It lives on Run's stack, which works because
// curl_easy_perform returns only when the transfer is over.
struct Transfer {
  const std::atomic<bool>* cancel;
  std::string* body;
  size_t cap;
  bool overflow = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // A chunk that would pass the cap is refused whole: with a cap of 1000 and 900 bytes held, a
  // chunk of 200 leaves the body at 900.
  if (t->body->size() + n > t->cap) {
    t->overflow = true;
    return 0;  // curl stops with a write error
  }
  t->body->append(data, n);
  return n;
}

// A nonzero return makes curl abort the transfer, which is how Cancel() reaches a running worker.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

struct HttpService::Worker {
  std::shared_ptr<HttpRequest> request;
  std::thread thread;
};

HttpService::HttpService() {
  // Not thread-safe in libcurl: once, on the main thread, before any worker exists.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpService::~HttpService() {
  // All are cancelled before the first join, so the workers wind down side by side and not one
  // after another.
  for (Worker& w : workers_) w.request->Cancel();
  for (Worker& w : workers_)
    if (w.thread.joinable()) w.thread.join();
}

size_t HttpService::Running() const { return workers_.size(); }

bool HttpService::Waiting() const {
  for (const Worker& w : workers_)
    if (!w.request->Done()) return true;
  return false;
}

void HttpService::BeginFrame() {
  for (size_t i = 0; i < workers_.size();) {
    if (workers_[i].request->Done()) {
      // Done is set at the very end of Run, so this wait is short. The join must come before the
      // slot is overwritten: assigning to a std::thread that is still joinable ends the program.
      workers_[i].thread.join();
      workers_[i] = std::move(workers_.back());
      workers_.pop_back();
    } else {
      ++i;
    }
  }
}

void HttpService::Start(std::shared_ptr<HttpRequest> request) {
  // Taken before the move empties `request`. The Worker's shared_ptr keeps the object alive until
  // the join, even if the caller drops its own.
  HttpRequest* r = request.get();
  workers_.push_back({std::move(request), std::thread([r] { Run(*r); })});
}

void HttpService::Run(HttpRequest& request) {
  HttpResult result;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "cannot start a transfer";
  } else {
    Transfer t{&request.cancel_, &result.body, request.limits_.maxBytes};
    static const std::string agent =
        std::string(Application::ProductName()) + "/" + std::string(Application::Version());
    curl_easy_setopt(curl, CURLOPT_URL, request.url_.c_str());
    // Keeps curl from using signals for timeouts, which do not suit a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.limits_.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.limits_.totalTimeoutMs);
    // Stops early when the server announces too large a size; OnData enforces the cap on what
    // really arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.limits_.maxBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Without this curl would not call OnProgress, and a cancel would go unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // Overflow and cancel are tested before the general code, because both also make
    // curl_easy_perform fail and would otherwise show up as curl's write or callback error.
    if (t.overflow || code == CURLE_FILESIZE_EXCEEDED) {
      result.error = "answer larger than " + std::to_string(request.limits_.maxBytes) + " bytes";
    } else if (request.cancel_.load(std::memory_order_relaxed)) {
      result.error = "cancelled";
    } else if (code != CURLE_OK) {
      result.error = curl_easy_strerror(code);
    } else if (result.status < 200 || result.status > 299) {
      result.error = "HTTP " + std::to_string(result.status);
    } else {
      result.ok = true;
    }
    curl_easy_cleanup(curl);
  }
  // Reached without a curl handle too, so that the request still becomes done and its worker can
  // be joined.
  Finish(request, std::move(result));
}

}  // namespace ty::net
#endif
