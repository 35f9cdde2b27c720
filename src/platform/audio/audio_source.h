#pragma once
// A sound player on a scene object.
//
// One main sound (`clip`, following `volume`, `pitch`, `loop`, `mute`) plus any number of one-shots
// laid over it. With `playOnAwake` the main sound starts each time the source becomes enabled and
// active (so a reused effect object sounds again); disabling the source or deactivating its object
// stops everything it plays. Field changes reach the playing sounds at once through the setters, or
// by the next frame when the fields are written directly.
#include <memory>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/core/gameobject.h"

namespace ty {

class AudioSource : public Component {
  TY_OBJECT(AudioSource)
 public:
  AudioSource() = default;
  ~AudioSource() override;

  std::shared_ptr<AudioClip> clip;
  float volume = 1;  // 0..1
  float pitch = 1;   // playback rate, 0..3
  bool loop = false;
  bool playOnAwake = true;
  bool mute = false;

  // Starts the main sound from the start (or from the position set while stopped).
  void Play();
  // Stops the main sound and every one-shot.
  void Stop();
  void Pause();
  void UnPause();
  // Plays `c` once over whatever plays, at volume * volumeScale; it does not replace the main clip.
  void PlayOneShot(std::shared_ptr<AudioClip> c, float volumeScale = 1);
  // True while the main sound or a one-shot plays (a paused sound is not playing).
  bool IsPlaying() const;
  bool IsPaused() const;

  // Playback position of the main sound in seconds.
  float Time() const;
  void SetTime(float seconds);

  // A new clip stops the one playing (as in the player of any game engine).
  void SetClip(std::shared_ptr<AudioClip> c);
  const std::shared_ptr<AudioClip>& Clip() const { return clip; }
  void SetVolume(float v);
  void SetPitch(float p);
  void SetLoop(bool l);
  void SetMute(bool m);

  // The gain the sounds play at: 0 when muted.
  float EffectiveVolume() const;

  void OnEnable() override;
  void OnDisable() override;
  // Makes the voice Play uses now: a pooled source made while the scene loads plays its first
  // sound in play without allocating.
  void PrepareVoice() { MainVoice(); }

 private:
  bool CanPlay(const char* what) const;
  AudioVoice* MainVoice();
  void ApplyFields();
  std::unique_ptr<AudioVoice> main_;
  std::vector<std::unique_ptr<AudioVoice>> oneShots_;
  float pendingTime_ = 0;  // set while stopped; the next Play starts there
};

}  // namespace ty
