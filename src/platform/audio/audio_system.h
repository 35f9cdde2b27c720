#pragma once
// The sound system: the output device, the listener volume and every voice that plays.
//
// Sounds are plain 2D (no positions). Playback runs on real time, so sounds go on while the game is
// paused (time scale 0). With no device (a headless engine, or a machine without sound output) all
// state is kept the same way: a playing voice advances by the real frame time times its pitch and
// stops at its clip's end unless it loops. With a device, the device's own position and end are read.
// A streamed clip plays from a short queue of device buffers that the frame update tops up from the
// clip's reader, wrapping to the start itself when it loops.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"

namespace ty {

class AudioSystem;
class AudioSource;
class AudioVoice;

// Told of every sound the game starts (one watch at a time: the instant replay's recorder).
class VoiceWatch {
 public:
  virtual void Started(const AudioVoice& voice) = 0;

 protected:
  ~VoiceWatch() = default;
};

// One sound being played from one clip. Owned by whoever plays it (an AudioSource); registered with
// the system, which advances it every frame. Either side may go first.
class AudioVoice {
 public:
  explicit AudioVoice(AudioSystem* system);
  ~AudioVoice();
  AudioVoice(const AudioVoice&) = delete;
  AudioVoice& operator=(const AudioVoice&) = delete;

  // Starts (or restarts) `clip` at `from` seconds. An empty clip does not play.
  void Play(std::shared_ptr<AudioClip> clip, double from = 0);
  void Stop();    // back to the start
  void Pause();   // keeps the position
  void Resume();  // after Pause
  bool Playing() const { return state_ == State::Playing; }
  bool Paused() const { return state_ == State::Paused; }
  double Position() const;
  void SetPosition(double seconds);

  void SetGain(float g);   // 0..1
  void SetPitch(float p);  // playback rate, 0..3
  void SetLoop(bool l);
  float Gain() const { return gain_; }
  float Pitch() const { return pitch_; }
  bool Loop() const { return loop_; }
  const std::shared_ptr<AudioClip>& Clip() const { return clip_; }

  // The source whose fields this voice follows every frame (volume * scale, pitch, and loop if main).
  AudioSource* owner = nullptr;
  float scale = 1;
  bool followsLoop = false;
  // A sound played again (by a replay): not counted, not watched, never suspended.
  bool echo = false;

 private:
  friend class AudioSystem;
  enum class State { Stopped, Playing, Paused };
  struct Stream;
  void Advance(double realDt);
  bool suspended_ = false;  // paused by AudioSystem::Suspend
  void ReleaseDeviceSource();
  void StartStream();
  void QueueMore();
  void Refill();
  double StreamPosition() const;
  void ReleaseStream();
  AudioSystem* system_;
  std::shared_ptr<AudioClip> clip_;
  State state_ = State::Stopped;
  double pos_ = 0;
  float gain_ = 1, pitch_ = 1;
  bool loop_ = false;
  unsigned source_ = 0;     // device source while playing on a device; 0 when kept by us alone
  bool streaming_ = false;  // source_ plays from stream_'s queue
  std::unique_ptr<Stream> stream_;
};

class AudioSystem final : public System {
 public:
  // Opens the default output device unless the engine is headless or there is none.
  // `engine` defaults to the engine of this thread.
  explicit AudioSystem(Engine* engine = nullptr);
  // Mixes into memory instead of a sound card, only when RenderLoopback asks (tests listen to it).
  struct LoopbackOutput {
    int rate = 44100;
  };
  AudioSystem(Engine* engine, LoopbackOutput out);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The engine's sound system, added on first use.
  static AudioSystem& Of(Engine& e);

  const char* Name() const override { return "audio"; }
  void BeginFrame() override;
  void EndFrame() override;
  void Report(nlohmann::json& out) override;

  bool HasDevice() const { return device_ != nullptr; }
  // The next `frames` stereo frames of a loopback output into `out`; false without one.
  bool RenderLoopback(int16_t* out, int frames);
  // Holds every sound of the game where it is (a replay plays over a world standing still), and
  // lets them go on from there. Streamed clips (the music) and echoes play on.
  void Suspend();
  void Unsuspend();
  bool Suspended() const { return suspended_; }
  VoiceWatch* watch = nullptr;
  // The global volume over every sound, 0..1.
  void SetListenerVolume(float v);
  float ListenerVolume() const { return listenerVolume_; }

  const std::vector<AudioVoice*>& Voices() const { return voices_; }
  int VoiceCount() const { return int(voices_.size()); }
  int PlayingCount() const;
  // How many times a clip of that name has been started (for run reports and scenario checks).
  int PlayCount(std::string_view clipName) const;
  // Makes room to count a clip that may first play in the middle of the game (a pooled effect's),
  // so that its first start allocates nothing. It is not reported until it has played.
  void ExpectPlays(const AudioClip& clip);

 private:
  friend class AudioVoice;
  void Register(AudioVoice* v) { voices_.push_back(v); }
  void Unregister(AudioVoice* v);
  void NoteStarted(const AudioClip& c);
  unsigned AcquireSource();
  void ReturnSource(unsigned s);
  unsigned BufferFor(const std::shared_ptr<AudioClip>& clip);
  bool Start(void* device, const int* attributes);

  Engine* engine_;
  void* device_ = nullptr;          // ALCdevice
  void* context_ = nullptr;         // ALCcontext
  void* renderLoopback_ = nullptr;  // alcRenderSamplesSOFT on a loopback device
  float listenerVolume_ = 1;
  bool suspended_ = false;
  std::vector<AudioVoice*> voices_;
  std::vector<unsigned> freeSources_;
  int liveSources_ = 0;
  bool sourcesExhausted_ = false;
  struct DeviceBuffer {
    std::weak_ptr<AudioClip> clip;
    unsigned buffer = 0;
  };
  std::unordered_map<uint64_t, DeviceBuffer> buffers_;
  std::map<std::string, int, std::less<>> started_;
};

}  // namespace ty
