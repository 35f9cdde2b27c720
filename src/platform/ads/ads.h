#pragma once
// Simulated advertising and consent services. The real SDKs are not on this machine, so these stand
// in for them with the same shape: the game starts the advertising service with an application key,
// a set of ad types and a consent answer; asks it to show interstitials, banners at a position code
// and rewarded videos; and learns the outcomes through listener calls, which arrive on the main
// thread at the start of a later frame (never inside the call that caused them).
//
// With a window the adverts draw as UI on a canvas above everything else. Headless runs answer from
// the environment (see README, "Adverts"): TY_ADS_CONSENT=1/0 and TY_ADS_REWARDED=finish/close; a
// headless interstitial is closed as soon as its close button would show.
//
// As real services do, this one paces interstitials: none in the first seconds of play after the game
// is installed (the seconds played are kept in the saves), and a least spacing between two. An
// interstitial on show holds the game beneath it: its scaled time stands still until it closes.
//
// The application key and the pacing are read from the settings asset
// assets/services/ads_settings.json (TY_ADS_APP_KEY overrides the key). The key is never logged,
// shown or reported.
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/asset.h"
#include "platform/core/engine.h"

namespace ty::ads {

// Ad type and banner position codes, in the advertising service's own numbering.
namespace AdType {
constexpr int Interstitial = 3;
constexpr int Banner = 4;
constexpr int BannerBottom = 8;
constexpr int BannerTop = 16;
constexpr int RewardedVideo = 128;
constexpr int All = Interstitial | Banner | RewardedVideo;  // 135
}  // namespace AdType

enum class ConsentStatus { Unknown, Personalized, NonPersonalized };
enum class ShouldShow { False, True, Unknown };

// The consent answer handed to the advertising service.
struct Consent {
  ConsentStatus status = ConsentStatus::Unknown;
  bool Accepted() const { return status == ConsentStatus::Personalized; }
  static Consent FromBool(bool accepted) {
    return Consent{accepted ? ConsentStatus::Personalized : ConsentStatus::NonPersonalized};
  }
};

class ConsentInfoUpdateListener {
 public:
  virtual ~ConsentInfoUpdateListener() = default;
  virtual void onConsentInfoUpdated(Consent consent) = 0;
  virtual void onFailedToUpdateConsentInfo(std::string error) = 0;
};

class ConsentFormListener {
 public:
  virtual ~ConsentFormListener() = default;
  virtual void onConsentFormLoaded() = 0;
  virtual void onConsentFormError(std::string error) = 0;
  virtual void onConsentFormOpened() = 0;
  virtual void onConsentFormClosed(Consent consent) = 0;
};

class RewardedVideoListener {
 public:
  virtual ~RewardedVideoListener() = default;
  virtual void onRewardedVideoLoaded(bool precache) = 0;
  virtual void onRewardedVideoFailedToLoad() = 0;
  virtual void onRewardedVideoShowFailed() = 0;
  virtual void onRewardedVideoShown() = 0;
  virtual void onRewardedVideoFinished(double amount, std::string name) = 0;
  virtual void onRewardedVideoClosed(bool finished) = 0;
  virtual void onRewardedVideoExpired() = 0;
  virtual void onRewardedVideoClicked() = 0;
};

// The settings asset: the application key and the interstitials' pacing.
class AdsSettings : public DataAsset {
  TY_OBJECT(AdsSettings)
 public:
  std::string appKey;
  float secondsBetweenInterstitials = 60;  // at least this much play between two shown
  float interstitialFreeSeconds = 120;     // none before this much play since the installation
};

// 48 hexadecimal characters.
bool IsValidAppKey(const std::string& key);
// The configured key, or empty (with one error line that never quotes the value) when it is missing
// or malformed.
std::string AppKey();

class AdsService;

// A consent form: loaded, then shown as a dialog; reports its outcome to its listener.
class ConsentForm {
 public:
  ConsentForm(AdsService& service, Object* owner, ConsentFormListener* listener)
      : service_(service), owner_(owner), listener_(listener) {}
  void Load();
  void ShowAsDialog();
  bool IsLoaded() const { return loaded_; }
  bool IsShowing() const { return showing_; }

 private:
  friend class AdsService;
  AdsService& service_;
  Ref<Object> owner_;
  ConsentFormListener* listener_;
  bool loaded_ = false, showing_ = false;
};

// Both services in one engine system; it outlives scene loads, as the real SDKs outlive activities.
class AdsService : public System {
 public:
  explicit AdsService(Engine& engine);
  ~AdsService() override;
  static AdsService& Of(Engine& engine);
  const char* Name() const override { return "ads"; }
  void BeginFrame() override;
  void OnSceneUnloading(Scene&) override;
  void Report(nlohmann::json& out) override;

