// The instant replay played in the yard as a player would: a flight (a cannon's shot, a bomb's blast,
// a trampoline's bounce), REPLAY after the landing, watching it, closing it; and its clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/replay/webp_clip.h"
#include "screen_image.h"
#include "virtual_display.h"
#include "yard_run.h"

namespace ty {
namespace {

using test::ExpectCleanRun;
using test::YardRun;

constexpr double kDt = 0.02;

// The first jump, bomb, car and the first hundred metres earn achievements whose popups hold the
// game for a while on the real clock: these runs start with them earned, so that only the replay
// holds the game.
const nlohmann::json kEarned = {{"AchievementStatusKey0", 1},
                                {"AchievementStatusKey1", 1},
                                {"AchievementStatusKey10", 1},
                                {"AchievementStatusKey20", 1},
                                {"AchievementStatusKey30", 1}};

struct Flight {
  const char* name;
  const char* spawn;
  std::string script;
};
const Flight kFlights[] = {
    {"cannon", "cannon", test::kCannonShot},
    {"bomb", "bomb", "0.3 axis Vertical 1\n1.7 axis Vertical 0\n"},
    {"trampoline", "trampoline", "0.3 axis Vertical 1\n1.7 axis Vertical 0\n"},
};

// A run of `frames` frames from fresh saves with the achievements earned.
YardRun FlightRun(const Flight& f, int frames, const std::string& more = "", const std::string& extra = "") {
  test::TempDir dir;
  test::SeedStore(dir, kEarned);
  return test::Yard(dir, frames * kDt, f.script + more, std::string("--spawn ") + f.spawn + " " + extra, kDt);
}

// The frame `after` frames after the flight's landing (-1: it did not land in 24 s).
int LandedPlus(const Flight& f, int after) {
  YardRun probe = FlightRun(f, 1200);
  const nlohmann::json& landed = probe.report["replay"]["landedAtFrame"];
  return landed.is_number() ? landed.get<int>() + after : -1;
}

// A script line acting in that frame (half a frame early: the run's clock adds up a hair short).
std::string At(int frame, const std::string& action) {
  return std::to_string((frame - 0.5) * kDt) + " " + action + "\n";
}

double Gap(const nlohmann::json& a, const nlohmann::json& b) {
  double d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(a[i].get<double>() - b[i].get<double>()));
  return d;
}

// What play is made of, to compare runs by: where things are, what was paid and counted.
nlohmann::json Play(const nlohmann::json& r) {
  return {{"player", r["player"]},     {"ragdoll", r["ragdoll"]},   {"coins", r["coins"]},
          {"airScore", r["airScore"]}, {"comboScore", r["comboScore"]}, {"stats", r["stats"]},
          {"mission", r["mission"]},   {"achievements", r["achievements"]}, {"time", r["time"]},
          {"heldOff", r["heldOff"]},   {"streamedOff", r["streamedOff"]}, {"car", r["car"]},
          {"goals", r["goals"]},       {"crashes", r["crashes"]}, {"camera", r["camera"]}};
}

// Each flight in the real yard: REPLAY after its landing shows where everything was, the world stands
// still meanwhile (nothing paid, counted or moved), and after CLOSE play goes on exactly as it would
// have without the replay.
TEST(ReplayScenario, AFlightReplaysAsItWasOverAStillWorldAndPlayGoesOnExactly) {
  for (const Flight& f : kFlights) {
    SCOPED_TRACE(f.name);
    YardRun probe = FlightRun(f, 1200);
    ExpectCleanRun(probe);
    ASSERT_TRUE(probe.report["replay"]["landedAtFrame"].is_number()) << "the flight did not land";
    EXPECT_GT(probe.report["coins"].get<int>(), 0);
    EXPECT_EQ(probe.report["replay"]["available"], true);
    EXPECT_NE(std::find(probe.report["shown"].begin(), probe.report["shown"].end(), "ReplayButton"),
              probe.report["shown"].end());
    const int open = probe.report["replay"]["landedAtFrame"].get<int>() + 125;  // R 2.5 s after the landing

    YardRun before = FlightRun(f, open);  // the frame R is pressed in, without it
    YardRun during = FlightRun(f, open + 100, At(open, "tap R"));
    YardRun without = FlightRun(f, open + 100);
    YardRun after = FlightRun(f, open + 250, At(open, "tap R") + At(open + 150, "tap R"));
    for (const YardRun* r : {&before, &during, &without, &after}) ExpectCleanRun(*r);

    // Two seconds into the replay: it plays, from a few seconds before the throw to after the landing.
    const nlohmann::json& rp = during.report["replay"];
    EXPECT_EQ(rp["open"], true);
    EXPECT_EQ(rp["playing"], true);
    EXPECT_NEAR(rp["time"].get<double>(), 2.0, 1e-3);
    EXPECT_EQ(rp["speed"], 1.0);
    EXPECT_EQ(rp["camera"], "player");
    EXPECT_GT(rp["length"].get<double>(), 3 + 2 + 3);
    ASSERT_FALSE(rp["marks"].empty());
    EXPECT_EQ(rp["marks"].back()["label"], "Landing");
    EXPECT_NEAR(rp["marks"].back()["time"].get<double>(), rp["length"].get<double>() - 2.0, 0.05);
    EXPECT_EQ(during.report["timeScale"], 0.0);
    // The HUD's controls have gone; the replay's own are there, none over another.
    EXPECT_TRUE(during.report["ui"]["covered"].empty()) << during.report["ui"]["covered"].dump();
    EXPECT_TRUE(during.report["ui"]["overlaps"].empty()) << during.report["ui"]["overlaps"].dump();
    // Before, the HUD's REPLAY lay over nothing.
    for (const auto& pair : before.report["ui"]["overlaps"])
      for (const auto& name : pair) EXPECT_EQ(name.get<std::string>().find("Replay"), std::string::npos) << pair;
    EXPECT_NE(std::find(during.report["shown"].begin(), during.report["shown"].end(), "ReplayPanel"),
              during.report["shown"].end());

    // Nothing moved, was paid or counted while it played: the world is as it was when R was pressed.
    EXPECT_EQ(Play(during.report), Play(before.report));

    // What the replay shows is where the character was in that frame of play.
    ASSERT_TRUE(rp["frame"].is_number());
    const int shown = rp["frame"].get<int>();
    EXPECT_LT(shown, open);
    YardRun then = FlightRun(f, shown);
    ExpectCleanRun(then);
    EXPECT_LT(Gap(rp["frameSubject"], then.report["player"]["position"]), 1e-4);

    // Closed after three seconds, play goes on from where it stood, as if there had been no replay.
    EXPECT_EQ(after.report["replay"]["open"], false);
    EXPECT_EQ(after.report["timeScale"], 1.0);
    EXPECT_EQ(Play(after.report), Play(without.report));
    EXPECT_EQ(after.report["shown"], without.report["shown"]);
  }
}

// The replay's controls: speeds, the orbiting camera, pause and the scrub bar; the pause panel's
// REPLAY; closing gives the pause back.
TEST(ReplayScenario, ControlsWatchTheReplayAndThePausePanelOffersIt) {
  const Flight& f = kFlights[0];
  const int open = LandedPlus(f, 25);
  ASSERT_GE(open, 0) << "the flight did not land";

  std::string watch = At(open, "tap R") + At(open + 20, "click ReplaySpeedButton") +
                      At(open + 40, "click ReplaySpeedButton") + At(open + 60, "click ReplayCameraButton") +
                      At(open + 60, "look 300 0") + At(open + 80, "look 0 0") + At(open + 80, "wheel 2") +
                      At(open + 100, "click ReplayPlayButton");
  YardRun r = FlightRun(f, open + 130, watch);
  ExpectCleanRun(r);
  const nlohmann::json& rp = r.report["replay"];
  EXPECT_EQ(rp["open"], true);
  EXPECT_EQ(rp["speed"], 0.25);
  EXPECT_EQ(rp["camera"], "orbit");
  EXPECT_EQ(rp["playing"], false);
  // A click acts two frames after it is given: 21 frames at 1x, 20 at 0.5x, 60 at 0.25x, then paused.
  EXPECT_NEAR(rp["time"].get<double>(), 21 * 0.02 + 20 * 0.01 + 60 * 0.005, 1e-4);
  // The drag and the wheel turned and drew in the orbit, and the game's camera not at all.
  YardRun plain = FlightRun(f, open + 130, At(open, "tap R") + At(open + 60, "click ReplayCameraButton"));
  ExpectCleanRun(plain);
  EXPECT_EQ(r.report["camera"], plain.report["camera"]);
  const nlohmann::json& orbit = plain.report["replay"]["orbit"];
  EXPECT_NEAR(std::remainder(rp["orbit"]["yaw"].get<double>() - orbit["yaw"].get<double>(), 360.0), 300 * 0.4 * 0.25,
              3);
  EXPECT_LT(rp["orbit"]["distance"].get<double>(), orbit["distance"].get<double>() * 0.8);

  // A third speed press goes back to 1x; once the end is reached play stops there.
  YardRun toEnd = FlightRun(f, open + 1000, At(open, "tap R") + At(open + 5, "click ReplaySpeedButton") +
                                          At(open + 10, "click ReplaySpeedButton") +
                                          At(open + 15, "click ReplaySpeedButton"));
  ExpectCleanRun(toEnd);
  EXPECT_EQ(toEnd.report["replay"]["speed"], 1.0);
  EXPECT_EQ(toEnd.report["replay"]["playing"], false);
  EXPECT_EQ(toEnd.report["replay"]["time"], toEnd.report["replay"]["length"]);

  // From the pause panel: REPLAY over the pause, CLOSE back to it (the game still paused).
  YardRun paused = FlightRun(f, open + 60,
                       At(open, "tap Escape") + At(open + 10, "click PauseReplayButton") +
                           At(open + 40, "click ReplayCloseButton"));
  ExpectCleanRun(paused);
  EXPECT_EQ(paused.report["replay"]["open"], false);
  EXPECT_EQ(paused.report["timeScale"], 0.0);
  auto& shown = paused.report["shown"];
  EXPECT_NE(std::find(shown.begin(), shown.end(), "PausePanel"), shown.end());
  YardRun pausedOnly = FlightRun(f, open + 60, At(open, "tap Escape"));
  EXPECT_EQ(Play(paused.report), Play(pausedOnly.report));

  // Before any landing there is nothing to replay: R does nothing.
  YardRun early = FlightRun(f, 400, At(300, "tap R"));
  ExpectCleanRun(early);
  EXPECT_EQ(early.report["replay"]["available"], false);
  EXPECT_EQ(early.report["replay"]["open"], false);
  EXPECT_EQ(early.report["timeScale"], 1.0);
}

// The flight's callouts are said again in its replay, each once and where it was said in the yard (the
// mission done once, not again for its notification); the live ones keep off the replay's screen.
TEST(ReplayScenario, TheFlightsCalloutsAreSaidAgainWhereTheyWereSaid) {
  const Flight& f = kFlights[0];
  const int open = LandedPlus(f, 25);
  ASSERT_GE(open, 0) << "the flight did not land";
  YardRun r = FlightRun(f, open + 10, At(open, "tap R"));
  ExpectCleanRun(r);
  const nlohmann::json& rp = r.report["replay"];
  ASSERT_EQ(rp["open"], true);
  std::vector<std::string> again;
  double hoopAt = -1;
  for (const auto& c : rp["callouts"]) {
    again.push_back(c["text"]);
    EXPECT_TRUE(c["at"].is_array()) << c.dump();
    if (c["text"] == "Hoop!") hoopAt = c["time"].get<double>();
  }
  EXPECT_EQ(again, r.report["callouts"].get<std::vector<std::string>>());
  EXPECT_EQ(std::count(again.begin(), again.end(), "Mission Complete!"), 1) << rp["callouts"].dump();
  EXPECT_TRUE(r.report["ui"]["overlaps"].empty()) << r.report["ui"]["overlaps"].dump();

  // Played up to the hoop: its word is on the replay's screen, over nothing.
  ASSERT_GT(hoopAt, 0) << rp["callouts"].dump();
  YardRun hoop = FlightRun(f, open + 3 + int(hoopAt / kDt) + 15, At(open, "tap R"));
  ExpectCleanRun(hoop);
  const auto& saying = hoop.report["replay"]["saying"];
  EXPECT_NE(std::find(saying.begin(), saying.end(), "Hoop!"), saying.end()) << hoop.report["replay"].dump();
  EXPECT_TRUE(hoop.report["ui"]["overlaps"].empty()) << hoop.report["ui"]["overlaps"].dump();
}

// Runs of the game that draw with the GL driver (a clip's frames) leave the driver's threads and
// exit handlers to race the leak check, as the screenshot runs do: it is off for them.
struct NoLeakCheck {
  std::string kept;
  bool had = false;
  NoLeakCheck() {
    if (const char* v = std::getenv("ASAN_OPTIONS")) had = true, kept = v;
    setenv("ASAN_OPTIONS", (kept.empty() ? std::string() : kept + ":") .append("detect_leaks=0").c_str(), 1);
  }
  ~NoLeakCheck() { had ? setenv("ASAN_OPTIONS", kept.c_str(), 1) : unsetenv("ASAN_OPTIONS"); }
};

bool ReadClip(const std::string& path, WebpClipFrames& clip, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return *why = "no file " + path, false;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeWebpClip(bytes, clip, why);
}

// How much two frames of a clip differ: the share of pixels whose colour moved by more than a little.
double Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t changed = 0, n = a.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c])));
    changed += d > 24;
  }
  return n ? double(changed) / double(n) : 0;
}

