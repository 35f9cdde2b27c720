/*
 * Checks how panels are shown, listed and closed together. Showing a top panel enters it once in
 * the manager's activePanels, which closing them all empties again. Closing runs each panel's own
 * override, and the time scale makes that visible: the pause panel stops time and has to restart
 * it. A frame must pass between making a panel and showing it.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace ty {
namespace {

using PanelsTest = test::GameUIFixture;

TEST_F(PanelsTest, PanelShownTwiceBeforeItsFirstFrameFindsItsNameAndRegistersOnce) {
  auto* pause = MakePanel<PausePanel>("Pause");
  Frames(1);  // the element registers hidden and switches its object off before the panel's first frame
  ASSERT_TRUE(pause->panelName.empty());
  pause->ShowPanel();
  pause->ShowPanel();
  EXPECT_EQ(pause->panelName, "Pause");
  EXPECT_FALSE(pause->GetComponent<UIElement>()->IsHidden());
  EXPECT_EQ(Time::TimeScale(), 0.f);
  ASSERT_EQ(panels->activePanels.size(), 1u);
  EXPECT_EQ(panels->activePanels[0].Get(), pause);
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(PanelsTest, HidingAllActivePanelsGoesThroughTheirOwnOverrides) {
  auto* pause = MakePanel<PausePanel>("Pause");
  auto* missions = MakePanel("Missions");
  auto* hint = MakePanel("Hint");
  // Keeps the hint out of activePanels: three panels are shown below but two are listed, and
  // closing them all leaves it open.
  hint->topPanel = false;
  Frames(1);
  missions->ShowPanel();
  pause->ShowPanel();
  hint->ShowPanel();
  ASSERT_EQ(Time::TimeScale(), 0.f);
  EXPECT_EQ(panels->activePanels.size(), 2u);

  panels->HideActivePanels();
  EXPECT_EQ(Time::TimeScale(), 1.f);  // the pause panel resumed time as it closed
  EXPECT_TRUE(pause->GetComponent<UIElement>()->IsHidden());
  EXPECT_TRUE(missions->GetComponent<UIElement>()->IsHidden());
  EXPECT_FALSE(hint->GetComponent<UIElement>()->IsHidden());  // not a top panel
  EXPECT_TRUE(panels->activePanels.empty());
}

TEST_F(PanelsTest, PanelClosingOthersClosesOpenTopPanelsButNotItself) {
  auto* pause = MakePanel<PausePanel>("Pause");
  auto* result = MakePanel("Result");
  result->closeOtherPanels = true;
  Frames(1);
  pause->ShowPanel();
  result->ShowPanel();
  // Time runs again only because the pause panel was closed through its own override.
  EXPECT_EQ(Time::TimeScale(), 1.f);
  EXPECT_TRUE(pause->GetComponent<UIElement>()->IsHidden());
  EXPECT_FALSE(result->GetComponent<UIElement>()->IsHidden());
  ASSERT_EQ(panels->activePanels.size(), 1u);
  EXPECT_EQ(panels->activePanels[0].Get(), result);
}

}  // namespace
}  // namespace ty
