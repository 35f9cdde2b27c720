#pragma once
// Shared sound sources: eight one-shot sources used in strict rotation, and one source for the ball game.
#include <deque>
#include <memory>

#include "platform/audio/audio_source.h"
#include "platform/core/gameobject.h"

namespace ty {

// Both are scene services (Services, the last to wake).
class AllAudioManager : public Component {
  TY_OBJECT(AllAudioManager)
 public:
  int sourcesCount = 8;
  std::deque<Ref<AudioSource>> audioSources;
  Ref<AudioSource> currentSource;

  void Awake() override;
  void Start() override { CreateSources(); }
  // Plays `clip` once on the next source in rotation; before the sources exist it plays nothing.
  void PlayClip(const std::shared_ptr<AudioClip>& clip, float volume);

 private:
  void CreateSources();
};

class AudioManager : public Component {
  TY_OBJECT(AudioManager)
 public:
  Ref<AudioSource> audioSource;
  void Awake() override;
  void Start() override { audioSource = Ref<AudioSource>(GetComponent<AudioSource>()); }
};

}  // namespace ty
