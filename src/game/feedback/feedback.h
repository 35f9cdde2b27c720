#pragma once
// What play answers with, on screen and in sound: a burst of dust or splinters where a body strikes
// and the knock's sound by the surface struck, the camera's shake, explosions (a flash that lights
// the surroundings, a fireball, smoke, debris and a ring of dust), confetti with a cheer, and the
// callouts of Callouts. None of it touches a rule, a score or a timing.
//
// Every one of them starts in Feedback::Play(event): the one place they are spawned, whose `played`
// signal hears each event as it is played (a replay recorder listens there). All it draws and sounds
// with is made while the scene loads, so that playing allocates nothing.
#include <cstdint>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/events.h"
#include "platform/core/gameobject.h"

namespace ty {

class AudioSource;
class MeshRenderer;
class ParticleSystem;
class PointLight;
struct Collision;

enum class Surface : int { Grass = 0, Wood = 1, Stone = 2, Metal = 3 };

// What a solid is made of, for the dust and the sound of a knock against it: looked up on the struck
// object and then its parents. Nothing found: grass, as the ground is.
class SurfaceMaterial : public Component {
  TY_OBJECT(SurfaceMaterial)
 public:
  Surface surface = Surface::Grass;
  static Surface Of(const GameObject* struck);
};

enum class FeedbackKind : int { Impact = 0, Explosion = 1, Celebration = 2, Callout = 3 };
// How a callout reads: plain words, a score or count (gold), or a big moment (gold and larger).
enum class CalloutTone : int { Plain = 0, Reward = 1, Big = 2 };

struct FeedbackEvent {
  FeedbackKind kind = FeedbackKind::Impact;
  Vec3 position{0};
  Vec3 normal{0, 1, 0};  // an impact: out of the struck surface
  float strength = 0;    // an impact: the closing speed (m/s); an explosion: its size (1 a bomb's)
  Surface surface = Surface::Grass;
  std::string_view text;  // a callout's words
  std::string_view icon;  // a callout's sprite (by name), or none
  CalloutTone tone = CalloutTone::Plain;
  const void* source = nullptr;  // a callout: one at a time from the same source
  static FeedbackEvent Impact(Vec3 at, Vec3 normal, float speed, Surface surface);
  static FeedbackEvent Explosion(Vec3 at, float size);
  static FeedbackEvent Celebration(Vec3 at);
  static FeedbackEvent Callout(Vec3 at, std::string_view text, CalloutTone tone = CalloutTone::Plain,
                               std::string_view icon = {}, const void* source = nullptr);
};

// A scene service (Services, the last to wake).
class Feedback : public Component {
  TY_OBJECT(Feedback)
 public:
  // ---- level content ----
  std::vector<std::shared_ptr<AudioClip>> grassClips, woodClips, stoneClips, metalClips;  // knocks
  std::shared_ptr<AudioClip> cheerClip;
  float hardKnock = 4;         // the closing speed (m/s) from which a knock shows and sounds
  float fullKnock = 20;        // and at which it is as big and loud as it gets
  float knockTrauma = 0.35f;   // the most shake one knock adds
  float blastTrauma = 0.9f;    // an explosion's shake right beside the camera
  float blastShakeReach = 35;  // metres from the camera where an explosion no longer shakes it
  int emitterCount = 16;       // particle emitters shared by every burst
  int debrisCount = 28;        // pieces an explosion can fling (a bomb takes 16)
  int voiceCount = 4;          // knocks sounding at once

  // Heard for every event played, before it plays.
  Signal<const FeedbackEvent&> played;

  // Plays `e`: the one place every burst, flash, shake, knock sound and callout starts.
  void Play(const FeedbackEvent& e);

  // What is live now (the run report's "effects").
  struct Live {
    int bursts = 0, flashes = 0, smoke = 0, debris = 0, callouts = 0;
  };
  Live Active() const;
  float Shake() const;

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  enum class Role { Free, Burst, Flash, Smoke };
  struct Emitter {
    Ref<ParticleSystem> system;
    Role role = Role::Free;
    uint64_t taken = 0;
  };
  struct Piece {
    Ref<GameObject> object;
    Vec3 velocity{0}, spin{0};
    float age = 0, life = 0, size = 0.2f, groundY = 0;
    bool live = false;
  };
  struct Voice {
    Ref<AudioSource> source;
  };

  void Build();
  ParticleSystem* Take(Role role);
  void PlayImpact(const FeedbackEvent& e);
  void PlayExplosion(const FeedbackEvent& e);
  void PlayCelebration(const FeedbackEvent& e);
  void PlayKnockSound(Surface s, float k, Vec3 at);
  void FlingDebris(Vec3 at, float size, float groundY);
  void StepDebris(float dt);
  void AddShake(float trauma, Vec3 at, float reach);
  float Random(float lo, float hi);
  Vec3 ListenerPosition() const;

  std::vector<Emitter> emitters_;
  std::vector<Piece> debris_;
  std::vector<Voice> voices_;
  Ref<PointLight> flash_;
  float flashAge_ = 0, flashLife_ = 0, flashPeak_ = 0;
  int liveDebris_ = 0;
  int nextVoice_ = 0;
  uint64_t takes_ = 0;
  bool built_ = false;
  std::minstd_rand rng_{20240613};
  struct Counts {
    int impacts = 0, explosions = 0, celebrations = 0, callouts = 0;
  } played_;
  float lastAt_[4] = {-1, -1, -1, -1};  // real time of each kind's last event, by FeedbackKind
  float peakShake_ = 0;
};

namespace feedback {
// Plays `e` through the scene's Feedback; a scene without one plays nothing.
void Play(const FeedbackEvent& e);
}  // namespace feedback

// On a pooled explosion object (the big explosion) or the character's own blast: switching it on
// plays an explosion of this size where it stands; Play does it again while it is on.
class ExplosionEffect : public Component {
  TY_OBJECT(ExplosionEffect)
 public:
  float size = 1;
  void Play();
  void OnEnable() override { Play(); }
};

// Knocks of a body against the world, played as impacts: on a prop with its own body (a crate, a
// ball), its own contacts; on the character (`listenToLimbs`), the contacts of its limbs, each of
// them reported by its CollisionReporter. The limbs knocking together do not count.
class ImpactFeedback : public Component {
  TY_OBJECT(ImpactFeedback)
 public:
  bool listenToLimbs = false;
  float minInterval = 0.12f;  // seconds between two knocks of this body that play

  void Start() override;
  void OnCollisionEnter(const Collision& c) override;

 private:
  void Knock(const Collision& c);
  std::vector<const Component*> limbs_;  // the limbs' bodies
  float last_ = -1000;
};

}  // namespace ty

TY_ENUM(ty::Surface, Grass, Wood, Stone, Metal)
