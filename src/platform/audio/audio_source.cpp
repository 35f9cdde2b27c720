/*
 * Plays sounds for a game object by driving voices from its fields. One main voice is made on
 * first need and then kept, while each one-shot gets its own voice, which stays until a later
 * PlayOneShot sweeps it out or Stop clears it. The setters store a value and pass it to the voices
 * through ApplyFields. Enabling may start the main sound, and disabling stops everything.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"

namespace ty {

TY_REGISTER(AudioSource) {
  t.Base<Component>();
  t.Field("clip", &AudioSource::clip);
  t.Field("volume", &AudioSource::volume);
  t.Field("pitch", &AudioSource::pitch);
  t.Field("loop", &AudioSource::loop);
  t.Field("playOnAwake", &AudioSource::playOnAwake);
  t.Field("mute", &AudioSource::mute);
  t.Method("Play", &AudioSource::Play);
  t.Method("Stop", &AudioSource::Stop);
  t.Method("Pause", &AudioSource::Pause);
  t.Method("UnPause", &AudioSource::UnPause);
  t.Method("SetVolume", &AudioSource::SetVolume);
  t.Method("SetPitch", &AudioSource::SetPitch);
  t.Method("SetLoop", &AudioSource::SetLoop);
  t.Method("SetMute", &AudioSource::SetMute);
}

namespace {
// More one-shots than this on one source and the oldest is cut: a machine gun of impacts must not
// pile up voices without end.
constexpr size_t kMaxOneShots = 16;

// The finite test comes first because std::clamp lets NaN through. NaN or infinity gives silence,
// 1.5 gives 1.
float Gain01(float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; }

// With no current engine the voice gets a null system: it keeps its state but never reaches a
// device.
AudioSystem* SystemOfThisThread() {
  Engine* e = Engine::Current();
  return e ? &AudioSystem::Of(*e) : nullptr;
}
}  // namespace

AudioSource::~AudioSource() = default;

float AudioSource::EffectiveVolume() const { return mute ? 0.f : Gain01(volume); }

bool AudioSource::CanPlay(const char* what) const {
  if (Enabled() && gameObject() && gameObject()->ActiveInHierarchy()) return true;
  Log::Warn("audio: {} on the disabled sound source of \"{}\" ignored", what,
            gameObject() ? gameObject()->Path() : std::string("?"));
  return false;
}

AudioVoice* AudioSource::MainVoice() {
  if (!main_) {
    main_ = std::make_unique<AudioVoice>(SystemOfThisThread());
    main_->owner = this;
    main_->followsLoop = true;
  }
  return main_.get();
}

void AudioSource::ApplyFields() {
  if (main_) {
    main_->SetGain(EffectiveVolume());
    main_->SetPitch(pitch);
    main_->SetLoop(loop);
  }
  // One-shots are given no loop setting, as they play once. At volume 0.5, a shot with scale 0.5
  // gets gain 0.25.
  for (auto& v : oneShots_) {
    v->SetGain(EffectiveVolume() * v->scale);
    v->SetPitch(pitch);
  }
}

void AudioSource::Play() {
  if (!CanPlay("Play")) return;
  if (!clip) {
    Log::Debug("audio: Play on \"{}\" with no clip", gameObject()->Path());
    return;
  }
  AudioVoice* v = MainVoice();
  ApplyFields();
  // The saved start position serves one Play only; clearing it afterwards makes the next one start
  // at 0.
  v->Play(clip, pendingTime_);
  pendingTime_ = 0;
}

void AudioSource::Stop() {
  if (main_) main_->Stop();
  oneShots_.clear();
  pendingTime_ = 0;
}

void AudioSource::Pause() {
  if (main_) main_->Pause();
  for (auto& v : oneShots_) v->Pause();
}

void AudioSource::UnPause() {
  if (main_) main_->Resume();
  for (auto& v : oneShots_) v->Resume();
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale) {
  if (!c || c->Empty() || !CanPlay("PlayOneShot")) return;
  // Ended shots go first so that they don't count towards the limit; paused ones stay for UnPause
  // to find. New voices are appended, so the front one is the oldest.
  std::erase_if(oneShots_, [](const auto& v) { return !v->Playing() && !v->Paused(); });
  if (oneShots_.size() >= kMaxOneShots) oneShots_.erase(oneShots_.begin());
  auto v = std::make_unique<AudioVoice>(SystemOfThisThread());
  v->owner = this;
  // A scale above 1 is kept: volume 0.4 with scale 2 plays at 0.8, and SetGain caps the product at
  // 1.
  v->scale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.f) : 0.f;
  v->SetGain(EffectiveVolume() * v->scale);
  v->SetPitch(pitch);
  v->Play(std::move(c));
  oneShots_.push_back(std::move(v));
}

bool AudioSource::IsPlaying() const {
  if (main_ && main_->Playing()) return true;
  return std::any_of(oneShots_.begin(), oneShots_.end(), [](const auto& v) { return v->Playing(); });
}

bool AudioSource::IsPaused() const { return main_ && main_->Paused(); }

float AudioSource::Time() const {
  if (main_ && (main_->Playing() || main_->Paused())) return float(main_->Position());
  return pendingTime_;
}

void AudioSource::SetTime(float seconds) {
  if (!std::isfinite(seconds)) seconds = 0;
  if (main_ && (main_->Playing() || main_->Paused())) {
    main_->SetPosition(seconds);
    return;
  }
  float len = clip ? clip->Length() : 0.f;
  // With a clip of 2 seconds, 1.5 is kept for the next Play, while 2, a negative time or a missing
  // clip gives 0.
  pendingTime_ = seconds > 0 && seconds < len ? seconds : 0.f;
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> c) {
  if (c == clip) return;
  if (main_) main_->Stop();
  clip = std::move(c);
  pendingTime_ = 0;
}

void AudioSource::SetVolume(float v) {
  volume = Gain01(v);
  ApplyFields();
}

void AudioSource::SetPitch(float p) {
  pitch = std::isfinite(p) ? std::clamp(p, 0.f, 3.f) : 1.f;
  ApplyFields();
}

void AudioSource::SetLoop(bool l) {
  loop = l;
  ApplyFields();
}

void AudioSource::SetMute(bool m) {
  mute = m;
  ApplyFields();
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace ty
