#pragma once
// Text for the player: notifications pop up and hide themselves after a time in real seconds
// (so they also come and go while the game is paused); messages stay until hidden.
#include <memory>
#include <string>

#include "game/ui/panel.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class NotificationPanel : public Panel {
  TY_OBJECT(NotificationPanel)
 public:
  Ref<ui::Text> notificationText;
  void SetNotification(const std::string& message);
};

// A scene service (Services, the last to wake).
class NotificationSystem : public Component {
  TY_OBJECT(NotificationSystem)
 public:
  static constexpr float kVolume = 0.65f;
  Ref<NotificationPanel> notificationPanel;
  std::shared_ptr<AudioClip> notificationClip;

  void Awake() override;
  // At most one notification shows: a new one replaces the text and restarts the hide timer.
  void ShowNotification(const std::string& message, float duration, bool audioEnabled);

 private:
  Sequence HideSequence(float duration);
  SequenceHandle hideSequence;
};

// A scene service (Services, the last to wake).
class MessageSystem : public Component {
  TY_OBJECT(MessageSystem)
 public:
  Ref<Panel> messagePanel;
  Ref<ui::Text> messageText;

  void Awake() override;
  void ShowMessage(const std::string& message);
  void HideMessage();

 private:
  std::string shown_;
};

}  // namespace ty
