#include "game/services/ads_manager.h"

namespace ty {

Ref<AdsManager> AdsManager::instance;

TY_REGISTER(AdsManager) {
  t.Base<Component>();
  t.Field("adOnPause", &AdsManager::adOnPause);
  t.Field("adOnResume", &AdsManager::adOnResume);
}

void AdsManager::Awake() {
  // The first live manager stays; one left from an unloaded scene reads as none.
  if (!instance) instance = Ref<AdsManager>(this);
}

}  // namespace ty
