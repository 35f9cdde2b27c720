/*
 * Runs consent, pacing and display of adverts inside the engine, drawing banners, interstitials
 * and rewarded videos as plain UI. The usual order is RequestConsentInfoUpdate, the consent form
 * if it is needed, Initialize with the advert types, then Show. Listener calls go into a queue
 * that BeginFrame empties, so a listener does not run inside the call that caused it. With a
 * window, overlays with buttons let the player answer or close; without one, configured answers
 * and elapsed time take the player's place. An open interstitial holds the game clock until
 * EndInterstitial releases it.
 */
#include "platform/ads/ads.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/log.h"
#include "platform/scene/content.h"
#include "platform/store/store_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace ty::ads {

TY_REGISTER(AdsSettings) {
  t.Base<DataAsset>();
  t.Field("appKey", &AdsSettings::appKey);
  t.Field("secondsBetweenInterstitials", &AdsSettings::secondsBetweenInterstitials);
  t.Field("interstitialFreeSeconds", &AdsSettings::interstitialFreeSeconds);
}

namespace {
constexpr const char* kSettingsPath = "assets/services/ads_settings.json";
// The consent service keeps its answer per installation, as the real one does; so does the pacing
// its seconds of play.
constexpr const char* kConsentKey = "AdsConsentStatus";
constexpr const char* kPlaySecondsKey = "AdsPlaySeconds";
constexpr double kPlayStoreEvery = 10;  // seconds of play between two writes of the count
constexpr int kOverlaySortOrder = 30000;
}  // namespace

