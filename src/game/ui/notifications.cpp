/*
 * Puts notifications and messages on screen through their panels. A notification shows its panel,
 * sets the text, starts a sequence that hides it again and may play a clip; the handle of that
 * sequence is shared between calls so that one timer can end another. A message has no timer, and
 * a copy of its text is kept for the run report until it is hidden.
 */
#include "game/ui/notifications.h"

#include "game/audio/audio_managers.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(NotificationPanel) {
  t.Base<Panel>();
  t.Field("notificationText", &NotificationPanel::notificationText);
  t.Method("SetNotification", &NotificationPanel::SetNotification);
}
TY_REGISTER(NotificationSystem) {
  t.Base<Component>();
  t.Field("notificationPanel", &NotificationSystem::notificationPanel);
  t.Field("notificationClip", &NotificationSystem::notificationClip);
}
TY_REGISTER(MessageSystem) {
  t.Base<Component>();
  t.Field("messagePanel", &MessageSystem::messagePanel);
  t.Field("messageText", &MessageSystem::messageText);
  t.Method("ShowMessage", &MessageSystem::ShowMessage);
  t.Method("HideMessage", &MessageSystem::HideMessage);
}

void NotificationSystem::Awake() { Services::Offer(this, Services::kLastToWake); }

void MessageSystem::Awake() {
  Services::Offer(this, Services::kLastToWake);
  // "message" in the run report: the text on show, from the current system only.
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    if (Services::Find<MessageSystem>() != this) return;
    // An empty text counts as no message, so showing an empty string is also reported as null.
    r["message"] = shown_.empty() ? nlohmann::json(nullptr) : nlohmann::json(shown_);
  });
}

void NotificationPanel::SetNotification(const std::string& message) {
  if (ui::Text* text = notificationText.Get()) text->SetText(message);
}

void NotificationSystem::ShowNotification(const std::string& message, float duration, bool audioEnabled) {
  // Stopped first, or the old timer would hide the new text early: with 3 seconds asked at 0 and
  // again at 2, the panel hides at 5, not at 3.
  hideSequence.Stop();
  NotificationPanel* panel = notificationPanel.Get();
  if (!panel) {
    Log::Error("NotificationSystem on \"{}\" has no notification panel", gameObject()->Path());
    return;
  }
  panel->ShowPanel();
  panel->SetNotification(message);
  hideSequence = StartSequence(HideSequence(duration));
  if (audioEnabled && notificationClip) {
    if (AllAudioManager* audio = Services::Get<AllAudioManager>(this)) audio->PlayClip(notificationClip, kVolume);
  }
}

Sequence NotificationSystem::HideSequence(float duration) {
  co_await WaitRealSeconds{duration};
  // Looked up after the wait, as the panel may have been destroyed meanwhile.
  if (NotificationPanel* panel = notificationPanel.Get()) panel->HidePanel();
}

void MessageSystem::ShowMessage(const std::string& message) {
  Panel* panel = messagePanel.Get();
  if (!panel) {
    Log::Error("MessageSystem on \"{}\" has no message panel", gameObject()->Path());
    return;
  }
  panel->ShowPanel();
  if (ui::Text* text = messageText.Get()) text->SetText(message);
  // Recorded only past the panel check, so a call without a panel leaves the report as it was.
  shown_ = message;
}

void MessageSystem::HideMessage() {
  if (Panel* panel = messagePanel.Get()) panel->HidePanel();
  shown_.clear();
}

}  // namespace ty
