#pragma once
// Rewarded videos: the player chooses to watch one and is paid only when it was watched to the end.
#include <functional>

#include "platform/ads/ads.h"
#include "platform/core/gameobject.h"

namespace ty {

// A scene service (Services, the last to wake).
class RewardedAdsManager : public Component, public ads::RewardedVideoListener {
  TY_OBJECT(RewardedAdsManager)
 public:
  // Runs when the current video has been watched to the end; kept for the next video too.
  std::function<void()> currentCallback;

  // No readiness check: the service reports a video it cannot show as a failure, and nothing is paid.
  void ShowRewardedAd(std::function<void()> successCallback);

  void Awake() override;

  void onRewardedVideoLoaded(bool precache) override {}
  void onRewardedVideoFailedToLoad() override {}
  void onRewardedVideoShowFailed() override {}
  void onRewardedVideoShown() override {}
  void onRewardedVideoFinished(double amount, std::string name) override {}
  void onRewardedVideoClosed(bool finished) override;
  void onRewardedVideoExpired() override {}
  void onRewardedVideoClicked() override {}
};

// A rewarded-video placement with no behaviour of its own.
class FanRewardedVideo : public Component {
  TY_OBJECT(FanRewardedVideo)
};

}  // namespace ty
