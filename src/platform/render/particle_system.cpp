#include "platform/render/particle_system.h"

#include <cmath>

#include "platform/core/engine.h"

namespace ty {

detail::LiveList<ParticleSystem> ParticleSystem::live_;
ParticleWatch* ParticleSystem::watch = nullptr;

Vec3 ParticleBurst::NextVelocity(std::minstd_rand& rng, const ParticleBurst& b) {
  std::uniform_real_distribution<float> u01(0.f, 1.f);
  float cosMax = std::cos(Clamp(b.spreadAngle, 0.f, 180.f) * kDeg2Rad);
  // Uniform over the spherical cap around +Z.
  float z = 1.f - u01(rng) * (1.f - cosMax);
  float r = std::sqrt(std::max(0.f, 1.f - z * z));
  float phi = u01(rng) * 6.2831853f;
  return b.rotation * Vec3(r * std::cos(phi), r * std::sin(phi), z) * b.speed;
}

Vec3 ParticleBurst::PositionAt(Vec3 v, float age) const {
  return origin + v * age + Vec3(0, -9.81f * gravity, 0) * (0.5f * age * age);
}

float ParticleBurst::SizeAt(float age) const {
  float t = Clamp01(age / std::max(lifetime, 1e-3f));
  return size * (1.f + (endSizeScale - 1.f) * t);
}

Color ParticleBurst::ColorAt(float age) const {
  Color c = color;
  if (fadeOut) {
    float t = Clamp01(age / std::max(lifetime, 1e-3f));
    c.a *= t < 0.6f ? 1.f : 1.f - (t - 0.6f) / 0.4f;
  }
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
  t.Field("duration", &ParticleSystem::duration);
  t.Field("loop", &ParticleSystem::loop);
  t.Field("playOnAwake", &ParticleSystem::playOnAwake);
  t.CountField("maxParticles", &ParticleSystem::maxParticles, 0, 100000);
  t.Method("Play", &ParticleSystem::Play);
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

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

void ParticleSystem::Play() {
  playing_ = true;
  time_ = 0;
  emitDebt_ = 0;
  if (burstCount > 0) Emit(burstCount);
}

void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  emitDebt_ = 0;
  if (clear) particles_.clear();
}

void ParticleSystem::Emit(int count) {
  if (count <= 0) return;
  int room = std::max(maxParticles, 0) - int(particles_.size());
  count = std::min(count, room);
  if (count <= 0) return;
  ParticleBurst b;
  if (gameObject()) {
    b.origin = transform()->Position();
    b.rotation = transform()->Rotation();
  }
  b.count = count;
  b.rng = rng_;
  b.lifetime = std::max(lifetime, 1e-3f);
  b.speed = speed;
  b.size = size;
  b.endSizeScale = endSizeScale;
  b.gravity = gravity;
  b.spreadAngle = spreadAngle;
  b.color = color;
  b.fadeOut = fadeOut;
  if (watch) watch->Emitted(*this, b);
  for (int i = 0; i < count; ++i) {
    Particle p;
    p.position = b.origin;
    p.velocity = ParticleBurst::NextVelocity(rng_, b);
    p.lifetime = b.lifetime;
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return;
  // Age and move what is in flight.
  Vec3 g(0, -9.81f * gravity, 0);
  size_t w = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    p.velocity += g * dt;
    p.position += p.velocity * dt;
    particles_[w++] = p;
  }
  particles_.resize(w);

  if (!playing_) return;
  float cycle = std::max(duration, 1e-3f);
  float before = time_;
  time_ += dt;
  float emitTime = dt;
  if (!loop && time_ >= cycle) {
    emitTime = std::max(cycle - before, 0.f);
    playing_ = false;
  } else if (loop && time_ >= cycle) {
    time_ = std::fmod(time_, cycle);
    if (burstCount > 0) Emit(burstCount);  // each new cycle starts with its burst
  }
  emitDebt_ += std::max(emissionRate, 0.f) * emitTime;
  int n = int(emitDebt_);
  if (n > 0) {
    emitDebt_ -= float(n);
    Emit(n);
  }
}

float ParticleSystem::SizeOf(const Particle& p) const {
  float t = Clamp01(p.age / std::max(p.lifetime, 1e-3f));
  return size * (1.f + (endSizeScale - 1.f) * t);
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  ParticleBurst looks;
  looks.lifetime = p.lifetime;
  looks.color = color;
  looks.fadeOut = fadeOut;
  return looks.ColorAt(p.age);
}

}  // namespace ty
