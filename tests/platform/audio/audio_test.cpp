// Sound clips, sources and the sound system, all headless: playback state is kept without a device.
//
// Index of this file (sections are marked "// ---- name ----"):
//   playback           a source's clip, loop, pitch, pause, seek, one-shots and the listener's volume
//   clips and files    decoding, streaming long clips, bad files
//   level content      sources and clips as content sets them
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace ty {
namespace {

namespace fs = std::filesystem;
// The frame length used for stepping. Test durations are often given as a time plus or minus a few
// of these, to stay clear of the exact frame where a sound ends.
constexpr double kDt = 1 / 60.0;

// A clip of `seconds` at a low rate: the length is what matters here, not the sound.
std::shared_ptr<AudioClip> Tone(double seconds, std::string name = "tone") {
  // At 1000 samples a second a length such as 0.51 s is exactly 510 samples.
  const int rate = 1000;
  // Rounded, because a product just below a whole number would lose a sample if cut off. A length
  // of 0 gives an empty clip.
  std::vector<int16_t> s(size_t(std::lround(seconds * rate)));
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(8000 * std::sin(double(i) * 0.3));
  return AudioClip::FromSamples(std::move(name), std::move(s), 1, rate);
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { engine.SetScene(std::make_unique<Scene>("t")); }

  // A source with `clip`, added to an inactive object so that its fields are set before it wakes.
  AudioSource* Source(std::shared_ptr<AudioClip> clip, bool playOnAwake = false, bool activate = true) {
    // The object is inactive while the component is added, so playOnAwake has its final value
    // before waking can act on it. With `activate` false the caller decides when that happens.
    GameObject* go = engine.ActiveScene()->CreateObject("s");
    go->SetActive(false);
    auto* src = go->AddComponent<AudioSource>();
    src->clip = std::move(clip);
    src->playOnAwake = playOnAwake;
    if (activate) go->SetActive(true);
    return src;
  }
  void Run(double seconds) {
    // Steps whole frames, rounding to the nearest: 0.25 s is 15 frames and 1.25 s is 75.
    for (long i = std::lround(seconds / kDt); i > 0; --i) engine.Frame(kDt);
  }
  // Null unless exactly one voice exists, so using the result also asserts that no stray sound is
  // left over.
  AudioVoice* OnlyVoice() {
    auto& v = AudioSystem::Of(engine).Voices();
    return v.size() == 1 ? v[0] : nullptr;
  }

  Engine engine;
};

// ---- playback ----

TEST_F(AudioTest, PlaysForTheClipLengthThenStops) {
  AudioSource* src = Source(Tone(0.5));
  src->Play();
  EXPECT_TRUE(src->IsPlaying());
  EXPECT_FLOAT_EQ(src->Time(), 0);
  // 27 of the clip's 30 frames. The 4 further ones below bring it to 31, one past the end, after
  // which the position reads 0 again.
  Run(0.5 - 3 * kDt);
  EXPECT_TRUE(src->IsPlaying());
  EXPECT_NEAR(src->Time(), 0.5 - 3 * kDt, 1e-4);
  Run(4 * kDt);
  EXPECT_FALSE(src->IsPlaying());
  EXPECT_FLOAT_EQ(src->Time(), 0);
  // No output device is behind this, so the position above was advanced by the engine's frames
  // alone.
  EXPECT_FALSE(AudioSystem::Of(engine).HasDevice());
}

TEST_F(AudioTest, LoopingKeepsPlayingAndWrapsItsTime) {
  // A length that is no whole number of frames: each wrap must carry the overshoot over.
  AudioSource* src = Source(Tone(0.51));
  src->loop = true;
  src->Play();
  Run(1.25);
  EXPECT_TRUE(src->IsPlaying());
  // Two passes take 1.02 s, leaving 0.23 s. If each wrap restarted at 0, both passes would last 31
  // frames and the position would be 13 frames, about 0.217 s, outside the tolerance.
  EXPECT_NEAR(src->Time(), 1.25 - 2 * 0.51, 1e-3);
  // Turning the loop off lets the current pass finish.
  src->SetLoop(false);
  // The pass stands at 0.23 s, so 0.28 s remain. The two extra frames carry it safely over the
  // end.
  Run(0.51 - 0.23 + 2 * kDt);
  EXPECT_FALSE(src->IsPlaying());
}

TEST_F(AudioTest, PitchIsThePlaybackRate) {
  struct Case {
    float pitch;
    double run;
    bool playing;
  };
  // A 0.5 s clip lasts 0.25 s at pitch 2 and 1 s at pitch 0.5. At pitch 0 it never advances, so it
  // still counts as playing after 3 s.
  for (Case c : {Case{2.f, 0.25 + 2 * kDt, false}, Case{2.f, 0.25 - 2 * kDt, true}, Case{0.5f, 0.9, true},
                 Case{0.5f, 1.0 + 2 * kDt, false}, Case{0.f, 3.0, true}}) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " after " << c.run);
    AudioSource* src = Source(Tone(0.5));
    src->SetPitch(c.pitch);
    src->Play();
    Run(c.run);
    EXPECT_EQ(src->IsPlaying(), c.playing);
  }
}

