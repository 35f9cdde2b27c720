// The replay's recorder, view and player on small scenes of their own: what a replay draws of a frame
// is what that frame drew, however old the record grew; the world under a replay stands still; the
// clips decode.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "platform/audio/audio_source.h"
#include "platform/core/scene.h"
#include "platform/replay/clip_export.h"
#include "platform/replay/replay_player.h"
#include "child_process.h"
#include "test_util.h"

namespace ty {
namespace {

struct ReplayFixture : test::EngineFixture {
  RenderSystem* rs = nullptr;
  ReplayRecorder* rec = nullptr;
  GameObject* camera = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    rs = &RenderSystem::Of(engine);
    engine.AddSystem<AudioSystem>(&engine);
    rec = &ReplayRecorder::Of(engine);
    ReplayPlayer::Of(engine);
    camera = scene->CreateObject("Camera");
    camera->transform()->SetPosition({0, 2, -10});
    camera->AddComponent<Camera>();
  }
  void Begin(size_t ringBytes = 1u << 20, double keep = 20) {
    ReplayRecorder::Settings s;
    s.ringBytes = ringBytes;
    s.keepSeconds = keep;
    s.spareSlots = 16;
    rec->Begin(*scene, s);
  }
  MeshRenderer* AddMesh(Vec3 pos) {
    GameObject* go = scene->CreateObject("Box");
    go->transform()->SetPosition(pos);
    return go->AddComponent<MeshRenderer>();
  }
  // The drawn pose of every renderer a frame showed, by renderer.
  using Shot = std::map<const MeshRenderer*, Vec3>;
  Shot Drawn() const {
    Shot out;
    const auto& items = rs->LastFrame().items;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].inView) out[rs->LastItemSources()[i]] = Vec3(items[i].model[3]);
    return out;
  }
  // What the record gives back for frame `i`: the renderers it draws (by their slots) and where.
  Shot Recorded(int i, const std::map<const MeshRenderer*, int>& slots) {
    rec->Seek(i);
    Shot out;
    for (auto [r, slot] : slots)
      if (rec->SlotVisible(slot)) out[r] = rec->SlotPose(slot).Position();
    return out;
  }
};

// Bodies moving, starting and stopping to draw, one made late and one gone: any frame still kept comes
// back as it was drawn, after many frames have been folded into the base of a small ring.
TEST_F(ReplayFixture, EveryKeptFrameComesBackAsItWasDrawn) {
  Begin(64u << 10);
  MeshRenderer* still = AddMesh({0, 0, 0});
  MeshRenderer* mover = AddMesh({1, 0, 0});
  MeshRenderer* blinker = AddMesh({-1, 0, 0});
  MeshRenderer* late = nullptr;
  MeshRenderer* doomed = AddMesh({2, 1, 0});
  std::map<const MeshRenderer*, int> all;  // each renderer's slot, kept once it is gone
  for (MeshRenderer* r : {still, mover, blinker, doomed}) all[r] = rec->SlotOf(*r);
  std::map<int, Shot> shots;  // by engine frame
  for (int f = 1; f <= 600; ++f) {
    mover->transform()->SetPosition({1, std::sin(f * 0.05f), f * 0.01f});
    if (f % 37 == 0) blinker->SetEnabled(!blinker->Enabled());
    if (f == 200) {
      late = AddMesh({0, 3, 0});
      all[late] = rec->SlotOf(*late);
    }
    if (late) late->transform()->Rotate({0, 5, 0});
    if (f == 300) Destroy(doomed->gameObject());
    Frames(1);
    Shot s = Drawn();
    s.erase(nullptr);
    shots[engine.clock.frameCount] = s;
  }
  ASSERT_GT(rec->FrameCount(), 50);
  EXPECT_LT(rec->FrameCount(), 600) << "the small ring keeps the newest frames only";
  EXPECT_LE(rec->RingBytesUsed(), size_t(64u << 10));
  for (int i : {0, 1, rec->FrameCount() / 2, rec->FrameCount() - 1}) {
    int f = rec->FrameAt(i).engineFrame;
    Shot back = Recorded(i, all);
    Shot drawn = shots[f];
    ASSERT_EQ(back.size(), drawn.size()) << "frame " << f;
    for (auto& [r, p] : drawn) EXPECT_EQ(back[r], p) << "frame " << f;
  }
  // Going back after going forwards rebuilds from the base: the same again.
  Shot once = Recorded(3, all);
  Recorded(rec->FrameCount() - 1, all);
  EXPECT_EQ(Recorded(3, all), once);
}

