#include "platform/net/http.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/core/application.h"
#include "platform/core/log.h"

namespace ty::net {

namespace {

struct Transfer {
  HttpRequest* request;
  const std::atomic<bool>* cancel;
  std::string* body;
  size_t cap;
  bool overflow = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (t->body->size() + n > t->cap) {
    t->overflow = true;
    return 0;  // curl stops with a write error
  }
  t->body->append(data, n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

std::string Part(CURLU* u, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, 0) != CURLUE_OK || !value) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

bool IsFetchableUrl(std::string_view url) {
  if (url.empty() || url.size() > 2048) return false;
  for (unsigned char c : url)
    if (c <= ' ' || c >= 0x7f) return false;  // no spaces, controls or raw non-ASCII bytes
  CURLU* u = curl_url();
  if (!u) return false;
  bool ok = curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK;
  if (ok) {
    std::string scheme = Part(u, CURLUPART_SCHEME);
    ok = (scheme == "http" || scheme == "https") && !Part(u, CURLUPART_HOST).empty() &&
         Part(u, CURLUPART_USER).empty() && Part(u, CURLUPART_PASSWORD).empty();
  }
  curl_url_cleanup(u);
  return ok;
}

HttpService::HttpService() {
  // Not thread-safe in libcurl: once, on the main thread, before any worker exists.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpService::~HttpService() {
  for (Worker& w : workers_) w.request->Cancel();
  for (Worker& w : workers_)
    if (w.thread.joinable()) w.thread.join();
}

HttpService& HttpService::Of(Engine& engine) {
  if (auto* s = engine.GetSystem<HttpService>()) return *s;
  return *engine.AddSystem<HttpService>();
}

bool HttpService::Waiting() const {
  for (const Worker& w : workers_)
    if (!w.request->Done()) return true;
  return false;
}

void HttpService::BeginFrame() {
  for (size_t i = 0; i < workers_.size();) {
    if (workers_[i].request->Done()) {
      workers_[i].thread.join();
      workers_[i] = std::move(workers_.back());
      workers_.pop_back();
    } else {
      ++i;
    }
  }
}

std::shared_ptr<HttpRequest> HttpService::Get(const std::string& url, HttpLimits limits, AfterTransfer after) {
  auto request = std::make_shared<HttpRequest>();
  request->url_ = url;
  request->limits_ = limits;
  request->after_ = std::move(after);
  if (!IsFetchableUrl(url)) {
    request->result_.error = "not an http or https address";
    request->done_.store(true, std::memory_order_release);
    return request;
  }
  ++started;
  workers_.push_back({request, std::thread([r = request.get()] { Run(*r); })});
  return request;
}

void HttpService::Run(HttpRequest& request) {
  HttpResult result;
  CURL* curl = curl_easy_init();
  if (!curl) {
    result.error = "cannot start a transfer";
  } else {
    Transfer t{&request, &request.cancel_, &result.body, request.limits_.maxBytes};
    static const std::string agent =
        std::string(Application::ProductName()) + "/" + std::string(Application::Version());
    curl_easy_setopt(curl, CURLOPT_URL, request.url_.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.limits_.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.limits_.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.limits_.maxBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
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
  if (result.ok && request.after_) request.after_(result, request.cancel_);
  request.after_ = nullptr;
  request.result_ = std::move(result);
  request.done_.store(true, std::memory_order_release);
}

}  // namespace ty::net
