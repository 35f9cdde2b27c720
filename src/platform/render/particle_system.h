#pragma once
// Particles: billboards emitted from this object's position along its forward, within a cone.
// Simulated in scaled time by the component itself (so a paused game freezes its smoke), fully
// headless; the render system only reads the particles to draw them.
#include <cstdint>
#include <random>
#include <vector>

#include "platform/render/components.h"

namespace ty {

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
  bool fadeOut = true;     // alpha falls to 0 over the last part of life
  float gravity = 0;       // multiples of 9.81 downwards
  float spreadAngle = 25;  // half-angle of the emission cone, degrees
  float duration = 5;      // seconds of emission per cycle
  bool loop = true;
  bool playOnAwake = true;
  int maxParticles = 1000;

  struct Particle {
    Vec3 position{0};
    Vec3 velocity{0};
    float age = 0;
    float lifetime = 1;
  };

  ParticleSystem();
  void Play();
  // Stops emitting; the particles in flight live out their lifetime (or vanish with `clear`).
  void Stop() { Stop(false); }
  void Stop(bool clear);
  void Clear() { particles_.clear(); }
  void Emit(int count);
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
