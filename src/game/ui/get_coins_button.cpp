#include "game/ui/get_coins_button.h"

#include <fmt/format.h>

#include "game/data/data_manager.h"
#include "game/services/rewarded_ads_manager.h"
#include "game/shared/my_utils.h"
#include "game/shared/sequence_handler.h"
#include "game/ui/consent_dialog.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(GetCoinsButton) {
  t.Base<Component>();
  t.Field("buttonText", &GetCoinsButton::buttonText);
  t.Field("reward", &GetCoinsButton::reward);
  t.Field("deactivationInSeconds", &GetCoinsButton::deactivationInSeconds);
  t.Field("button", &GetCoinsButton::button);
  t.Field("secondsElapsed", &GetCoinsButton::secondsElapsed);
  t.Method("ButtonClicked", &GetCoinsButton::ButtonClicked);
  t.Method("WatchVideo", &GetCoinsButton::WatchVideo);
}

void GetCoinsButton::Start() {
  button = Ref<UIButton>(GetComponent<UIButton>());
  if (UIButton* b = button.Get()) b->PostAnimationEvent().AddListener(this, [this] { ButtonClicked(); });
  else Log::Error("GetCoinsButton on \"{}\" has no UIButton", gameObject()->Path());
  ActivateButton();
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    r["coinsButton"] = {{"active", Active()}, {"secondsLeft", SecondsLeft()}};
  });
}

bool GetCoinsButton::Active() const {
  const UIButton* b = button.Get();
  return b && b->ButtonWidget() && b->ButtonWidget()->interactable;
}

void GetCoinsButton::SetInteractable(bool on) {
  if (UIButton* b = button.Get())
    if (ui::Button* w = b->ButtonWidget()) w->interactable = on;
}

void GetCoinsButton::SetCaption(const std::string& text) {
  if (ui::Text* t = buttonText.Get()) t->SetText(text);
}

void GetCoinsButton::ActivateButton() {
  secondsLeft_ = 0;
  SetInteractable(true);
  SetCaption(fmt::format("Get {0} {1}o", reward, kCoinSprite));
}

void GetCoinsButton::ButtonClicked() {
  ConsentDialog* dialog = Services::Get<ConsentDialog>(this);
  if (!dialog) return;
  // The dialog keeps the action after this button is gone; it must not call into a dead one.
  dialog->AskForConsent(fmt::format("Watch a short video ad to get {0} {1}   ?", reward, kCoinSprite), "Watch", "No",
                        [self = Ref<GetCoinsButton>(this)] {
                          if (GetCoinsButton* b = self.Get()) b->WatchVideo();
                        });
}

void GetCoinsButton::WatchVideo() {
  RewardedAdsManager* rewarded = Services::Get<RewardedAdsManager>(this);
  if (!rewarded) return;
  // The manager keeps its callback after the video; this button may be gone by then.
  rewarded->ShowRewardedAd([self = Ref<GetCoinsButton>(this)] {
    if (GetCoinsButton* b = self.Get()) b->RewardPlayer();
  });
}

void GetCoinsButton::RewardPlayer() {
  if (DataManager* dm = Services::Get<DataManager>(this)) dm->AddMoney(reward);
  DeactivateButton();
}

void GetCoinsButton::DeactivateButton() {
  SetInteractable(false);
  // One rest at a time: a second payment starts the full rest again instead of two clocks on one caption.
  countdownSequence.Stop();
  secondsLeft_ = deactivationInSeconds;
  // On the scene's host, so that the rest goes on while the button's own object is switched off.
  if (SequenceHandler* host = Services::Get<SequenceHandler>(this))
    countdownSequence = host->StartSequence(Countdown(Ref<GetCoinsButton>(this), deactivationInSeconds));
}

Sequence GetCoinsButton::Countdown(Ref<GetCoinsButton> self, float seconds) {
  float left = seconds;
  for (;;) {
    GetCoinsButton* b = self.Get();
    if (!b) co_return;
    if (left <= 0) {
      b->ActivateButton();
      co_return;
    }
    left -= 1;
    b->secondsLeft_ = left;
    b->SetCaption(MyUtils::FormattedTime(left));
    co_await WaitRealSeconds{1};
  }
}

}  // namespace ty
