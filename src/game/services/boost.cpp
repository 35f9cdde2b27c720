#include "game/services/boost.h"

#include "game/services/rewarded_ads_manager.h"
#include "game/shared/my_utils.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(Boost) {
  t.Base<Component>();
  t.Field("boostButton", &Boost::boostButton);
  t.Field("boostButtonText", &Boost::boostButtonText);
  t.Field("boostTime", &Boost::boostTime);
  t.Field("boostPercentage", &Boost::boostPercentage);
  t.Method("WatchVideo", &Boost::WatchVideo);
  t.Method("ApplyBoostCallback", &Boost::ApplyBoostCallback);
}

void Boost::Awake() {
  // The first live boost stays; only it reports.
  Services::Offer(this, Services::kFirstLive);
  if (Services::Find<Boost>() != this) return;
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    if (Services::Find<Boost>() == this) r["boostMultiplier"] = boostMultiplier;
  });
}

float Boost::Multiplier() {
  if (Boost* b = Services::Get<Boost>()) return b->boostMultiplier;
  return 1;
}

void Boost::WatchVideo() {
  // The button is locked while a boost runs; a call from elsewhere must not cost the player a video
  // for nothing.
  if (boostSequence.Running()) return;
  RewardedAdsManager* rewarded = Services::Get<RewardedAdsManager>(this);
  if (!rewarded) return;
  // The manager keeps its callback after the video; this boost may be gone by then.
  rewarded->ShowRewardedAd([self = Ref<Boost>(this)] {
    if (Boost* b = self.Get()) b->ApplyBoostCallback();
  });
}

void Boost::ApplyBoostCallback() {
  // A second reward starts the full time again instead of running two clocks on one button.
  boostSequence.Stop();
  boostSequence = StartSequence(BoostSequence());
}

Sequence Boost::BoostSequence() {
  int counter = boostTime;
  boostMultiplier = boostPercentage / 100 + 1;
  if (ui::Button* b = boostButton.Get()) b->interactable = false;
  for (;;) {
    if (counter <= 0) {
      EndBoost();
      co_return;
    }
    --counter;
    if (ui::Text* t = boostButtonText.Get()) t->SetText(MyUtils::FormattedTime(float(counter)));
    co_await WaitSeconds{1};
  }
}

void Boost::EndBoost() {
  boostMultiplier = 1;
  if (ui::Button* b = boostButton.Get()) b->interactable = true;
  if (ui::Text* t = boostButtonText.Get()) t->SetText(BUTTON_TEXT);
}

void Boost::OnDisable() {
  if (!boostSequence.Running()) return;
  boostSequence.Stop();
  EndBoost();
}

}  // namespace ty
