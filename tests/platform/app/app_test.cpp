/*
 * Checks how text and time become engine state: input scripts, command lines, key and axis
 * sources, frame pacing and Euler angles. Script text is parsed into a list of actions, which a
 * ScriptInput system plays back while the fixture's engine steps frames, and the results are read
 * from the shared input state after each step. The other tests drive their objects directly. Order
 * matters in them: InputState turns what its sources set into a frame's key edges and look only in
 * BeginFrame, and FramePacer measures from the last frame it was told had started.
 */
#include <gtest/gtest.h>

#include "platform/app/frame_pacer.h"
#include "platform/app/runtime.h"
#include "platform/app/script_input.h"
#include "test_util.h"

namespace ty {
namespace {

TEST(InputScriptTest, ParsesActionsAndRejectsBadLines) {
  std::vector<ScriptAction> acts;
  std::string err;
  ASSERT_TRUE(
      ParseInputScript("# warm-up\n0.5 tap H\n0 axis Vertical 1  # walk\n\n2 down Mouse0\n3 click PauseButton\n"
                       "4 look 120 -30\n5 click \"Item 2: 90 FPS\"\n6 point 0.25 1\n7 wheel -1.5\n",
                       acts, err))
      << err;
  // The comment line and the empty line give no action, and the comment after "axis Vertical 1" is
  // dropped. The assertion is fatal because the checks below index up to acts[7].
  ASSERT_EQ(acts.size(), 8u);
  // The axis line at 0 s stands after the tap at 0.5 s in the text, yet comes first here.
  EXPECT_EQ(acts[0].kind, ScriptAction::Kind::Axis);  // sorted by time
  EXPECT_EQ(acts[1].key, KeyCode::H);
  EXPECT_EQ(int(acts[2].key), 323);
  EXPECT_EQ(acts[3].name, "PauseButton");
  EXPECT_EQ(acts[4].kind, ScriptAction::Kind::Look);
  EXPECT_EQ(acts[4].value2, -30);
  // Quotes let a name hold spaces and a colon; they are not part of the stored name.
  EXPECT_EQ(acts[5].name, "Item 2: 90 FPS");
  EXPECT_EQ(acts[6].kind, ScriptAction::Kind::Point);
  EXPECT_EQ(acts[6].value, 0.25f);
  EXPECT_EQ(acts[7].kind, ScriptAction::Kind::Wheel);
  EXPECT_EQ(acts[7].value, -1.5f);
  // Besides missing, unknown and surplus words, these cover numbers that parse but cannot be used:
  // a negative or non-finite time, 1e999 beyond a double, 1e39 beyond a float, key numbers too
  // long for 32 or 64 bits, and point coordinates outside 0 to 1. The bound itself is allowed, as
  // "6 point 0.25 1" shows above.
  for (const char* bad : {"x tap H",
                          "1 tap",
                          "1 tap Blorp",
                          "1 jump",
                          "1 axis Vertical",
                          "1 axis V one",
                          "1 up H extra",
                          "-1 tap H",
                          "1 look 5",
                          "1 look a b",
                          "1 point 0.5",
                          "1 point 0.5 1.5",
                          "1 point -0.1 0.5",
                          "1 point nan 0.5",
                          "1 click \"\"",
                          "1 click \"A B\" C",
                          "nan tap H",
                          "inf tap H",
                          "1e999 tap H",
                          "1 tap 12345678901",
                          "1 tap 99999999999999999999",
                          "1 axis V nan",
                          "1 axis V inf",
                          "1 axis V 1e39",
                          "1 look nan 0",
                          "1 look 0 inf",
                          "1 wheel",
                          "1 wheel up",
                          "1 wheel nan"}) {
    std::vector<ScriptAction> a;
    std::string e;
    EXPECT_FALSE(ParseInputScript(bad, a, e)) << bad;
    // rfind with position 0 can match only at the start, so this tests that the message begins
    // with the line number.
    EXPECT_EQ(e.rfind("line 1: ", 0), 0u) << e;
  }
}

using ScriptInputTest = test::EngineFixture;

TEST_F(ScriptInputTest, ScriptedTapIsDownOneFrameAndUpTheNext) {
  std::vector<ScriptAction> acts;
  std::string err;
  ASSERT_TRUE(ParseInputScript("0.1 tap Space\n0.2 down E\n0.3 up E\n0.2 axis Horizontal -0.5\n", acts, err));
  engine.AddSystem<ScriptInput>(std::move(acts));
  std::vector<int> downs, ups, held;
  // Thirty frames make 0.5 s, enough to pass the last action at 0.3 s.
  for (int f = 0; f < 30; ++f) {
    engine.Frame(1.0 / 60.0);
    // Key edges last a single frame, so they are read after each step and recorded by frame index.
    if (Input().GetKeyDown(KeyCode::Space)) downs.push_back(f);
    if (Input().GetKeyUp(KeyCode::Space)) ups.push_back(f);
    if (Input().GetKey(KeyCode::E)) held.push_back(f);
  }
  ASSERT_EQ(downs.size(), 1u);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0], downs[0] + 1);
  // Held from 0.2 to 0.3 s is 6 frames at 60 a second; one frame either way is allowed for where
  // the summed clock lands.
  EXPECT_NEAR(double(held.size()), 6.0, 1.0);  // 0.1 s of frames
  // No later line changes the axis, so its value still stands at the end of the run.
  EXPECT_FLOAT_EQ(Input().GetAxis("Horizontal"), -0.5f);
}

