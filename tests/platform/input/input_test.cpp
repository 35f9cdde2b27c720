/*
 * Drives on-screen controls, keyboard, mouse and touch through to the input state that game code
 * reads, and checks the axes, keys and look delta that come out. The fixture builds a 1920 x 1080
 * canvas and the systems, and the tests feed it in two ways: straight to the UI system as pointer
 * calls, or to the mapper as hand-made SDL events. Input is fed first, then Frames runs the
 * engine, then the state is read. Down and up edges last one frame and the look delta is cleared
 * with its frame, so the number of frames between steps matters.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/input_mapper.h"
#include "platform/input/on_screen.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_system.h"
#include "test_util.h"

namespace ty::test {

// Adds up the look delta each frame, as a camera would read it.
class LookRecorder : public Component {
  TY_OBJECT(LookRecorder)
 public:
  Vec2 total{0};
  // Summing during the frame is what makes the look delta testable: by the time Frames returns it
  // is back to zero.
  void LateUpdate() override { total += Input().lookDelta; }
};

TY_REGISTER(LookRecorder) { t.Base<Component>(); }

namespace {

using namespace ty::ui;

struct InputTest : EngineFixture {
  UISystem* ui = nullptr;
  InputMapper* mapper = nullptr;
  GameObject* canvas = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    engine.AddSystem<TweenSystem>();
    mapper = engine.AddSystem<InputMapper>(engine);
    ui = engine.AddSystem<UISystem>(engine);
    // The pixel positions used in the tests rest on this size: the canvas centre is (960, 540).
    ui->screenSize = Vec2(1920, 1080);
    canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
  }
  // Positions are offsets from the parent's centre with Y up, while screen points run Y down:
  // (-600, -300) on the canvas has its centre at pixel (360, 840). The Image gives the rect
  // something for a pointer to hit.
  RectTransform* MakeRect(GameObject* parent, const char* name, Vec2 pos, Vec2 size) {
    GameObject* go = scene->CreateObject(name, parent->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    go->AddComponent<Image>();
    return rt;
  }
  // A reference to the live state, not a copy, so a value read through it changes with events and
  // frames.
  InputState& In() { return engine.input; }
  static SDL_Event Key(SDL_Keycode k, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }
  // SDL_Event is a union, so only the member that belongs to the type may be filled. Position and
  // relative motion are in SDL's pixels, with Y down.
  static SDL_Event Mouse(Uint32 type, Uint8 button, int x, int y, int dx = 0, int dy = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.xrel = dx;
      e.motion.yrel = dy;
    } else {
      e.button.button = button;
      e.button.x = x;
      e.button.y = y;
    }
    return e;
  }
};

TEST_F(InputTest, OnScreenStickDrivesTheAxesAndSpringsBack) {
  RectTransform* base = MakeRect(canvas, "Stick", Vec2(-600, -300), Vec2(200, 200));
  auto* stick = base->gameObject()->AddComponent<OnScreenStick>();
  stick->movementRange = 50;
  RectTransform* handle = MakeRect(base->gameObject(), "Handle", Vec2(0), Vec2(80, 80));
  // The handle lies over the middle of the stick; left as a raycast target it could take the press
  // meant for the base.
  handle->GetComponent<Image>()->raycastTarget = false;
  stick->handle = handle;
  Frames(1);
  Vec2 centre = base->ScreenCenter();
  EXPECT_EQ(centre, Vec2(960 - 600, 540 + 300));

  // 25 of a movement range of 50 gives an axis of 0.5.
  ui->PointerDown(0, centre + Vec2(25, 0));
  Frames(1);
  EXPECT_FLOAT_EQ(In().GetAxis("Horizontal"), 0.5f);
  EXPECT_FLOAT_EQ(In().GetAxis("Vertical"), 0.f);
  EXPECT_EQ(handle->anchoredPosition, Vec2(25, 0));
  // The one-way axes a car reads, as the keyboard gives them.
  EXPECT_FLOAT_EQ(In().GetAxis("Right"), 0.5f);
  EXPECT_EQ(In().GetAxis("Left"), 0.f);

  // The offset of 300 is cut to the range of 50, so the axis stops at 1 and the handle at 50.
  ui->PointerMove(0, centre + Vec2(0, -300));  // far up the screen: held at the rim
  Frames(1);
  EXPECT_NEAR(In().GetAxis("Horizontal"), 0.f, 1e-6);
  EXPECT_FLOAT_EQ(In().GetAxis("Vertical"), 1.f);
  EXPECT_FLOAT_EQ(In().GetAxis("Forward"), 1.f);
  EXPECT_EQ(In().GetAxis("Back"), 0.f);
  EXPECT_NEAR(handle->anchoredPosition.y, 50.f, 1e-4);
  // The finger is now 300 above the centre of a rect that reaches only 100 up, yet the press still
  // belongs to the control it began on.
  EXPECT_TRUE(ui->IsPointerPressingUI(0));

  // Lifted off the rect as well: the stick must still get the release, or its axes would stay at
  // full.
  ui->PointerUp(0, centre + Vec2(0, -300));
  Frames(1);
  EXPECT_EQ(In().GetAxis("Horizontal"), 0.f);
  EXPECT_EQ(In().GetAxis("Vertical"), 0.f);
  for (const char* oneWay : {"Forward", "Back", "Right", "Left"}) EXPECT_EQ(In().GetAxis(oneWay), 0.f) << oneWay;
  EXPECT_EQ(handle->anchoredPosition, Vec2(0, 0));
  EXPECT_FALSE(stick->Held());
}

// A finger pushed past the ring holds the stick's run key as well, until it comes back within the
// ring or lifts: a touch screen's way to run.
TEST_F(InputTest, AStickPushedPastItsRingHoldsItsKeyBeyond) {
  RectTransform* base = MakeRect(canvas, "Stick", Vec2(-600, -300), Vec2(200, 200));
  auto* stick = base->gameObject()->AddComponent<OnScreenStick>();
  stick->movementRange = 50;
  stick->beyondRange = 120;
  stick->keyBeyond = KeyCode::LeftShift;
  Frames(1);
  Vec2 centre = base->ScreenCenter();
  // The distance of 100 is past the movement range of 50, so the axis is already full, but short
  // of the 120 at which the key goes down.
  ui->PointerDown(0, centre + Vec2(0, -100));  // full speed, within the ring: a walk
  Frames(1);
  EXPECT_FLOAT_EQ(In().GetAxis("Vertical"), 1.f);
  EXPECT_FALSE(In().GetKey(KeyCode::LeftShift));
  ui->PointerMove(0, centre + Vec2(0, -140));
  Frames(1);
  EXPECT_TRUE(In().GetKey(KeyCode::LeftShift));
  // 60 lies between the two limits: the key is let go although the finger is still down and the
  // stick still at full tilt.
  ui->PointerMove(0, centre + Vec2(60, 0));
  Frames(1);
  EXPECT_FALSE(In().GetKey(KeyCode::LeftShift));
  // Out to 200 in the same drag: the key can go down again without a new touch.
  ui->PointerMove(0, centre + Vec2(-200, 0));
  Frames(1);
  EXPECT_TRUE(In().GetKey(KeyCode::LeftShift));
  // Lifted while beyond the ring, so the release itself has to free the key, with no move back
  // inside first.
  ui->PointerUp(0, centre + Vec2(-200, 0));
  Frames(1);
  EXPECT_FALSE(In().GetKey(KeyCode::LeftShift));
  EXPECT_EQ(In().GetAxis("Horizontal"), 0.f);
}

TEST_F(InputTest, OnScreenButtonHoldsItsKeyWhilePressed) {
  RectTransform* jump = MakeRect(canvas, "JumpButton", Vec2(600, -300), Vec2(150, 150));
  jump->gameObject()->AddComponent<OnScreenButton>()->keyCode = KeyCode::H;
  RectTransform* other = MakeRect(canvas, "OtherJump", Vec2(300, -300), Vec2(150, 150));
  other->gameObject()->AddComponent<OnScreenButton>()->keyCode = KeyCode::H;
  Frames(1);

  ui->PointerDown(0, jump->ScreenCenter());
  Frames(1);
  EXPECT_TRUE(In().GetKeyDown(KeyCode::H));
  EXPECT_TRUE(In().GetKey(KeyCode::H));
  Frames(1);
  EXPECT_FALSE(In().GetKeyDown(KeyCode::H));
  EXPECT_TRUE(In().GetKey(KeyCode::H));

  // A second finger on another button of the same key: lifting one keeps the key held.
  ui->PointerDown(1, other->ScreenCenter());
  // Both pointer calls fall before the next frame, the new press first, so H passes from one
  // button to the other without an up edge.
  ui->PointerUp(0, jump->ScreenCenter());
  Frames(1);
  EXPECT_TRUE(In().GetKey(KeyCode::H));
  EXPECT_FALSE(In().GetKeyUp(KeyCode::H));
  ui->PointerUp(1, other->ScreenCenter());
  Frames(1);
  EXPECT_TRUE(In().GetKeyUp(KeyCode::H));
  EXPECT_FALSE(In().GetKey(KeyCode::H));

  // A scripted click: down for one frame, up on the next.
  ASSERT_TRUE(ui->Click("JumpButton"));
  Frames(1);
  EXPECT_TRUE(In().GetKeyDown(KeyCode::H));
  Frames(1);
  EXPECT_TRUE(In().GetKeyUp(KeyCode::H));

  // Switched off while held, it lets go.
  ui->PointerDown(0, jump->ScreenCenter());
  Frames(1);
  // No PointerUp is sent for pointer 0, so the key's release can come only from the button being
  // switched off.
  jump->gameObject()->SetActive(false);
  Frames(1);
  EXPECT_TRUE(In().GetKeyUp(KeyCode::H));
}

TEST_F(InputTest, KeyboardEventsMapToAxesAndKeys) {
  mapper->HandleEvent(Key(SDLK_d, true));
  mapper->HandleEvent(Key(SDLK_w, true));
  Frames(1);
  EXPECT_EQ(In().GetAxis("Horizontal"), 1.f);
  EXPECT_EQ(In().GetAxis("Vertical"), 1.f);
  EXPECT_EQ(In().GetAxis("Forward"), 1.f);
  EXPECT_EQ(In().GetAxis("Back"), 0.f);
  EXPECT_TRUE(In().GetKeyDown(KeyCode::D));

  // D is still held, so right and left add up to 0.
  mapper->HandleEvent(Key(SDLK_LEFT, true));     // both ways at once cancel out
  mapper->HandleEvent(Key(SDLK_d, true, true));  // a key repeat is no new press
  Frames(1);
  EXPECT_EQ(In().GetAxis("Horizontal"), 0.f);
  EXPECT_FALSE(In().GetKeyDown(KeyCode::D));
  // With D gone only the left arrow remains: Horizontal is -1, while the one-way Left axis gives
  // the same push as a positive 1.
  mapper->HandleEvent(Key(SDLK_d, false));
  mapper->HandleEvent(Key(SDLK_w, false));
  Frames(1);
  EXPECT_EQ(In().GetAxis("Horizontal"), -1.f);
  EXPECT_EQ(In().GetAxis("Left"), 1.f);
  EXPECT_EQ(In().GetAxis("Vertical"), 0.f);
  EXPECT_TRUE(In().GetKeyUp(KeyCode::D));
  EXPECT_TRUE(In().GetKey(KeyCode::LeftArrow));

  struct Case {
    SDL_Keycode sdl;
    KeyCode key;
  };
  const Case cases[] = {{SDLK_h, KeyCode::H},           {SDLK_y, KeyCode::Y},      {SDLK_SPACE, KeyCode::Space},
                        {SDLK_ESCAPE, KeyCode::Escape}, {SDLK_1, KeyCode::Alpha1}, {SDLK_F3, KeyCode::F3}};
  // Down and up get a frame each, since both edges are checked. The left arrow stays held
  // throughout, which leaves the focus check below a key to let go.
  for (const Case& c : cases) {
    ASSERT_EQ(InputMapper::MapKey(c.sdl), c.key) << c.sdl;
    mapper->HandleEvent(Key(c.sdl, true));
    Frames(1);
    EXPECT_TRUE(In().GetKeyDown(c.key)) << c.sdl;
    mapper->HandleEvent(Key(c.sdl, false));
    Frames(1);
    EXPECT_TRUE(In().GetKeyUp(c.key)) << c.sdl;
  }
  // A key without a mapping gives an empty optional instead of some default key.
  EXPECT_FALSE(InputMapper::MapKey(SDLK_CAPSLOCK).has_value());

  // Focus lost: nothing stays held.
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // No key-up was sent for the left arrow; losing focus alone must release it.
  mapper->HandleEvent(focus);
  Frames(1);
  EXPECT_FALSE(In().GetKey(KeyCode::LeftArrow));
  EXPECT_EQ(In().GetAxis("Horizontal"), 0.f);
}

TEST_F(InputTest, MouseClicksWidgetsHoldsMouse0AndLooksWithTheRightButton) {
  RectTransform* b = MakeRect(canvas, "Play", Vec2(0), Vec2(300, 100));
  int clicks = 0;
  b->gameObject()->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  Frames(1);
  mapper->HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 960, 540));
  Frames(1);
  EXPECT_TRUE(In().GetMouseButtonDown(0));
  EXPECT_TRUE(In().GetKey(KeyCode::Mouse0));
  EXPECT_EQ(In().pointerPosition, Vec2(960, 540));
  // The release is a few pixels from the press but still on the button, which spans 810 to 1110 by
  // 490 to 590, so it counts as a click.
  mapper->HandleEvent(Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 962, 541));
  Frames(1);
  EXPECT_TRUE(In().GetMouseButtonUp(0));
  EXPECT_EQ(clicks, 1);

  mapper->HandleEvent(Mouse(SDL_MOUSEMOTION, 0, 100, 100, 5, 5));  // no button: no look
  // Read before any frame runs, because a frame would clear the delta and hide a wrong one.
  EXPECT_EQ(In().lookDelta, Vec2(0));
  mapper->HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 100));
  // Two motions in one frame add up: 10 + 3 = 13 across, and SDL's -4 turns into 4 upwards.
  mapper->HandleEvent(Mouse(SDL_MOUSEMOTION, 0, 110, 96, 10, -4));
  mapper->HandleEvent(Mouse(SDL_MOUSEMOTION, 0, 113, 96, 3, 0));
  EXPECT_EQ(In().lookDelta, Vec2(13, 4));  // Y up
  Frames(1);
  EXPECT_EQ(In().lookDelta, Vec2(0));  // spent with its frame
}

// Button 0 is held by any press, but only a press where no control keeps it (open ground, the look
// area) is the game's own: the stick that aims a cannon or a button pressed inside it does not fire it.
TEST_F(InputTest, OnlyAPressOffTheControlsIsTheGamesOwnPress) {
  RectTransform* button = MakeRect(canvas, "Pause", Vec2(-600, 300), Vec2(200, 200));
  button->gameObject()->AddComponent<Button>();
  RectTransform* stick = MakeRect(canvas, "Stick", Vec2(-600, -300), Vec2(200, 200));
  stick->gameObject()->AddComponent<OnScreenStick>();
  // Covers the right half of the screen, from x = 960 to 1920 over the full height.
  RectTransform* look = MakeRect(canvas, "Look", Vec2(480, 0), Vec2(960, 1080));
  look->gameObject()->AddComponent<LookArea>();
  RectTransform* fire = MakeRect(canvas, "Fire", Vec2(480, 300), Vec2(200, 200));
  // This control's key is the game's button 0 itself, so pressing it counts as a game press
  // although a control keeps the pointer.
  fire->gameObject()->AddComponent<OnScreenButton>()->keyCode = KeyCode::Mouse0;
  Frames(1);
  struct Case {
    const char* where;
    Vec2 at;
    bool gamePress;
  };
  // The look area is sampled at y = 900, well clear of the fire button above it, which spans y =
  // 140 to 340.
  for (Case c : {Case{"button", button->ScreenCenter(), false}, Case{"stick", stick->ScreenCenter(), false},
                 Case{"look area", Vec2(1440, 900), true}, Case{"fire button", fire->ScreenCenter(), true},
                 Case{"open ground", Vec2(600, 540), true}}) {
    SCOPED_TRACE(c.where);
    for (bool finger : {false, true}) {
      SDL_Event down{}, up{};
      if (finger) {
        down.type = SDL_FINGERDOWN;
        up.type = SDL_FINGERUP;
        // SDL gives touch positions as fractions of the window, so x = 1440 is sent as 0.75.
        down.tfinger.x = up.tfinger.x = c.at.x / 1920;
        down.tfinger.y = up.tfinger.y = c.at.y / 1080;
      } else {
        down = Mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, int(c.at.x), int(c.at.y));
        up = Mouse(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, int(c.at.x), int(c.at.y));
      }
      mapper->HandleEvent(down);
      Frames(1);
      // Button 0 goes down in all five places; only GamePressDown tells them apart.
      EXPECT_TRUE(In().GetMouseButtonDown(0)) << finger;
      EXPECT_EQ(In().GamePressDown(), c.gamePress) << finger;
      mapper->HandleEvent(up);
      // Lets the release take effect, so the next round starts with a fresh down edge.
      Frames(1);
    }
  }
}

TEST_F(InputTest, FingerDragsOnALookAreaAddToTheLookDelta) {
  RectTransform* area = MakeRect(canvas, "Look", Vec2(480, 0), Vec2(960, 1080));
  area->GetComponent<Image>()->color = Color(1, 1, 1, 0);  // invisible, still hit
  area->gameObject()->AddComponent<LookArea>()->sensitivity = 2;
  auto* seen = scene->CreateObject("Camera")->AddComponent<LookRecorder>();
  Frames(1);
  auto finger = [](Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    // Any id but 0 shows that the finger's own id is not used as the pointer number: the checks
    // below find it as pointer 0.
    e.tfinger.fingerId = 7;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  };
  mapper->HandleEvent(finger(SDL_FINGERDOWN, 0.75f, 0.5f));
  Frames(1);
  EXPECT_TRUE(In().GetKey(KeyCode::Mouse0));  // the first finger is also pointer button 0
  EXPECT_EQ(In().pointerPosition, Vec2(1440, 540));
  EXPECT_TRUE(ui->IsPointerPressingUI(0));
  // The drag is split over two frames, 0.01 then 0.02 of the width, so the recorder has to add up
  // two separate deltas.
  mapper->HandleEvent(finger(SDL_FINGERMOTION, 0.76f, 0.49f));
  Frames(1);
  mapper->HandleEvent(finger(SDL_FINGERMOTION, 0.78f, 0.47f));
  Frames(1);
  // 0.03 of 1920 pixels is 57.6, and a sensitivity of 2 makes it 115.2; upwards, 0.03 of 1080
  // gives 64.8. The margin allows for float rounding of the fractions.
  EXPECT_NEAR(seen->total.x, 0.03f * 1920 * 2, 0.05f);
  EXPECT_NEAR(seen->total.y, 0.03f * 1080 * 2, 0.05f);  // up the screen looks up
  EXPECT_EQ(In().lookDelta, Vec2(0));
  mapper->HandleEvent(finger(SDL_FINGERUP, 0.78f, 0.47f));
  Frames(1);
  EXPECT_FALSE(In().GetKey(KeyCode::Mouse0));
  EXPECT_FALSE(ui->IsPointerPressingUI(0));
}

}  // namespace
}  // namespace ty::test
