#pragma once
// HTTP GET of text and pictures, off the main thread: on the desktop each request runs on a worker
// thread of its own over libcurl, in the browser it is the browser's fetch. Either way it has a
// connect timeout, a total timeout and a size cap; the main thread polls it once a frame (a sequence
// keeps the request and waits with `WaitUntil{[r = request.get()] { return r->Done(); }}`) and never
// blocks. Only http and https addresses are fetched, on redirects too; what arrives is data, never run.
// Work on what arrived (decoding a picture) runs on the same worker before the request is done, so
// that the frame only picks up the outcome (in the browser, which has no workers, on the main thread
// as the transfer ends, within the same bounds).
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/net/url.h"

namespace ty::net {

struct HttpLimits {
  long connectTimeoutMs = 4000;
  long totalTimeoutMs = 10000;
  size_t maxBytes = size_t(1) << 20;  // a longer body is cut off and the request fails
};

struct HttpResult {
  bool ok = false;    // a 2xx answer, read whole within the limits
  long status = 0;    // the HTTP status, 0 when no answer arrived
  std::string body;   // what arrived (up to the cap), also for a failed request
  std::string error;  // why it is not ok
};

// Work done on a request's worker after a transfer that succeeded, before the request is done: it
// turns what arrived into what the game needs and may fail the result (ok false, the reason in
// error). `cancel` turns true when the request is cancelled; long work stops soon after. Where there
// are no worker threads it runs on the main thread when the transfer ends, with the same bounds.
using AfterTransfer = std::function<void(HttpResult& result, const std::atomic<bool>& cancel)>;

// One GET. Result() may be read once Done() is true; until then only the worker writes it.
class HttpRequest {
 public:
  bool Done() const { return done_.load(std::memory_order_acquire); }
  const HttpResult& Result() const { return result_; }
  // Asks the worker to give up soon; the result then fails with "cancelled".
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }

 private:
  friend class HttpService;
  std::string url_;
  HttpLimits limits_;
  AfterTransfer after_;
  HttpResult result_;
  std::atomic<bool> done_{false};
  std::atomic<bool> cancel_{false};
};

// The engine's HTTP client. It outlives scene loads; at shutdown it cancels what still runs and
// waits for its workers.
class HttpService : public System {
 public:
  HttpService();
  ~HttpService() override;
  static HttpService& Of(Engine& engine);
  const char* Name() const override { return "http"; }
  void BeginFrame() override;  // joins the workers that have finished

  // Starts a GET of `url`, then `after` on what arrived. An address IsFetchableUrl refuses fails at
  // once (Done, not ok).
  std::shared_ptr<HttpRequest> Get(const std::string& url, HttpLimits limits = {}, AfterTransfer after = {});

  int started = 0;         // requests handed to a worker (tests read it)
  size_t Running() const;  // workers not yet joined
  // Whether a request is still out (not answered, failed or given up).
  bool Waiting() const;

 private:
  struct Worker;  // the platform's: a thread running libcurl, or a fetch of the browser's
  void Start(std::shared_ptr<HttpRequest> request);
  static void Run(HttpRequest& request);  // a worker's whole transfer (desktop)
  static void Finish(HttpRequest& request, HttpResult result);
  std::vector<Worker> workers_;
};

}  // namespace ty::net