  // ---- consent ----
  // Asks whether consent is needed; the answer reaches `listener` (skipped once `owner` is destroyed).
  void RequestConsentInfoUpdate(const std::string& appKey, Object* owner, ConsentInfoUpdateListener* listener);
  ShouldShow ShouldShowConsentDialog() const;
  Consent CurrentConsent() const { return consent_; }

  // ---- advertising ----
  void SetChildDirectedTreatment(bool on) { childDirected = on; }
  void DisableLocationPermissionCheck() { locationCheck = false; }
  void SetTabletBanners(bool on) { tabletBanners = on; }
  void SetSmartBanners(bool on) { smartBanners = on; }
  // Starts the service for the ad types in `types`. False (nothing started) with a malformed key.
  bool Initialize(const std::string& appKey, int types, Consent consent);
  bool IsInitialized(int type) const;
  // Interstitial (3), rewarded video (128) or a banner at a position code (8, 16). False if dropped:
  // not started, another advert on show, or an interstitial too soon for the pacing.
  bool Show(int type);
  // Banners (4 or a position code): hides the banner wherever it is.
  void Hide(int type);
  void SetRewardedVideoListener(Object* owner, RewardedVideoListener* listener);
  bool BannerVisible() const { return bannerPosition_ != 0; }
  int BannerPosition() const { return bannerPosition_; }
  bool InterstitialShowing() const { return interstitialOpen_; }
  bool RewardedShowing() const { return rewardedOpen_; }

  // ---- the player's side of a shown advert (the overlay's buttons call these) ----
  void CloseInterstitial();
  // Closes the video; finished only when watched to the end.
  void CloseRewarded();
  void AnswerConsentForm(bool accepted);

  // Configuration. Headless answers; read from the environment when the service is made.
  std::optional<bool> headlessConsent;   // TY_ADS_CONSENT: unset = no form needed
  bool headlessRewardedFinishes = true;  // TY_ADS_REWARDED: finish (default) or close
  float interstitialCloseDelay = 3;      // real seconds before the player may close it
  float rewardedLength = 5;              // real seconds of video
  // Pacing, from the settings asset when the service is made.
  float secondsBetweenInterstitials = 60, interstitialFreeSeconds = 120;
  // Real seconds the game has run since its installation (kept in the saves).
  double PlaySeconds();
  // Set by ConfigureAds-style calls.
  bool childDirected = true, locationCheck = true, tabletBanners = true, smartBanners = true;

  int initializations = 0;  // Initialize calls that started the service
  struct Counts {
    int interstitialsAsked = 0;  // every interstitial the game asked for
    int interstitials = 0;       // those shown
    int bannersShown = 0, bannersHidden = 0, rewardedStarted = 0, rewardedFinished = 0;
  };
  Counts counts;

 private:
  friend class ConsentForm;
  void Post(Ref<Object> owner, std::function<void()> fn);
  void PostUnguarded(std::function<void()> fn) { pending_.push_back({{}, false, std::move(fn)}); }
  void OpenInterstitialOverlay();
  void EndInterstitial();
  bool InterstitialPaced();
  void CountPlay(float realDt);
  void StorePlaySeconds();
  void OpenRewardedOverlay();
  void OpenConsentOverlay();
  void UpdateOverlays(float realDt);
  void FinishRewarded(bool finished);
  bool UsesWindow() const;

  Engine& engine_;
  struct Pending {
    Ref<Object> owner;
    bool guarded = true;  // skipped once the owner is gone
    std::function<void()> fn;
  };
  std::deque<Pending> pending_;
  std::deque<Pending> running_;  // the calls being run (kept to reuse its storage)
  int initializedTypes_ = 0;
  bool consentInfoKnown_ = false;
  bool consentNeeded_ = false;
  Consent consent_;
  ConsentForm* openForm_ = nullptr;
  Ref<Object> openFormOwner_;
  int bannerPosition_ = 0;
  bool interstitialOpen_ = false, rewardedOpen_ = false, rewardedClosing_ = false;
  float shownFor_ = 0;
  bool playRead_ = false;
  double playSeconds_ = 0, storedPlaySeconds_ = 0;
  double lastInterstitialAt_ = -1;  // play seconds at the last one shown
  Ref<Object> rewardedOwner_;
  RewardedVideoListener* rewardedListener_ = nullptr;
  Ref<GameObject> overlay_, banner_;
  Ref<Object> fill_, closeButton_;
};

}  // namespace ty::ads
