#pragma once
// Shared sound sources: eight one-shot sources used in strict rotation, and one source for the ball game.
#include <deque>
#include <memory>

#include "platform/audio/audio_source.h"
#include "platform/core/gameobject.h"

namespace ty {

class AllAudioManager : public Component {
  TY_OBJECT(AllAudioManager)
 public:
  static Ref<AllAudioManager> instance;
  int sourcesCount = 8;
  std::deque<Ref<AudioSource>> audioSources;
  Ref<AudioSource> currentSource;

  void Awake() override { instance = Ref<AllAudioManager>(this); }
  void Start() override { CreateSources(); }
  // Plays `clip` once on the next source in rotation; before the sources exist it plays nothing.
  void PlayClip(const std::shared_ptr<AudioClip>& clip, float volume);

 private:
  void CreateSources();
};

class AudioManager : public Component {
  TY_OBJECT(AudioManager)
 public:
  // The audio manager that woke last; an error line and none if there is none.
  static AudioManager* Instance();
  Ref<AudioSource> audioSource;
  void Awake() override { instance_ = Ref<AudioManager>(this); }
  void Start() override { audioSource = Ref<AudioSource>(GetComponent<AudioSource>()); }

 private:
  static Ref<AudioManager> instance_;
};

}  // namespace ty
