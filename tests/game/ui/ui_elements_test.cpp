/*
 * Checks how the UI manager shows and hides elements by name. A call changes the hidden state and
 * raises the event at once, while the slide runs on afterwards and, for a hide, switches the
 * object off only at its end. The tests therefore check state straight after the call and
 * positions after some time has run.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace ty {
namespace {

struct UIElementsTest : test::GameUIFixture {
  std::shared_ptr<AudioClip> Beep() {
    // 44100 samples on one channel at 44100 per second make one second of sound, longer than the
    // waits in the test that uses it.
    return AudioClip::FromSamples("beep", std::vector<int16_t>(44100, 1000), 1, 44100);
  }
};

TEST_F(UIElementsTest, ShowingAShownElementOrHidingAHiddenOneDoesNothing) {
  UIElement* el = MakeElement("Shop");
  el->onAppearClip = Beep();
  int shows = 0, hides = 0;
  el->OnShow.AddListener([&] { ++shows; });
  el->OnHide.AddListener([&] { ++hides; });
  Frames(1);
  ASSERT_FALSE(el->gameObject()->ActiveSelf());  // registered hidden

  ui->HideUiElement("Shop");
  EXPECT_EQ(hides, 0);
  ui->ShowUiElement("Shop");
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(uiAudio->IsPlaying());
  EXPECT_TRUE(el->gameObject()->ActiveSelf());
  EXPECT_FALSE(el->IsHidden());

  RunFor(0.5);
  // The beep lasts a second and only half of it has passed. It has to be stopped, or the check
  // below could not tell it from a beep started by the second show.
  uiAudio->Stop();
  ui->ShowUiElement("Shop");
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(uiAudio->IsPlaying());
  RunFor(0.1);
  EXPECT_EQ(Pos(el), el->homePos);  // no second slide from the start position
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(UIElementsTest, FirstHiddenOfANameIsShownAndFirstShownIsHidden) {
  // Two elements share one name; the second argument names only the scene object. Calls pick by
  // state: the first show takes a, the next skips it and takes b, and the hide takes a again.
  UIElement* a = MakeElement("Popup", "A");
  UIElement* b = MakeElement("Popup", "B");
  Frames(1);
  ui->ShowUiElement("popup");    // names are case-sensitive
  ui->ShowUiElement("Nowhere");  // no such element: ignored
  EXPECT_TRUE(a->IsHidden());
  ui->ShowUiElement("Popup");
  EXPECT_FALSE(a->IsHidden());
  EXPECT_TRUE(b->IsHidden());
  ui->ShowUiElement("Popup");
  EXPECT_FALSE(b->IsHidden());
  ui->HideUiElement("Popup");
  EXPECT_TRUE(a->IsHidden());
  EXPECT_FALSE(b->IsHidden());
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(UIElementsTest, SlidesRunOnTheRealClockWhilePaused) {
  UIElement* el = MakeElement("Pause");
  Frames(1);
  Time::SetTimeScale(0);
  ui->ShowUiElement("Pause");
  Frames(1);
  EXPECT_LT(Pos(el).x, -100.f);  // starting out from the left
  RunFor(0.35);
  EXPECT_EQ(Pos(el), el->homePos);

  ui->HideUiElement("Pause");
  // Hidden counts from the call, not from the end of the slide, which is still under way 0.2
  // seconds later.
  EXPECT_TRUE(el->IsHidden());
  RunFor(0.2);
  EXPECT_TRUE(el->gameObject()->ActiveSelf());  // still sliding out
  RunFor(0.2);
  EXPECT_FALSE(el->gameObject()->ActiveSelf());
  EXPECT_EQ(Pos(el), el->endPos);
  // The show's task object, switched off, served the hide too and waits for the next slide.
  Transform* tasks = ui->gameObject()->transform();
  ASSERT_EQ(tasks->ChildCount(), 1);
  EXPECT_FALSE(tasks->GetChild(0)->gameObject()->ActiveSelf());
}

TEST_F(UIElementsTest, ShowDuringASlideOutLeavesTheElementShown) {
  UIElement* el = MakeElement("Menu");
  Frames(1);
  ui->ShowUiElement("Menu");
  RunFor(0.5);
  ui->HideUiElement("Menu");
  RunFor(0.1);
  // The slide-out is still running here. Its end would switch the object off, so the new show has
  // to keep that from happening; the wait below is long enough for the old slide to have finished.
  ui->ShowUiElement("Menu");
  RunFor(0.6);
  EXPECT_TRUE(el->gameObject()->ActiveSelf());
  EXPECT_FALSE(el->IsHidden());
  EXPECT_EQ(Pos(el), el->homePos);
}

TEST_F(UIElementsTest, ShowFromAnOnShowListenerRunsItsOwnSlide) {
  UIElement* outer = MakeElement("Outer");
  UIElement* inner = MakeElement("Inner");
  // The inner show runs inside the outer call, before that call has returned. Both slides must run
  // side by side, each bringing its own element home.
  outer->OnShow.AddListener([&] { ui->ShowUiElement("Inner"); });
  Frames(1);
  ui->ShowUiElement("Outer");
  RunFor(0.4);
  EXPECT_FALSE(outer->IsHidden());
  EXPECT_FALSE(inner->IsHidden());
  EXPECT_EQ(Pos(outer), outer->homePos);
  EXPECT_EQ(Pos(inner), inner->homePos);
}

}  // namespace
}  // namespace ty
