// Index of this file (sections are marked "// ---- name ----"):
//   (top)                              what content registers
//   surfaces and events                the surface struck, the events and the looks of each surface
//   the service                        building the emitters, playing an event, the camera's shake
//   impacts                            bursts and knock sounds by surface
//   explosions                         flash, fireball, smoke, debris and the ring of dust
//   celebrations                       confetti and the cheer
//   per frame                          debris and what is still playing
//   explosion and impact sources       the free Play and the components that knock

#include "game/feedback/feedback.h"

#include <algorithm>
#include <cmath>

#include "game/feedback/callouts.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/character/third_person_camera.h"
#include "platform/character/third_person_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/physics/physics.h"
#include "platform/physics/layers.h"
#include "platform/render/components.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_system.h"
#include "platform/replay/recorder.h"

namespace ty {

// Turns game events into what the player sees and hears: particle bursts, a flash of light, flying
// debris, sounds, camera shake and callouts. Feedback builds its pools once, and Play then sorts
// an event by its kind and sets pooled objects going instead of creating new ones. ExplosionEffect
// sends its event through the free feedback::Play, which looks the service up; ImpactFeedback
// filters collisions first and calls the service itself. Update carries the flash and the debris
// from frame to frame, while emitters and voices run on by themselves once started.
TY_REGISTER(SurfaceMaterial) {
  t.Base<Component>();
  t.Field("surface", &SurfaceMaterial::surface);
}

TY_REGISTER(Feedback) {
  t.Base<Component>();
  t.Field("grassClips", &Feedback::grassClips);
  t.Field("woodClips", &Feedback::woodClips);
  t.Field("stoneClips", &Feedback::stoneClips);
  t.Field("metalClips", &Feedback::metalClips);
  t.Field("cheerClip", &Feedback::cheerClip);
  t.Field("hardKnock", &Feedback::hardKnock);
  t.Field("fullKnock", &Feedback::fullKnock);
  t.Field("knockTrauma", &Feedback::knockTrauma);
  t.Field("blastTrauma", &Feedback::blastTrauma);
  t.Field("blastShakeReach", &Feedback::blastShakeReach);
  // Zero is allowed for each of these counts: the pool then stays empty, and the code that draws
  // on it skips that part of the effect.
  t.CountField("emitterCount", &Feedback::emitterCount, 0, 64);
  t.CountField("debrisCount", &Feedback::debrisCount, 0, 64);
  t.CountField("voiceCount", &Feedback::voiceCount, 0, 16);
}

TY_REGISTER(ExplosionEffect) {
  t.Base<Component>();
  t.Field("size", &ExplosionEffect::size);
  t.Method("Play", &ExplosionEffect::Play);
}

TY_REGISTER(ImpactFeedback) {
  t.Base<Component>();
  t.Field("listenToLimbs", &ImpactFeedback::listenToLimbs);
  t.Field("minInterval", &ImpactFeedback::minInterval);
}

// ---- surfaces and events ----------------------------------------------------------------------

Surface SurfaceMaterial::Of(const GameObject* struck) {
  // The nearest SurfaceMaterial wins, the struck object's own first and then its parents', so one
  // on a root covers a whole model unless a child carries its own. A null object skips the loop
  // and counts as grass.
  for (const Transform* t = struck ? struck->transform() : nullptr; t; t = t->Parent())
    if (const auto* s = t->gameObject()->GetComponent<SurfaceMaterial>()) return s->surface;
  return Surface::Grass;
}

FeedbackEvent FeedbackEvent::Impact(Vec3 at, Vec3 normal, float speed, Surface surface) {
  FeedbackEvent e;
  e.kind = FeedbackKind::Impact;
  e.position = at;
  e.normal = normal;
  // The meaning of strength depends on the kind: here it is a speed, compared with hardKnock,
  // while for an explosion it is a size.
  e.strength = speed;
  e.surface = surface;
  return e;
}

FeedbackEvent FeedbackEvent::Explosion(Vec3 at, float size) {
  FeedbackEvent e;
  e.kind = FeedbackKind::Explosion;
  e.position = at;
  e.strength = size;
  return e;
}

FeedbackEvent FeedbackEvent::Celebration(Vec3 at) {
  FeedbackEvent e;
  e.kind = FeedbackKind::Celebration;
  e.position = at;
  return e;
}

FeedbackEvent FeedbackEvent::Callout(Vec3 at, std::string_view text, CalloutTone tone, std::string_view icon,
                                     const void* source) {
  FeedbackEvent e;
  e.kind = FeedbackKind::Callout;
  e.position = at;
  e.text = text;
  e.tone = tone;
  e.icon = icon;
  // Callouts only compares this pointer with those of the callouts still up, to refuse a second
  // one from the same source. Null turns that check off.
  e.source = source;
  return e;
}

namespace {

// How a knock looks on each surface: a puff of dust, and bits thrown out of it (sparks off metal).
struct SurfaceLook {
  Color dust;
  Color bits;
  float bitSize, bitSpeed, bitGravity, bitLife;
};

// The rows must stay in the order of the Surface values, since the value is the index. One out of
// range gets the nearest end row: 7 gives the metal look.
const SurfaceLook& LookOf(Surface s) {
  static const SurfaceLook kLooks[] = {
      {{0.56f, 0.5f, 0.36f, 0.55f}, {0.36f, 0.6f, 0.24f, 1}, 0.11f, 4.f, 0.5f, 0.8f},    // grass: earth and blades
      {{0.72f, 0.62f, 0.46f, 0.45f}, {0.62f, 0.42f, 0.2f, 1}, 0.13f, 5.f, 0.7f, 0.9f},   // wood: splinters
      {{0.64f, 0.64f, 0.62f, 0.55f}, {0.46f, 0.46f, 0.48f, 1}, 0.11f, 5.f, 0.8f, 0.8f},  // stone: chips
      {{0.52f, 0.52f, 0.55f, 0.3f}, {1, 0.86f, 0.42f, 1}, 0.07f, 9.f, 0.6f, 0.35f},      // metal: sparks
  };
  int i = std::clamp(int(s), 0, 3);
  return kLooks[i];
}

// One burst from an emitter: the emitter's look for this burst, then the particles.
struct BurstLook {
  // endSize is a factor on size, not a size of its own: 0.5 with an endSize of 2.6 ends at 1.3.
  float size = 0.5f, endSize = 1, speed = 1, drag = 0, gravity = 0, life = 1, spread = 60;
  Color color{1, 1, 1, 1};
  bool overLife = false;
  Color endColor{1, 1, 1, 0};
  bool rim = false;
  float offset = 0, speedVariation = 0.5f, sizeVariation = 0.3f;
};

// Writes every setting of BurstLook, defaults included, because emitters are shared: one that last
// made smoke would otherwise carry its colour change or drag into the next burst. The count comes
// last, once the look is in place.
void Burst(ParticleSystem* ps, Vec3 at, Vec3 dir, const BurstLook& l, int count) {
  // A look rotation needs an up vector that is not parallel to the direction. For a burst off flat
  // ground, dir is (0, 1, 0), so forward stands in for up.
  ps->transform()->SetPositionAndRotation(
      at, LookRotation(Normalized(dir), std::abs(dir.y) > 0.9f ? vec3::forward : vec3::up));
  ps->size = l.size;
  ps->endSizeScale = l.endSize;
  ps->speed = l.speed;
  ps->drag = l.drag;
  ps->gravity = l.gravity;
  ps->lifetime = l.life;
  ps->spreadAngle = l.spread;
  ps->color = l.color;
  ps->colorOverLife = l.overLife;
  ps->endColor = l.endColor;
  ps->emitFromRim = l.rim;
  ps->startOffset = l.offset;
  ps->speedVariation = l.speedVariation;
  ps->sizeVariation = l.sizeVariation;
  ps->fadeOut = true;
  ps->Emit(count);
}

}  // namespace

// ---- the service ------------------------------------------------------------------------------

void Feedback::Awake() {
  Services::Offer(this, Services::kLastToWake);
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    // If another Feedback is the one the services hand out, this one stays silent, so that the two
    // don't overwrite each other's numbers.
    if (Services::Find<Feedback>() != this) return;
    Live a = Active();
    r["effects"] = {{"active",
                     {{"bursts", a.bursts},
                      {"flashes", a.flashes},
                      {"smoke", a.smoke},
                      {"debris", a.debris},
                      {"callouts", a.callouts}}},
                    {"shake", Shake()},
                    {"peakShake", peakShake_},
                    {"played",
                     {{"impacts", played_.impacts},
                      {"explosions", played_.explosions},
                      {"celebrations", played_.celebrations},
                      {"callouts", played_.callouts}}}};
    // When each kind last played (real seconds since the start; null: not yet).
    nlohmann::json at = nlohmann::json::object();
    // In the order of the FeedbackKind values, because Play stores its times in lastAt_ by that
    // index. A negative time means the kind has not played yet and is reported as null.
    const char* names[] = {"impact", "explosion", "celebration", "callout"};
    for (int i = 0; i < 4; ++i) at[names[i]] = lastAt_[i] >= 0 ? nlohmann::json(lastAt_[i]) : nlohmann::json();
    r["effects"]["lastAt"] = at;
  });
}

