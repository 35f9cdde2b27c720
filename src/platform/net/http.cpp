/*
 * Creates requests and publishes their outcomes for either kind of transfer: Get passes a request
 * to the platform's Start, and the transfer ends in Finish.
 */
#include "platform/net/http.h"

namespace ty::net {

HttpService& HttpService::Of(Engine& engine) {
  if (auto* s = engine.GetSystem<HttpService>()) return *s;
  return *engine.AddSystem<HttpService>();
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
  Start(request);
  return request;
}

// On the transfer's worker, or on the main thread where there are none.
void HttpService::Finish(HttpRequest& request, HttpResult result) {
  if (result.ok && request.after_) request.after_(result, request.cancel_);
  request.after_ = nullptr;
  request.result_ = std::move(result);
  // Must stay last: this release store pairs with the acquire load in Done(), so whoever sees true
  // also sees the whole of result_.
  request.done_.store(true, std::memory_order_release);
}

}  // namespace ty::net
