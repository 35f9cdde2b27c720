// Skill buttons, the rope swing on the real character and slow motion with its sounds.
#include <gtest/gtest.h>

#include <memory>

#include "game/props/moving_objects.h"
#include "game/skills/skill_button.h"
#include "game/skills/slow_motion.h"
#include "game/skills/swing_skill.h"
#include "game/ui/ui_system_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/character/animation_clip.h"
#include "platform/core/engine.h"
#include "platform/ui/graphic.h"
#include "platform/ui/widgets.h"
#include "player_fixture.h"

namespace ty {

// A skill that only counts its uses.
class CountingSkillButton : public SkillButton {
  TY_OBJECT(CountingSkillButton)
 public:
  int uses = 0;
  void UseSkill() override { ++uses; }
};
TY_REGISTER(CountingSkillButton) { t.Base<SkillButton>(); }

namespace {

struct SkillsTest : test::PlayerFixture {
  // Counts post-animation events from the buttons made by MakeSkillButton, whether or not the
  // skill behind them ran.
  int posts = 0;
  void TearDown() override {
    // Time scale is static state, and these tests leave it at values such as 0.65 or 0.6. It goes
    // back to 1 before the base teardown so that the next test starts at normal speed.
    Time::SetTimeScale(1);
    PlayerFixture::TearDown();
  }
  // An on-screen button carrying `T`, its fill image a child.
  template <typename T>
  T* MakeSkillButton(ui::Image** fill = nullptr) {
    // The button parts go on first and the skill after them, so the Image, Button and UIButton are
    // already on the object when T is added. The fill image sits on a child because the button
    // object has an Image of its own.
    GameObject* go = scene->CreateObject("SkillButton");
    go->AddComponent<ui::RectTransform>();
    go->AddComponent<ui::Image>();
    go->AddComponent<ui::Button>();
    auto* ui = go->AddComponent<UIButton>();
    // With no wait for the animation, the post-animation event has arrived one step after a press,
    // and the tests count on that.
    ui->waitForAnimationToFinish = false;
    ui->postAnimationEvent.AddListener([this] { ++posts; });
    auto* skill = go->AddComponent<T>();
    GameObject* f = scene->CreateObject("Fill", go->transform());
    f->AddComponent<ui::RectTransform>();
    skill->skillImage = Ref<ui::Image>(f->AddComponent<ui::Image>());
    // The fill image is handed out only on request; callers that pass nothing leave it out.
    if (fill) *fill = skill->skillImage.Get();
    return skill;
  }
  // Goes through the button widget rather than calling UseSkill, so a press takes the same path
  // through UIButton as in play.
  void Press(Component* skill) { skill->GetComponent<ui::Button>()->Press(); }
};

// The uses in the table are running totals: the first enabled press makes 1, the disabled one
// leaves it at 1, and the next enabled one makes 2. The posts meanwhile go 1, 2, 3, since a
// disabled skill must not swallow the button's own event.
TEST_F(SkillsTest, ADisabledSkillButtonStillFinishesItsPressButNeverUsesTheSkill) {
  scene->CreateObject("UI")->AddComponent<UISystemManager>();
  auto* skill = MakeSkillButton<CountingSkillButton>();
  Steps(1);
  struct Case {
    bool enabled;
    int uses;
  };
  int expectedPosts = 0;
  for (Case c : {Case{true, 1}, Case{false, 1}, Case{true, 2}}) {
    skill->skillEnabled = c.enabled;
    Press(skill);
    Steps(1);
    EXPECT_EQ(posts, ++expectedPosts) << c.enabled;
    EXPECT_EQ(skill->uses, c.uses) << c.enabled;
  }
}

// ---- slow motion ---------------------------------------------------------------------------------

struct SlowMotionTest : SkillsTest {
  SlowMotionButton* button = nullptr;
  ui::Image* fill = nullptr;
  AudioSource* source = nullptr;
  std::shared_ptr<AudioClip> start, stop;
  double now = 0;  // real seconds since the first press