// A game standing still records nothing; what moved meanwhile is taken with the next frame that moves.
TEST_F(ReplayFixture, NothingIsRecordedWhileTheGameStandsStill) {
  Begin();
  MeshRenderer* box = AddMesh({0, 0, 0});
  Frames(10);
  int frames = rec->FrameCount();
  double clock = rec->Now();
  Time::SetTimeScale(0);
  box->transform()->SetPosition({0, 5, 0});
  Frames(30);
  EXPECT_EQ(rec->FrameCount(), frames);
  EXPECT_EQ(rec->Now(), clock);
  Time::SetTimeScale(1);
  Frames(1);
  EXPECT_EQ(rec->FrameCount(), frames + 1);
  rec->Seek(rec->FrameCount() - 1);
  EXPECT_EQ(rec->SlotPose(rec->SlotOf(*box)).Position(), Vec3(0, 5, 0));
  // Off records nothing either; the frames kept stay.
  rec->SetEnabled(false);
  Frames(5);
  EXPECT_EQ(rec->FrameCount(), frames + 1);
}

// The last seconds are kept, more only from a held time on, while the ring has room.
TEST_F(ReplayFixture, TheLastSecondsAreKeptAndAHeldFlightLonger) {
  Begin(1u << 20, 2.0);
  MeshRenderer* box = AddMesh({0, 0, 0});
  for (int f = 0; f < 300; ++f) {
    box->transform()->Translate({0, 0, 0.01f});
    Frames(1);
  }
  EXPECT_NEAR(rec->Now() - rec->FrameTime(0), 2.0, 0.05);
  double held = rec->Now() - 1;
  rec->Hold(held);
  for (int f = 0; f < 300; ++f) {
    box->transform()->Translate({0, 0, 0.01f});
    Frames(1);
  }
  EXPECT_LE(rec->FrameTime(0), held);
  EXPECT_GT(rec->Now() - rec->FrameTime(0), 5.0);
  rec->Release();
  Frames(1);
  EXPECT_NEAR(rec->Now() - rec->FrameTime(0), 2.0, 0.05);
}

// Sounds with their volume, bursts that draw the same particles again, marks and callouts.
TEST_F(ReplayFixture, HappeningsAreKeptWithTheirFrame) {
  Begin();
  GameObject* go = scene->CreateObject("Speaker");
  auto* src = go->AddComponent<AudioSource>();
  auto clip = AudioClip::FromSamples("boom", std::vector<int16_t>(4410, 1000), 1, 44100);
  GameObject* fx = scene->CreateObject("Sparks");
  fx->SetActive(false);
  auto* ps = fx->AddComponent<ParticleSystem>();
  ps->playOnAwake = false;
  ps->emissionRate = 0;
  ps->burstCount = 20;
  ps->lifetime = 2;
  ps->gravity = 0.5f;
  fx->SetActive(true);
  Frames(3);
  // As if in the middle of the newest frame.
  const int frame = rec->FrameCount() - 1;
  src->volume = 0.8f;
  src->PlayOneShot(clip, 0.5f);
  ps->Play();
  Vec3 here(1, 2, 3);
  rec->Callout("Combo x2", &here);
  rec->Mark("Hoop");
  std::vector<ReplayRecorder::Event> seen;
  rec->ForEachEvent(frame, [&](const ReplayRecorder::Event& e) { seen.push_back(e); });
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, ReplayRecorder::Event::Kind::Sound);
  EXPECT_EQ(seen[0].clip, clip);
  EXPECT_FLOAT_EQ(seen[0].gain, 0.4f);
  ASSERT_EQ(seen[1].kind, ReplayRecorder::Event::Kind::Burst);
  EXPECT_EQ(seen[2].kind, ReplayRecorder::Event::Kind::Callout);
  EXPECT_EQ(seen[2].text, "Combo x2");
  EXPECT_EQ(seen[2].position, here);
  EXPECT_EQ(seen[3].text, "Hoop");
  // The burst drawn again: the particles leave the way the live ones did.
  const ParticleBurst& b = seen[1].burst;
  std::minstd_rand rng = b.rng;
  ASSERT_EQ(ps->ParticleCount(), b.count);
  for (int i = 0; i < b.count; ++i)
    EXPECT_LT(glm::length(ParticleBurst::NextVelocity(rng, b) - ps->Particles()[size_t(i)].velocity), 1e-5f);
}

