/*
 * Fetches a promotion document and then its picture, and turns the house ad's objects into the
 * advert they describe. Start works out the address and runs LoadJSON, which hides the ad, removes
 * it or hands over to LoadImage; a failure at either stage ends the chain with a log line. Both
 * sequences wait frame by frame for a request held in pending_, which OnDestroy cancels. The
 * fields copied from the document then serve the click handlers, and GetState derives the outcome
 * from the flags and references left behind.
 */
#include "game/services/get_json.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/net/picture.h"
#include "platform/net/url.h"
#include "platform/render/image.h"
#include "platform/store/store_system.h"
#include "platform/ui/graphic.h"

namespace ty {

TY_REGISTER(PromotionSettings) {
  t.Base<DataAsset>();
  t.Field("promotionHost", &PromotionSettings::promotionHost);
  t.Field("storeHost", &PromotionSettings::storeHost);
}

TY_REGISTER(GetJSON) {
  t.Base<Component>();
  t.Field("HouseAd", &GetJSON::HouseAd);
  t.Field("HouseAdText", &GetJSON::HouseAdText);
  t.Field("FRatePanel", &GetJSON::FRatePanel);
  t.Field("CloseButton", &GetJSON::CloseButton);
  t.Field("interstitial", &GetJSON::interstitial);
  t.Field("settings", &GetJSON::settings);
  t.Field("timeoutSeconds", &GetJSON::timeoutSeconds);
  t.Method("HouseAdClicked", &GetJSON::HouseAdClicked);
  t.Method("HouseAdCloseClicked", &GetJSON::HouseAdCloseClicked);
  t.Method("FRateClicked", &GetJSON::FRateClicked);
}

// ---- settings ----

namespace {

// An unset or empty variable is passed over silently, while a malformed one costs an error line
// and falls through to the configured host. The empty result is what DocumentUrl and StorePage
// test for before building an address.
std::string HostFrom(const char* env, const std::string& configured, const char* what) {
  if (const char* e = std::getenv(env); e && *e) {
    if (net::IsHostAndPort(e)) return e;
    Log::Error("{} is not a host name with an optional port; the {} host from the settings is used", env, what);
  }
  if (net::IsHostAndPort(configured)) return configured;
  Log::Error("The {} host in the promotion settings is not a host name with an optional port", what);
  return {};
}

}  // namespace

std::string PromotionSettings::PromotionHost() const {
  return HostFrom("TY_PROMOTION_HOST", promotionHost, "promotion");
}
std::string PromotionSettings::StoreHost() const { return HostFrom("TY_STORE_HOST", storeHost, "store"); }

std::string PromotionSettings::DocumentUrl() const {
  std::string host = PromotionHost();
  return host.empty() ? std::string() : "http://" + host + "/tallowby/data.json";
}

std::string PromotionSettings::StorePage(std::string_view appId) const {
  std::string host = StoreHost();
  return host.empty() ? std::string() : "https://" + host + "/store/apps/details?id=" + net::UrlEncode(appId);
}

// ---- the document ----

bool MyData::FromJson(const std::string& text, MyData& out) {
  // With exceptions switched off, malformed text yields a discarded value, which is not an object
  // either, so the one test below covers both bad syntax and a valid array or number.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object()) return false;
  auto read = [&](const char* key, std::string& field) {
    auto it = doc.find(key);
    // A JSON true is not a string and reads as empty, so IsEnabled has to be the text "true" to
    // count.
    field = it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  MyData d;
  read("IsEnabled", d.IsEnabled);
  read("AppTitle", d.AppTitle);
  read("IconUrl", d.IconUrl);
  read("InterstitialSpriteUrl", d.InterstitialSpriteUrl);
  read("Id", d.Id);
  read("Text", d.Text);
  read("FRate", d.FRate);
  read("TotalInterstitialPerc", d.TotalInterstitialPerc);
  read("HouseInterstitialPerc", d.HouseInterstitialPerc);
  out = std::move(d);
  return true;
}

// The whole trimmed text must be a number: " 75 " gives 75, while "75%" gives 0 because parsing
// stops before the end. A number too big for int also gives 0. The range is not limited, so "250"
// stays 250 and "-5" stays -5.
int ParsePercentage(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  size_t e = text.find_last_not_of(" \t\r\n");
  if (b == std::string::npos) return 0;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  // from_chars takes a minus but no plus, so a leading plus is stepped over. In "+-5" it is left
  // in place, which makes the parse fail instead of returning -5.
  if (*first == '+' && last - first > 1 && first[1] != '-') ++first;
  int value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last ? value : 0;
}

namespace {

// Decodes what a download brought into `decoded` on its worker, or fails the download with the reason.
net::AfterTransfer DecodeInto(std::shared_ptr<Image> decoded, net::PictureLimits limits) {
  // The shared pointer is captured by value, so the worker still has an image to write to if the
  // waiting sequence has gone.
  return [decoded, limits](net::HttpResult& got, const std::atomic<bool>& cancel) {
    std::string why;
    const auto* bytes = reinterpret_cast<const uint8_t*>(got.body.data());
    if (!net::DecodePicture(bytes, got.body.size(), limits, *decoded, &why, &cancel)) {
      // Marks the transfer itself as failed, so LoadImage handles a bad picture and a failed
      // download in one branch.
      got.ok = false;
      got.error = "picture " + why;
    }
    std::string().swap(got.body);  // only the pixels are kept
  };
}

}  // namespace

std::string LabelLine(const std::string& text) {
  size_t chars = 0;
  // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, and the cut
  // falls on the first byte of character 201, so no character is split. With 201 two-byte
  // characters, that byte is at i = 400 and 400 bytes are kept.
  for (size_t i = 0; i < text.size(); ++i)
    if ((uint8_t(text[i]) & 0xc0) != 0x80 && chars++ == GetJSON::kMaxTextChars) return text.substr(0, i);
  return text;
}

// ---- the component ----

void GetJSON::Start() {
  // Set before the sequence starts, since LoadJSON reads it; an empty address ends that sequence
  // without a request.
  if (settings) url = settings->DocumentUrl();
  else Log::Error("{}: the house ad has no promotion settings", gameObject()->Path());
  loadSequence = StartSequence(LoadJSON());
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    std::string shown;
    if (GameObject* label = HouseAdText.Get())
      if (ui::Text* t = label->GetComponent<ui::Text>()) shown = t->text;
    r["houseAd"] = {{"state", StateName(GetState())}, {"text", shown}};
  });
}