  void SetUp() override {
    SkillsTest::SetUp();
    scene->CreateObject("UI")->AddComponent<UISystemManager>();  // where the buttons navigate
    button = MakeSkillButton<SlowMotionButton>(&fill);
    source = button->gameObject()->AddComponent<AudioSource>();
    // Keeps the source quiet until a press, so that the clip found on it later was put there by
    // the skill.
    source->playOnAwake = false;
    // The audio component shares the object with the button and the AudioSource. The clips are
    // kept in the fixture as well, to compare with what the source holds.
    auto* audio = button->gameObject()->AddComponent<SlowMotionAudio>();
    start = audio->startClip = AudioClip::Load("@sounds/slowmo_start.wav");
    stop = audio->stopClip = AudioClip::Load("@sounds/slowmo_stop.wav");
    Steps(1);
  }
  // Takes a moment counted from the first press and runs just the time still missing: after
  // Until(4.9), Until(5.1) runs 0.2 s. Moments must therefore be given in rising order, and a test
  // that also calls Seconds directly would put now out of step.
  void Until(double t) {
    Seconds(t - now);
    now = t;
  }
};

TEST_F(SlowMotionTest, APressSlowsTimeForFiveRealSecondsAndTheButtonRefillsOverAMinute) {
  Press(button);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.65f);
  EXPECT_FALSE(button->skillEnabled);
  EXPECT_EQ(source->Clip(), start);
  EXPECT_GE(source->Time(), 1.f) << "the start clip is heard from its 1-second mark";
  struct Case {
    double at;  // real seconds since the press
    float timeScale;
    float fill;
    bool enabled;
    bool pressed;  // a press at that moment
  };
  for (Case c : {Case{4.9, 0.65f, 4.9f / 60, false, false}, Case{5.1, 1, 5.1f / 60, false, false},
                 Case{12, 1, 0.2f, false, true}, Case{30, 1, 0.5f, false, false}, Case{59.9, 1, 0.998f, false, false},
                 Case{60.1, 1, 1, true, false}}) {
    Until(c.at);
    if (c.pressed) Press(button);  // while recharging: nothing
    EXPECT_FLOAT_EQ(Time::TimeScale(), c.timeScale) << c.at;
    EXPECT_NEAR(fill->fillAmount, c.fill, 0.005f) << c.at;
    EXPECT_EQ(button->skillEnabled, c.enabled) << c.at;
    if (c.at > 5) {
      EXPECT_EQ(source->Clip(), stop) << "the stop clip at the end of the effect";
    }
  }
  EXPECT_EQ(AudioSystem::Of(engine).PlayCount("slowmo_start"), 1);
  EXPECT_EQ(AudioSystem::Of(engine).PlayCount("slowmo_stop"), 1);
  // Ready again: the next press slows time anew.
  Press(button);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.65f);
  EXPECT_LT(fill->fillAmount, 0.001f);
}

// The end is 3.25 s of game time after the press, whatever else changed the time scale meanwhile.
TEST_F(SlowMotionTest, TheEffectEndsAfterItsGameTimeEvenWhenSomethingElseChangedTheScale) {
  Press(button);
  Until(1);                  // 0.65 s of game time gone
  Time::SetTimeScale(0.3f);  // 2.6 s of game time to go: 8.67 s of real time
  Until(9.5);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 0.3f);
  EXPECT_EQ(source->Clip(), start);
  Until(9.9);
  EXPECT_FLOAT_EQ(Time::TimeScale(), 1);
  EXPECT_EQ(source->Clip(), stop);
  EXPECT_LT(source->Time(), 0.5f) << "the stop clip from its beginning";
}

TEST_F(SkillsTest, TheSlowMotionSwitchTogglesBetweenSlowAndNormalTime) {
  auto* slomo = scene->CreateObject("SloMo")->AddComponent<SloMoButton>();
  for (float expected : {0.6f, 1.f, 0.6f, 1.f}) {
    slomo->ToggleSlowMotion();
    EXPECT_FLOAT_EQ(Time::TimeScale(), expected);
  }
}

// ---- the rope swing ------------------------------------------------------------------------------

struct SwingTest : SkillsTest {
  SwingSkill* swing = nullptr;
  Rope* rope = nullptr;
  GameEvent swung;
  int swings = 0;
  // The controller and clips are owned here because the animator and its states are given bare
  // pointers to them; they have to outlive their use in a test.
  std::unique_ptr<AnimatorController> controller;
  std::unique_ptr<AnimationClip> idleClip, jumpClip;

