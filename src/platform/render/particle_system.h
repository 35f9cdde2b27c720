#pragma once
// Particles: billboards emitted from this object's position along its forward, within a cone (or on
// its rim: a flat ring at 90 degrees). Simulated in scaled time by the component itself (so a paused
// game freezes its smoke), fully headless; the render system only reads the particles to draw them.
// The particle list takes its whole room (maxParticles) at the first emission, or at Reserve.
#include <cstdint>
#include <random>
#include <vector>

#include "platform/render/components.h"

namespace ty {

class ParticleSystem;

// One emission of particles as it happened: enough to draw them again anywhere in their life, as
// they were (an instant replay): where and which way they left, how many, the generator's state
// before the first, and the looks of the system at that moment.
struct ParticleBurst {
  Vec3 origin{0};
  Quat rotation{1, 0, 0, 0};
  int count = 0;
  std::minstd_rand rng;  // the generator as it was before the first particle
  float lifetime = 1, speed = 5, size = 0.5f, endSizeScale = 1, gravity = 0, spreadAngle = 25;
  float startOffset = 0, drag = 0, speedVariation = 0, sizeVariation = 0;
  Color color{1, 1, 1, 1};
  Color endColor{1, 1, 1, 0};
  bool fadeOut = true, emitFromRim = false, colorOverLife = false;
  // How one particle leaves: where, how fast, and its share of the size.
  struct Start {
    Vec3 position{0};
    Vec3 velocity{0};
    float sizeScale = 1;
  };
  // Particle `i`'s start, as Emit gave it (call in order, i = 0, 1, ...: the generator runs on).
  static Start Next(std::minstd_rand& rng, const ParticleBurst& b);
  static Vec3 NextVelocity(std::minstd_rand& rng, const ParticleBurst& b) { return Next(rng, b).velocity; }
  // Where a particle of that start is `age` seconds after the burst, its size and colour.
  Vec3 PositionAt(const Start& s, float age) const;
  float SizeAt(float age, float sizeScale = 1) const;
  Color ColorAt(float age) const;
};

// Told of every emission (one watch at a time: the instant replay's recorder).
class ParticleWatch {
 public:
  virtual void Emitted(const ParticleSystem& system, const ParticleBurst& burst) = 0;

 protected:
  ~ParticleWatch() = default;
};

class ParticleSystem : public Component {
  TY_OBJECT(ParticleSystem)
 public:
  float emissionRate = 10;  // particles per second while playing
  int burstCount = 0;       // emitted at once on Play
  float lifetime = 1;       // seconds
  float speed = 5;          // initial speed along the emission direction
  float size = 0.5f;
  float endSizeScale = 1;  // size at the end of life, as a multiple of `size`
  Color color{1, 1, 1, 1};
  bool fadeOut = true;       // alpha falls to 0 over the last part of life
  float gravity = 0;         // multiples of 9.81 downwards
  float spreadAngle = 25;    // half-angle of the emission cone, degrees
  bool emitFromRim = false;  // every direction on the cone's edge: a ring
  float startOffset = 0;     // born this far out along their direction
  float drag = 0;            // speed lost per second, as a rate (smoke and dust slow down)
  float speedVariation = 0;  // 0..1: each particle's speed and size vary by up to this share
  float sizeVariation = 0;
  bool colorOverLife = false;  // colour runs from `color` to `endColor` over a particle's life
  Color endColor{1, 1, 1, 0};
  float duration = 5;  // seconds of emission per cycle
  bool loop = true;
  bool playOnAwake = true;
  int maxParticles = 1000;

  struct Particle {
    Vec3 position{0};
    Vec3 velocity{0};
    float age = 0;
    float lifetime = 1;
    float sizeScale = 1;
  };

  ParticleSystem();
  void Play();
  // Stops emitting; the particles in flight live out their lifetime (or vanish with `clear`).
  void Stop() { Stop(false); }
  void Stop(bool clear);
  void Clear() { particles_.clear(); }
  void Emit(int count);
  // Room for maxParticles now, so that no later emission allocates.
  void Reserve();
  // Emitting: from Play until Stop, or until `duration` has passed (when not looping).
  bool IsPlaying() const { return playing_; }
  // Playing or with particles still in flight.
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  int ParticleCount() const { return int(particles_.size()); }
  const std::vector<Particle>& Particles() const { return particles_; }
  float Time() const { return time_; }
  // Current size and colour of a particle.
  float SizeOf(const Particle& p) const;
  Color ColorOf(const Particle& p) const;

  // Advances by `dt` seconds (Update calls it with the frame's scaled delta).
  void Simulate(float dt);

  static const std::vector<ParticleSystem*>& AllEnabled() { return live_.items; }
  static ParticleWatch* watch;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  ~ParticleSystem() override;

 private:
  friend struct detail::LiveList<ParticleSystem>;
  static detail::LiveList<ParticleSystem> live_;
  int liveSlot_ = -1;
  std::vector<Particle> particles_;
  bool playing_ = false;
  float time_ = 0;
  float emitDebt_ = 0;
  std::minstd_rand rng_{12345};
};

}  // namespace ty
