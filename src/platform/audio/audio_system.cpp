/*
 * Plays clips through OpenAL and keeps time for them when there is no device or no free source.
 * Voices register with the system, borrow a device source from its pool while they sound and give
 * it back when they stop. Short clips share one device buffer per clip, held by the system;
 * streamed clips fill a small ring of buffers owned by the voice. BeginFrame must run each frame,
 * as it copies the owner's fields to its voices, refills streams and notices sounds that have
 * ended. EndFrame then frees buffers whose clips are gone.
 */
#include "platform/audio/audio_system.h"

#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)  // OpenAL Soft's; the browser's OpenAL has no loopback device
#include <AL/alext.h>
#define TY_AL_LOOPBACK 1
#endif
#ifdef __EMSCRIPTEN__
extern "C" void ty_web_audio_started();  // web/library.js: sound starts on the player's first touch
#endif

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/core/log.h"

namespace ty {
namespace {
constexpr float kMaxPitch = 3.f;
ALCdevice* Dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Ctx(void* p) { return static_cast<ALCcontext*>(p); }
ALenum FormatOf(const AudioClip& c) { return c.Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }
}  // namespace

// A streamed clip's queue: kBuffers pieces of a quarter second, so the clip's first second (decoded
// at load) starts it without touching the file and a frame can stall for most of a second unheard.
struct AudioVoice::Stream {
  static constexpr int kBuffers = 4;
  // The initialisers of chunk and pcm read `reader`, so it must stay declared before them. At
  // 44100 Hz a chunk is 11025 frames; the minimum of 1 keeps a rate below 4 from giving empty
  // chunks.
  explicit Stream(std::shared_ptr<const AudioClip> c)
      : reader(std::move(c)),
        chunk(std::max<int64_t>(1, int64_t(AudioClip::kStreamHeadSeconds * reader.Clip()->SampleRate()) / kBuffers)),
        pcm(size_t(chunk) * size_t(reader.Clip()->Channels())) {}
  ClipReader reader;
  int64_t chunk;
  std::vector<int16_t> pcm;
  ALuint buffers[kBuffers] = {};
  // The queued pieces, oldest first (a ring): the clip frame each begins at and how many it holds.
  struct Piece {
    int64_t start = 0, frames = 0;
  };
  // The next free slot is (first + count) % kBuffers: with first 3 and count 2 it is slot 1.
  // Between calls, count and spareCount add up to kBuffers.
  Piece queue[kBuffers];
  int first = 0, count = 0;
  ALuint spare[kBuffers] = {};  // buffers not queued
  int spareCount = 0;
  bool ended = false;  // the clip's end is queued and it does not loop
};

// ---- voice ------------------------------------------------------------------------------------

AudioVoice::AudioVoice(AudioSystem* system) : system_(system) {
  if (system_) system_->Register(this);
}

// The source goes first because OpenAL refuses to delete a buffer that a source still holds. A
// system destroyed earlier has already released both and set system_ to null.
AudioVoice::~AudioVoice() {
  if (!system_) return;
  ReleaseDeviceSource();
  ReleaseStream();
  system_->Unregister(this);
}

void AudioVoice::Play(std::shared_ptr<AudioClip> clip, double from) {
  clip_ = std::move(clip);
  if (!clip_ || clip_->Empty()) {
    Stop();
    return;
  }
  double len = clip_->Length();
  pos_ = from > 0 && from < len ? from : 0;
  // The state is set before any device work, so a voice that gets no source still counts as
  // playing and Advance moves it along by the clock.
  state_ = State::Playing;
  // A new start drops the mark left by Suspend; otherwise Unsuspend could resume this sound after
  // its owner had paused it.
  suspended_ = false;
  if (!system_) return;
  if (!echo) {
    system_->NoteStarted(*clip_);
    if (system_->watch && !clip_->Streamed()) system_->watch->Started(*this);
  }
  if (!system_->HasDevice()) return;
  if (!source_) source_ = system_->AcquireSource();
  if (!source_) return;  // out of device sources: kept by us alone, silent
  if (clip_->Streamed()) {
    StartStream();
    return;
  }
  unsigned buffer = system_->BufferFor(clip_);
  // Giving the source back leaves the voice playing silently, timed by Advance, so it still comes
  // to its end.
  if (!buffer) {
    ReleaseDeviceSource();
    return;
  }
  // OpenAL accepts a change of buffer only on a source that is not playing or paused. Setting the
  // new buffer also detaches any stream queue, which is why ReleaseStream comes after it.
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, ALint(buffer));
  streaming_ = false;
  ReleaseStream();
  alSourcef(source_, AL_GAIN, gain_);
  alSourcef(source_, AL_PITCH, pitch_);
  alSourcei(source_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
  alSourcef(source_, AL_SEC_OFFSET, float(pos_));
  alSourcePlay(source_);
}

// The clip and its stream object are kept, so playing the same streamed clip again reuses the open
// reader and buffers.
void AudioVoice::Stop() {
  state_ = State::Stopped;
  pos_ = 0;
  ReleaseDeviceSource();
}

void AudioVoice::Pause() {
  if (state_ != State::Playing) return;
  if (source_) {
    alSourcePause(source_);
    pos_ = Position();
  }
  state_ = State::Paused;
}

void AudioVoice::Resume() {
  if (state_ != State::Paused) return;
  state_ = State::Playing;
  if (source_) alSourcePlay(source_);
}

// A stream's position is worked out from its queue, a source with a whole clip is asked directly,
// and a voice without a source answers with the pos_ that Advance keeps.
double AudioVoice::Position() const {
  if (streaming_ && state_ != State::Stopped) return StreamPosition();
  if (source_ && state_ != State::Stopped) {
    ALfloat s = 0;
    alGetSourcef(source_, AL_SEC_OFFSET, &s);
    return s;
  }
  return pos_;
}

void AudioVoice::SetPosition(double seconds) {
  double len = clip_ ? clip_->Length() : 0;
  pos_ = seconds > 0 && seconds < len ? seconds : 0;
  // Pieces already queued belong to the old place, so the stream is queued afresh; a paused voice
  // stays paused.
  if (streaming_) StartStream();
  else if (source_) alSourcef(source_, AL_SEC_OFFSET, float(pos_));
}

void AudioVoice::SetGain(float g) {
  g = std::isfinite(g) ? std::clamp(g, 0.f, 1.f) : 0.f;
  // BeginFrame calls this every frame for owned voices, so an unchanged gain costs no device call.
  if (g == gain_) return;
  gain_ = g;
  if (source_) alSourcef(source_, AL_GAIN, gain_);
}

void AudioVoice::SetPitch(float p) {
  p = std::isfinite(p) ? std::clamp(p, 0.f, kMaxPitch) : 1.f;
  if (p == pitch_) return;
  pitch_ = p;
  if (source_) alSourcef(source_, AL_PITCH, pitch_);
}

void AudioVoice::SetLoop(bool l) {
  if (l == loop_) return;
  loop_ = l;
  if (streaming_) {
    // `ended` stops QueueMore from reading on, so it must be cleared for a loop switched on near
    // the clip's end.
    if (loop_) stream_->ended = false;  // the next top-up wraps to the start
  } else if (source_) {
    alSourcei(source_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
  }
}

void AudioVoice::Advance(double realDt) {
  if (state_ != State::Playing) return;
  if (streaming_) {
    Refill();
    return;
  }
  if (source_) {
    ALint st = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &st);
    // A source looping a whole clip does not stop by itself, so this state means the sound has
    // played out. Stop then frees the source for other voices.
    if (st == AL_STOPPED) Stop();
    return;
  }
  double len = clip_ ? clip_->Length() : 0;
  if (len <= 0) {
    Stop();
    return;
  }
  // Without a source the clock does the playing: 0.02 s at pitch 1.5 moves the position by 0.03 s.
  // A looping clip of 2 s that reaches 2.3 goes on from 0.3, keeping the overshoot.
  pos_ += realDt * pitch_;
  if (pos_ < len) return;
  if (loop_) pos_ = std::fmod(pos_, len);
  else Stop();
}

void AudioVoice::ReleaseDeviceSource() {
  streaming_ = false;
  if (!source_) return;
  if (system_) system_->ReturnSource(source_);
  source_ = 0;
}

// Queues the clip from pos_ afresh on source_; plays at once unless paused.
void AudioVoice::StartStream() {
  // Stopping and then setting buffer 0 empties the queue. The stream's buffers must be off the
  // source before they are deleted or filled again.
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  if (!stream_ || stream_->reader.Clip() != clip_) {
    ReleaseStream();
    stream_ = std::make_unique<Stream>(clip_);
    // alGetError returns a stored error until it is read, so an old one is cleared here to keep it
    // from being blamed on alGenBuffers.
    alGetError();
    alGenBuffers(Stream::kBuffers, stream_->buffers);
    if (alGetError() != AL_NO_ERROR) {
      Log::Error("audio: no device buffers for sound \"{}\"; it plays silent", clip_->Name());
      // The failed call created no buffers, so the stream is dropped without deleting any.
      stream_.reset();
      ReleaseDeviceSource();
      return;
    }
  }
  Stream& s = *stream_;
  s.first = s.count = 0;
  s.spareCount = Stream::kBuffers;
  std::copy_n(s.buffers, Stream::kBuffers, s.spare);
  s.ended = false;
  s.reader.Seek(int64_t(pos_ * clip_->SampleRate()));
  streaming_ = true;
  alSourcef(source_, AL_GAIN, gain_);
  alSourcef(source_, AL_PITCH, pitch_);
  alSourcei(source_, AL_LOOPING, AL_FALSE);  // the queue wraps itself
  QueueMore();
  if (state_ == State::Playing) alSourcePlay(source_);
}

void AudioVoice::QueueMore() {
  Stream& s = *stream_;
  const AudioClip& c = *clip_;
  while (s.spareCount > 0 && !s.ended) {
    const int64_t start = s.reader.Tell();
    const int64_t n = s.reader.Read(s.pcm.data(), s.chunk);
    if (n == 0) {
      // Reading nothing at frame 0 means there is nothing to loop over; without the `start != 0`
      // test this would seek and retry forever. At the end of a looping clip, start is past 0, so
      // reading wraps to the beginning.
      if (loop_ && start != 0) {
        s.reader.Seek(0);
        continue;
      }
      s.ended = true;
      break;
    }
    ALuint b = s.spare[--s.spareCount];
    // OpenAL copies the samples, so pcm can be reused for the next piece. The clip's last piece
    // may be shorter than a chunk, hence the size from n.
    alBufferData(b, FormatOf(c), s.pcm.data(), ALsizei(n * c.Channels() * int64_t(sizeof(int16_t))), c.SampleRate());
    alSourceQueueBuffers(source_, 1, &b);
    s.queue[(s.first + s.count) % Stream::kBuffers] = {start, n};
    ++s.count;
  }
}

// Every frame: the pieces played go back to the file's next part; a queue that ran dry in a long
// stall starts again where it is, one that played out its end stops.
void AudioVoice::Refill() {
  Stream& s = *stream_;
  ALint played = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &played);
  // OpenAL hands buffers back in the order they were queued, so dropping the ring's first entry
  // each time keeps both in step.
  for (; played > 0 && s.count > 0; --played) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source_, 1, &b);
    s.spare[s.spareCount++] = b;
    s.first = (s.first + 1) % Stream::kBuffers;
    --s.count;
  }
  // Topping up comes before the state check: a source that ran dry then has new pieces to play,
  // and a count of 0 really means the end.
  QueueMore();
  ALint st = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &st);
  if (st != AL_STOPPED) return;
  if (s.count > 0) alSourcePlay(source_);
  else Stop();
}