  void SetUp() override {
    SkillsTest::SetUp();
    SpawnCharacter({10, 0, -5});
    GameObject* ropeGo = scene->CreateObject("Rope");
    auto* line = ropeGo->AddComponent<LineRenderer>();
    GameObject* anchorGo = scene->CreateObject("Anchor");
    // The anchor starts away from the character's x and z, so finding it above the character later
    // proves that the swing moved it.
    anchorGo->transform()->SetPosition({0, 200, 0});
    anchorGo->AddComponent<SphereCollider>();
    auto* anchor = anchorGo->AddComponent<Rigidbody>();
    anchor->SetUseGravity(false);
    // Position is frozen but rotation is not, so the anchor holds its height under the character's
    // weight. The zero sleep threshold is there to keep the body from falling asleep while
    // something hangs from it.
    anchor->SetConstraints(RigidbodyConstraints::FreezePosition);
    anchor->SetMass(10);
    anchor->SetAngularDrag(0);
    anchor->SetSleepThreshold(0);
    rope = ropeGo->AddComponent<Rope>();
    rope->rope = Ref<LineRenderer>(line);
    rope->anchor = Ref<Rigidbody>(anchor);
    swing = character->AddComponent<SwingSkill>();
    swing->rope = Ref<Rope>(rope);
    swing->swingEvent = Ref<GameEvent>(&swung);
    // Counts finished set-ups through the event, independently of the skill's own state.
    swung.Event().AddListener(nullptr, [this](GameEvent*) { ++swings; });
    Steps(5);
  }
  // Layer 0 plays a 0.8 s clip until "Jump" moves it at once to a 1.2 s one.
  void UseTimedClips() {
    // The two lengths differ so that the waits can be told apart: 0.8 + 1.2 = 2.0 s from the press
    // to the rope.
    idleClip = std::make_unique<AnimationClip>();
    idleClip->length = 0.8f;
    idleClip->loop = true;
    jumpClip = std::make_unique<AnimationClip>();
    jumpClip->length = 1.2f;
    controller = std::make_unique<AnimatorController>();
    controller->defaultState = "Idle";
    controller->parameters.push_back({"Jump", AnimatorControllerParameterType::Trigger});
    AnimatorState idle, jump;
    idle.name = "Idle";
    idle.clip = Ref<AnimationClip>(idleClip.get());
    jump.name = "Jump";
    jump.clip = Ref<AnimationClip>(jumpClip.get());
    controller->states = {idle, jump};
    AnimatorTransition t;
    t.to = "Jump";
    // With no blend the jump clip is the current one as soon as the trigger fires, so the second
    // wait finds 1.2 s and not the idle clip's 0.8 s.
    t.duration = 0;
    t.conditions.push_back({"Jump", AnimatorConditionMode::If, 0});
    controller->transitions = {t};
    // Called once the states, parameters and transitions are filled in, and before the animator
    // receives the controller.
    controller->OnLoaded();
    character->GetComponent<Animator>()->SetController(controller.get());
    Steps(2);
  }
};

// Both waits are the jump's clip (1.2 s), not the 0.8 s one playing as M is pressed: the first is read
// once the animator has taken the trigger, a frame later.
TEST_F(SwingTest, TheRopeIsTiedAfterTwoJumpClipsStraightAboveTheCharacter) {
  EXPECT_EQ(SwingSkill::AnchorFor({10, 3, -5}), Vec3(10, 200, -5));
  UseTimedClips();
  Tap(KeyCode::M);  // pressed in the first of these two frames: 0.02 s ago
  EXPECT_TRUE(swing->inUse);
  EXPECT_STREQ(swing->State(), "settingUp");
  Seconds(0.3);
  Tap(KeyCode::M);  // during the jump (0.36 s): ignored
  Seconds(1.98);    // 2.36 s after the press
  EXPECT_FALSE(rope->ropeEnabled);
  EXPECT_TRUE(character->GetComponent<Rigidbody>()->IsKinematic()) << "hanging still in the air";
  Steps(5);  // 2.46 s
  ASSERT_TRUE(rope->ropeEnabled);
  EXPECT_FALSE(swing->inUse);
  EXPECT_EQ(swings, 1);
  Vec3 anchor = rope->anchor->transform()->Position();
  EXPECT_EQ(anchor.y, 200);
  EXPECT_NEAR(anchor.x, 10, 0.3f);
  EXPECT_NEAR(anchor.z, -5, 0.3f);
  EXPECT_EQ(swing->handConfigurableJoint->ConnectedBody().Get(), rope->anchor.Get()) << "the hand hangs from it";
  EXPECT_TRUE(ragdoll->isActive) << "flung limp";
  EXPECT_STREQ(swing->State(), "onRope");
  Seconds(3);
  EXPECT_EQ(swings, 1) << "the second press started nothing";
}

// A set-up cut short by the character's object going off (a prop hiding it) leaves nothing frozen.
TEST_F(SwingTest, ASwingCutShortByTheCharacterGoingOffCanBeStartedAgain) {
  Tap(KeyCode::M);
  Seconds(1.2);  // past the first wait (the jump's 0.8 s): hanging still
  ASSERT_TRUE(character->GetComponent<Rigidbody>()->IsKinematic());
  character->SetActive(false);
  Steps(1);
  character->SetActive(true);
  Steps(1);
  EXPECT_FALSE(swing->inUse);
  EXPECT_FALSE(character->GetComponent<Rigidbody>()->IsKinematic());
  Tap(KeyCode::M);
  EXPECT_TRUE(swing->inUse);
}

}  // namespace
}  // namespace ty
