#pragma once
// Adverts: the consent flow and start-up of the advertising service, interstitials between moments of
// play and banners at a position code (16 top, 8 bottom) while certain panels are open.
#include <memory>
#include <string>

#include "game/shared/game_events.h"
#include "platform/ads/ads.h"
#include "platform/core/gameobject.h"

namespace ty {

// A scene service (Services, the first live one). Scenes may go without: callers find it quietly.
class AdsManager : public Component, public ads::ConsentInfoUpdateListener, public ads::ConsentFormListener {
  TY_OBJECT(AdsManager)
 public:
  bool adOnPause = true;
  bool adOnResume = false;
  ads::AdsService* consentManager = nullptr;
  std::unique_ptr<ads::ConsentForm> consentForm;
  // Settings kept for the level content; no code reads them.
  Ref<GpdrConsentChangedEvent> gpdrConsentChangedEvent;
  int totalInterstitialPerc = 100;
  std::string url = "MY_LINK";
  Ref<GameObject> houseInterstitialAd;
  bool adOnFirstLaunch = false;
  int houseInterstitialPerc = 0;
  std::string json;

  bool AdOnPause() const { return adOnPause; }
  bool AdOnResume() const { return adOnResume; }
  void ShowInterstitial();
  void ShowBanner(int bannerPosition);
  void HideBanner();
  void ChangeUserConsent(bool consent);

  void Awake() override;
  void Start() override;

  // Consent service listener.
  void onConsentInfoUpdated(ads::Consent consent) override;
  void onFailedToUpdateConsentInfo(std::string error) override {}
  void onConsentFormLoaded() override;
  void onConsentFormError(std::string error) override {}
  void onConsentFormOpened() override {}
  void onConsentFormClosed(ads::Consent consent) override;

  // Requests this manager passed on (tests read them; nothing gates on them).
  int interstitialsRequested = 0;
  int bannersHidden = 0;

 private:
  void ShowAd() { ShowInterstitial(); }
  void ConfigureAds();
  void StartAds(ads::Consent consent);
  static ads::AdsService& Service();
  std::string appKey_;
};

}  // namespace ty