bool IsValidAppKey(const std::string& key) {
  // The cast is needed because isxdigit is undefined for negative values, which a char above 127
  // has where char is signed.
  return key.size() == 48 && std::all_of(key.begin(), key.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
}

std::string AppKey() {
  std::string key;
  std::string source;
  // An empty variable counts as unset. A non-empty one wins even when it is malformed: the
  // settings asset is then not tried as a fallback.
  if (const char* env = std::getenv("TY_ADS_APP_KEY"); env && *env) {
    key = env;
    source = "TY_ADS_APP_KEY";
  } else if (auto* s = AssetDatabase::Get().Load<AdsSettings>(kSettingsPath)) {
    key = s->appKey;
    source = kSettingsPath;
  } else {
    source = kSettingsPath;
  }
  if (!IsValidAppKey(key)) {
    // Never quote the value: only where it came from and what is wrong with it.
    Log::Error("Adverts: the application key from {} is not 48 hexadecimal characters; adverts stay off", source);
    return {};
  }
  return key;
}

// ---- consent form ----

void ConsentForm::Load() {
  // The form becomes loaded only when the queued call runs, so ShowAsDialog right after Load still
  // reports an error. If the owner is gone by then, the form stays unloaded.
  service_.Post(owner_, [this] {
    loaded_ = true;
    listener_->onConsentFormLoaded();
  });
}

void ConsentForm::ShowAsDialog() {
  if (!loaded_) {
    service_.Post(owner_, [this] { listener_->onConsentFormError("the form is not loaded"); });
    return;
  }
  showing_ = true;
  service_.openForm_ = this;
  service_.openFormOwner_ = owner_;
  // Queued before any answer is given, so the listener hears that the form opened before it hears
  // that it closed, even when a headless answer closes it within this call.
  service_.Post(owner_, [this] { listener_->onConsentFormOpened(); });
  if (service_.UsesWindow()) {
    service_.OpenConsentOverlay();
  } else if (service_.headlessConsent) {
    service_.AnswerConsentForm(*service_.headlessConsent);
  } else {
    // With neither a window nor a configured answer, nobody could close the form, so it counts as
    // refused.
    service_.AnswerConsentForm(false);
  }
}

// ---- the service ----

AdsService::AdsService(Engine& engine) : engine_(engine) {
  // Unset or empty leaves no configured answer, and RequestConsentInfoUpdate then needs no form in
  // a headless run. The text 0 refuses; other text accepts.
  if (const char* c = std::getenv("TY_ADS_CONSENT"); c && *c) headlessConsent = std::strcmp(c, "0") != 0;
  if (const char* r = std::getenv("TY_ADS_REWARDED"); r && *r) headlessRewardedFinishes = std::strcmp(r, "close") != 0;
  if (auto* s = AssetDatabase::Get().Load<AdsSettings>(kSettingsPath)) {
    secondsBetweenInterstitials = s->secondsBetweenInterstitials;
    interstitialFreeSeconds = s->interstitialFreeSeconds;
  }
}

AdsService::~AdsService() = default;

// ---- pacing ----

double AdsService::PlaySeconds() {
  if (!playRead_) {
    // Read once; written again every few seconds of play and as a scene goes.
    playRead_ = true;
    StoreSystem* store = engine_.GetSystem<StoreSystem>();
    if (!store) store = engine_.AddSystem<StoreSystem>();
    store->store.Expect(kPlaySecondsKey);
    // A negative stored count is read as 0. Both counters start equal, so the first write comes
    // only after kPlayStoreEvery more seconds of play.
    playSeconds_ = storedPlaySeconds_ = std::max(0, store->store.GetInt(kPlaySecondsKey, 0));
  }
  return playSeconds_;
}

void AdsService::CountPlay(float realDt) {
  // Called for its side effect: the stored count has to be read before time is added, or the later
  // read would overwrite what was added.
  PlaySeconds();
  // The total is only ever added to and then stored, so a single NaN or infinite step would spoil
  // it for good.
  if (std::isfinite(realDt) && realDt > 0) playSeconds_ += realDt;
  if (playSeconds_ - storedPlaySeconds_ >= kPlayStoreEvery) StorePlaySeconds();
}

void AdsService::StorePlaySeconds() {
  // This engine's own store: a scene going as the engine closes may find no other engine current.
  StoreSystem* store = engine_.GetSystem<StoreSystem>();
  // Before the first read, the count in memory is not the player's, and writing it would replace
  // the stored one.
  if (!playRead_ || !store) return;
  // At 130.4 seconds, 130 is stored and becomes the mark, so the next write is due at 140. The
  // running count keeps its fraction.
  storedPlaySeconds_ = std::floor(playSeconds_);
  // Converting a double beyond the range of int is undefined, hence the limit before the cast.
  store->store.SetInt(kPlaySecondsKey, int(std::min(storedPlaySeconds_, double(INT_MAX))));
}

bool AdsService::InterstitialPaced() {
  double now = PlaySeconds();
  // The free period is measured on the stored play count, so it carries over from earlier runs.
  if (now < interstitialFreeSeconds) return false;
  // A negative time means that none has been shown yet. With a gap of 120 seconds, an interstitial
  // shown at 310 holds off the next until 430.
  return lastInterstitialAt_ < 0 || now - lastInterstitialAt_ >= secondsBetweenInterstitials;
}

AdsService& AdsService::Of(Engine& engine) {
  if (auto* s = engine.GetSystem<AdsService>()) return *s;
  return *engine.AddSystem<AdsService>(engine);
}

bool AdsService::UsesWindow() const { return !engine_.headless; }

void AdsService::Post(Ref<Object> owner, std::function<void()> fn) {
  // The true marks the call as guarded: BeginFrame drops it if the owner is gone by then, because
  // the function holds a plain listener pointer. A null owner therefore drops the call too.
  pending_.push_back({std::move(owner), true, std::move(fn)});
}

void AdsService::BeginFrame() {
  // Only what was queued before this frame; calls made by the listeners wait for the next one.
  if (!pending_.empty()) {
    // The swap also keeps the walk valid: a listener that posts appends to pending_, not to the
    // vector being iterated.
    running_.swap(pending_);
    for (auto& p : running_)
      if (!p.guarded || p.owner) p.fn();
    running_.clear();
  }
  CountPlay(engine_.clock.unscaledDeltaTime);
  // Runs after the queue, so an advert that ends here is reported in the next frame at the
  // earliest.
  UpdateOverlays(engine_.clock.unscaledDeltaTime);
}

void AdsService::OnSceneUnloading(Scene&) {
  // The overlay's objects go with the scene; an advert open at that moment counts as closed early.
  if (rewardedOpen_) FinishRewarded(false);
  // Ended directly and not through CloseInterstitial, which refuses during the close delay and
  // would leave the clock held.
  if (interstitialOpen_) EndInterstitial();
  StorePlaySeconds();
  // A form cut off here stores no answer, so the consent question stays open.
  if (openForm_) {
    openForm_ = nullptr;
    openFormOwner_.Reset();
  }
  overlay_.Reset();
  banner_.Reset();
}

void AdsService::Report(nlohmann::json& out) {
  // The counts are taken in Show, Hide and FinishRewarded whether or not anything is drawn, so
  // headless runs report them too. The banner position is the type last shown, and Hide sets it to
  // 0.
  out["ads"] = {{"interstitialsAsked", counts.interstitialsAsked},
                {"interstitials", counts.interstitials},
                {"bannersShown", counts.bannersShown},
                {"bannersHidden", counts.bannersHidden},
                {"rewardedStarted", counts.rewardedStarted},
                {"rewardedFinished", counts.rewardedFinished},
                {"bannerPosition", bannerPosition_},
                {"initializations", initializations},
                {"consent", consent_.status == ConsentStatus::Personalized      ? "personalized"
                            : consent_.status == ConsentStatus::NonPersonalized ? "nonPersonalized"
                                                                                : "unknown"}};
}

void AdsService::RequestConsentInfoUpdate(const std::string& appKey, Object* owner,
                                          ConsentInfoUpdateListener* listener) {
  Ref<Object> o(owner);
  if (!IsValidAppKey(appKey)) {
    Post(o, [listener] { listener->onFailedToUpdateConsentInfo("invalid application key"); });
    return;
  }
  // 1 is a yes and 2 a no, as AnswerConsentForm writes them; other values count as not yet asked.
  int stored = Prefs().GetInt(kConsentKey, 0);
  if (stored == 1 || stored == 2) {
    consent_ = Consent{stored == 1 ? ConsentStatus::Personalized : ConsentStatus::NonPersonalized};
    consentNeeded_ = false;
  } else {
    consent_ = Consent{};
    // Without a window, the form is needed only when a headless answer is configured.
    consentNeeded_ = UsesWindow() || headlessConsent.has_value();
  }
  consentInfoKnown_ = true;
  // The queued call carries a copy, so the listener gets the consent as found here even if
  // consent_ changes before the call runs.
  Consent c = consent_;
  Post(o, [listener, c] { listener->onConsentInfoUpdated(c); });
}

ShouldShow AdsService::ShouldShowConsentDialog() const {
  if (!consentInfoKnown_) return ShouldShow::Unknown;
  return consentNeeded_ ? ShouldShow::True : ShouldShow::False;
}

void AdsService::AnswerConsentForm(bool accepted) {
  // The first answer clears openForm_, so a second press does nothing.
  if (!openForm_) return;
  consent_ = Consent::FromBool(accepted);
  consentNeeded_ = false;
  Prefs().SetInt(kConsentKey, accepted ? 1 : 2);
  ConsentForm* form = openForm_;
  form->showing_ = false;
  openForm_ = nullptr;
  Consent c = consent_;
  // The queue takes its own copy of the owner, so the reset below does not drop this call.
  Post(openFormOwner_, [form, c] { form->listener_->onConsentFormClosed(c); });
  openFormOwner_.Reset();
  if (overlay_) {
    Destroy(overlay_.Get());
    overlay_.Reset();
  }
}

bool AdsService::Initialize(const std::string& appKey, int types, Consent consent) {
  // A refused key leaves the consent and the types initialized earlier as they were.
  if (!IsValidAppKey(appKey)) return false;
  consent_ = consent;
  // Types add up over repeated calls, and bits outside AdType::All are dropped.
  initializedTypes_ |= types & AdType::All;
  ++initializations;
  // Only a listener that is already set hears that a video is loaded, so SetRewardedVideoListener
  // belongs before this call.
  if (rewardedListener_ && (types & AdType::RewardedVideo))
    Post(rewardedOwner_, [this] { rewardedListener_->onRewardedVideoLoaded(false); });
  return true;
}

// All the bits asked for must be initialized. Without the zero test, a request for no type would
// pass.
bool AdsService::IsInitialized(int type) const { return (initializedTypes_ & type) == type && type != 0; }

bool AdsService::Show(int type) {
  if (type == AdType::Interstitial) {
    // Counted before the checks, so that asked minus shown gives the number turned down.
    ++counts.interstitialsAsked;
    if (!IsInitialized(AdType::Interstitial) || interstitialOpen_ || rewardedOpen_ || !InterstitialPaced()) return false;
    ++counts.interstitials;
    lastInterstitialAt_ = PlaySeconds();
    interstitialOpen_ = true;
    shownFor_ = 0;
    // Each hold needs exactly one release; interstitialOpen_, set above, lets EndInterstitial give
    // it back only once.
    ++engine_.clock.holds;  // the game stands still beneath it
    if (UsesWindow()) OpenInterstitialOverlay();
    return true;
  }
  if (type == AdType::RewardedVideo) {
    // Unlike an interstitial, a refused video is also reported to the listener. A request made
    // while one is open fails without disturbing the open one.
    if (!IsInitialized(AdType::RewardedVideo) || rewardedOpen_) {
      if (rewardedListener_) Post(rewardedOwner_, [this] { rewardedListener_->onRewardedVideoShowFailed(); });
      return false;
    }
    ++counts.rewardedStarted;
    rewardedOpen_ = true;
    shownFor_ = 0;
    if (rewardedListener_) Post(rewardedOwner_, [this] { rewardedListener_->onRewardedVideoShown(); });
    if (UsesWindow()) {
      OpenRewardedOverlay();
    } else {
      // The video ends within this call, but the shown report is already queued ahead of the
      // finished one.
      FinishRewarded(headlessRewardedFinishes);
    }
    return true;
  }
  if (type == AdType::BannerTop || type == AdType::BannerBottom) {
    if (!IsInitialized(AdType::Banner)) return false;
    ++counts.bannersShown;
    bannerPosition_ = type;
    // A repeated Show replaces the strip, so banners do not pile up and the new one may sit at the
    // other edge.
    if (banner_) Destroy(banner_.Get());
    banner_.Reset();
    if (UsesWindow() && engine_.ActiveScene()) {
      Scene* scene = engine_.ActiveScene();
      GameObject* root = scene->CreateObject("AdsBanner");
      auto* canvas = root->AddComponent<ui::Canvas>();
      canvas->sortOrder = kOverlaySortOrder;
      root->AddComponent<ui::RectTransform>()->Stretch();
      GameObject* strip = scene->CreateObject("AdsBannerStrip", root->transform());
      auto* rt = strip->AddComponent<ui::RectTransform>();
      bool top = type == AdType::BannerTop;
      // The strip takes the middle half of the width, and the y of its anchors and pivot picks the
      // edge: 1 for the top, 0 for the bottom.
      rt->anchorMin = Vec2(0.25f, top ? 1.f : 0.f);
      rt->anchorMax = Vec2(0.75f, top ? 1.f : 0.f);
      rt->pivot = Vec2(0.5f, top ? 1.f : 0.f);
      rt->sizeDelta = Vec2(0, 90);
      strip->AddComponent<ui::Image>()->color = Color(0.15f, 0.15f, 0.2f, 0.92f);
      GameObject* label = scene->CreateObject("AdsBannerText", strip->transform());
      label->AddComponent<ui::RectTransform>()->Stretch();
      auto* text = label->AddComponent<ui::Text>();
      text->text = "Advertisement";
      text->alignment = ui::TextAnchor::MiddleCenter;
      text->raycastTarget = false;
      banner_ = Ref<GameObject>(root);
    }
    return true;
  }
  return false;
}

void AdsService::Hide(int type) {
  // There is one banner at a time, so any of the three banner types hides it. Interstitials and
  // rewarded videos end only through their own close.
  if (type != AdType::Banner && type != AdType::BannerTop && type != AdType::BannerBottom) return;
  if (!IsInitialized(AdType::Banner)) return;
  ++counts.bannersHidden;
  bannerPosition_ = 0;
  if (banner_) Destroy(banner_.Get());
  banner_.Reset();
}

// Only a plain pointer to the listener is kept, and the owner stands for its lifetime, so the
// listener must live at least as long as the owner.
void AdsService::SetRewardedVideoListener(Object* owner, RewardedVideoListener* listener) {
  rewardedOwner_ = Ref<Object>(owner);
  rewardedListener_ = listener;
}

void AdsService::FinishRewarded(bool finished) {
  // The close is reported later, from the queue. Until then rewardedClosing_ blocks a second
  // finish, which would count and report the reward twice.
  if (!rewardedOpen_ || rewardedClosing_) return;
  rewardedClosing_ = true;
  if (finished) ++counts.rewardedFinished;
  if (rewardedListener_ && finished)
    Post(rewardedOwner_, [this] { rewardedListener_->onRewardedVideoFinished(1, "coins"); });
  // The video counts as showing until its close has been reported.
  PostUnguarded([this, finished] {
    // This must run even if the owner is gone, or rewardedOpen_ would stay set and block later
    // adverts; so the owner is tested here, for the listener call alone. The flags are cleared
    // first, so the listener can start another video from its close report.
    rewardedOpen_ = rewardedClosing_ = false;
    if (rewardedListener_ && rewardedOwner_) rewardedListener_->onRewardedVideoClosed(finished);
  });
  if (overlay_) Destroy(overlay_.Get());
  overlay_.Reset();
}

void AdsService::CloseInterstitial() {
  // Too early a close is ignored, whoever calls, so the delay does not depend on the button being
  // hidden.
  if (!interstitialOpen_ || shownFor_ < interstitialCloseDelay) return;
  EndInterstitial();
  if (overlay_) Destroy(overlay_.Get());
  overlay_.Reset();
}

void AdsService::EndInterstitial() {
  if (!interstitialOpen_) return;
  interstitialOpen_ = false;
  // Holds are counted, so the game stays still if something else is holding the clock as well.
  engine_.clock.holds = std::max(engine_.clock.holds - 1, 0);  // the game goes on as it was
}

// The reward depends on the time shown: with a length of 5 seconds, a press at 4.9 closes the
// video without it.
void AdsService::CloseRewarded() { FinishRewarded(shownFor_ >= rewardedLength); }

// ---- drawing (windowed runs only) ----

namespace {
GameObject* Panel(Scene* scene, const char* name, Transform* parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 size,
                  Vec2 position) {
  GameObject* go = scene->CreateObject(name, parent);
  auto* rt = go->AddComponent<ui::RectTransform>();
  rt->anchorMin = anchorMin;
  rt->anchorMax = anchorMax;
  rt->sizeDelta = size;
  rt->anchoredPosition = position;
  return go;
}

ui::Text* Label(Scene* scene, Transform* parent, const char* text, float size) {
  GameObject* go = scene->CreateObject("Label", parent);
  go->AddComponent<ui::RectTransform>()->Stretch();
  auto* t = go->AddComponent<ui::Text>();
  t->text = text;
  t->fontSize = size;
  t->alignment = ui::TextAnchor::MiddleCenter;
  // The label covers its button, and as a press target it would take the presses meant for the
  // button.
  t->raycastTarget = false;
  return t;
}

ui::Button* MakeButton(Scene* scene, Transform* parent, const char* name, const char* caption, Vec2 position,
                       std::function<void()> onClick) {
  GameObject* go = Panel(scene, name, parent, Vec2(0.5f), Vec2(0.5f), Vec2(320, 110), position);
  go->AddComponent<ui::Image>()->color = Color(0.95f, 0.95f, 0.95f, 1);
  auto* b = go->AddComponent<ui::Button>();
  b->onClick.AddListener(std::move(onClick));
  Label(scene, go->transform(), caption, 44)->color = Color(0.1f, 0.1f, 0.1f, 1);
  return b;
}

GameObject* Backdrop(Scene* scene, const char* name) {
  GameObject* root = scene->CreateObject(name);
  // One above the banner's order, 30001 against 30000, so the overlay covers a banner that is
  // still up.
  root->AddComponent<ui::Canvas>()->sortOrder = kOverlaySortOrder + 1;
  root->AddComponent<ui::RectTransform>()->Stretch();
  GameObject* back = scene->CreateObject("Backdrop", root->transform());
  back->AddComponent<ui::RectTransform>()->Stretch();
  back->AddComponent<ui::Image>()->color = Color(0.05f, 0.05f, 0.08f, 0.96f);  // takes every press
  return root;
}
}  // namespace

void AdsService::OpenInterstitialOverlay() {
  Scene* scene = engine_.ActiveScene();
  if (!scene) return;
  GameObject* root = Backdrop(scene, "AdsInterstitial");
  Label(scene, root->transform(), "Advertisement", 72);
  ui::Button* close =
      MakeButton(scene, root->transform(), "AdCloseButton", "Close", Vec2(0, -300), [this] { CloseInterstitial(); });
  close->gameObject()->SetActive(false);  // the player may close it after a short while
  overlay_ = Ref<GameObject>(root);
  // Kept apart from the overlay's root because UpdateOverlays switches on just this button once
  // the delay has passed.
  closeButton_ = Ref<Object>(close->gameObject());
}

void AdsService::OpenRewardedOverlay() {
  Scene* scene = engine_.ActiveScene();
  if (!scene) return;
  GameObject* root = Backdrop(scene, "AdsRewarded");
  Label(scene, root->transform(), "Rewarded video", 72);
  GameObject* bar =
      Panel(scene, "AdProgressBar", root->transform(), Vec2(0.5f), Vec2(0.5f), Vec2(900, 40), Vec2(0, -150));
  bar->AddComponent<ui::Image>()->color = Color(0.3f, 0.3f, 0.35f, 1);
  GameObject* fill = scene->CreateObject("Fill", bar->transform());
  fill->AddComponent<ui::RectTransform>()->Stretch();
  auto* img = fill->AddComponent<ui::Image>();
  img->color = Color(0.95f, 0.75f, 0.2f, 1);
  img->type = ui::ImageType::Filled;
  img->fillAmount = 0;
  img->raycastTarget = false;
  MakeButton(scene, root->transform(), "AdCloseButton", "Close", Vec2(0, -300), [this] { CloseRewarded(); });
  overlay_ = Ref<GameObject>(root);
  // UpdateOverlays finds the bar through this reference and fills it as the video runs.
  fill_ = Ref<Object>(img);
}

void AdsService::OpenConsentOverlay() {
  Scene* scene = engine_.ActiveScene();
  if (!scene) return;
  GameObject* root = Backdrop(scene, "AdsConsentForm");
  GameObject* q = Panel(scene, "Question", root->transform(), Vec2(0.5f), Vec2(0.5f), Vec2(1400, 300), Vec2(0, 150));
  Label(scene, q->transform(), "May our advertising partners use your data to show you personalised adverts?", 48)
      ->wrap = true;
  MakeButton(scene, root->transform(), "AdConsentYes", "Yes", Vec2(-220, -200), [this] { AnswerConsentForm(true); });
  MakeButton(scene, root->transform(), "AdConsentNo", "No", Vec2(220, -200), [this] { AnswerConsentForm(false); });
  overlay_ = Ref<GameObject>(root);
}

void AdsService::UpdateOverlays(float realDt) {
  if (!interstitialOpen_ && !rewardedOpen_) return;
  // Counted in real time because an interstitial holds the game clock; in game time its close
  // delay would never pass.
  shownFor_ += realDt;
  if (interstitialOpen_) {
    if (!UsesWindow()) {
      // Headless, the player closes it as soon as it may.
      if (shownFor_ >= interstitialCloseDelay) CloseInterstitial();
    } else {
      if (shownFor_ >= interstitialCloseDelay)
        if (auto* close = Cast<GameObject>(closeButton_.Get()); close && !close->ActiveSelf()) close->SetActive(true);
      // With no overlay there is no button to press, either because no scene was active to hold
      // one or because its objects were destroyed. Ending the advert here keeps the clock from
      // staying held.
      if (!overlay_) EndInterstitial();
    }
  }
  if (rewardedOpen_ && !rewardedClosing_) {
    // Without a window there is no bar and the cast gives null; the timing below does not depend
    // on it.
    if (auto* img = Cast<ui::Image>(fill_.Get())) img->fillAmount = std::clamp(shownFor_ / rewardedLength, 0.f, 1.f);
    if (shownFor_ >= rewardedLength) FinishRewarded(true);
  }
}

}  // namespace ty::ads