TEST_F(AudioTest, SoundsRunOnRealTimeThroughAPausedGame) {
  AudioSource* src = Source(Tone(0.5));
  // Stops scaled game time. If sounds followed it, the position would still be 0 after the run
  // below.
  Time::SetTimeScale(0);
  src->Play();
  Run(0.25);
  EXPECT_NEAR(src->Time(), 0.25, 1e-3);
  Run(0.25 + 2 * kDt);
  EXPECT_FALSE(src->IsPlaying());
}

TEST_F(AudioTest, PlayOnAwakeStartsOnEachEnable) {
  AudioSource* idle = Source(Tone(1), /*playOnAwake=*/false);
  EXPECT_FALSE(idle->IsPlaying());

  // Left inactive, so that the flag alone, without a wake, can be seen to start nothing.
  AudioSource* src = Source(Tone(1), /*playOnAwake=*/true, /*activate=*/false);
  EXPECT_FALSE(src->IsPlaying());
  src->gameObject()->SetActive(true);
  EXPECT_TRUE(src->IsPlaying());
  // A reused effect object sounds again from the start when it comes back.
  Run(0.5);
  // Off and on again without a frame between. The position must be 0 and not the 0.5 s reached
  // before, so the sound was restarted and not resumed.
  src->gameObject()->SetActive(false);
  src->gameObject()->SetActive(true);
  EXPECT_TRUE(src->IsPlaying());
  EXPECT_FLOAT_EQ(src->Time(), 0);
}

// Four ways for a source to go out of use must each end both its looping main sound and its
// one-shot. The sounds would outlast the single frame that is run, so they cannot end by
// themselves here.
TEST_F(AudioTest, DisablingOrDeactivatingStopsEverything) {
  enum How { DisableComponent, DeactivateObject, DeactivateParent, DestroyObject };
  for (How how : {DisableComponent, DeactivateObject, DeactivateParent, DestroyObject}) {
    SCOPED_TRACE(how);
    AudioSource* src = Source(Tone(1));
    GameObject* parent = engine.ActiveScene()->CreateObject("parent");
    // Attached in all cases, so that switching off the parent alone reaches the source through the
    // hierarchy.
    src->transform()->SetParent(parent->transform());
    src->loop = true;
    src->Play();
    src->PlayOneShot(Tone(1, "shot"));
    ASSERT_TRUE(src->IsPlaying());
    switch (how) {
      case DisableComponent: src->SetEnabled(false); break;
      case DeactivateObject: src->gameObject()->SetActive(false); break;
      case DeactivateParent: parent->SetActive(false); break;
      case DestroyObject: Destroy(src->gameObject()); break;
    }
    // Gives the destruction a frame to take effect before the result is checked.
    Run(kDt);
    if (how == DestroyObject) {
      // The source may not be touched after its object is destroyed, so the system's count is
      // checked instead.
      EXPECT_EQ(AudioSystem::Of(engine).PlayingCount(), 0);
      continue;
    }
    EXPECT_FALSE(src->IsPlaying());
    // A disabled source refuses to start.
    src->Play();
    EXPECT_FALSE(src->IsPlaying());
  }
}

