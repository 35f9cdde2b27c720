/*
 * Presses a button and checks when it navigates, meaning when it shows or hides a named element
 * and raises its post-animation event. A press starts a short scale animation on the real clock,
 * and the navigation normally waits for its end. Between them, the target's visibility and the
 * count in posts tell a late, repeated or missing navigation apart.
 */
#include "game/ui/ui_button.h"

#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace ty {
namespace {

struct UIButtonTest : test::GameUIFixture {
  UIElement* target = nullptr;
  UIButton* button = nullptr;
  int posts = 0;
  void SetUp() override {
    GameUIFixture::SetUp();
    target = MakeElement("Target");
    GameObject* go = scene->CreateObject("Button", canvas->transform());
    go->AddComponent<ui::RectTransform>();
    go->AddComponent<ui::Image>();
    go->AddComponent<ui::Button>();
    button = go->AddComponent<UIButton>();
    button->elementToShow = "Target";
    // Counting is needed because showing an element that is already shown changes nothing visible;
    // a second navigation can only be seen here.
    button->postAnimationEvent.AddListener([this] { ++posts; });
    // The target is registered as hidden during this frame, so Shown() starts out false in the
    // tests.
    Frames(1);
  }
  void Click() { button->ButtonWidget()->Press(); }
  bool Shown() const { return !target->IsHidden(); }
};

TEST_F(UIButtonTest, NavigatesAfterThePopInRealTimeWhilePaused) {
  Time::SetTimeScale(0);
  Click();
  // The pop ends between 0.2 and 0.3 seconds after the press, and the other waits in this file are
  // chosen around that.
  RunFor(0.2);
  EXPECT_FALSE(Shown());
  EXPECT_GT(button->transform()->LocalScale().x, 0.85f);
  RunFor(0.1);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(posts, 1);
  EXPECT_NEAR(button->transform()->LocalScale().x, 1.f, 1e-5);
}

TEST_F(UIButtonTest, InvokeRealTimeCallsByNameOnTheClockThatRunsWhilePaused) {
  Time::SetTimeScale(0);
  button->InvokeRealTime("Navigate", 0.3f);
  RunFor(0.25);
  EXPECT_FALSE(Shown());
  RunFor(0.1);
  EXPECT_TRUE(Shown());
  EXPECT_EQ(posts, 1);
  button->InvokeRealTime("Navigate", 0);  // at once: the toggle-less navigation only shows again
  EXPECT_EQ(posts, 2);
  EXPECT_TRUE(Log::Errors().empty());
  button->InvokeRealTime("Navgate", 0.1f);  // misspelt: said now, not when the time comes
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_NE(Log::Errors()[0].find("\"Navgate\""), std::string::npos) << Log::Errors()[0];
  RunFor(0.2);
  EXPECT_EQ(Log::Errors().size(), 1u);
  Time::SetTimeScale(1);
}

TEST_F(UIButtonTest, SwitchedOffDuringThePopNeverNavigates) {
  for (bool wholeObject : {false, true}) {
    SCOPED_TRACE(wholeObject);
    Click();
    RunFor(0.1);
    if (wholeObject) button->gameObject()->SetActive(false);
    else button->SetEnabled(false);
    RunFor(0.3);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(posts, 0);
    // Both switches are restored in either round, which leaves the button usable for the next one.
    button->gameObject()->SetActive(true);
    button->SetEnabled(true);
  }
}

TEST_F(UIButtonTest, TwoQuickClicksNavigateTwice) {
  button->elementToShow = " ";  // blank: ignored
  button->elementToHide = "Target";
  ui->ShowUiElement("Target");
  Click();
  RunFor(0.1);
  // This press lands inside the first pop. Each press keeps its own navigation, so posts reaches 2
  // although the second hide finds the target already hidden.
  Click();
  RunFor(0.5);
  EXPECT_EQ(posts, 2);
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(UIButtonTest, NavigatesAtTheClickWithoutWaitingOrWithoutThePop) {
  struct Case {
    bool wait, animate;
  };
  // The first case has a pop but does not wait for it; the second would wait but has no pop. Both
  // must navigate inside Click(), before any frame runs.
  for (Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.animate);
    ui->HideUiElement("Target");
    posts = 0;
    button->waitForAnimationToFinish = c.wait;
    button->animate = c.animate;
    Click();
    EXPECT_TRUE(Shown());
    RunFor(0.5);
    EXPECT_EQ(posts, 1);  // and not once more after the pop
  }
}

TEST_F(UIButtonTest, ToggleShowsThenHides) {
  button->toggle = true;
  Click();
  RunFor(0.3);
  EXPECT_TRUE(Shown());
  Click();
  RunFor(0.3);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(posts, 0);  // toggling does not announce a navigation
}

}  // namespace
}  // namespace ty
