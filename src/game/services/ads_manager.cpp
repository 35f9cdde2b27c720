/*
 * Holds the advertising service back until consent is settled, then starts it and passes show and
 * hide requests on. Start asks for the consent state, and the answer returns through the listener
 * methods: either straight to StartAds, or through a consent form whose closing leads there.
 * ChangeUserConsent joins the same path at StartAds. The service is reached through the engine, so
 * it is not owned here.
 */
#include "game/services/ads_manager.h"

#include "platform/core/engine.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(AdsManager) {
  t.Base<Component>();
  t.Field("adOnPause", &AdsManager::adOnPause);
  t.Field("adOnResume", &AdsManager::adOnResume);
  t.Field("gpdrConsentChangedEvent", &AdsManager::gpdrConsentChangedEvent);
  t.Field("totalInterstitialPerc", &AdsManager::totalInterstitialPerc);
  t.Field("url", &AdsManager::url);
  t.Field("houseInterstitialAd", &AdsManager::houseInterstitialAd);
  t.Field("adOnFirstLaunch", &AdsManager::adOnFirstLaunch);
  t.Field("houseInterstitialPerc", &AdsManager::houseInterstitialPerc);
  t.Field("json", &AdsManager::json);
  t.Method("ShowInterstitial", &AdsManager::ShowInterstitial);
  t.Method("ShowBanner", &AdsManager::ShowBanner);
  t.Method("HideBanner", &AdsManager::HideBanner);
  t.Method("ChangeUserConsent", &AdsManager::ChangeUserConsent);
}

ads::AdsService& AdsManager::Service() { return ads::AdsService::Of(Engine::Get()); }

void AdsManager::Awake() {
  // The first live manager stays.
  Services::Offer(this, Services::kFirstLive);
}

void AdsManager::Start() {
  consentManager = &Service();
  appKey_ = ads::AppKey();
  if (appKey_.empty()) return;  // already reported; adverts stay off in this scene
  consentManager->RequestConsentInfoUpdate(appKey_, this, this);
}

// When a dialog is due, nothing is started here; the form's closing does it with the player's
// answer.
void AdsManager::onConsentInfoUpdated(ads::Consent consent) {
  if (consentManager->ShouldShowConsentDialog() == ads::ShouldShow::True) {
    // Held in a member because Load answers later, through onConsentFormLoaded, which shows this
    // same form.
    consentForm = std::make_unique<ads::ConsentForm>(*consentManager, this, this);
    consentForm->Load();
    return;
  }
  ads::AdsService& s = Service();
  // All three types must be up to skip the start; if just one is missing, StartAds runs again for
  // all of them.
  if (s.IsInitialized(ads::AdType::Interstitial) && s.IsInitialized(ads::AdType::RewardedVideo) &&
      s.IsInitialized(ads::AdType::Banner))
    return;
  StartAds(consent);
}

void AdsManager::onConsentFormLoaded() {
  if (consentForm) consentForm->ShowAsDialog();
}

void AdsManager::onConsentFormClosed(ads::Consent consent) { StartAds(consent); }

// Skips the already-initialised test above, so a changed choice reaches a service that is running.
void AdsManager::ChangeUserConsent(bool consent) {
  if (appKey_.empty()) appKey_ = ads::AppKey();
  StartAds(ads::Consent::FromBool(consent));
}

void AdsManager::ConfigureAds() {
  ads::AdsService& s = Service();
  s.SetChildDirectedTreatment(false);
  s.DisableLocationPermissionCheck();
  s.SetTabletBanners(false);
  s.SetSmartBanners(false);
}

void AdsManager::StartAds(ads::Consent consent) {
  // The settings go in ahead of Initialize, so that the start already runs under them.
  ConfigureAds();
  Service().Initialize(appKey_, ads::AdType::All, consent);
}

void AdsManager::ShowInterstitial() {
  ++interstitialsRequested;
  // Every ask goes to the service, which counts it and decides: it drops one before it is started,
  // over another advert, or too soon for its pacing.
  Service().Show(ads::AdType::Interstitial);
}

void AdsManager::ShowBanner(int bannerPosition) { Service().Show(bannerPosition); }

void AdsManager::HideBanner() {
  ++bannersHidden;
  Service().Hide(ads::AdType::Banner);
}

}  // namespace ty
