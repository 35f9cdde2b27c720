/*
 * Shows a rewarded video on request and pays the requester from the service's closed call, for
 * which Awake has to register this listener first.
 */
#include "game/services/rewarded_ads_manager.h"

#include "platform/core/engine.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(RewardedAdsManager) { t.Base<Component>(); }
TY_REGISTER(FanRewardedVideo) { t.Base<Component>(); }

void RewardedAdsManager::Awake() {
  Services::Offer(this, Services::kLastToWake);
  ads::AdsService::Of(Engine::Get()).SetRewardedVideoListener(this, this);
}

void RewardedAdsManager::ShowRewardedAd(std::function<void()> successCallback) {
  // Replaces the callback of an earlier request, so only the latest requester is paid.
  currentCallback = std::move(successCallback);
  ads::AdsService::Of(Engine::Get()).Show(ads::AdType::RewardedVideo);
}

void RewardedAdsManager::onRewardedVideoClosed(bool finished) {
  if (finished && currentCallback) currentCallback();
}

}  // namespace ty