void GetJSON::OnDestroy() {
  if (pending_) pending_->Cancel();
  if (image) ui::UITextures::Destroy(image);
  // Zero stands for no texture, which is what the test above and the one in LoadImage rely on.
  image = 0;
}

net::HttpLimits GetJSON::Limits(size_t maxBytes) const {
  // Clamped to between 50 ms and 60 s. The default of 10 s gives 10000 in total and 4000 to
  // connect; a setting of 2 s gives 2000 for both.
  long total = long(std::clamp(timeoutSeconds, 0.05f, 60.f) * 1000);
  return {.connectTimeoutMs = std::min(total, 4000L), .totalTimeoutMs = total, .maxBytes = maxBytes};
}

void GetJSON::Hide(GameObject* go) {
  if (go) go->SetActive(false);
}

Sequence GetJSON::LoadJSON() {
  co_await NextFrame{};
  if (url.empty()) co_return;
  std::shared_ptr<net::HttpRequest> request = net::HttpService::Of(Engine::Get()).Get(url, Limits(kMaxDocumentBytes));
  pending_ = request;
  // The raw pointer stays valid because the local shared pointer lives in this sequence for as
  // long as it waits.
  co_await WaitUntil{[r = request.get()] { return r->Done(); }};
  const net::HttpResult& got = request->Result();
  MyData data;
  if (!got.ok || !MyData::FromJson(got.body, data)) {
    // The house ad stays as the level content set it.
    Log::Info("House ad: no promotion document ({})", got.ok ? "not a JSON object" : got.error);
    co_return;
  }
  // Stored only once the document has parsed; GetState reads a non-empty json as the sign that one
  // arrived.
  json = got.body;
  isEnabled = data.IsEnabled;
  appTitle = data.AppTitle;
  iconUrl = data.IconUrl;
  interstitialSpriteUrl = data.InterstitialSpriteUrl;
  id = data.Id;
  text = data.Text;
  fRate = data.FRate;
  totalInterstitialPercString = data.TotalInterstitialPerc;
  houseInterstitialPercString = data.HouseInterstitialPerc;
  totalInterstitialPerc = ParsePercentage(totalInterstitialPercString);
  houseInterstitialPerc = ParsePercentage(houseInterstitialPercString);
  // The full-screen form passes whatever IsEnabled says; the icon form needs "true".
  if (!Shows()) {
    Hide(HouseAd.Get());
    hidden_ = true;
    co_return;
  }
  if (id == Application::Identifier()) {
    // The game never promotes itself.
    if (GameObject* ad = HouseAd.Get()) Destroy(ad);
    // Cleared along with the object, so that GetState finds no ad beside a stored document and
    // reports Destroyed.
    HouseAd = {};
    co_return;
  }
  loadSequence = StartSequence(LoadImage());
}