TEST_F(AudioTest, VolumeReachesThePlayingSoundAtOnce) {
  AudioSource* src = Source(Tone(2));
  src->Play();
  // The voice is kept across the changes below, which shows that they act on the sound already
  // playing and do not start another.
  AudioVoice* v = OnlyVoice();
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->Gain(), 1);
  src->SetVolume(0.25f);
  EXPECT_FLOAT_EQ(v->Gain(), 0.25f);
  src->SetMute(true);
  // Muting brings the gain to 0 without a change to the stored volume.
  EXPECT_FLOAT_EQ(v->Gain(), 0);
  src->SetMute(false);
  // Fields written directly reach the sound by the next frame.
  src->volume = 0.5f;
  src->pitch = 1.5f;
  Run(kDt);
  EXPECT_FLOAT_EQ(v->Gain(), 0.5f);
  EXPECT_FLOAT_EQ(v->Pitch(), 1.5f);
  // Out-of-range values are held to what a player can hear.
  src->SetVolume(7);
  // The setter limits the stored field itself, not just the gain of the voice.
  EXPECT_FLOAT_EQ(src->volume, 1);
  src->SetVolume(-1);
  EXPECT_FLOAT_EQ(v->Gain(), 0);
  src->SetPitch(std::nanf(""));
  // A value that is not a number falls back to normal speed, so it cannot spoil the playback
  // position.
  EXPECT_FLOAT_EQ(v->Pitch(), 1);
}

TEST_F(AudioTest, PauseHoldsThePosition) {
  AudioSource* src = Source(Tone(1));
  src->Play();
  Run(0.25);
  src->Pause();
  EXPECT_FALSE(src->IsPlaying());
  EXPECT_TRUE(src->IsPaused());
  // Longer than the whole clip, so a position that kept running would be noticed.
  Run(2);
  EXPECT_NEAR(src->Time(), 0.25, 1e-3);
  src->UnPause();
  EXPECT_TRUE(src->IsPlaying());
  // 43 frames on top of the 15 before the pause make 58 of the clip's 60. The 4 frames below pass
  // the end, so the time spent paused was not counted.
  Run(0.75 - 2 * kDt);
  EXPECT_TRUE(src->IsPlaying());
  Run(4 * kDt);
  EXPECT_FALSE(src->IsPlaying());
}

TEST_F(AudioTest, SetTimeSeeksOrSetsTheStart) {
  AudioSource* src = Source(Tone(1));
  src->SetTime(0.75f);  // while stopped: the next Play starts there
  EXPECT_FLOAT_EQ(src->Time(), 0.75f);
  src->Play();
  // From 0.75 s only 15 frames remain and 17 are run. Had Play started at 0, the clip would still
  // be sounding.
  Run(0.25 + 2 * kDt);
  EXPECT_FALSE(src->IsPlaying());

  // The start position set above serves one Play only; kept, it would end the sound before the 0.5
  // s below are over.
  src->Play();  // from the start again
  Run(0.5);
  src->SetTime(0.1f);
  EXPECT_NEAR(src->Time(), 0.1, 1e-5);
  // From 0.1 s this reaches about 0.967 s, just short of the end. Without the seek back from 0.5 s
  // the clip would have finished long before.
  Run(0.9 - 2 * kDt);
  EXPECT_TRUE(src->IsPlaying());
  src->SetTime(5);  // past the end: back to the start rather than an error
  EXPECT_FLOAT_EQ(src->Time(), 0);
}

TEST_F(AudioTest, OneShotsPlayOverTheMainSound) {
  AudioSource* src = Source(Tone(2, "engine"));
  src->loop = true;
  src->SetVolume(0.8f);
  src->Play();
  auto shot = Tone(0.25, "shot");
  src->PlayOneShot(shot, 0.5f);
  src->PlayOneShot(shot, 0.5f);
  EXPECT_EQ(src->clip->Name(), "engine");
  AudioSystem& sys = AudioSystem::Of(engine);
  // The looping main sound and two one-shots of the same clip, each with a voice of its own.
  EXPECT_EQ(sys.PlayingCount(), 3);
  int shots = 0;
  for (AudioVoice* v : sys.Voices()) {
    // Voices are told apart by their clip object, since both shots share one.
    if (v->Clip() != shot) continue;
    ++shots;
    // The one-shot's scale multiplies the source's volume: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(v->Gain(), 0.4f);
  }
  EXPECT_EQ(shots, 2);
  Run(0.25 + 2 * kDt);
  EXPECT_EQ(sys.PlayingCount(), 1);
  EXPECT_TRUE(src->IsPlaying());
  // Counts the starts of clips by name, so it stays at 2 after both shots have ended.
  EXPECT_EQ(sys.PlayCount("shot"), 2);

  // A one-shot alone keeps the source playing; Stop ends it too.
  src->Stop();
  src->PlayOneShot(shot);
  EXPECT_TRUE(src->IsPlaying());
  src->Stop();
  EXPECT_FALSE(src->IsPlaying());
  EXPECT_EQ(sys.PlayingCount(), 0);
}

