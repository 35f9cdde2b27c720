/*
 * Exercises the timed notification and the standing message, two services that each write into a
 * text and show a panel. The fixture builds both panels and wires them to the services before the
 * first frame. A notification hides itself after its duration in real time, while a message stays
 * until HideMessage is called.
 */
#include "game/ui/notifications.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace ty {
namespace {

struct NotificationsTest : test::GameUIFixture {
  NotificationSystem* notifications = nullptr;
  NotificationPanel* notificationPanel = nullptr;
  MessageSystem* messages = nullptr;
  ui::Text* notificationText = nullptr;
  ui::Text* messageText = nullptr;
  void SetUp() override {
    GameUIFixture::SetUp();
    notificationPanel = MakePanel<NotificationPanel>("Notification");
    notificationText = notificationPanel->gameObject()->AddComponent<ui::Text>();
    notificationPanel->notificationText = Ref<ui::Text>(notificationText);
    Panel* messagePanel = MakePanel("Message");
    messageText = messagePanel->gameObject()->AddComponent<ui::Text>();
    GameObject* services = scene->CreateObject("Services");
    notifications = services->AddComponent<NotificationSystem>();
    notifications->notificationPanel = Ref<NotificationPanel>(notificationPanel);
    messages = services->AddComponent<MessageSystem>();
    messages->messagePanel = Ref<Panel>(messagePanel);
    messages->messageText = Ref<ui::Text>(messageText);
    Frames(1);
  }
  bool NotificationShown() const { return !notificationPanel->GetComponent<UIElement>()->IsHidden(); }
};

TEST_F(NotificationsTest, ANewNotificationReplacesTheTextAndRestartsTheTimer) {
  notifications->ShowNotification("Combo x2", 1, true);  // sound asked for, no clip: shows silently
  RunFor(0.5);
  notifications->ShowNotification("Mission Complete!", 3, false);
  EXPECT_EQ(notificationText->text, "Mission Complete!");
  // The first notification would have hidden at 1 s. The second, shown at 0.5 s for 3 s, is due at
  // 3.5 s, and the checks fall at 3.4 s and 3.6 s.
  RunFor(2.9);
  EXPECT_TRUE(NotificationShown());
  RunFor(0.2);
  EXPECT_FALSE(NotificationShown());
  // Hidden and switched off are two stages: the object goes inactive a little after the element
  // counts as hidden.
  RunFor(0.4);
  EXPECT_FALSE(notificationPanel->gameObject()->ActiveSelf());
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(NotificationsTest, NotificationHidesInRealTimeWhilePaused) {
  Time::SetTimeScale(0);
  notifications->ShowNotification("Not Enough <sprite=\"DollarIcon\" index=0>", 1, false);
  EXPECT_TRUE(NotificationShown());
  RunFor(1.05);
  EXPECT_FALSE(NotificationShown());
}

TEST_F(NotificationsTest, MessageReplacesTheShownOneAndOneHideHidesIt) {
  messages->ShowMessage("Walk to the cannon");
  messages->ShowMessage("Press E to get in");
  EXPECT_EQ(messageText->text, "Press E to get in");
  // Both messages use one panel, so showing it twice must register it once; otherwise a single
  // hide would leave an entry behind.
  EXPECT_EQ(panels->activePanels.size(), 1u);
  messages->HideMessage();
  EXPECT_TRUE(messages->messagePanel->GetComponent<UIElement>()->IsHidden());
}

}  // namespace
}  // namespace ty