// A headless run's --replay-export writes the last flight as an animated WebP that libwebp reads
// back: about 480 pixels high, 30 frames a second for the whole replay, frames that change.
TEST(ReplayScenario, ReplayExportWritesTheLastFlightsClip) {
  NoLeakCheck gl;
  const Flight& f = kFlights[1];  // the bomb's flight, the shortest
  test::TempDir dir;
  test::SeedStore(dir, kEarned);
  std::string clipPath = dir.File("flight.webp");
  YardRun r = test::Yard(dir, 900 * kDt, f.script, std::string("--spawn bomb --replay-export ") + clipPath, kDt);
  ExpectCleanRun(r);
  WebpClipFrames clip;
  std::string why;
  ASSERT_TRUE(ReadClip(clipPath, clip, &why)) << why << "\n" << r.out;
  EXPECT_EQ(clip.height, 480);
  EXPECT_NEAR(clip.width, 480 * 16 / 9, 2);
  // From 3 s before the blast to 2 s after the landing, at 30 frames a second.
  EXPECT_GT(clip.frames.size(), size_t((3 + 5 + 2) * 30));
  EXPECT_LT(clip.frames.size(), size_t(20 * 30));
  EXPECT_NEAR(clip.timestampsMs.back() / 1000.0, clip.frames.size() / 30.0, 0.05);
  // The shot flies: frames a second apart differ, and the picture is no blank.
  Image mid;
  mid.width = clip.width;
  mid.height = clip.height;
  mid.rgba = clip.frames[clip.frames.size() / 2];
  EXPECT_GT(test::ColourCount(mid), 12u);
  EXPECT_GT(Changed(clip.frames[90], clip.frames[120]), 0.01);
  EXPECT_GT(Changed(clip.frames.front(), clip.frames[clip.frames.size() / 2]), 0.05);

  // Without a flight there is no clip to make: one line, exit code 2.
  test::TempDir none;
  YardRun idle = test::Yard(none, 1, "", "--replay-export " + none.File("none.webp"), kDt);
  EXPECT_EQ(idle.code, 2) << idle.out;
  EXPECT_NE(idle.out.find("no flight"), std::string::npos) << idle.out;
  EXPECT_FALSE(std::filesystem::exists(none.File("none.webp")));
}