// A null clip and a clip with no samples are both accepted and ignored. The closing frame shows
// that the system also steps on with such sources present.
TEST_F(AudioTest, EmptyOrMissingClipsDoNotPlay) {
  AudioSource* none = Source(nullptr);
  none->Play();
  none->PlayOneShot(nullptr);
  EXPECT_FALSE(none->IsPlaying());
  AudioSource* empty = Source(Tone(0));
  empty->Play();
  EXPECT_FALSE(empty->IsPlaying());
  Run(kDt);
}

TEST_F(AudioTest, SetClipStopsTheOldSound) {
  AudioSource* src = Source(Tone(1, "a"));
  src->Play();
  src->SetClip(Tone(1, "b"));
  EXPECT_FALSE(src->IsPlaying());
  src->Play();
  // Had the old sound been left behind there would be two voices, and the helper would return
  // null.
  EXPECT_EQ(OnlyVoice()->Clip()->Name(), "b");
}

TEST_F(AudioTest, ListenerVolume) {
  AudioSystem& sys = AudioSystem::Of(engine);
  // Repeated lookups must give the same system, or volumes and counts set through one would be
  // lost to the other.
  EXPECT_EQ(&sys, &AudioSystem::Of(engine));
  EXPECT_FLOAT_EQ(sys.ListenerVolume(), 1);
  sys.SetListenerVolume(0.3f);
  EXPECT_FLOAT_EQ(sys.ListenerVolume(), 0.3f);
  // Values outside 0 to 1 are held to the nearer limit.
  sys.SetListenerVolume(4);
  EXPECT_FLOAT_EQ(sys.ListenerVolume(), 1);
  sys.SetListenerVolume(-2);
  EXPECT_FLOAT_EQ(sys.ListenerVolume(), 0);
}

TEST_F(AudioTest, RunReportCountsPlayedSounds) {
  AudioSource* src = Source(Tone(0.2, "boing"));
  src->Play();
  // A second Play on a source that is already playing counts as another start, hence 2 in the
  // report.
  src->Play();
  nlohmann::json report = engine.BuildReport();
  ASSERT_TRUE(report.contains("audio")) << report.dump();
  EXPECT_EQ(report["audio"]["played"]["boing"], 2);
  EXPECT_EQ(report["audio"]["device"], false);
}

// The first part destroys an engine whose source is still playing. The second destroys the source
// while the sound system lives on, which must then let go of its voice.
TEST(AudioLifetime, SourcesAndSystemMayEndInEitherOrder) {
  {
    Engine e;
    e.SetScene(std::make_unique<Scene>("t"));
    auto* src = e.ActiveScene()->CreateObject("s")->AddComponent<AudioSource>();
    src->clip = Tone(1);
    src->Play();
    e.Frame(kDt);
  }  // the scene and its playing source go with the engine
  Engine e;
  e.SetScene(std::make_unique<Scene>("t"));
  auto* src = e.ActiveScene()->CreateObject("s")->AddComponent<AudioSource>();
  src->clip = Tone(1);
  src->Play();
  EXPECT_EQ(AudioSystem::Of(e).VoiceCount(), 1);
  Destroy(src);
  e.Frame(kDt);
  EXPECT_EQ(AudioSystem::Of(e).VoiceCount(), 0);
}

// ---- clips and files --------------------------------------------------------------------------

class ClipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    dir = fs::temp_directory_path() / ("ty_audio_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up cannot end the test
    // run.
    fs::remove_all(dir, ec);
  }
  // Writes a sine at half of full scale and returns its path. A frame is one sample for each
  // channel, so the buffer holds frames * channels values while the library is told the number of
  // frames.
  std::string WriteSound(const std::string& name, int format, int channels, int rate, int frames) {
    fs::path p = dir / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    // The path is returned even on failure; the expectation above has already marked the test as
    // failed.
    if (!f) return p.string();
    std::vector<float> s(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * float(std::sin(double(i) * 0.05));
    sf_writef_float(f, s.data(), frames);
    sf_close(f);
    return p.string();
  }
  std::string WriteBytes(const std::string& name, const std::string& bytes) {
    fs::path p = dir / name;
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the path is handed out.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path dir;
};

TEST_F(ClipFiles, DecodesWavAndOgg) {
  struct Case {
    const char* name;
    int format, channels, rate, frames;
  };
  for (Case c : {Case{"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025},
                 Case{"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 36000},
                 Case{"stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 33075},
                 Case{"quad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 8000, 4000}}) {
    SCOPED_TRACE(c.name);
    auto clip = AudioClip::Load(WriteSound(c.name, c.format, c.channels, c.rate, c.frames));
    EXPECT_TRUE(clip->LoadError().empty()) << clip->LoadError();
    // Stereo is kept. Other layouts, such as the four-channel case, come out as mono.
    EXPECT_EQ(clip->Channels(), c.channels == 2 ? 2 : 1);
    EXPECT_EQ(clip->SampleRate(), c.rate);
    EXPECT_NEAR(clip->Length(), double(c.frames) / c.rate, 1e-3);
    EXPECT_EQ(clip->Samples().size(), size_t(clip->Frames() * clip->Channels()));
    EXPECT_FALSE(clip->Streamed());
    // Written at half scale, whatever the file's sample format.
    int peak = 0;
    for (int16_t s : clip->Samples()) peak = std::max(peak, std::abs(int(s)));
    // Half of 32768 is 16384. The margin leaves room for lossy Vorbis coding and for mixing
    // channels together.
    EXPECT_NEAR(peak, 16384, 1500);
  }
}

TEST_F(ClipFiles, FloatSamplesBeyondFullScaleClipRatherThanWrap) {
  fs::path p = dir / "loud.wav";
  SF_INFO info{};
  info.samplerate = 8000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr);
  float loud[] = {1.5f, -1.5f, 0.5f};
  sf_writef_float(f, loud, 3);
  sf_close(f);
  auto clip = AudioClip::Load(p.string());
  ASSERT_EQ(clip->Samples().size(), 3u);
  // 1.5 of full scale would be 49152, which wrapped to 16 bits becomes -16384. The check for a
  // large value of the right sign rules that out.
  EXPECT_GT(clip->Samples()[0], 32000);
  EXPECT_LT(clip->Samples()[1], -32000);
}

TEST_F(ClipFiles, UnreadableFilesGiveASilentClipAndAnErrorLine) {
  // A folder with a sound's name exists but cannot be read as a file.
  fs::create_directories(dir / "folder.wav");
  struct Case {
    const char* what;
    std::string path;
  };
  // The cut header is built with an explicit length of 16, because it contains zero bytes that
  // would otherwise end the string early.
  const Case cases[] = {
      {"missing", (dir / "missing.wav").string()},
      {"empty", WriteBytes("empty.wav", "")},
      {"garbage", WriteBytes("garbage.ogg", std::string(2000, '\x5a'))},
      {"cut header", WriteBytes("cut.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16))},
      {"folder", (dir / "folder.wav").string()},
      {"no name", "@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Log::ClearErrors();
    auto clip = AudioClip::Load(c.path);
    // A failed load gives an empty clip and not null, so callers can use the result without a
    // check.
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(clip->Empty());
    EXPECT_FLOAT_EQ(clip->Length(), 0);
    EXPECT_FALSE(clip->LoadError().empty());
    ASSERT_EQ(Log::Errors().size(), 1u);
    EXPECT_NE(Log::Errors()[0].find("cannot read sound"), std::string::npos) << Log::Errors()[0];
    // Asked again, it is the same silent clip and no second report.
    EXPECT_EQ(AudioClip::Load(c.path), clip);
    // The failed result is remembered under its path, so the file is not tried and reported again.
    EXPECT_EQ(Log::Errors().size(), 1u);
  }
  Log::ClearErrors();
}

TEST_F(ClipFiles, OneClipPerFileWhicheverWayItIsNamed) {
  // Comparing the pointers shows that all four spellings lead to one shared clip: with the "@"
  // mark, without it, through "..", and as a full path.
  auto a = AudioClip::Load("@sounds/jump.wav");
  EXPECT_EQ(AudioClip::Load("sounds/jump.wav"), a);
  EXPECT_EQ(AudioClip::Load("sounds/../sounds/jump.wav"), a);
  EXPECT_EQ(AudioClip::Load(std::string(TY_CONTENT_DIR) + "/sounds/jump.wav"), a);
  EXPECT_EQ(a->Name(), "jump");
  // The stored path is in one form, relative to the content folder and without the mark.
  EXPECT_EQ(a->Path(), "sounds/jump.wav");
}

// A long file decodes only its head at load; the reader gives the rest from the file, the same
// frames whether read on in order or sought to (compressed files seek inexactly in the library).
TEST_F(ClipFiles, LongFilesStreamTheSameFramesFromAnyPoint) {
  for (auto [name, format, channels, rate] : {std::tuple{"long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000},
                                              std::tuple{"long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100}}) {
    SCOPED_TRACE(name);
    // 10.5 s, which gives 84000 frames for the WAV file and 463050 for the Ogg one.
    const int64_t frames = int64_t(10.5 * rate);
    auto clip = AudioClip::Load(WriteSound(name, format, channels, rate, int(frames)));
    ASSERT_TRUE(clip->LoadError().empty()) << clip->LoadError();
    EXPECT_TRUE(clip->Streamed());
    EXPECT_EQ(clip->Frames(), frames);
    // The decoded head is one second long, so it has as many frames as the sample rate.
    EXPECT_EQ(clip->HeadFrames(), rate);
    EXPECT_EQ(clip->Samples().size(), size_t(rate * channels));

    ClipReader inOrder(clip);
    // The whole clip, read once in order, is the reference that the parts read after seeking are
    // compared with.
    std::vector<int16_t> all(size_t(frames + 10) * size_t(channels));
    int64_t got = 0;
    // Read returns the number of frames delivered, and 0 at the end stops the loop. The offset is
    // multiplied by the channels because the samples are interleaved.
    for (int64_t n; (n = inOrder.Read(all.data() + got * channels, 1000)) > 0;) got += n;
    EXPECT_EQ(got, frames);
    // The frames in the head and those the reader delivers must agree, or the change from one to
    // the other would be heard.
    EXPECT_TRUE(std::equal(clip->Samples().begin(), clip->Samples().end(), all.begin()));
    int peak = 0;
    for (int64_t i = 0; i < frames * channels; ++i) peak = std::max(peak, std::abs(int(all[size_t(i)])));
    EXPECT_NEAR(peak, 16384, 1500);
    // Back from the end, from within the head, far forward, over the head's seam, a little forward.
    for (int64_t at :
         {int64_t(5 * rate + 17), int64_t(100), int64_t(9 * rate + 3), int64_t(rate - 10), int64_t(rate + 5900)}) {
      SCOPED_TRACE(at);
      // Starting 10 frames before the head's end, one read of 3000 takes frames from both the head
      // and the file. It ends 2990 past the seam, and the next seek goes on only 2910 frames from
      // there.
      inOrder.Seek(at);
      std::vector<int16_t> part(size_t(3000 * channels));
      ASSERT_EQ(inOrder.Read(part.data(), 3000), 3000);
      EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + at * channels));
    }
  }
}

// The music's way on a real output (a loopback device, mixed on demand): a long looping clip plays
// on past its decoded head and through its start again, heard all along; its volume acts on it; let
// off its loop it plays out its end and stops.
TEST_F(ClipFiles, StreamedLoopPlaysPastItsHeadAndWraps) {
  const int rate = 8000;
  const double length = 10.5;
  Log::ClearErrors();
  Engine engine;
  engine.SetScene(std::make_unique<Scene>("t"));
  // The output runs at the clip's own rate, so frames rendered divided by the rate is also the
  // position in the clip.
  AudioSystem* audio = engine.AddSystem<AudioSystem>(&engine, AudioSystem::LoopbackOutput{rate});
  if (!audio->HasDevice()) GTEST_SKIP() << "no loopback output here";
  auto clip = AudioClip::Load(WriteSound("music.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, int(length * rate)));
  ASSERT_TRUE(clip->Streamed());
  auto* src = engine.ActiveScene()->CreateObject("music")->AddComponent<AudioSource>();
  src->clip = clip;
  src->loop = true;
  src->volume = 0.5f;
  src->Play();

  // 0.02 s at 8000 frames a second. The engine's step and the rendered amount must match, or the
  // position would drift from what is heard.
  constexpr int kStep = 160;  // one 0.02 s frame of output
  int64_t rendered = 0;
  double drift = 0;  // the most the position was off what had been heard
  std::vector<int16_t> out(kStep * 2);
  // Plays `seconds`; the quietest 0.1 s window's RMS over the left channel.
  auto play = [&](double seconds, bool follows = true) {
    double quietest = 1e9, sum = 0;
    int inWindow = 0;
    for (long i = std::lround(seconds / 0.02); i > 0; --i) {
      engine.Frame(0.02);
      EXPECT_TRUE(audio->RenderLoopback(out.data(), kStep));
      rendered += kStep;
      for (int f = 0; f < kStep; ++f) sum += double(out[size_t(f) * 2]) * out[size_t(f) * 2];
      // Five steps of 0.02 s make one window of 0.1 s, or 800 frames.
      if (++inWindow == 5) {
        quietest = std::min(quietest, std::sqrt(sum / (5 * kStep)));
        sum = 0;
        inWindow = 0;
      }
      // The position follows what was heard, wrapping at the clip's end.
      const double heard = std::fmod(double(rendered) / rate, length);
      // Positions near the loop point are skipped: 10.49 s against 0.01 s is a tiny difference in
      // sound but looks like almost the whole clip. The last call turns the check off, since a
      // stopped source no longer follows the output.
      if (follows && heard > 0.1 && heard < length - 0.1) drift = std::max(drift, std::abs(src->Time() - heard));
    }
    return quietest;
  };
  // 13.5 s takes the clip through its end and 3 s into the next pass, which is again past the
  // one-second head. A silent window would read 0.
  EXPECT_GT(play(length + 3), 1500);  // past the head, the seam and the wrap, never a gap
  EXPECT_TRUE(src->IsPlaying());
  src->SetVolume(0);
  // This stretch is not measured, so the volume change has time to reach the output.
  play(0.1);
  EXPECT_LT(play(1), 1);
  src->SetVolume(0.5f);
  src->SetLoop(false);
  // 14.6 s have been rendered by now, which is 4.1 s into the second pass, so 6.4 s are left.
  const double left = length - std::fmod(double(rendered) / rate, length);
  // Stops 0.3 s short of the end, so that all measured windows should hold sound. The 0.6 s that
  // follow then cross the end, where the source must stop.
  EXPECT_GT(play(left - 0.3), 1500);
  play(0.6, false);
  EXPECT_FALSE(src->IsPlaying());
  EXPECT_LT(drift, 0.05);
  EXPECT_TRUE(Log::Errors().empty());
}

// The generator's clips, as the game expects them: short mono 44.1 kHz of the intended length.
TEST(GeneratedSounds, AreThereWithTheirLengths) {
  const std::pair<const char*, double> clips[] = {
      {"jump", 0.28},          {"explosion", 1.8},        {"comic", 0.9},          {"impact", 0.4},
      {"cannon_shot", 1.3},    {"rifle_shot", 0.6},       {"click", 0.1},          {"notification", 0.9},
      {"success", 1.5},        {"jetpack_ignition", 0.7}, {"jetpack_thrust", 1.0}, {"jetpack_off", 0.6},
      {"propeller_loop", 1.0}, {"car_engine_loop", 1.0},  {"slowmo_start", 2.2},   {"slowmo_stop", 0.8},
      {"ball_hit", 0.3},       {"pickup", 0.3},           {"equip", 0.4},
  };
  Log::ClearErrors();
  for (auto [name, length] : clips) {
    SCOPED_TRACE(name);
    auto clip = AudioClip::Load(std::string("@sounds/") + name + ".wav");
    EXPECT_TRUE(clip->LoadError().empty()) << clip->LoadError();
    EXPECT_EQ(clip->Name(), name);
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_EQ(clip->SampleRate(), 44100);
    // At 44100 samples a second the tolerance is about 4 samples.
    EXPECT_NEAR(clip->Length(), length, 1e-4);
    // Not silent, and not clipped flat.
    int peak = 0;
    for (int16_t s : clip->Samples()) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 8000);
    // A peak at the largest 16-bit value would point to samples cut off at full scale.
    EXPECT_LT(peak, 32767);
  }
  EXPECT_TRUE(Log::Errors().empty());
}

// A loop must run from its last sample into its first without a click.
TEST(GeneratedSounds, LoopsJoinSmoothly) {
  for (const char* name : {"jetpack_thrust", "propeller_loop", "car_engine_loop"}) {
    SCOPED_TRACE(name);
    auto clip = AudioClip::Load(std::string("sounds/") + name + ".wav");
    const auto& s = clip->Samples();
    ASSERT_GT(s.size(), 100u);
    double meanStep = 0;
    for (size_t i = 1; i < s.size(); ++i) meanStep += std::abs(s[i] - s[i - 1]);
    meanStep /= double(s.size() - 1);
    // The jump from the last sample to the first is held against the clip's usual step between
    // neighbours. Scaling by the mean suits loud and quiet clips alike, and the 1 keeps the limit
    // above zero.
    EXPECT_LT(std::abs(s.front() - s.back()), 4 * meanStep + 1);
  }
}

// ---- level content ----------------------------------------------------------------------------

TEST_F(AudioTest, FieldsReadFromLevelContent) {
  const TypeInfo& t = AudioSource::StaticType();
  // Level files refer to these members by name, so a renamed field would silently stop matching
  // them.
  for (const char* f : {"clip", "volume", "pitch", "loop", "playOnAwake", "mute"})
    EXPECT_NE(t.FindField(f), nullptr) << f;
  EXPECT_NE(t.FindMethod("Play"), nullptr);

  // Kept inactive, so the fields read below are complete before playOnAwake is acted on.
  AudioSource* src = Source(nullptr, false, false);
  EXPECT_FLOAT_EQ(src->volume, 1);
  EXPECT_FLOAT_EQ(src->pitch, 1);
  EXPECT_FALSE(src->loop);
  EXPECT_FALSE(src->mute);
  // Checked on a new component because the helper has overwritten this flag on `src`.
  EXPECT_TRUE(AudioSource().playOnAwake);

  LoadContext ctx;
  ReadFields(src, t,
             {{"clip", "@sounds/jump.wav"},
              {"volume", 0.3},
              {"pitch", 1.5},
              {"loop", true},
              {"mute", true},
              {"playOnAwake", true}},
             ctx);
  // Work put off during reading is carried out here, so errors and the clip are looked at only
  // afterwards.
  ctx.RunDeferred();
  EXPECT_TRUE(ctx.errors.empty()) << ctx.errors.front();
  ASSERT_NE(src->clip, nullptr);
  EXPECT_EQ(src->clip->Name(), "jump");
  EXPECT_FLOAT_EQ(src->volume, 0.3f);
  EXPECT_FLOAT_EQ(src->pitch, 1.5f);
  EXPECT_TRUE(src->loop && src->mute);

  // Waking starts the sound from the loaded playOnAwake value, with no call to Play.
  src->gameObject()->SetActive(true);
  EXPECT_TRUE(src->IsPlaying());
  EXPECT_FLOAT_EQ(OnlyVoice()->Gain(), 0);  // muted

  SaveContext save;
  json out = WriteFields(src, t, save);
  // The clip is saved as its content path with the "@" mark, the form it was read from, so saving
  // and loading again names the same file.
  EXPECT_EQ(out["clip"], "@sounds/jump.wav");
  EXPECT_TRUE(InvokeByName(src, "Stop"));
  EXPECT_FALSE(src->IsPlaying());
}

TEST_F(AudioTest, BadClipFieldsAreFaultsOfTheContent) {
  for (json bad : {json(42), json("@sounds/no_such_sound.wav"), json::array({"a"})}) {
    SCOPED_TRACE(bad.dump());
    AudioSource* src = Source(nullptr);
    LoadContext ctx;
    ReadFields(src, AudioSource::StaticType(), {{"clip", bad}}, ctx);
    ctx.RunDeferred();
    EXPECT_EQ(ctx.errors.size(), 1u);
    // Both outcomes are accepted: a value of the wrong kind may leave no clip at all, while a
    // missing file may give the silent clip that Load returns.
    EXPECT_TRUE(src->clip == nullptr || src->clip->Empty());
  }
  Log::ClearErrors();
  LoadContext ctx;
  AudioSource* src = Source(nullptr);
  // A clip can also be named by an object with an "asset" entry, here without the "@" mark.
  ReadFields(src, AudioSource::StaticType(), {{"clip", {{"asset", "sounds/click.wav"}}}}, ctx);
  EXPECT_TRUE(ctx.errors.empty());
  EXPECT_EQ(src->clip->Name(), "click");
  // An explicit null clears the clip just set, unlike a field that is not mentioned.
  ReadFields(src, AudioSource::StaticType(), {{"clip", nullptr}}, ctx);
  EXPECT_EQ(src->clip, nullptr);
}

}  // namespace
}  // namespace ty