void Feedback::Start() { Build(); }

// Everything a burst, an explosion or a knock plays with, made now: the emitters with their room for
// particles, the debris (switched on once, so that the renderers' lists have room for them), the
// flash's light and the knock voices.
void Feedback::Build() {
  if (built_) return;
  // Set before the scene is checked, so the pools are never made twice, whether Start or an early
  // Play comes first. Without a scene they stay empty and the effects drawing on them are skipped.
  built_ = true;
  Scene* scene = gameObject()->GetScene();
  if (!scene) return;
  emitters_.reserve(size_t(emitterCount));
  for (int i = 0; i < emitterCount; ++i) {
    GameObject* go = scene->CreateObject("Emitter", transform());
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->loop = false;
    // No rate, no loop and no burst of its own: particles come only from the Emit call in Burst.
    ps->emissionRate = 0;
    ps->burstCount = 0;
    ps->maxParticles = 48;
    ps->Stop(true);  // it started playing as it was added
    ps->Reserve();
    emitters_.push_back({Ref<ParticleSystem>(ps)});
  }
  debris_.reserve(size_t(debrisCount));
  for (int i = 0; i < debrisCount; ++i) {
    GameObject* go = scene->CreateObject("Debris", transform());
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = "Box";
    r->castShadows = false;
    // A piece stays switched off until FlingDebris throws it, and StepDebris switches it off again
    // at the end of its life.
    go->SetActive(false);
    Piece p;
    p.object = Ref<GameObject>(go);
    debris_.push_back(p);
  }
  if (Engine* e = Engine::Current()) RenderSystem::Of(*e).ReserveItems(size_t(debrisCount));
  GameObject* flash = scene->CreateObject("Flash", transform());
  flash_ = Ref<PointLight>(flash->AddComponent<PointLight>());
  // The light stays in the scene at zero intensity; PlayExplosion raises it and Update brings it
  // back down.
  flash_->intensity = 0;
  AudioSystem& audio = AudioSystem::Of(Engine::Get());
  // The clip lists may hold empty entries, which are passed over here and again when a knock picks
  // its clip.
  for (const auto* list : {&grassClips, &woodClips, &stoneClips, &metalClips})
    for (const auto& clip : *list)
      if (clip) audio.ExpectPlays(*clip);
  if (cheerClip) audio.ExpectPlays(*cheerClip);
  voices_.reserve(size_t(voiceCount));
  for (int i = 0; i < voiceCount; ++i) {
    GameObject* go = scene->CreateObject("KnockVoice", transform());
    auto* src = go->AddComponent<AudioSource>();
    src->playOnAwake = false;
    src->PrepareVoice();
    voices_.push_back({Ref<AudioSource>(src)});
  }
}

