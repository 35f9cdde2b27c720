/*
 * Launches, moves and ages particles on the CPU. Play and Simulate decide how many are due and
 * pass that number to Emit, which caps it, describes the emission as a ParticleBurst, tells the
 * watch and draws every start from the generator. Because the burst carries a copy of the
 * generator taken before the first draw, repeating Next on that copy gives the same starts again.
 * PositionAt, SizeAt and ColorAt then work from age alone, without stepping through the frames
 * between.
 */
#include "platform/render/particle_system.h"

#include <cmath>

#include "platform/core/engine.h"

namespace ty {

detail::LiveList<ParticleSystem> ParticleSystem::live_;
ParticleWatch* ParticleSystem::watch = nullptr;

// Draws its random numbers in a fixed order: cone height (skipped for the rim), angle, speed,
// size. Adding, dropping or reordering a draw changes every later particle of the sequence.
ParticleBurst::Start ParticleBurst::Next(std::minstd_rand& rng, const ParticleBurst& b) {
  std::uniform_real_distribution<float> u01(0.f, 1.f);
  float cosMax = std::cos(Clamp(b.spreadAngle, 0.f, 180.f) * kDeg2Rad);
  // Uniform over the spherical cap around +Z, or on its rim.
  float z = b.emitFromRim ? cosMax : 1.f - u01(rng) * (1.f - cosMax);
  // Completes a unit vector from its height z: z = 0.6 leaves 0.8 for the sideways part. The max
  // guards the square root against a tiny negative from rounding.
  float r = std::sqrt(std::max(0.f, 1.f - z * z));
  float phi = u01(rng) * 6.2831853f;
  Vec3 dir = b.rotation * Vec3(r * std::cos(phi), r * std::sin(phi), z);
  Start s;
  s.position = b.origin + dir * b.startOffset;
  s.velocity = dir * (b.speed * (1.f - Clamp01(b.speedVariation) * u01(rng)));
  s.sizeScale = 1.f - Clamp01(b.sizeVariation) * u01(rng);
  return s;
}

Vec3 ParticleBurst::PositionAt(const Start& s, float age) const {
  Vec3 g(0, -9.81f * gravity, 0);
  // Without drag this is the plain parabola; the split also keeps the formula below from dividing
  // by zero.
  if (drag <= 0) return s.position + s.velocity * age + g * (0.5f * age * age);
  // Speed falling off at the drag's rate towards what gravity alone gives it.
  float gone = (1.f - std::exp(-drag * age)) / drag;
  // With drag 2 and age 0.5, gone is about 0.32, so a start speed of 10 carries the particle 3.2
  // units instead of 5.
  return s.position + s.velocity * gone + g * ((age - gone) / drag);
}

float ParticleBurst::SizeAt(float age, float sizeScale) const {
  float t = Clamp01(age / std::max(lifetime, 1e-3f));
  return size * sizeScale * (1.f + (endSizeScale - 1.f) * t);
}

Color ParticleBurst::ColorAt(float age) const {
  float t = Clamp01(age / std::max(lifetime, 1e-3f));
  Color c = colorOverLife ? Lerp(color, endColor, t) : color;
  // Full alpha for the first 60% of life, then a straight fall to zero: at t = 0.8 half of it is
  // left.
  if (fadeOut) c.a *= t < 0.6f ? 1.f : 1.f - (t - 0.6f) / 0.4f;
  return c;
}

TY_REGISTER(ParticleSystem) {
  t.Base<Component>();
  t.Field("emissionRate", &ParticleSystem::emissionRate);
  t.CountField("burstCount", &ParticleSystem::burstCount, 0, 10000);
  t.Field("lifetime", &ParticleSystem::lifetime);
  t.Field("speed", &ParticleSystem::speed);
  t.Field("size", &ParticleSystem::size);
  t.Field("endSizeScale", &ParticleSystem::endSizeScale);
  t.Field("color", &ParticleSystem::color);
  t.Field("fadeOut", &ParticleSystem::fadeOut);
  t.Field("gravity", &ParticleSystem::gravity);
  t.Field("spreadAngle", &ParticleSystem::spreadAngle);
  t.Field("emitFromRim", &ParticleSystem::emitFromRim);
  t.Field("startOffset", &ParticleSystem::startOffset);
  t.Field("drag", &ParticleSystem::drag);
  t.Field("speedVariation", &ParticleSystem::speedVariation);
  t.Field("sizeVariation", &ParticleSystem::sizeVariation);
  t.Field("colorOverLife", &ParticleSystem::colorOverLife);
  t.Field("endColor", &ParticleSystem::endColor);
  t.Field("duration", &ParticleSystem::duration);
  t.Field("loop", &ParticleSystem::loop);
  t.Field("playOnAwake", &ParticleSystem::playOnAwake);
  t.CountField("maxParticles", &ParticleSystem::maxParticles, 0, 100000);
  t.Method("Play", &ParticleSystem::Play);
  // Stop is overloaded, so the cast has to pick the version without arguments.
  t.Method("Stop", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::Stop));
  t.Method("Clear", &ParticleSystem::Clear);
  t.Method("Emit", &ParticleSystem::Emit);
}