// Scripted movement keys drive the axes as the keyboard's do, beside the script's own axis lines:
// an axis line at 0 does not stop a held W, and letting W go does not undo an axis line.
TEST_F(ScriptInputTest, ScriptedMovementKeysDriveTheAxesBesideTheScriptsAxisLines) {
  std::vector<ScriptAction> acts;
  std::string err;
  ASSERT_TRUE(ParseInputScript("0.1 down W\n0.1 axis Vertical 0\n0.2 down LeftArrow\n0.3 up W\n0.3 axis Forward 0.5\n",
                               acts, err));
  engine.AddSystem<ScriptInput>(std::move(acts));
  // Steps whole frames up to time t. The small margin keeps a sum of 1/60 steps that falls just
  // short of t from costing another frame. The stops at 0.15, 0.25 and 0.35 s lie midway between
  // script times, so one frame of drift would not alter the results.
  auto runTo = [&](double t) {
    while (engine.clock.unscaledTime < t - 1e-6) engine.Frame(1.0 / 60.0);
  };
  runTo(0.15);
  EXPECT_FLOAT_EQ(Input().GetAxis("Vertical"), 1.f);
  EXPECT_FLOAT_EQ(Input().GetAxis("Forward"), 1.f);
  EXPECT_FLOAT_EQ(Input().GetAxis("Back"), 0.f);
  runTo(0.25);
  // The arrow key drives both the signed axis, to -1, and the one-sided "Left", to 1.
  EXPECT_FLOAT_EQ(Input().GetAxis("Horizontal"), -1.f);
  EXPECT_FLOAT_EQ(Input().GetAxis("Left"), 1.f);
  runTo(0.35);
  // With W up, Vertical falls back to the script's own 0, while Forward takes the 0.5 set at the
  // same moment.
  EXPECT_FLOAT_EQ(Input().GetAxis("Vertical"), 0.f);
  EXPECT_FLOAT_EQ(Input().GetAxis("Forward"), 0.5f);
  // LeftArrow has no "up" line, so it is still held.
  EXPECT_FLOAT_EQ(Input().GetAxis("Horizontal"), -1.f);
}

TEST_F(ScriptInputTest, ScriptedLookTurnsTheViewEveryFrameUntilTheNextLookLine) {
  std::vector<ScriptAction> acts;
  std::string err;
  ASSERT_TRUE(ParseInputScript("0.1 look 120 -60\n0.2 look 0 0\n", acts, err));
  engine.AddSystem<ScriptInput>(std::move(acts));
  Vec2 total(0);
  for (int f = 0; f < 30; ++f) {
    engine.Frame(1.0 / 60.0);
    total += Input().lookDelta;
    Input().lookDelta = Vec2(0);  // as the input mapper does at the end of each frame
  }
  // A frame turns the view 2 pixels in x and 1 in y, so each tolerance admits one frame more or
  // less, plus rounding.
  EXPECT_NEAR(total.x, 12, 2.1);  // 0.1 s at 120 pixels a second
  EXPECT_NEAR(total.y, -6, 1.1);
}

// A screen that takes the look (a replay's orbit) gets the frame's look and zoom; the game's camera none.
TEST(InputStateTest, AHeldLookGoesToTheScreenNotTheGame) {
  InputState in;
  in.lookDelta = Vec2(5, -2);
  in.zoomDelta = 1;
  in.holdLook = true;
  // BeginFrame does the hand-over, so holdLook has to be set before it: look and zoom move to the
  // held fields and the game's own are zeroed.
  in.BeginFrame();
  EXPECT_EQ(in.lookDelta, Vec2(0));
  EXPECT_EQ(in.zoomDelta, 0);
  EXPECT_EQ(in.heldLook, Vec2(5, -2));
  EXPECT_EQ(in.heldZoom, 1);
  in.holdLook = false;
  in.lookDelta = Vec2(3, 0);
  // With the hold off, the look stays with the game and the last held look is cleared rather than
  // left for the screen to use again.
  in.BeginFrame();
  EXPECT_EQ(in.lookDelta, Vec2(3, 0));
  EXPECT_EQ(in.heldLook, Vec2(0));
}

