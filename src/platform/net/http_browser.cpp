// The browser's transfers: its fetch (web/library.js), polled once a frame; the page has no threads.
#ifdef __EMSCRIPTEN__
#include <string>

#include "platform/net/http.h"

extern "C" {
int ty_fetch_start(const char* url, double maxBytes, double timeoutMs);
int ty_fetch_done(int id);
int ty_fetch_status(int id);
int ty_fetch_overflow(int id);
int ty_fetch_size(int id);
void ty_fetch_copy(int id, char* out);
int ty_fetch_error(int id, char* out, int room);
void ty_fetch_cancel(int id);
void ty_fetch_free(int id);
}

namespace ty::net {

struct HttpService::Worker {
  std::shared_ptr<HttpRequest> request;
  int id = 0;
};

HttpService::HttpService() = default;

HttpService::~HttpService() {
  for (Worker& w : workers_) {
    ty_fetch_cancel(w.id);
    ty_fetch_free(w.id);
  }
}

size_t HttpService::Running() const { return workers_.size(); }

// Unlike Running, this leaves out fetches that have ended but that BeginFrame has not collected
// yet.
bool HttpService::Waiting() const {
  for (const Worker& w : workers_)
    if (!ty_fetch_done(w.id)) return true;
  return false;
}

void HttpService::Start(std::shared_ptr<HttpRequest> request) {
  // Only the total timeout goes to the fetch; connectTimeoutMs has no effect here.
  int id = ty_fetch_start(request->url_.c_str(), double(request->limits_.maxBytes),
                          double(request->limits_.totalTimeoutMs));
  workers_.push_back({std::move(request), id});
}

void HttpService::BeginFrame() {
  for (size_t i = 0; i < workers_.size();) {
    Worker& w = workers_[i];
    HttpRequest& r = *w.request;
    // A cancelled fetch is not dropped at once: it stays in the list until it reports done, then
    // ends through Finish like the others.
    if (r.cancel_.load(std::memory_order_relaxed)) ty_fetch_cancel(w.id);
    if (!ty_fetch_done(w.id)) {
      ++i;
      continue;
    }
    HttpResult result;
    result.status = ty_fetch_status(w.id);
    result.body.resize(size_t(ty_fetch_size(w.id)));
    if (!result.body.empty()) ty_fetch_copy(w.id, result.body.data());
    char why[256];
    int whyLength = ty_fetch_error(w.id, why, int(sizeof why));
    // The first cause that applies names the error: a body over the cap, then a cancel, then the
    // fetch's own error, then a status outside 200 to 299.
    if (ty_fetch_overflow(w.id)) {
      result.error = "answer larger than " + std::to_string(r.limits_.maxBytes) + " bytes";
    } else if (r.cancel_.load(std::memory_order_relaxed)) {
      result.error = "cancelled";
    } else if (whyLength > 0) {
      result.error.assign(why, size_t(whyLength));
    } else if (result.status < 200 || result.status > 299) {
      result.error = "HTTP " + std::to_string(result.status);
    } else {
      result.ok = true;
    }
    // The id is given up only after status, body and error have been read through it.
    ty_fetch_free(w.id);
    Finish(r, std::move(result));
    // The last worker fills the gap and i stays put, so that one is looked at next. This comes
    // after Finish because w may hold the last reference to the request.
    w = std::move(workers_.back());
    workers_.pop_back();
  }
}

}  // namespace ty::net
#endif
