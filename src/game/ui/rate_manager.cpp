/*
 * Counts seconds of play and then opens the rating panel with the game stopped, provided the
 * player data still allows asking at the start. Rating or refusing turns the question off in that
 * data, while putting it off starts the count again from zero.
 */
#include "game/ui/rate_manager.h"

#include "game/data/data_manager.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/services.h"
#include "platform/net/url.h"

namespace ty {

TY_REGISTER(RatePanel) { t.Base<Panel>(); }
TY_REGISTER(RateManager) {
  t.Base<Component>();
  t.Field("ratePanel", &RateManager::ratePanel);
  t.Field("showAfterSeconds", &RateManager::showAfterSeconds);
  t.Method("Rate", &RateManager::Rate);
  t.Method("RateLater", &RateManager::RateLater);
  t.Method("NeverRate", &RateManager::NeverRate);
}

void RateManager::Start() {
  DataManager* dm = Services::Get<DataManager>(this);
  if (dm && dm->AskForRating()) timerSequence = StartSequence(Timer());
}

Sequence RateManager::Timer() {
  counter_ = 0;
  for (;;) {
    // Checked before counting, so the panel opens after showAfterSeconds full waits: with 2 the
    // counter goes 0, 1, 2 and two waits pass; with 0 it opens at once.
    if (counter_ >= showAfterSeconds) {
      Time::SetTimeScale(0);
      if (RatePanel* p = ratePanel.Get()) p->ShowPanel();
      co_return;
    }
    ++counter_;
    // Scaled time: a pause or slow motion does not count as play.
    co_await WaitSeconds{1};
  }
}

void RateManager::Rate() {
  Time::SetTimeScale(1);
  if (DataManager* dm = Services::Get<DataManager>(this)) dm->SetAskForRating(false);
  net::OpenUrl(std::string(kStorePage) + net::UrlEncode(Application::Identifier()));
}

void RateManager::RateLater() {
  Time::SetTimeScale(1);
  if (RatePanel* p = ratePanel.Get()) p->HidePanel();
  // Keeps a repeated call from leaving two timers that share counter_.
  timerSequence.Stop();
  timerSequence = StartSequence(Timer());
}

void RateManager::NeverRate() {
  Time::SetTimeScale(1);
  if (DataManager* dm = Services::Get<DataManager>(this)) dm->SetAskForRating(false);
  if (RatePanel* p = ratePanel.Get()) p->HidePanel();
}

}  // namespace ty