ParticleSystem::ParticleSystem() {
  // Deterministic per creation order, so scripted runs repeat exactly.
  static uint32_t created = 0;
  rng_.seed(0x9E3779B9u * ++created + 1);
}

void ParticleSystem::OnEnable() {
  live_.Add(this);
  if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
  Stop(true);
  live_.Remove(this);
}

ParticleSystem::~ParticleSystem() { live_.Remove(this); }

void ParticleSystem::Update() { Simulate(Time::DeltaTime()); }

void ParticleSystem::Play() {
  playing_ = true;
  time_ = 0;
  emitDebt_ = 0;
  // Particles already in flight stay; calling Play again restarts the cycle and adds another
  // burst.
  if (burstCount > 0) Emit(burstCount);
}

void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  emitDebt_ = 0;
  if (clear) particles_.clear();
}

void ParticleSystem::Reserve() { particles_.reserve(size_t(std::max(maxParticles, 0))); }

void ParticleSystem::Emit(int count) {
  if (count <= 0) return;
  if (particles_.capacity() < size_t(std::max(maxParticles, 0))) Reserve();
  // What exceeds the room is dropped, not owed: with maxParticles 1000 and 990 alive, Emit(50)
  // gives 10.
  int room = std::max(maxParticles, 0) - int(particles_.size());
  count = std::min(count, room);
  if (count <= 0) return;
  ParticleBurst b;
  if (gameObject()) {
    b.origin = transform()->Position();
    b.rotation = transform()->Rotation();
  }
  b.count = count;
  // Must be copied before the loop below advances rng_, or a replay would start from the wrong
  // particle.
  b.rng = rng_;
  b.lifetime = std::max(lifetime, 1e-3f);
  b.speed = speed;
  b.size = size;
  b.endSizeScale = endSizeScale;
  b.gravity = gravity;
  b.spreadAngle = spreadAngle;
  b.startOffset = startOffset;
  b.drag = drag;
  b.speedVariation = speedVariation;
  b.sizeVariation = sizeVariation;
  b.color = color;
  b.endColor = endColor;
  b.fadeOut = fadeOut;
  b.emitFromRim = emitFromRim;
  b.colorOverLife = colorOverLife;
  if (watch) watch->Emitted(*this, b);
  for (int i = 0; i < count; ++i) {
    ParticleBurst::Start start = ParticleBurst::Next(rng_, b);
    Particle p;
    p.position = start.position;
    p.velocity = start.velocity;
    p.lifetime = b.lifetime;
    p.sizeScale = start.sizeScale;
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  // Written as a negation so that NaN is refused along with zero and negative steps.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // Age and move what is in flight.
  Vec3 g(0, -9.81f * gravity, 0);
  // The exponential makes drag independent of the frame rate: two half steps multiply to the same
  // factor as one whole step.
  float keep = drag > 0 ? std::exp(-drag * dt) : 1.f;
  size_t w = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    p.velocity = p.velocity * keep + g * dt;
    p.position += p.velocity * dt;
    // Survivors are packed towards the front in their old order; w never passes i, so no unread
    // particle is overwritten.
    particles_[w++] = p;
  }
  particles_.resize(w);

  if (!playing_) return;
  float cycle = std::max(duration, 1e-3f);
  float before = time_;
  time_ += dt;
  float emitTime = dt;
  if (!loop && time_ >= cycle) {
    // The last step emits just for what is left of the cycle: duration 5, clock 4.9 and a step of
    // 0.3 give 0.1 seconds.
    emitTime = std::max(cycle - before, 0.f);
    playing_ = false;
  } else if (loop && time_ >= cycle) {
    time_ = std::fmod(time_, cycle);
    if (burstCount > 0) Emit(burstCount);  // each new cycle starts with its burst
  }
  // Fractions carry over between steps: a rate of 10 at 60 steps a second adds about 0.17 each, so
  // a particle leaves roughly every sixth step.
  emitDebt_ += std::max(emissionRate, 0.f) * emitTime;
  int n = int(emitDebt_);
  if (n > 0) {
    emitDebt_ -= float(n);
    Emit(n);
  }
}

// Reads the system's present size fields, so changing them resizes particles already in flight,
// unlike a recorded burst.
float ParticleSystem::SizeOf(const Particle& p) const {
  float t = Clamp01(p.age / std::max(p.lifetime, 1e-3f));
  return size * p.sizeScale * (1.f + (endSizeScale - 1.f) * t);
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  // A temporary burst with just the fields ColorAt reads, so live and replayed particles share one
  // colour rule.
  ParticleBurst looks;
  looks.lifetime = p.lifetime;
  looks.color = color;
  looks.endColor = endColor;
  looks.fadeOut = fadeOut;
  looks.colorOverLife = colorOverLife;
  return looks.ColorAt(p.age);
}

}  // namespace ty