TEST(InputStateTest, SourcesHoldKeysIndependently) {
  InputState in;
  in.SetKey(InputSource::Keyboard, KeyCode::Y, true);
  in.SetKey(InputSource::OnScreen, KeyCode::Y, true);
  in.BeginFrame();
  EXPECT_TRUE(in.GetKeyDown(KeyCode::Y));
  in.SetKey(InputSource::Keyboard, KeyCode::Y, false);
  // One source letting go makes no edge while another still holds the key; the release is reported
  // only after the last one lets go.
  in.BeginFrame();
  EXPECT_TRUE(in.GetKey(KeyCode::Y));  // still held on screen
  EXPECT_FALSE(in.GetKeyDown(KeyCode::Y));
  in.SetKey(InputSource::OnScreen, KeyCode::Y, false);
  in.BeginFrame();
  EXPECT_TRUE(in.GetKeyUp(KeyCode::Y));
  // Pressed and released between two frames: still seen once.
  in.SetKey(InputSource::Touch, KeyCode::P, true);
  in.SetKey(InputSource::Touch, KeyCode::P, false);
  in.BeginFrame();
  // The press is kept for this frame although the key is already up, and the release follows a
  // frame later, so down and up never fall in the same frame.
  EXPECT_TRUE(in.GetKeyDown(KeyCode::P));
  in.BeginFrame();
  EXPECT_TRUE(in.GetKeyUp(KeyCode::P));
  in.SetAxis(InputSource::Keyboard, "Vertical", 1);
  in.SetAxis(InputSource::OnScreen, "Vertical", -0.3f);
  // The sources are not added up, which would give 0.7, nor does the later write of -0.3 win.
  EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), 1.f);
}

TEST(LaunchOptionsTest, BadFlagsAreOneLineErrors) {
  // The parser knows modes only by these names, so they are set before parsing; "Action" then
  // passes and "Arcade" fails.
  SetLaunchModeNames({"Sandbox", "Build", "Action", "Tutorial"});  // as the game names them
  // Takes args by value because argv needs writable pointers; they point into this copy, which
  // lives until the parser returns.
  auto parse = [](std::vector<std::string> args, std::string& err) {
    std::vector<char*> argv{const_cast<char*>("tumbleyard")};
    for (auto& a : args) argv.push_back(a.data());
    LaunchOptions o;
    return ParseLaunchOptions(int(argv.size()), argv.data(), o, err);
  };
  std::string err;
  EXPECT_TRUE(parse({"--headless", "--frames", "10", "--fixed-dt", "0.02", "--mode", "Action", "--scene", "1",
                     "--screen", "2532x1170"},
                    err));
  // Some of these are nearly right: an empty item within or after a list, text after a complete
  // size, a height that is finite but too large (2e9). The last has a valid --spawn-at and fails
  // only because --spawn stands beside it.
  for (std::vector<std::string> bad :
       std::vector<std::vector<std::string>>{{"--frames"},
                                             {"--frames", "ten"},
                                             {"--fixed-dt", "0"},
                                             {"--mode", "Arcade"},
                                             {"--bogus"},
                                             {"--scene", "-1"},
                                             {"--give"},
                                             {"--give", "rifle,,jetpack"},
                                             {"--give", "rifle,"},
                                             {"--screen", "2532"},
                                             {"--screen", "0x720"},
                                             {"--screen", "1280x720px"},
                                             {"--spawn-at", "1,2,3"},
                                             {"--spawn-at", "1,2,3,4,5"},
                                             {"--spawn-at", "1,2,3,"},
                                             {"--spawn-at", "1,nan,3,4"},
                                             {"--spawn-at", "1,2e9,3,4"},
                                             {"--spawn-at", "1,0,3,90", "--spawn", "cannon"}}) {
    // Cleared so that a message left from the previous case cannot pass for this one's.
    err.clear();
    EXPECT_FALSE(parse(bad, err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), std::string::npos);
  }
}