void Feedback::Play(const FeedbackEvent& e) {
  // An event can arrive before Start has run, so the pools are made on demand.
  if (!built_) Build();
  // Written as a negated comparison so that a strength that is not a number is dropped too. A
  // dropped knock leaves no trace: no listener hears of it, and neither its count nor its time
  // changes.
  if (e.kind == FeedbackKind::Impact && !(e.strength >= hardKnock)) return;  // too soft to show
  // Listeners are told before the effect plays, and also of a callout that Show then turns down.
  played.Raise(e);
  lastAt_[std::clamp(int(e.kind), 0, 3)] = Time::UnscaledTime();
  switch (e.kind) {
    case FeedbackKind::Impact: PlayImpact(e); break;
    case FeedbackKind::Explosion: PlayExplosion(e); break;
    case FeedbackKind::Celebration: PlayCelebration(e); break;
    case FeedbackKind::Callout:
      // Counts the callouts asked for, not those shown: one refused for its empty text or its busy
      // source is still included.
      ++played_.callouts;
      // A replay of the flight says it again where it was said (each callout shown once).
      if (Callouts* c = Services::Find<Callouts>(); c && c->Show(e))
        if (ReplayRecorder* rec = ReplayRecorder::Find()) rec->Callout(e.text, &e.position);
      break;
  }
}

