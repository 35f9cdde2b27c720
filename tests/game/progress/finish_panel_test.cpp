// The run result panel over real UI: lines counting up one after the other, the buttons popping in,
// the panels it closes, and the Action mode's finish handing it the run.
#include "game/progress/finish_panel.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../ui/ui_fixture.h"
#include "game/data/data_manager.h"
#include "game/flow/game_modes.h"
#include "game/shared/game_events.h"
#include "game/shared/sequence_handler.h"

namespace ty {
namespace {

// Plays the result panel frame by frame and reads back what is on screen: the line texts, which
// objects are switched on and their scale. The fixture builds a panel with three text lines, two
// buttons and a host for its sequence. Tests feed it through SetData and ShowPanel, or through
// ActionMode::Finish, and then let frames pass so the sequence can play. Run samples the lines
// after every frame, so a time in seconds becomes a frame number at a fixed step of 0.02 s.
constexpr double kDt = 0.02;

struct FinishPanelTest : test::GameUIFixture {
  FinishPanel* panel = nullptr;
  ui::Text *timeText = nullptr, *scoreText = nullptr, *rewardText = nullptr;
  GameObject *mainMenu = nullptr, *nextLevel = nullptr;

  void SetUp() override {
    GameUIFixture::SetUp();
    // The panel plays its sequence on this host; when there is none it logs an error, which the
    // last test relies on.
    scene->CreateObject("Sequences")->AddComponent<SequenceHandler>();
    panel = MakePanel<FinishPanel>("FinishPanel");
    timeText = Line("TimeText");
    scoreText = Line("ScoreText");
    rewardText = Line("RewardText");
    panel->timeText = Ref<ui::Text>(timeText);
    panel->scoreText = Ref<ui::Text>(scoreText);
    panel->rewardText = Ref<ui::Text>(rewardText);
    mainMenu = Child("MainMenuButton");
    nextLevel = Child("NextLevelButton");
    panel->mainMenuButton = Ref<GameObject>(mainMenu);
    panel->nextLevelButton = Ref<GameObject>(nextLevel);
    Frames(1, kDt);
  }
  GameObject* Child(const char* name) {
    GameObject* go = scene->CreateObject(name, panel->transform());
    go->AddComponent<ui::RectTransform>();
    return go;
  }
  ui::Text* Line(const char* name) { return Child(name)->AddComponent<ui::Text>(); }