// While a replay plays the world's time stands at 0 whatever a screen does meanwhile, its sounds hold,
// the look goes to the orbit, the recorded frames are drawn; closing gives it all back.
TEST_F(ReplayFixture, APlayerHoldsTheWorldAndGivesItBack) {
  Begin();
  MeshRenderer* box = AddMesh({0, 0, 0});
  GameObject* go = scene->CreateObject("Speaker");
  auto* src = go->AddComponent<AudioSource>();
  auto clip = AudioClip::FromSamples("hum", std::vector<int16_t>(44100 * 5, 1000), 1, 44100);
  src->clip = clip;
  src->Play();
  for (int f = 0; f < 120; ++f) {
    box->transform()->SetPosition({0, f * 0.1f, 0});
    Frames(1);
  }
  Time::SetTimeScale(0.65f);  // slow motion on
  double soundAt = src->Time();
  ReplayPlayer& p = ReplayPlayer::Of(engine);
  ASSERT_TRUE(p.Open(rec->FrameTime(0), rec->Now()));
  EXPECT_EQ(Time::TimeScale(), 0);
  EXPECT_TRUE(engine.input.holdLook);
  for (int f = 0; f < 30; ++f) {
    p.Update(engine.clock.unscaledDeltaTime);
    Frames(1);
  }
  Time::SetTimeScale(1);  // a screen closing on the real clock
  Frames(1);
  EXPECT_EQ(Time::TimeScale(), 0);
  EXPECT_FLOAT_EQ(src->Time(), float(soundAt));
  // The frame drawn is the recorded one, not the box where it is now.
  p.Seek(0.5);
  Frames(1);
  ASSERT_EQ(rs->LastFrame().items.size(), 1u);
  float y = rs->LastFrame().items[0].model[3].y;
  float shownY = 0.1f * float(rec->FrameAt(p.View().ShownFrame()).engineFrame - 1);  // set before that frame
  EXPECT_GE(y, shownY - 1e-4f);
  EXPECT_LE(y, shownY + 0.1f + 1e-4f);  // on the way to the next frame's
  p.Close();
  EXPECT_EQ(Time::TimeScale(), 1);  // what the screen left, given back
  EXPECT_FALSE(engine.input.holdLook);
  EXPECT_EQ(rs->GetFrameSource(), nullptr);
  Frames(1);
  EXPECT_GT(src->Time(), float(soundAt));
}

TEST(WebpClip, FramesComeBackFromTheDecoder) {
  WebpClipWriter w;
  std::string why;
  ASSERT_TRUE(w.Begin(64, 48, 80, 1, &why)) << why;
  std::vector<uint8_t> px(64 * 48 * 4);
  for (int f = 0; f < 3; ++f) {
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = uint8_t(f * 100);
      px[i + 1] = uint8_t(i / 4 % 64 * 4);
      px[i + 2] = 40;
      px[i + 3] = 255;
    }
    ASSERT_TRUE(w.Add(px.data(), f * 100, &why)) << why;
  }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(w.Finish(300, bytes, &why)) << why;
  WebpClipFrames clip;
  ASSERT_TRUE(DecodeWebpClip(bytes, clip, &why)) << why;
  EXPECT_EQ(clip.width, 64);
  EXPECT_EQ(clip.height, 48);
  ASSERT_EQ(clip.frames.size(), 3u);
  EXPECT_EQ(clip.timestampsMs, (std::vector<int>{100, 200, 300}));
  EXPECT_NEAR(clip.frames[2][0], 200, 8);
  // Bytes that are no clip: a reason, no crash.
  std::vector<uint8_t> junk(bytes.begin(), bytes.begin() + long(bytes.size() / 3));
  EXPECT_FALSE(DecodeWebpClip(junk, clip, &why));
  EXPECT_FALSE(DecodeWebpClip({}, clip, &why));
}

// A clip of the record on a GPU of no window: as long as the stretch over the speed, whether it is
// encoded on a worker thread or a frame at a time. Drawn in a child process, as every test with a
// real GL driver is.
TEST_F(ReplayFixture, ClipsTakeTheStretchAtItsSpeedEncodedEitherWay) {
  Begin();
  MeshRenderer* box = AddMesh({0, 0, 0});
  for (int f = 0; f < 90; ++f) {
    box->transform()->SetPosition({f * 0.05f, 0, 0});
    Frames(1);
  }
  test::RunInChild([&] {
    if (!rs->EnsureGpu()) GTEST_SKIP() << "no GPU for pictures here";
    ReplayView view(*rec);
    for (bool worker : {true, false}) {
      SCOPED_TRACE(worker ? "worker" : "slices");
      ClipExport::Options o;
      o.height = 120;
      o.speed = 0.5f;
      o.worker = worker;
      double begin = rec->FrameTime(0), end = begin + 1.0;
      ClipExport clip(*rs, view, begin, end, o);
      ASSERT_TRUE(clip.RunToEnd()) << clip.Error();
      WebpClipFrames frames;
      std::string why;
      ASSERT_TRUE(DecodeWebpClip(clip.Bytes(), frames, &why)) << why;
      EXPECT_EQ(frames.height, 120);
      EXPECT_EQ(frames.frames.size(), 60u);  // one second at half speed, 30 a second
      EXPECT_NE(frames.frames.front(), frames.frames.back());
    }
  });
}

}  // namespace
}  // namespace ty