// All random choices here draw on the one generator, so an added or removed call shifts the
// results of those after it.
float Feedback::Random(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

// The third person camera comes first, then the main camera. With neither, distances are measured
// from the world's origin.
Vec3 Feedback::ListenerPosition() const {
  if (ThirdPersonCamera* c = Services::Find<ThirdPersonCamera>()) return c->transform()->Position();
  if (Camera* c = Camera::Main()) return c->transform()->Position();
  return Vec3(0);
}

// A free emitter, or the one taken longest ago (its particles make way).
ParticleSystem* Feedback::Take(Role role) {
  Emitter* pick = nullptr;
  for (Emitter& em : emitters_) {
    ParticleSystem* ps = em.system.Get();
    if (!ps) continue;
    if (!ps->IsAlive()) {
      pick = &em;
      break;
    }
    // With all of them busy, the lowest stamp wins: of emitters stamped 7, 5 and 9, the one with 5
    // is reused.
    if (!pick || em.taken < pick->taken) pick = &em;
  }
  if (!pick) return nullptr;
  pick->role = role;
  pick->taken = ++takes_;
  ParticleSystem* ps = pick->system.Get();
  // Clears what is left of the old burst before Burst changes the settings.
  ps->Stop(true);
  return ps;
}

void Feedback::AddShake(float trauma, Vec3 at, float reach) {
  ThirdPersonCamera* cam = Services::Find<ThirdPersonCamera>();
  // A reach of zero would divide by zero below.
  if (!cam || reach <= 0) return;
  // Falls off in a straight line: with a reach of 25, a knock 10 away shakes at 0.6 of its trauma,
  // and one at 25 or beyond adds nothing.
  float near = Clamp01(1.f - Distance(at, ListenerPosition()) / reach);
  cam->AddTrauma(trauma * near);
  // Read back from the camera after adding, so the peak includes shake still left from earlier
  // events.
  peakShake_ = std::max(peakShake_, cam->Trauma());
}

float Feedback::Shake() const {
  ThirdPersonCamera* cam = Services::Find<ThirdPersonCamera>();
  return cam ? cam->Trauma() : 0.f;
}

// ---- impacts ----------------------------------------------------------------------------------

void Feedback::PlayImpact(const FeedbackEvent& e) {
  ++played_.impacts;
  // How hard the knock is, from 0 at hardKnock to 1 at fullKnock and beyond. With limits of 4 and
  // 14, a speed of 9 gives 0.5. The small floor keeps the division valid when the two limits are
  // equal.
  float k = Clamp01((e.strength - hardKnock) / std::max(fullKnock - hardKnock, 1e-3f));
  const SurfaceLook& look = LookOf(e.surface);
  // A zero normal cannot be normalized, so the burst goes straight up instead.
  Vec3 n = SqrMagnitude(e.normal) > 1e-6f ? Normalized(e.normal) : vec3::up;
  if (ParticleSystem* dust = Take(Role::Burst)) {
    BurstLook l;
    l.size = 0.45f + 0.5f * k;
    l.endSize = 2.6f;
    l.speed = 1.6f + 3.f * k;
    l.drag = 3;
    l.gravity = -0.02f;
    l.life = 0.8f + 0.7f * k;
    l.spread = 75;
    l.color = look.dust;
    // From 6 to 20 particles as the knock gets harder, started a little way out along the normal
    // so they don't begin inside the surface.
    Burst(dust, e.position + n * 0.1f, n, l, 6 + int(14 * k));
  }
  if (ParticleSystem* bits = Take(Role::Burst)) {
    BurstLook l;
    l.size = look.bitSize;
    l.endSize = 0.8f;
    l.speed = look.bitSpeed * (0.8f + 0.8f * k);
    l.gravity = look.bitGravity;
    l.life = look.bitLife;
    l.spread = 65;
    l.color = look.bits;
    l.speedVariation = 0.6f;
    Burst(bits, e.position + n * 0.05f, n, l, 4 + int(12 * k));
  }
  PlayKnockSound(e.surface, k, e.position);
  AddShake(knockTrauma * k, e.position, 25);
}

void Feedback::PlayKnockSound(Surface s, float k, Vec3 at) {
  const std::vector<std::shared_ptr<AudioClip>>* clips = &grassClips;
  if (s == Surface::Wood) clips = &woodClips;
  if (s == Surface::Stone) clips = &stoneClips;
  if (s == Surface::Metal) clips = &metalClips;
  // The random index below needs at least one clip, as its range runs from 0 to size - 1, both
  // included. The search for a voice divides by the number of voices.
  if (clips->empty() || voices_.empty()) return;
  const auto& clip = (*clips)[size_t(std::uniform_int_distribution<int>(0, int(clips->size()) - 1)(rng_))];
  // Loudness falls evenly to nothing at 60 units: a knock 30 away plays at half volume. Beyond
  // that no voice is used up.
  float near = Clamp01(1.f - Distance(at, ListenerPosition()) / 60.f);
  if (!clip || near <= 0) return;
  // The next voice that is free, or the one used longest ago.
  AudioSource* src = nullptr;
  for (size_t i = 0; i < voices_.size() && !src; ++i) {
    AudioSource* v = voices_[(size_t(nextVoice_) + i) % voices_.size()].source.Get();
    if (v && !v->IsPlaying()) src = v;
  }
  if (!src) src = voices_[size_t(nextVoice_) % voices_.size()].source.Get();
  // Moves on by one from where the search began, not from the voice it found, and wraps to stay a
  // valid index.
  nextVoice_ = (nextVoice_ + 1) % int(voices_.size());
  if (!src) return;
  src->SetClip(clip);
  src->SetVolume((0.3f + 0.7f * k) * near);
  // The softest knock plays near 1.12 and the hardest near 0.82, each varied by up to 0.05 so that
  // repeats don't sound alike.
  src->SetPitch(Clamp(1.12f - 0.3f * k + Random(-0.05f, 0.05f), 0.5f, 2.f));  // the harder, the deeper
  src->Play();
}

// ---- explosions -------------------------------------------------------------------------------

void Feedback::PlayExplosion(const FeedbackEvent& e) {
  ++played_.explosions;
  // A strength of zero or less means an ordinary blast of size 1; others are held between 0.2 and
  // 3, which bounds the particle counts and speeds below.
  float size = Clamp(e.strength > 0 ? e.strength : 1.f, 0.2f, 3.f);
  Vec3 at = e.position;
  // Where the ground lies under it, for the ring of dust and the debris to land on.
  float groundY = at.y - 0.2f;
  RaycastHit hit;
  const int landings = Layers::Bit(Layers::kDefault) | Layers::Bit(Layers::kBuildable);
  // Starts 1.5 above the blast, so that one right at the ground or slightly under it still finds
  // the surface. It therefore reaches 38.5 below the blast.
  if (Physics::Raycast(at + vec3::up * 1.5f, vec3::down, hit, 40.f, landings)) groundY = hit.point.y;

  if (PointLight* light = flash_.Get()) {
    light->transform()->SetPosition(at + vec3::up * 1.5f);
    light->color = Color(1, 0.72f, 0.4f, 1);
    light->range = 16 * size;
    // The peak is kept apart from the light because Update works out each frame's intensity from
    // it. There is one light, so a second blast moves it and starts the flash over.
    flashPeak_ = 4.f * size;
    light->intensity = flashPeak_;
    flashAge_ = 0;
    flashLife_ = 0.3f;
  }
  if (ParticleSystem* ps = Take(Role::Flash)) {
    BurstLook l;
    l.size = 6.5f * size;
    l.endSize = 1.4f;
    l.speed = 0;
    l.life = 0.14f;
    l.color = Color(1, 0.95f, 0.78f, 0.75f);
    l.sizeVariation = 0.2f;
    Burst(ps, at + vec3::up * 1.2f, vec3::up, l, 2);
  }
  if (ParticleSystem* ps = Take(Role::Burst)) {  // the fireball swells and fades from yellow to a dull red
    BurstLook l;
    l.size = 1.5f * size;
    l.endSize = 2.6f;
    l.speed = 6.f * size;
    l.drag = 3;
    l.gravity = -0.12f;
    l.life = 1.1f;
    l.spread = 100;
    l.color = Color(1, 0.78f, 0.22f, 1);
    l.overLife = true;
    l.endColor = Color(0.8f, 0.18f, 0.04f, 0.75f);
    l.speedVariation = 0.7f;
    l.sizeVariation = 0.4f;
    // A blast of size 1 throws 30 particles here.
    Burst(ps, at + vec3::up * 0.8f, vec3::up, l, int(18 + 12 * size));
  }
  if (ParticleSystem* ps = Take(Role::Smoke)) {  // smoke that rises and lingers
    BurstLook l;
    l.size = 1.6f * size;
    l.endSize = 3.6f;
    l.speed = 3.f * size;
    l.drag = 1.2f;
    l.gravity = -0.05f;
    l.life = 3.6f;
    l.spread = 70;
    // Faint while the fireball burns, thickest a second or two on, then thinning away.
    l.color = Color(0.3f, 0.28f, 0.27f, 0.3f);
    l.overLife = true;
    l.endColor = Color(0.6f, 0.6f, 0.62f, 0.9f);
    l.speedVariation = 0.6f;
    Burst(ps, at + vec3::up * 1.f, vec3::up, l, int(14 + 10 * size));
  }
  if (ParticleSystem* ps = Take(Role::Burst)) {  // a ring of dust over the ground
    BurstLook l;
    l.size = 0.9f * size;
    l.endSize = 3.f;
    l.speed = 10.f * size;
    l.drag = 2.6f;
    l.life = 1.4f;
    l.spread = 88;
    l.rim = true;
    l.offset = 0.6f;
    l.color = Color(0.62f, 0.56f, 0.43f, 0.7f);
    l.speedVariation = 0.25f;
    // Placed by groundY and not by the blast's own height, so the ring lies on the ground even
    // under a blast in the air.
    Burst(ps, Vec3(at.x, groundY + 0.25f, at.z), vec3::up, l, int(20 + 10 * size));
  }
  FlingDebris(at + vec3::up * 0.6f, size, groundY);
  // Shake stops growing at size 1: bigger blasts look larger but shake the camera no harder, while
  // a blast of 0.5 gives half.
  AddShake(blastTrauma * std::min(size, 1.f), at, blastShakeReach);
}

void Feedback::FlingDebris(Vec3 at, float size, float groundY) {
  static const Color kColours[] = {
      {0.16f, 0.15f, 0.15f}, {0.32f, 0.3f, 0.29f}, {0.45f, 0.32f, 0.2f}, {0.95f, 0.45f, 0.12f}};
  // A size of 1 asks for 16 pieces and a size of 0.2 for 6, never more than the pool holds.
  int want = std::min(int(4 + 12 * size), int(debris_.size()));
  for (Piece& p : debris_) {
    if (want <= 0) break;
    // Pieces still in flight are not taken over, unlike emitters, so a blast soon after another
    // throws only what is left.
    if (p.live || !p.object) continue;
    --want;
    float yaw = Random(0, 6.2831853f), up = Random(0.35f, 1.f);
    // Makes the direction one unit long whatever the climb: an up of 0.6 leaves 0.8 for the
    // horizontal part. Since up is at least 0.35, no piece starts level or downwards.
    float flat = std::sqrt(std::max(0.f, 1 - up * up));
    Vec3 dir(std::cos(yaw) * flat, up, std::sin(yaw) * flat);
    p.velocity = dir * Random(5.f, 13.f) * std::sqrt(size);
    p.spin = Vec3(Random(-540, 540), Random(-540, 540), Random(-540, 540));
    p.size = Random(0.12f, 0.3f) * std::sqrt(size);
    p.age = 0;
    p.life = Random(3.f, 5.f);
    p.groundY = groundY;
    p.live = true;
    // Must go up and down together with live, here and in StepDebris: Update stops stepping debris
    // when it reaches zero.
    ++liveDebris_;
    GameObject* go = p.object.Get();
    Transform* t = go->transform();
    t->SetPositionAndRotation(at + dir * 0.3f, Euler(Random(0, 360), Random(0, 360), 0));
    t->SetLocalScale(Vec3(p.size, p.size * 0.7f, p.size * 1.2f));
    // The upper limit stays under 4, so cutting off the fraction gives 0 to 3, a valid index into
    // the four colours.
    if (auto* r = go->GetComponent<MeshRenderer>()) r->material.color = kColours[int(Random(0, 3.99f))];
    go->SetActive(true);
  }
}

// Flung pieces fly, tumble, bounce off the ground and come to rest, then shrink away.
void Feedback::StepDebris(float dt) {
  const float g = -9.81f;
  for (Piece& p : debris_) {
    if (!p.live) continue;
    GameObject* go = p.object.Get();
    p.age += dt;
    // A piece whose object has been destroyed is retired too, or it would count as live for good.
    if (!go || p.age >= p.life) {
      p.live = false;
      --liveDebris_;
      if (go) go->SetActive(false);
      continue;
    }
    Transform* t = go->transform();
    Vec3 pos = t->Position();
    // Half the box's height, which is 0.7 of its size, so it lies on the ground and not halfway in
    // it. The ground is the flat height found at the blast; pieces don't collide with anything
    // else.
    float rest = p.groundY + p.size * 0.35f;
    // Both conditions are needed: a piece at the top of its arc can be slow and one in mid-bounce
    // can be low. Gravity is left off at rest, so the piece lies still.
    bool resting = pos.y <= rest + 1e-3f && SqrMagnitude(p.velocity) < 0.05f;
    if (!resting) {
      p.velocity.y += g * dt;
      pos += p.velocity * dt;
      if (pos.y < rest) {
        pos.y = rest;
        // Landing at 6 sends it up again at 2.1. Landing at 2 would give 0.7, under the limit
        // below, so the bounce ends there and only the slide is left to die out.
        p.velocity = Vec3(p.velocity.x * 0.55f, -p.velocity.y * 0.35f, p.velocity.z * 0.55f);
        p.spin *= 0.5f;
        if (std::abs(p.velocity.y) < 0.8f) p.velocity.y = 0;
      }
      t->SetPositionAndRotation(pos, t->Rotation() * Euler(p.spin * dt));
    }
    float shrink = Clamp01((p.life - p.age) / 0.6f);
    // Worked out from the stored size each time, so the shrinking does not build up over frames.
    // With 0.3 seconds left the piece is at half size.
    if (shrink < 1) t->SetLocalScale(Vec3(p.size, p.size * 0.7f, p.size * 1.2f) * shrink);
  }
}

// ---- celebrations ------------------------------------------------------------------------------

void Feedback::PlayCelebration(const FeedbackEvent& e) {
  ++played_.celebrations;
  static const Color kConfetti[] = {{0.95f, 0.2f, 0.25f}, {1, 0.85f, 0.15f}, {0.2f, 0.55f, 1}};
  // Each colour needs an emitter of its own, as colour is a setting of the whole emitter. If one
  // can't be had, the other colours still play.
  for (const Color& c : kConfetti)
    if (ParticleSystem* ps = Take(Role::Burst)) {
      BurstLook l;
      l.size = 0.28f;
      l.endSize = 0.9f;
      l.speed = 9;
      l.drag = 1.6f;
      l.gravity = 0.22f;
      l.life = 2.4f;
      l.spread = 35;
      l.color = c;
      l.speedVariation = 0.6f;
      Burst(ps, e.position, vec3::up, l, 16);
    }
  // The cheer shares the knock voices and takes the next in turn even if it is still sounding. Its
  // volume is fixed, whatever the distance to the listener.
  if (cheerClip && !voices_.empty())
    if (AudioSource* src = voices_[size_t(nextVoice_++) % voices_.size()].source.Get()) {
      src->SetClip(cheerClip);
      src->SetVolume(0.8f);
      src->SetPitch(1);
      src->Play();
    }
}

// ---- per frame --------------------------------------------------------------------------------

void Feedback::Update() {
  // Game time, so the flash and the debris slow down or stop with the game, while callouts age in
  // real time.
  float dt = Time::DeltaTime();
  if (flashLife_ > 0) {
    flashAge_ += dt;
    float left = Clamp01(1.f - flashAge_ / flashLife_);
    // Squared, so the light drops fast and then trails off: halfway through its life it is at a
    // quarter of its peak.
    if (PointLight* light = flash_.Get()) light->intensity = flashPeak_ * left * left;
    // Zero marks the flash as over, for this method and for Active. The intensity has already been
    // set to zero by then.
    if (left <= 0) flashLife_ = 0;
  }
  if (liveDebris_ > 0 && dt > 0) StepDebris(dt);
}

// The numbers differ in kind: smoke counts particles, bursts counts emitters, and flashes is only
// 0 or 1, whether the light, its particles or both are still going.
Feedback::Live Feedback::Active() const {
  Live a;
  for (const Emitter& em : emitters_) {
    const ParticleSystem* ps = em.system.Get();
    if (!ps || !ps->IsAlive()) continue;
    if (em.role == Role::Smoke) a.smoke += ps->ParticleCount();
    else if (em.role == Role::Flash) a.flashes = std::max(a.flashes, 1);
    else if (em.role == Role::Burst) ++a.bursts;
  }
  if (flashLife_ > 0) a.flashes = 1;
  a.debris = liveDebris_;
  if (Callouts* c = Services::Find<Callouts>()) a.callouts = c->Shown();
  return a;
}

// ---- explosion and impact sources ---------------------------------------------------------------

void feedback::Play(const FeedbackEvent& e) {
  // With no Feedback in the scene the event is simply dropped, so callers need no check of their
  // own.
  if (Feedback* f = Services::Find<Feedback>()) f->Play(e);
}

void ExplosionEffect::Play() { feedback::Play(FeedbackEvent::Explosion(transform()->Position(), size)); }

void ImpactFeedback::Start() {
  if (!listenToLimbs) return;
  // Inactive children are included, so limbs switched on later are heard as well. Their bodies are
  // remembered so that Knock can tell the figure's own limbs from the world.
  for (CollisionReporter* part : GetComponentsInChildren<CollisionReporter>(true)) {
    if (Rigidbody* rb = part->GetComponent<Rigidbody>()) limbs_.push_back(rb);
    part->onImpact.AddListener(this, [this](const RagdollImpact& impact) {
      if (impact.collision) Knock(*impact.collision);
    });
  }
}

void ImpactFeedback::OnCollisionEnter(const Collision& c) {
  // Only one of the two ways in is open at a time, so a hit is not told twice, by the limb and by
  // this object.
  if (!listenToLimbs) Knock(c);
}

void ImpactFeedback::Knock(const Collision& c) {
  // One limb hitting another of the same figure is no knock. The list is empty when limbs are not
  // listened to.
  if (c.rigidbody && std::find(limbs_.begin(), limbs_.end(), c.rigidbody) != limbs_.end()) return;
  float speed = ClosingSpeed(c);
  Feedback* f = Services::Find<Feedback>();
  // Play makes the same check, but it has to come before the timer here: otherwise a soft touch
  // would start the interval and silence a hard knock right after it.
  if (!f || !(speed >= f->hardKnock)) return;
  // One timer serves all limbs, so a body landing on several at once gives a single knock, from
  // whichever contact is reported first.
  if (Time::Now() - last_ < minInterval) return;
  last_ = Time::Now();
  // The hardest point of the contact, its normal out of what was struck.
  Vec3 at = transform()->Position(), normal = vec3::up;
  // Starts below zero so that the first contact is taken even at a speed of 0 along its normal.
  // With no contacts at all, the knock stays at this object's position, facing up.
  float hardest = -1;
  for (const ContactPoint& p : c.contacts) {
    float s = std::abs(glm::dot(c.relativeVelocity, p.normal));
    if (s > hardest) {
      hardest = s;
      at = p.point;
      normal = p.normal;
    }
  }
  // The strength is the closing speed of the whole collision; the contact points only decide where
  // the burst appears and which way it faces.
  f->Play(FeedbackEvent::Impact(at, normal, speed, SurfaceMaterial::Of(c.gameObject)));
}

}  // namespace ty