Sequence GetJSON::LoadImage() {
  co_await NextFrame{};
  const std::string& address = interstitial ? interstitialSpriteUrl : iconUrl;
  // Decoded on the download's worker within the picture's bounds, so that no picture costs a frame;
  // anything that goes wrong leaves the house ad as the level content set it.
  auto decoded = std::make_shared<Image>();
  net::PictureLimits limits;
  limits.maxSide = kMaxPictureSide;
  std::shared_ptr<net::HttpRequest> request =
      net::HttpService::Of(Engine::Get()).Get(address, Limits(kMaxPictureBytes), DecodeInto(decoded, limits));
  pending_ = request;
  co_await WaitUntil{[r = request.get()] { return r->Done(); }};
  // Looked up after the wait, as the ad may have been destroyed during the download.
  GameObject* ad = HouseAd.Get();
  if (!ad) co_return;
  const net::HttpResult& got = request->Result();
  if (!got.ok || decoded->Empty()) {
    Log::Info("House ad: no picture ({})", got.error);
    co_return;
  }
  Image& picture = *decoded;
  int w = picture.width, h = picture.height;
  // Releases the texture held so far, since its id is about to be overwritten.
  if (image) ui::UITextures::Destroy(image);
  image = ui::UITextures::Create(w, h, std::move(picture.rgba));
  if (ui::RawImage* raw = ad->GetComponent<ui::RawImage>()) {
    raw->texture = image;
    // The whole picture in plain white, so that no crop or tint from the level content carries
    // over.
    raw->uvRect = {0, 0, 1, 1};
    raw->color = {1, 1, 1, 1};
  } else {
    Log::Error("{}: the house ad has no RawImage", ad->Path());
  }
  if (interstitial) {
    if (GameObject* close = CloseButton.Get()) close->SetActive(true);
  } else if (GameObject* label = HouseAdText.Get()) {
    label->SetActive(true);
    if (ui::Text* t = label->GetComponent<ui::Text>()) t->SetText(LabelLine(text));
  }
  // Filled: the house ad shows itself (the level content keeps it hidden until there is a picture).
  ad->SetActive(true);
  filled_ = true;
}

// Until an enabled document has arrived, a click on the icon form does nothing, because isEnabled
// is still empty.
void GetJSON::HouseAdClicked() {
  if (!Shows() || !settings) return;
  std::string page = settings->StorePage(id);
  if (!page.empty()) net::OpenUrl(page);
}

void GetJSON::HouseAdCloseClicked() { Hide(HouseAd.Get()); }

// The stored mark and the hiding of the panel do not depend on a page having been opened.
void GetJSON::FRateClicked() {
  if (settings) {
    std::string page = settings->StorePage(Application::Identifier());
    if (!page.empty()) net::OpenUrl(page);
  }
  Prefs().SetInt("Rated", 10);
  Hide(FRatePanel.Get());
}

// The order matters: a filled ad can be destroyed later, so filled_ is looked at first together
// with the reference. An ad closed by its button still counts as Filled, because closing only
// deactivates the object. The json test separates an ad removed after its document came from a
// component that had no ad to begin with.
GetJSON::State GetJSON::GetState() const {
  if (filled_) return HouseAd.Get() ? State::Filled : State::Destroyed;
  if (hidden_) return State::Hidden;
  if (!HouseAd.Get() && !json.empty()) return State::Destroyed;
  return State::Content;
}

const char* GetJSON::StateName(State s) {
  switch (s) {
    case State::Content: return "content";
    case State::Hidden: return "hidden";
    case State::Destroyed: return "destroyed";
    case State::Filled: return "filled";
  }
  // Reached only by a value outside the enum, since each state returns above.
  return "content";
}

}  // namespace ty