double AudioVoice::StreamPosition() const {
  const Stream& s = *stream_;
  ALint at = 0;
  alGetSourcei(source_, AL_SAMPLE_OFFSET, &at);
  // The offset counts from the start of the queue, not of the clip. With pieces {500000, 4000} and
  // {0, 11025} after a loop, offset 5000 passes the first 4000 and lands on clip frame 1000.
  int64_t off = at;
  const double rate = clip_->SampleRate();
  for (int i = 0; i < s.count; ++i) {
    const Stream::Piece& p = s.queue[(s.first + i) % Stream::kBuffers];
    if (off < p.frames) return double(p.start + off) / rate;
    off -= p.frames;
  }
  if (s.count == 0) return pos_;
  const Stream::Piece& last = s.queue[(s.first + s.count - 1) % Stream::kBuffers];
  return double(last.start + last.frames) / rate;
}

// The stream's device buffers, once no source holds them.
void AudioVoice::ReleaseStream() {
  if (!stream_) return;
  alDeleteBuffers(Stream::kBuffers, stream_->buffers);
  stream_.reset();
}

// ---- system -----------------------------------------------------------------------------------

AudioSystem::AudioSystem(Engine* engine) : engine_(engine ? engine : Engine::Current()) {
  // A headless run opens no device; its voices are still registered and timed.
  if (!engine_ || engine_->headless) return;
  ALCdevice* dev = alcOpenDevice(nullptr);
  if (!dev) {
    Log::Info("audio: no sound output device; sounds run silent");
    return;
  }
  if (!Start(dev, nullptr)) return;
#ifdef __EMSCRIPTEN__
  ty_web_audio_started();
#endif
  const ALCchar* name = alcGetString(dev, ALC_DEVICE_SPECIFIER);
  Log::Info("audio: output on \"{}\"", name ? name : "default device");
}