TEST(LaunchOptionsTest, GiveTakesCommaSeparatedItemsAndAddsUp) {
  std::vector<std::string> args{"tumbleyard", "--give", "rifle,jetpack", "--give", "propeller"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  LaunchOptions o;
  std::string err;
  ASSERT_TRUE(ParseLaunchOptions(int(argv.size()), argv.data(), o, err)) << err;
  // A repeated flag appends to the list in command-line order instead of replacing it.
  EXPECT_EQ(o.give, (std::vector<std::string>{"rifle", "jetpack", "propeller"}));
}

TEST(LaunchOptionsTest, SpawnAtTakesAPointAndAHeading) {
  // The value starts with a minus sign and must still be read as the flag's value, not as another
  // flag.
  std::vector<std::string> args{"tumbleyard", "--spawn-at", "-12.5,0.25,40,270"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  LaunchOptions o;
  std::string err;
  ASSERT_TRUE(ParseLaunchOptions(int(argv.size()), argv.data(), o, err)) << err;
  ASSERT_TRUE(o.spawnAt);
  // Exact comparison works because these numbers have exact float forms.
  EXPECT_EQ(*o.spawnAt, (std::array<float, 4>{-12.5f, 0.25f, 40, 270}));
}

// The browser calls at its display's refresh rate with a little jitter; the cap decides which
// refreshes draw a frame. Ten seconds of refreshes give the capped count, never more.
TEST(FramePacerTest, TheCapSkipsRefreshesToItsRateOnAnyDisplay) {
  struct Case {
    double hz;
    int cap;
    int frames;  // in ten seconds
  } const cases[] = {{60, 30, 300}, {60, 60, 600}, {60, 90, 600}, {90, 60, 600},
                     {120, 90, 900}, {144, 30, 300}, {75, 60, 600}, {60, -1, 600}};
  // At 75 Hz capped at 60, 750 refreshes must yield about 600 frames, so one in five is skipped. A
  // cap above the refresh rate, or -1, draws on every refresh.
  for (const Case& c : cases) {
    FramePacer pacer;
    int frames = 0;
    for (int i = 0; i < int(c.hz * 10); ++i) {
      // The remainder runs from 0 to 10, so the offset runs from -5 to 5 steps of 0.2 ms. It looks
      // irregular but is the same on each run.
      double now = 100.0 + i / c.hz + ((i * 7919) % 11 - 5) * 0.0002;  // up to a millisecond off
      if (!pacer.Due(now, c.cap, 0.004)) continue;
      // Told only of frames that are drawn; a skipped refresh must not move the schedule.
      pacer.Started(now, c.cap);
      ++frames;
    }
    // The tolerance is an integer division: 4 frames for 300, 7 for 600, 10 for 900.
    EXPECT_NEAR(frames, c.frames, c.frames / 100 + 1) << c.hz << " Hz capped at " << c.cap;
  }
}

TEST(FramePacerTest, ALateFrameKeepsTheCadenceAndAStallStartsItAgain) {
  FramePacer pacer;
  // A cap of 50 gives a 20 ms period, so the next frame is due at 10.02.
  pacer.Started(10.0, 50);
  EXPECT_FALSE(pacer.Due(10.019, 50));
  EXPECT_TRUE(pacer.Due(10.02, 50));
  pacer.Started(10.025, 50);  // 5 ms late: the next is still due 20 ms after the last was
  EXPECT_TRUE(pacer.Due(10.04, 50));
  pacer.Started(10.5, 50);  // after a stall no frames are owed
  EXPECT_FALSE(pacer.Due(10.51, 50));
  EXPECT_TRUE(pacer.Due(10.52, 50));
  // The desktop's wait sleeps out the gap.
  FramePacer desktop;
  // The first call only sets the starting point; the second has the 10 ms period of a cap of 100
  // to wait out.
  desktop.Wait(100);
  double before = FramePacer::Now();
  desktop.Wait(100);
  // Only a lower bound is checked, since a busy machine may sleep longer.
  EXPECT_GE(FramePacer::Now() - before, 0.009);
}

TEST(MathTest, EulerConventionAndRoundTrip) {
  // Positive rotation about X tips forward down.
  Vec3 f = Euler(30, 0, 0) * vec3::forward;
  // Forward's height becomes -sin 30°, which is -0.5.
  EXPECT_LT(f.y, -0.49f);
  Vec3 e = EulerAngles(Euler(-60, 0, 0));
  EXPECT_NEAR(e.x, 300, 1e-3);  // read back in [0, 360)
  for (Vec3 in : {Vec3(10, 20, 30), Vec3(300, 45, 350), Vec3(80, 190, 5)}) {
    Vec3 out = EulerAngles(Euler(in));
    Quat a = Euler(in), b = Euler(out);
    // Compares the rotations, not the angles, because different angle triples can describe the
    // same rotation.
    EXPECT_LT(Angle(a, b), 0.05f) << in.x << "," << in.y << "," << in.z;
  }
  // Z first, then X, then Y.
  Quat q = Euler(90, 90, 0);
  Vec3 up = q * vec3::up;
  // X by 90 takes up to forward, then Y by 90 takes forward to +x. With Y first, up would stay
  // unmoved by it and end at forward, giving x = 0.
  EXPECT_NEAR(up.x, 1, 1e-5);
}

}  // namespace
}  // namespace ty
