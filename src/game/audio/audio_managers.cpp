/*
 * Plays one-shot clips through a queue of sources and makes both audio managers findable as
 * services. CreateSources fills the queue with child objects, and PlayClip takes the source at the
 * front, plays on it and puts it at the back.
 */
#include "game/audio/audio_managers.h"

#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(AllAudioManager) {
  t.Base<Component>();
  t.CountField("sourcesCount", &AllAudioManager::sourcesCount, 0, 64);
}

TY_REGISTER(AudioManager) { t.Base<Component>(); }

void AllAudioManager::CreateSources() {
  for (int i = 0; i < sourcesCount; ++i) {
    GameObject* go = gameObject()->GetScene()->CreateObject("AudioSource", transform());
    auto* src = go->AddComponent<AudioSource>();
    src->playOnAwake = false;
    src->PrepareVoice();
    audioSources.push_back(Ref<AudioSource>(src));
  }
}

// With eight sources, the ninth clip comes back to the source of the first. A dead source further
// back stays queued until it reaches the front.
void AllAudioManager::PlayClip(const std::shared_ptr<AudioClip>& clip, float volume) {
  // Sources of a torn-down object may have gone; skip them rather than play on nothing.
  while (!audioSources.empty() && !audioSources.front()) audioSources.pop_front();
  if (audioSources.empty()) return;
  Ref<AudioSource> src = audioSources.front();
  audioSources.pop_front();
  currentSource = src;
  src->SetClip(clip);
  src->SetVolume(volume);
  src->Play();
  audioSources.push_back(src);
}

void AllAudioManager::Awake() { Services::Offer(this, Services::kLastToWake); }

void AudioManager::Awake() { Services::Offer(this, Services::kLastToWake); }

}  // namespace ty