AudioSystem::AudioSystem(Engine* engine, LoopbackOutput out) : engine_(engine ? engine : Engine::Current()) {
#ifdef TY_AL_LOOPBACK
  // The loopback calls are an OpenAL Soft extension, so they are looked up by name at run time and
  // may be absent.
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* dev = open && render ? open(nullptr) : nullptr;
  if (!dev) {
    Log::Info("audio: no loopback output; sounds run silent");
    return;
  }
  const ALCint attributes[] = {
      ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY, out.rate, 0};
  // The render function is stored only after a successful start, as RenderLoopback takes it as the
  // sign that device_ is usable.
  if (Start(dev, attributes)) renderLoopback_ = reinterpret_cast<void*>(render);
#else
  (void)out;
  Log::Info("audio: no loopback output; sounds run silent");
#endif
}

// Takes over the device: on failure it is closed here and the caller must not touch it again. The
// members are set only once the context is current. Null attributes ask for the defaults.
bool AudioSystem::Start(void* device, const int* attributes) {
  ALCdevice* dev = Dev(device);
  ALCcontext* ctx = alcCreateContext(dev, attributes);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    Log::Info("audio: the sound device would not start; sounds run silent");
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    return false;
  }
  device_ = dev;
  context_ = ctx;
  alListenerf(AL_GAIN, listenerVolume_);
  return true;
}

