#pragma once
// Adverts between games. Placeholder until the advertising step: requests are counted, nothing shows.
#include "platform/core/gameobject.h"

namespace ty {

class AdsManager : public Component {
  TY_OBJECT(AdsManager)
 public:
  static Ref<AdsManager> instance;
  bool adOnPause = true;
  bool adOnResume = false;
  bool AdOnPause() const { return adOnPause; }
  bool AdOnResume() const { return adOnResume; }
  void Awake() override;
  void ShowInterstitial() { ++interstitialsRequested; }
  void HideBanner() { ++bannersHidden; }
  int interstitialsRequested = 0;
  int bannersHidden = 0;
};

}  // namespace ty
