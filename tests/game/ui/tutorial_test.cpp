#include "game/ui/tutorial.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/ui/notifications.h"
#include "ui_fixture.h"

namespace ty {
namespace {

// Switches a control off when its key goes down, as the jump button hides as the jump starts.
class HideOnKey : public Component {
  TY_OBJECT(HideOnKey)
 public:
  Ref<GameObject> control;
  KeyCode key = KeyCode::None;
  void Update() override {
    if (Input().GetKeyDown(key) && control) control->SetActive(false);
  }
};

}  // namespace

TY_REGISTER(HideOnKey) { t.Base<Component>(); }

namespace {

// A tutorial over a message panel, a dark overlay and three controls with their own canvases.
struct TutorialTest : test::GameUIFixture {
  GameEvent complete, stick, jump, place;
  Panel* messagePanel = nullptr;
  ui::Text* messageText = nullptr;
  GameObject* dark = nullptr;
  ui::Canvas *stickCanvas = nullptr, *jumpCanvas = nullptr;

  void SetUp() override {
    GameUIFixture::SetUp();
    messagePanel = MakePanel("MessagePanel");
    messageText = messagePanel->gameObject()->AddComponent<ui::Text>();
    MessageSystem* messages = scene->CreateObject("Services")->AddComponent<MessageSystem>();
    messages->messagePanel = Ref<Panel>(messagePanel);
    messages->messageText = Ref<ui::Text>(messageText);
    dark = scene->CreateObject("DarkPanel", canvas->transform());
    dark->SetActive(false);
    stickCanvas = Control("Stick");
    jumpCanvas = Control("JumpButton");
    Frames(1);
  }
  ui::Canvas* Control(const char* name) {
    GameObject* go = scene->CreateObject(name, canvas->transform());
    go->AddComponent<ui::RectTransform>();
    auto* c = go->AddComponent<ui::Canvas>();
    c->overrideSorting = true;
    return c;
  }
  static TutorialTask Task(const char* message, GameEvent& event, ui::Canvas* highlight) {
    TutorialTask t;
    t.message = message;
    t.requiredEvent = Ref<GameEvent>(&event);
    t.objectToHighlight = Ref<ui::Canvas>(highlight);
    t.tutorialTaskType = highlight ? TutorialTaskType::UIClick : TutorialTaskType::GoToPosition;
    return t;
  }
  Tutorial* Make(std::vector<TutorialTask> tasks) {
    GameObject* go = scene->CreateObject("Tutorial");
    go->SetActive(false);
    auto* t = go->AddComponent<Tutorial>();
    t->tutorialTasks = std::move(tasks);
    t->tutorialTaskCompleteEvent = Ref<GameEvent>(&complete);
    t->darkPanel = Ref<GameObject>(dark);
    go->SetActive(true);
    Frames(1);
    return t;
  }
  bool MessageShown() const { return !messagePanel->GetComponent<UIElement>()->IsHidden(); }
};

TEST_F(TutorialTest, ControlStepsDarkenAndHighlightWhilePlaceStepsTouchNothing) {
  stickCanvas->sortOrder = 3;  // a place step leaves whatever order a control has
  Tutorial* t = Make({Task("Walk to the flag", place, nullptr), Task("Push the stick", stick, stickCanvas),
                      Task("Press JUMP", jump, jumpCanvas)});
  EXPECT_EQ(messageText->text, "Walk to the flag");
  EXPECT_FALSE(dark->ActiveSelf());
  EXPECT_EQ(stickCanvas->sortOrder, 3);

  place.InvokeEvent();
  EXPECT_EQ(t->currentTaskIndex, 1);
  EXPECT_TRUE(dark->ActiveSelf());
  EXPECT_EQ(stickCanvas->sortOrder, TutorialTask::kHighlightOrder);

  // One control step after another: the overlay stays on, the highlight moves, the new message stays
  // on screen once the slides are over.
  stick.InvokeEvent();
  EXPECT_TRUE(t->tutorialTasks[1].Completed());
  EXPECT_TRUE(dark->ActiveSelf());
  EXPECT_EQ(stickCanvas->sortOrder, 0);
  EXPECT_EQ(jumpCanvas->sortOrder, TutorialTask::kHighlightOrder);
  EXPECT_EQ(messageText->text, "Press JUMP");
  RunFor(1.5);
  EXPECT_TRUE(MessageShown());
  EXPECT_TRUE(messagePanel->gameObject()->ActiveSelf());
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(TutorialTest, ARaiseCompletesOneStepOnlyAndACompletedStepNoLongerHears) {
  Tutorial* t = Make({Task("Jump once", jump, jumpCanvas), Task("Jump again", jump, jumpCanvas),
                      Task("Walk to the cannon", place, nullptr)});
  jump.InvokeEvent();
  EXPECT_EQ(t->currentTaskIndex, 1);
  EXPECT_FALSE(t->tutorialTasks[1].Completed());  // it waits from the next raise
  EXPECT_EQ(messageText->text, "Jump again");
  jump.InvokeEvent();
  EXPECT_EQ(t->currentTaskIndex, 2);
  jump.InvokeEvent();  // heard by no step now
  EXPECT_EQ(t->currentTaskIndex, 2);
  EXPECT_FALSE(t->Done());
  EXPECT_EQ(jump.Event().ListenerCount(), 0u);
}

TEST_F(TutorialTest, TheLastStepHidesItsMessageAndTheTutorialStaysThere) {
  Tutorial* t = Make({Task("Push the stick", stick, stickCanvas), Task("Press JUMP", jump, jumpCanvas)});
  stick.InvokeEvent();
  jump.InvokeEvent();
  EXPECT_TRUE(t->Done());
  EXPECT_EQ(t->currentTaskIndex, 1);
  EXPECT_FALSE(MessageShown());
  EXPECT_FALSE(dark->ActiveSelf());
  EXPECT_EQ(jumpCanvas->sortOrder, 0);
  complete.InvokeEvent();  // a stray completion raise moves nothing
  EXPECT_EQ(t->currentTaskIndex, 1);
  RunFor(1.5);
  EXPECT_FALSE(messagePanel->gameObject()->ActiveSelf());
}

TEST_F(TutorialTest, AStartIndexFromTheContentAndALeftSceneWhoseStepNoLongerReacts) {
  GameObject* go = scene->CreateObject("Tutorial");
  go->SetActive(false);
  auto* t = go->AddComponent<Tutorial>();
  t->tutorialTasks = {Task("Push the stick", stick, stickCanvas), Task("Press JUMP", jump, jumpCanvas)};
  t->tutorialTaskCompleteEvent = Ref<GameEvent>(&complete);
  t->darkPanel = Ref<GameObject>(dark);
  t->currentTaskIndex = 1;
  go->SetActive(true);
  Frames(1);
  EXPECT_EQ(messageText->text, "Press JUMP");
  EXPECT_FALSE(t->tutorialTasks[0].Completed());

  // The scene is left with the step still waiting: the shared channel no longer reaches it.
  engine.SetScene(std::make_unique<Scene>("next"));
  jump.InvokeEvent();
  complete.InvokeEvent();
  EXPECT_EQ(jump.Event().ListenerCount(), 0u);
  EXPECT_EQ(complete.Event().ListenerCount(), 0u);
}

TEST_F(TutorialTest, BadContentIsReportedNotFollowed) {
  Tutorial* t = Make({});
  EXPECT_FALSE(t->Done());
  ASSERT_EQ(Log::Errors().size(), 1u);
  EXPECT_NE(Log::Errors()[0].find("no step 0"), std::string::npos);
}

// The channel a control raises when it is used, whatever the input source.
TEST_F(TutorialTest, AControlRaisesItsChannelWhenUsedAndOnlyWhileShown) {
  int raised = 0;
  GameEvent used;
  used.Event().AddListener([&](GameEvent*) { ++raised; });
  GameObject* go = scene->CreateObject("JumpButton");
  auto* key = go->AddComponent<ControlUseEvent>();
  key->gameEvent = Ref<GameEvent>(&used);
  key->keyCode = KeyCode::H;
  InputState& in = Input();
  in.SetKey(InputSource::Keyboard, KeyCode::H, true);
  Frames(3);  // one press: one raise, however long it is held
  in.SetKey(InputSource::Keyboard, KeyCode::H, false);
  EXPECT_EQ(raised, 1);
  go->SetActive(false);
  in.SetKey(InputSource::OnScreen, KeyCode::H, true);
  Frames(2);
  in.SetKey(InputSource::OnScreen, KeyCode::H, false);
  EXPECT_EQ(raised, 1);

  // Hidden by its own action before the watcher's turn: the press still counts, once.
  auto* hider = scene->CreateObject("PlayerInput")->AddComponent<HideOnKey>();  // updates first
  GameObject* button = scene->CreateObject("JumpButton");
  auto* hidden = button->AddComponent<ControlUseEvent>();
  hidden->gameEvent = Ref<GameEvent>(&used);
  hidden->keyCode = KeyCode::H;
  hider->control = Ref<GameObject>(button);
  hider->key = KeyCode::H;
  Frames(1);
  in.SetKey(InputSource::OnScreen, KeyCode::H, true);
  Frames(1);
  in.SetKey(InputSource::OnScreen, KeyCode::H, false);
  EXPECT_FALSE(button->ActiveSelf());
  EXPECT_EQ(raised, 2);

  raised = 0;
  auto* stick = scene->CreateObject("Stick")->AddComponent<ControlUseEvent>();
  stick->gameEvent = Ref<GameEvent>(&used);
  stick->axes = {"Horizontal", "Vertical"};
  in.SetAxis(InputSource::Script, "Vertical", 0.3f);  // not past the threshold
  Frames(1);
  in.SetAxis(InputSource::Script, "Horizontal", -0.9f);
  Frames(3);
  EXPECT_EQ(raised, 1);
  in.SetAxis(InputSource::Script, "Horizontal", 0);
  Frames(1);
  in.SetAxis(InputSource::Script, "Vertical", 1);
  Frames(1);
  EXPECT_EQ(raised, 2);

  raised = 0;
  stick->axes.clear();
  stick->lookDistance = 100;
  for (int f = 0; f < 9; ++f) {
    in.lookDelta = Vec2(6, 8);  // 10 pixels a frame
    Frames(1);
  }
  EXPECT_EQ(raised, 0);
  in.lookDelta = Vec2(10, 0);
  Frames(1);
  in.lookDelta = Vec2(0);
  EXPECT_EQ(raised, 1);
}

}  // namespace
}  // namespace ty