bool AudioSystem::RenderLoopback(int16_t* out, int frames) {
  if (!renderLoopback_ || frames <= 0) return false;
#ifdef TY_AL_LOOPBACK
  reinterpret_cast<LPALCRENDERSAMPLESSOFT>(renderLoopback_)(Dev(device_), out, frames);
  return true;
#else
  return false;
#endif
}

// The order matters: voices first return their sources to the free list, then sources are deleted
// before the buffers, and the context goes last. Voices may outlive the system, so each has its
// pointer cleared.
AudioSystem::~AudioSystem() {
  for (AudioVoice* v : voices_) {
    v->ReleaseDeviceSource();
    v->ReleaseStream();
    v->system_ = nullptr;
  }
  voices_.clear();
  if (!context_) return;
  for (unsigned s : freeSources_) alDeleteSources(1, &s);
  for (auto& [serial, b] : buffers_) alDeleteBuffers(1, &b.buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(Ctx(context_));
  alcCloseDevice(Dev(device_));
}

AudioSystem& AudioSystem::Of(Engine& e) {
  if (auto* s = e.GetSystem<AudioSystem>()) return *s;
  return *e.AddSystem<AudioSystem>(&e);
}

void AudioSystem::BeginFrame() {
  // Real time: sounds go on through a paused game.
  double dt = engine_ ? engine_->clock.unscaledDeltaTime : 0.0;
  for (size_t i = 0; i < voices_.size(); ++i) {
    AudioVoice* v = voices_[i];
    if (v->owner) {
      // Fields are copied before Advance so that a stream refilled in this frame already follows
      // the current loop setting.
      v->SetGain(v->owner->EffectiveVolume() * v->scale);
      v->SetPitch(v->owner->pitch);
      if (v->followsLoop) v->SetLoop(v->owner->loop);
    }
    v->Advance(dt);
  }
}

void AudioSystem::EndFrame() {
  // Device buffers of clips nobody holds any more.
  for (auto it = buffers_.begin(); it != buffers_.end();) {
    // A voice holds its clip, so an expired clip has no voice using its buffer. A refused clip's
    // entry holds buffer 0, which OpenAL ignores on deletion.
    if (it->second.clip.expired()) {
      alDeleteBuffers(1, &it->second.buffer);
      it = buffers_.erase(it);
    } else {
      ++it;
    }
  }
}

void AudioSystem::Report(nlohmann::json& out) {
  nlohmann::json played = nlohmann::json::object();
  for (auto& [name, n] : started_)
    if (n > 0) played[name] = n;
  // The long clips playing (the music): where they are and how loud.
  nlohmann::json streams = nlohmann::json::array();
  for (const AudioVoice* v : voices_) {
    // clip_ needs no null check here, because Play does not enter the playing state without a
    // clip.
    if (!v->Playing() || !v->clip_->Streamed()) continue;
    streams.push_back({{"clip", v->clip_->Name()},
                       {"time", std::round(v->Position() * 1000) / 1000},
                       {"volume", std::round(double(v->Gain()) * 1000) / 1000},
                       {"loop", v->Loop()}});
  }
  out["audio"] = {{"device", HasDevice()},  {"listenerVolume", std::round(double(listenerVolume_) * 1000) / 1000},
                  {"voices", VoiceCount()}, {"playing", PlayingCount()},
                  {"played", played},       {"streams", streams}};
}

void AudioSystem::SetListenerVolume(float v) {
  listenerVolume_ = std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 1.f;
  if (context_) alListenerf(AL_GAIN, listenerVolume_);
}

int AudioSystem::PlayingCount() const {
  return int(std::count_if(voices_.begin(), voices_.end(), [](const AudioVoice* v) { return v->Playing(); }));
}

int AudioSystem::PlayCount(std::string_view clipName) const {
  auto it = started_.find(clipName);
  return it == started_.end() ? 0 : it->second;
}

// The last voice fills the gap, which avoids shifting the rest but means voices_ keeps no order.
// An unknown voice is ignored.
void AudioSystem::Unregister(AudioVoice* v) {
  auto it = std::find(voices_.begin(), voices_.end(), v);
  if (it == voices_.end()) return;
  *it = voices_.back();
  voices_.pop_back();
}

void AudioSystem::NoteStarted(const AudioClip& c) { ++started_[c.Name()]; }

// Streamed clips and echo voices play on. Each voice paused here is marked, so that Unsuspend
// leaves alone the ones their owners had paused before.
void AudioSystem::Suspend() {
  if (suspended_) return;
  suspended_ = true;
  for (AudioVoice* v : voices_)
    if (v->Playing() && !v->echo && !(v->clip_ && v->clip_->Streamed())) {
      v->Pause();
      v->suspended_ = true;
    }
}

void AudioSystem::Unsuspend() {
  if (!suspended_) return;
  suspended_ = false;
  for (AudioVoice* v : voices_)
    if (v->suspended_) {
      v->suspended_ = false;
      // Resume acts only on a paused voice, so one stopped in the meantime stays stopped.
      v->Resume();
    }
}

// An existing count is left as it is; a new name is entered with 0, which Report leaves out.
void AudioSystem::ExpectPlays(const AudioClip& c) { started_.try_emplace(c.Name(), 0); }

unsigned AudioSystem::AcquireSource() {
  if (!context_) return 0;
  // Pooled sources keep the 2D settings made below; gain, pitch and looping are set again by the
  // voice that takes one.
  if (!freeSources_.empty()) {
    unsigned s = freeSources_.back();
    freeSources_.pop_back();
    return s;
  }
  alGetError();
  ALuint s = 0;
  alGenSources(1, &s);
  if (alGetError() != AL_NO_ERROR || !s) {
    // The flag only limits the warning to one; later calls still try to make a source.
    if (!sourcesExhausted_) Log::Warn("audio: out of device sources at {}; further sounds play silent", liveSources_);
    sourcesExhausted_ = true;
    return 0;
  }
  ++liveSources_;
  // Plain 2D: at the listener, no distance fall-off.
  alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(s, AL_POSITION, 0, 0, 0);
  alSourcef(s, AL_ROLLOFF_FACTOR, 0);
  return s;
}

void AudioSystem::ReturnSource(unsigned s) {
  alSourceStop(s);
  // Detaching the buffer lets its owner delete it while the source waits in the pool.
  alSourcei(s, AL_BUFFER, 0);
  freeSources_.push_back(s);
}

unsigned AudioSystem::BufferFor(const std::shared_ptr<AudioClip>& clip) {
  if (!context_ || !clip || clip->Empty()) return 0;
  // All voices playing a clip share this buffer. A stored 0 is returned too, so a refused clip
  // fails at once without a second log entry.
  auto it = buffers_.find(clip->Serial());
  if (it != buffers_.end()) return it->second.buffer;
  alGetError();
  ALuint b = 0;
  alGenBuffers(1, &b);
  const auto& s = clip->Samples();
  alBufferData(b, clip->Channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, s.data(),
               ALsizei(s.size() * sizeof(int16_t)), clip->SampleRate());
  if (alGetError() != AL_NO_ERROR) {
    Log::Error("audio: the device refused sound \"{}\"", clip->Name());
    if (b) alDeleteBuffers(1, &b);
    b = 0;
  }
  buffers_[clip->Serial()] = {clip, b};  // a refused clip is not offered again
  return b;
}

}  // namespace ty