// SHARE makes the clip of the replay as it is watched, under clips/ in the saves folder, while the
// frames go on; the replay shows where it went.
TEST(ReplayScenario, ShareSavesTheReplayAsWatchedIntoTheClipsFolder) {
  NoLeakCheck gl;
  const Flight& f = kFlights[1];
  const int open = LandedPlus(f, 25);
  ASSERT_GE(open, 0) << "the flight did not land";
  test::TempDir dir;
  test::SeedStore(dir, kEarned);
  std::string script = f.script + At(open, "tap R") + At(open + 10, "click ReplayShareButton");
  YardRun busy = test::Yard(dir, (open + 14) * kDt, script, "--spawn bomb", kDt);
  ExpectCleanRun(busy);
  EXPECT_TRUE(busy.report["replay"]["sharing"].is_object()) << busy.report["replay"].dump();
  EXPECT_LT(busy.report["replay"]["sharing"]["progress"].get<double>(), 1.0);

  YardRun r = test::Yard(dir, (open + 400) * kDt, script, "--spawn bomb", kDt);
  ExpectCleanRun(r);
  const nlohmann::json& rp = r.report["replay"];
  ASSERT_TRUE(rp["clip"].is_string()) << rp.dump();
  std::string path = rp["clip"].get<std::string>();
  EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir.File("data")) / "clips");
  EXPECT_NE(rp["message"].get<std::string>().find(path), std::string::npos);
  EXPECT_TRUE(rp["sharing"].is_null());
  WebpClipFrames clip;
  std::string why;
  ASSERT_TRUE(ReadClip(path, clip, &why)) << why;
  EXPECT_EQ(clip.height, 480);
  EXPECT_NEAR(double(clip.frames.size()), rp["length"].get<double>() * 30, 2);
}