  // Each frame's text of a line while its object is on.
  struct Trace {
    // Holds one entry per frame, not per change, so a text that stands still for ten frames is
    // stored ten times.
    std::vector<std::string> texts;
    // Counted from 1 within one Run; -1 means the line never came on.
    int firstFrame = -1;
  };
  std::vector<Trace> Run(double seconds) {
    std::vector<Trace> traces(3);
    ui::Text* lines[3] = {timeText, scoreText, rewardText};
    // Adding 0.5 rounds to the nearest frame: 3.0 / 0.02 could land just below 150, and the cast
    // alone would then drop a frame.
    int n = int(seconds / kDt + 0.5);
    for (int f = 1; f <= n; ++f) {
      Frames(1, kDt);
      for (int i = 0; i < 3; ++i) {
        if (!lines[i]->gameObject()->ActiveSelf()) continue;
        if (traces[i].firstFrame < 0) traces[i].firstFrame = f;
        traces[i].texts.push_back(lines[i]->text);
      }
    }
    return traces;
  }
};

TEST_F(FinishPanelTest, ActionRunOf75SecondsCountsUpLineByLineToItsResult) {
  AmountChangeEvent coins;
  GpdrConsentChangedEvent consent;
  auto* dm = scene->CreateObject("Data")->AddComponent<DataManager>();
  dm->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
  dm->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
  // The reward is checked as an increase, so the test does not depend on the balance it starts
  // with.
  const int before = dm->Money();
  auto* action = scene->CreateObject("Modes")->AddComponent<ActionMode>();
  action->finishPanel = Ref<FinishPanel>(panel);
  action->timeElapsed = 75.6f;
  action->Finish();
  EXPECT_FALSE(panel->GetComponent<UIElement>()->IsHidden());
  for (ui::Text* t : {timeText, scoreText, rewardText}) EXPECT_FALSE(t->gameObject()->ActiveSelf());

  std::vector<Trace> tr = Run(3.0);
  // Each line comes on 0.1 s after its turn; the turns are 0.7 s apart.
  EXPECT_NEAR(tr[0].firstFrame * kDt, 0.1, 2.5 * kDt);
  // The tolerance is 0.05 s: 0.8 s is frame 40, so frames 38 to 42 pass.
  EXPECT_NEAR(tr[1].firstFrame * kDt, 0.8, 2.5 * kDt);
  EXPECT_NEAR(tr[2].firstFrame * kDt, 1.5, 2.5 * kDt);

  const std::regex timeLine(R"(Time \d+:\d\d)"), scoreLine(R"(Score (\d+))"), rewardLine(R"(Reward (\d+))");
  for (auto& s : tr[0].texts) EXPECT_TRUE(std::regex_match(s, timeLine)) << s;
  // 75.6 s counts as 75 whole seconds, hence 1:15; rounding would give 1:16.
  EXPECT_EQ(tr[0].texts.back(), "Time 1:15");
  // The score counts through whole numbers only, never backwards, and ends without decimals.
  int last = -1;
  // The pattern has no sign and no decimal point, so a value such as 12.5 on the way up fails.
  // Starting `last` at -1 lets the count begin at 0.
  for (auto& s : tr[1].texts) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(s, m, scoreLine)) << s;
    EXPECT_GE(std::stoi(m[1]), last);
    last = std::stoi(m[1]);
  }
  // The line is on from about 0.8 s to 3.0 s, roughly 110 samples, so the loop above cannot have
  // passed on a mere handful.
  EXPECT_GT(tr[1].texts.size(), 30u);
  EXPECT_EQ(tr[1].texts.back(), "Score 174");
  for (auto& s : tr[2].texts) EXPECT_TRUE(std::regex_match(s, rewardLine)) << s;
  EXPECT_EQ(tr[2].texts.back(), "Reward 132");  // 10000 / 75.6
  EXPECT_EQ(dm->Money(), before + 132);
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(FinishPanelTest, LinesEndOnTheTargetInGeneralFormat) {
  struct Case {
    float time, score, reward;
    const char *timeEnd, *scoreEnd, *rewardEnd;
  } cases[] = {
      {75.6f, 174, 0, "Time 1:15", "Score 174", "Reward 0"},
      {59.99f, 12.5f, 2000, "Time 0:59", "Score 12.5", "Reward 2000"},
      {0.f, 0, 500000, "Time 0:00", "Score 0", "Reward 500000"},
  };
  // 59.99 s must stay 0:59 and not round up to 1:00, 12.5 keeps its decimal, and 500000 is written
  // out in full, not with an exponent. One panel serves all the rounds, so a new ShowPanel has to
  // replace the texts of the round before.
  for (const Case& c : cases) {
    panel->SetData(c.time, c.score, c.reward);
    panel->ShowPanel();
    std::vector<Trace> tr = Run(3.0);
    EXPECT_EQ(timeText->text, c.timeEnd);
    EXPECT_EQ(scoreText->text, c.scoreEnd);
    EXPECT_EQ(rewardText->text, c.rewardEnd);
    if (c.reward == 0) {  // a reward of nothing reads 0 all the way through its count-up
      for (auto& s : tr[2].texts) EXPECT_EQ(s, "Reward 0");
    }
    panel->HidePanel();
    Frames(5, kDt);
  }
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(FinishPanelTest, ButtonsPopInFromDoubleSizeMainMenuFirst) {
  panel->SetData(40, 92, 250);
  panel->ShowPanel();
  EXPECT_FALSE(mainMenu->ActiveSelf());
  EXPECT_FALSE(nextLevel->ActiveSelf());
  int mainOn = -1, nextOn = -1;
  std::vector<float> mainScale, nextScale;
  // 200 frames are 4 s, enough for the second button, due at 2.45 s, and its shrink of 0.25 s.
  for (int f = 1; f <= 200; ++f) {
    Frames(1, kDt);
    if (mainMenu->ActiveSelf()) {
      if (mainOn < 0) mainOn = f;
      mainScale.push_back(mainMenu->transform()->LocalScale().x);
    }
    if (nextLevel->ActiveSelf()) {
      if (nextOn < 0) nextOn = f;
      nextScale.push_back(nextLevel->transform()->LocalScale().x);
    }
  }
  // After the three lines' turns (2.1 s), then 0.35 s apart.
  EXPECT_NEAR(mainOn * kDt, 2.1, 1.5 * kDt);
  // 0.35 s is 17.5 frames, so a gap of 16 to 19 frames passes.
  EXPECT_NEAR((nextOn - mainOn) * kDt, 0.35, 1.5 * kDt);
  for (auto* s : {&mainScale, &nextScale}) {
    // Index 13 is read below, so too short a list stops the test here.
    ASSERT_GT(s->size(), 14u);
    EXPECT_FLOAT_EQ((*s)[0], 2.f);
    // Sample 0 is the frame in which the button came on, so sample 6 is 0.12 s later and sample
    // 13, at 0.26 s, is the first one past the end of the shrink.
    EXPECT_GT((*s)[6], 1.f);  // still shrinking halfway through
    EXPECT_LT((*s)[6], 2.f);
    EXPECT_FLOAT_EQ((*s)[13], 1.f);  // 0.25 s on
    EXPECT_FLOAT_EQ(s->back(), 1.f);
  }
  // The lines pop in the same way.
  EXPECT_FLOAT_EQ(timeText->transform()->LocalScale().x, 1.f);
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(FinishPanelTest, ClosesItsPanelsThroughTheirOwnHideResumingAPause) {
  auto* pause = MakePanel<PausePanel>("Pause");
  auto* controls = MakePanel("Controls");
  // The last entry is an empty reference, which must be passed over without an error.
  panel->panelsToHide = {Ref<Panel>(controls), Ref<Panel>(pause), Ref<Panel>()};
  Frames(1, kDt);
  controls->ShowPanel();
  pause->ShowPanel();
  // If the pause had not frozen time, the scale would be 1 all along and the check after ShowPanel
  // would prove nothing.
  ASSERT_EQ(Time::TimeScale(), 0.f);

  panel->ShowPanel();
  EXPECT_EQ(Time::TimeScale(), 1.f);
  EXPECT_TRUE(pause->GetComponent<UIElement>()->IsHidden());
  EXPECT_TRUE(controls->GetComponent<UIElement>()->IsHidden());
  ASSERT_EQ(panels->activePanels.size(), 1u);
  EXPECT_EQ(panels->activePanels[0].Get(), panel);
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(FinishPanelTest, WithoutASequenceHostTheResultRunsOnThePanelAfterAnErrorLine) {
  Destroy(Services::Find<SequenceHandler>()->gameObject());
  Frames(1, kDt);
  panel->SetData(12, 28, 833);
  panel->ShowPanel();
  // The traces are not needed here, just the passing time: the second button is due at 2.45 s, so
  // 3 s cover the whole sequence.
  Run(3.0);
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_NE(Log::Errors()[0].find("SequenceHandler"), std::string::npos);
  EXPECT_EQ(timeText->text, "Time 0:12");
  EXPECT_EQ(rewardText->text, "Reward 833");
  EXPECT_TRUE(nextLevel->ActiveSelf());
}

}  // namespace
}  // namespace ty