// Under a window: the replay over the yard, its bar and the flight's marks drawn.
TEST(ReplayScenario, TheReplayIsDrawnOverTheYard) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.Start(&why)) GTEST_SKIP() << why;
  const Flight& f = kFlights[0];
  const int open = LandedPlus(f, 25);
  ASSERT_GE(open, 0) << "the flight did not land";
  test::TempDir dir;
  test::SeedStore(dir, kEarned);
  std::string png = dir.File("replay.png");
  std::string script = "0.3 click AdConsentYes\n" + f.script + At(open, "tap R");
  std::string cmd = "ASAN_OPTIONS=detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 " + std::string(TY_BINARY) +
                    " --scene 1 --spawn cannon --fixed-dt 0.02 --frames " + std::to_string(open + 300) +
                    " --data-dir " + dir.File("data") + " --screenshot " + png + " --script " +
                    dir.Write("script.txt", script) + " --report " + dir.File("report.json");
  std::string out;
  ASSERT_EQ(test::RunCommand(cmd + " 2>&1", &out), 0) << out;
  std::ifstream in(dir.File("report.json"));
  nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
  ASSERT_EQ(report["replay"]["open"], true) << out;
  Image img;
  ASSERT_TRUE(LoadImageFile(png, img, &why)) << why;
  EXPECT_GT(test::ColourCount(img), 12u) << "the frame looks blank";
  // The bar across the bottom: dark, with the yellow of the scrub bar's played part and its marks.
  int yellow = 0;
  for (int y = img.height * 3 / 4; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      yellow += p[0] > 200 && p[1] > 150 && p[2] < 110;
    }
  EXPECT_GT(yellow, 400) << "no scrub bar drawn";
}

}  // namespace
}  // namespace ty
