// Index of this file (sections are marked "// ---- name ----"):
//   poses                 a pose kept as position, rotation and scale
//   the system            start and end, buffers made when the yard loads
//   frames                one frame's records; old frames folded into the base
//   slots                 what each watched renderer, burst and sound keeps
//   what the frame drew   the watches' reports
//   reading               a stretch of the record for the player
//   numbers               memory and the report

#include "platform/replay/recorder.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace ty {

static_assert(std::is_trivially_copyable_v<ParticleBurst>, "a burst is written into the record as bytes");

namespace {
// The Frame record's payload, patched with the camera and the subject once the frame is drawn.
struct FramePayload {
  double time = 0;
  int32_t engineFrame = 0;
  uint8_t hasCamera = 0, hasSubject = 0, pad[2] = {};
  Vec3 cameraPosition{0};
  Quat cameraRotation{1, 0, 0, 0};
  float fieldOfView = 60;
  Vec3 subjectPosition{0};
  Quat subjectRotation{1, 0, 0, 0};
};
constexpr size_t kPoseBytes = sizeof(ReplayPose);
constexpr size_t kMarkChars = 27;
constexpr size_t kCalloutChars = 43;
constexpr size_t kMaxClips = 256;

size_t Words(size_t payload) { return (4 + payload + 3) / 4; }
}  // namespace

// ---- poses ----

ReplayPose ReplayPose::From(const Mat4& w) {
  ReplayPose p;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) p.m[size_t(c * 3 + r)] = w[c][r];
  return p;
}

Mat4 ReplayPose::ToMat4() const {
  Mat4 w(1);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) w[c][r] = m[size_t(c * 3 + r)];
  return w;
}

ReplayPose ReplayPose::Lerp(const ReplayPose& a, const ReplayPose& b, float t) {
  ReplayPose p;
  for (size_t i = 0; i < 12; ++i) p.m[i] = a.m[i] + (b.m[i] - a.m[i]) * t;
  return p;
}

// ---- the system ----

ReplayRecorder::ReplayRecorder(Engine& engine) : engine_(engine) {}

// Systems go in the order they came (the render and sound systems before this one): only the
// renderers' and particles' watches, which outlive every system, are left to let go of.
ReplayRecorder::~ReplayRecorder() {
  if (MeshRenderer::watch == this) MeshRenderer::watch = nullptr;
  if (ParticleSystem::watch == this) ParticleSystem::watch = nullptr;
}

ReplayRecorder& ReplayRecorder::Of(Engine& engine) {
  if (auto* r = engine.GetSystem<ReplayRecorder>()) return *r;
  return *engine.AddSystem<ReplayRecorder>(engine);
}

ReplayRecorder* ReplayRecorder::Find() {
  Engine* e = Engine::Current();
  return e ? e->GetSystem<ReplayRecorder>() : nullptr;
}

void ReplayRecorder::Attach() {
  render_ = &RenderSystem::Of(engine_);
  audio_ = engine_.GetSystem<AudioSystem>();
  MeshRenderer::watch = this;
  render_->frameWatch = this;
  ParticleSystem::watch = this;
  if (audio_) audio_->watch = this;
}

void ReplayRecorder::Detach() {
  if (MeshRenderer::watch == this) MeshRenderer::watch = nullptr;
  if (render_ && render_->frameWatch == this) render_->frameWatch = nullptr;
  if (ParticleSystem::watch == this) ParticleSystem::watch = nullptr;
  if (audio_ && audio_->watch == this) audio_->watch = nullptr;
  render_ = nullptr;
  audio_ = nullptr;
}

void ReplayRecorder::Begin(Scene& scene, const Settings& s) {
  End();
  // Room for every renderer of the scene, on or off, and for those made later.
  size_t renderers = 0;
  for (const auto& go : scene.Objects())
    for (const auto& c : go->Components())
      if (dynamic_cast<const MeshRenderer*>(c.get())) ++renderers;
  size_t slotRoom = renderers + size_t(std::max(s.spareSlots, 0));
  settings_ = s;
  settings_.ringBytes = std::max<size_t>(s.ringBytes, 4096) & ~size_t(3);
  settings_.maxFrames = std::max(s.maxFrames, 2);
  ring_.assign(settings_.ringBytes, 0);
  ring_.shrink_to_fit();
  index_.assign(size_t(settings_.maxFrames), FrameEntry{});
  index_.shrink_to_fit();
  for (auto* v : {&slots_}) v->clear();
  slots_.reserve(slotRoom);
  freeSlots_.clear();
  freeSlots_.reserve(slotRoom);
  pendingFree_.clear();
  pendingFree_.reserve(slotRoom);
  for (auto* v : {&liveVisible_, &baseVisible_, &visible_}) {
    v->clear();
    v->reserve(slotRoom);
  }
  for (auto* v : {&basePose_, &pose_, &drawn_}) {
    v->clear();
    v->reserve(slotRoom);
  }
  clips_.clear();
  clips_.reserve(kMaxClips);
  head_ = 0;
  first_ = 0;
  frameCount_ = 0;
  dropped_ = 0;
  clock_ = 0;
  holdFrom_ = -1;
  highlightBegin_ = highlightEnd_ = -1;
  cursor_ = -1;
  thisFrame_ = false;
  begun_ = true;
  Attach();
  // What already draws belongs to the base.
  for (MeshRenderer* r : MeshRenderer::AllEnabled())
    if (r->gameObject() && r->gameObject()->GetScene() == &scene) Shown(*r);
}

void ReplayRecorder::End() {
  if (!begun_) return;
  Detach();
  for (Slot& s : slots_)
    if (s.renderer) s.renderer->watchSlot = -1;
  slots_.clear();
  clips_.clear();
  frameCount_ = 0;
  subject_.Reset();
  begun_ = false;
}

void ReplayRecorder::OnSceneUnloading(Scene&) { End(); }

void ReplayRecorder::SetSubject(Transform* subject) { subject_ = Ref<Transform>(subject); }

// ---- frames ----

void ReplayRecorder::BeginFrame() {
  thisFrame_ = false;
  if (!Recording() || !(engine_.clock.deltaTime > 0)) return;
  clock_ += engine_.clock.unscaledDeltaTime;
  if (frameCount_ > 0 && clock_ - Entry(frameCount_ - 1).time < settings_.minFrameGap) {
    thisFrame_ = true;  // shares the newest entry
    return;
  }
  thisFrame_ = OpenFrame();
}

bool ReplayRecorder::OpenFrame() {
  // What is older than the seconds kept goes, unless it is held.
  while (frameCount_ > 1) {
    double t = Entry(1).time;
    bool held = holdFrom_ >= 0 && t > holdFrom_;
    if (held || clock_ - t < settings_.keepSeconds) break;
    DropOldest();
  }
  if (frameCount_ == int(index_.size())) DropOldest();
  size_t bytes = Words(sizeof(FramePayload)) * 4;
  uint8_t* p = Reserve(bytes, false);
  if (!p) {
    ++dropped_;
    return false;
  }
  p[0] = uint8_t(Kind::Frame);
  p[1] = uint8_t(bytes / 4);
  p[2] = p[3] = 0;
  FramePayload f;
  f.time = clock_;
  f.engineFrame = engine_.clock.frameCount;
  std::memcpy(p + 4, &f, sizeof f);
  FrameEntry& e = index_[(first_ + size_t(frameCount_)) % index_.size()];
  e = FrameEntry{};
  e.offset = uint32_t(p - ring_.data());
  e.time = clock_;
  ++frameCount_;
  Advance(p, bytes);
  return true;
}

void ReplayRecorder::Advance(uint8_t* record, size_t bytes) {
  head_ = size_t(record - ring_.data()) + bytes;
  if (ring_.size() - head_ < 4) head_ = 0;  // too little for a record: the next one starts over
}

// Room for a record at the head, dropping the oldest frames until there is (never the newest one,
// which is being written, when `keepNewest`). The live records run from the oldest frame's to the
// head, wrapping at the end; the head never catches up with the oldest frame (equal means empty).
uint8_t* ReplayRecorder::Reserve(size_t bytes, bool keepNewest) {
  const size_t cap = ring_.size();
  if (bytes + 8 > cap) return nullptr;
  for (;;) {
    if (frameCount_ == 0) {
      head_ = 0;
      return &ring_[0];
    }
    size_t tail = Entry(0).offset;
    if (head_ > tail) {
      if (cap - head_ >= bytes + (tail == 0 ? 4 : 0)) return &ring_[head_];
      if (tail > bytes) {
        if (cap - head_ >= 4) ring_[head_] = uint8_t(Kind::Wrap);
        head_ = 0;
        return &ring_[0];
      }
    } else if (tail - head_ > bytes) {
      return &ring_[head_];
    }
    if (keepNewest && frameCount_ <= 1) return nullptr;
    DropOldest();
  }
}

uint8_t* ReplayRecorder::Write(Kind kind, int slot, size_t payload) {
  if (frameCount_ == 0) return nullptr;
  size_t bytes = Words(payload) * 4;
  uint8_t* p = Reserve(bytes, true);
  if (!p) {
    ++dropped_;
    return nullptr;
  }
  p[0] = uint8_t(kind);
  p[1] = uint8_t(bytes / 4);
  uint16_t s = uint16_t(slot);
  std::memcpy(p + 2, &s, 2);
  Advance(p, bytes);
  return p + 4;
}

void ReplayRecorder::DropOldest() {
  if (frameCount_ == 0) return;
  Apply(0, basePose_, baseVisible_);
  first_ = (first_ + 1) % index_.size();
  --frameCount_;
  if (cursor_ >= 0) cursor_ = -1;  // the cursor counted from the old base
  // Renderers gone before the oldest frame kept draw in none of them: their slots are free.
  double oldest = frameCount_ > 0 ? Entry(0).time : clock_;
  for (size_t i = 0; i < pendingFree_.size();) {
    int s = pendingFree_[i];
    if (slots_[size_t(s)].freedAt < oldest && !baseVisible_[size_t(s)]) {
      freeSlots_.push_back(s);
      pendingFree_[i] = pendingFree_.back();
      pendingFree_.pop_back();
    } else {
      ++i;
    }
  }
}

void ReplayRecorder::Apply(int i, std::vector<ReplayPose>& poses, std::vector<uint8_t>& visible) const {
  ForEachRecord(i, [&](Kind kind, int slot, const uint8_t* p) {
    if (slot >= int(poses.size())) return;
    switch (kind) {
      case Kind::Pose: std::memcpy(&poses[size_t(slot)], p, kPoseBytes); break;
      case Kind::Show: visible[size_t(slot)] = 1; break;
      case Kind::Hide: visible[size_t(slot)] = 0; break;
      default: break;
    }
  });
}

// ---- slots ----

int ReplayRecorder::AcquireSlot(MeshRenderer& r) {
  int s = -1;
  if (!freeSlots_.empty()) {
    s = freeSlots_.back();
    freeSlots_.pop_back();
  } else if (slots_.size() < slots_.capacity()) {
    s = int(slots_.size());
    slots_.emplace_back();
    liveVisible_.push_back(0);
    basePose_.emplace_back();
    baseVisible_.push_back(0);
    pose_.emplace_back();
    drawn_.emplace_back();
    visible_.push_back(0);
  } else {
    return -1;  // out of room: it draws as it is, also in replays
  }
  Slot& slot = slots_[size_t(s)];
  slot = Slot{};
  slot.renderer = &r;
  liveVisible_[size_t(s)] = 0;
  baseVisible_[size_t(s)] = 0;
  r.watchSlot = s;
  return s;
}

void ReplayRecorder::TakeLooks(Slot& s, MeshRenderer& r) {
  s.looks.mesh = render_ ? render_->MeshOf(r) : 0;
  const Material& m = r.material;
  s.looks.material = DrawnMaterial(m, render_ ? render_->TextureOf(r) : 0);
  s.looks.castShadows = r.castShadows;
}

void ReplayRecorder::WritePose(int slot, const Mat4& world) {
  if (uint8_t* p = Write(Kind::Pose, slot, kPoseBytes)) {
    ReplayPose pose = ReplayPose::From(world);
    std::memcpy(p, &pose, kPoseBytes);
  }
}

void ReplayRecorder::SetVisible(MeshRenderer& r, bool on) {
  if (!begun_ || !r.gameObject() || r.gameObject()->IsTemplate()) return;
  int s = r.watchSlot;
  if (s < 0) {
    if (!on) return;
    s = AcquireSlot(r);
    if (s < 0) return;
  }
  if (liveVisible_[size_t(s)] == uint8_t(on)) return;
  liveVisible_[size_t(s)] = uint8_t(on);
  Transform* t = r.transform();
  if (on) TakeLooks(slots_[size_t(s)], r);
  if (frameCount_ == 0) {  // before the first frame: the base itself
    baseVisible_[size_t(s)] = uint8_t(on);
    if (on) basePose_[size_t(s)] = ReplayPose::From(t->LocalToWorld());
    r.watchStamp = t->ChangeStamp();
    return;
  }
  Write(on ? Kind::Show : Kind::Hide, s, 0);
  if (on) {
    WritePose(s, t->LocalToWorld());
    r.watchStamp = t->ChangeStamp();
  }
}

void ReplayRecorder::Shown(MeshRenderer& r) { SetVisible(r, true); }
void ReplayRecorder::Hidden(MeshRenderer& r) { SetVisible(r, false); }

void ReplayRecorder::Gone(MeshRenderer& r) {
  int s = r.watchSlot;
  if (!begun_ || s < 0 || s >= int(slots_.size())) return;
  SetVisible(r, false);
  Slot& slot = slots_[size_t(s)];
  slot.renderer = nullptr;
  slot.freedAt = clock_;
  r.watchSlot = -1;
  pendingFree_.push_back(s);
}

// ---- what the frame drew ----

void ReplayRecorder::FrameCamera(Vec3 position, Quat rotation, float fieldOfView) {
  if (!thisFrame_ || frameCount_ == 0) return;
  uint8_t* p = &ring_[Entry(frameCount_ - 1).offset + 4];
  FramePayload f;
  std::memcpy(&f, p, sizeof f);
  f.hasCamera = 1;
  f.cameraPosition = position;
  f.cameraRotation = rotation;
  f.fieldOfView = fieldOfView;
  if (Transform* t = subject_.Get()) {
    f.hasSubject = 1;
    f.subjectPosition = t->Position();
    f.subjectRotation = t->Rotation();
  }
  std::memcpy(p, &f, sizeof f);
}

void ReplayRecorder::Moved(MeshRenderer& r, const Mat4& world) {
  if (!thisFrame_) return;  // taken when the game moves again: the stamp still differs then
  int s = r.watchSlot;
  if (s < 0) return;
  WritePose(s, world);
  r.watchStamp = r.transform()->ChangeStamp();
}

void ReplayRecorder::Emitted(const ParticleSystem& system, const ParticleBurst& burst) {
  if (!thisFrame_ || burst.count <= 0) return;
  if (uint8_t* p = Write(Kind::Burst, 0, sizeof(ParticleBurst))) {
    std::memcpy(p, &burst, sizeof burst);
    index_[(first_ + size_t(frameCount_ - 1)) % index_.size()].events = true;
  }
}

void ReplayRecorder::Started(const AudioVoice& voice) {
  if (!thisFrame_ || !voice.Clip() || voice.Loop()) return;  // loops are a state, not a moment
  size_t c = 0;
  while (c < clips_.size() && clips_[c] != voice.Clip()) ++c;
  if (c == clips_.size()) {
    if (clips_.size() >= kMaxClips) return;
    clips_.push_back(voice.Clip());
  }
  if (uint8_t* p = Write(Kind::Sound, int(c), 8)) {
    float gain = voice.Gain(), pitch = voice.Pitch();
    std::memcpy(p, &gain, 4);
    std::memcpy(p + 4, &pitch, 4);
    index_[(first_ + size_t(frameCount_ - 1)) % index_.size()].events = true;
  }
}

void ReplayRecorder::Mark(std::string_view label) {
  if (!thisFrame_) return;
  label = label.substr(0, kMarkChars);
  if (uint8_t* p = Write(Kind::Mark, 0, 1 + label.size())) {
    p[0] = uint8_t(label.size());
    std::memcpy(p + 1, label.data(), label.size());
    index_[(first_ + size_t(frameCount_ - 1)) % index_.size()].events = true;
  }
}

void ReplayRecorder::Callout(std::string_view text, const Vec3* where) {
  if (!thisFrame_) return;
  text = text.substr(0, kCalloutChars);
  if (uint8_t* p = Write(Kind::Callout, 0, 14 + text.size())) {
    Vec3 at = where ? *where : Vec3(0);
    std::memcpy(p, &at, sizeof at);
    p[12] = where ? 1 : 0;
    p[13] = uint8_t(text.size());
    std::memcpy(p + 14, text.data(), text.size());
    index_[(first_ + size_t(frameCount_ - 1)) % index_.size()].events = true;
  }
}

// ---- reading ----

ReplayRecorder::Frame ReplayRecorder::FrameAt(int i) const {
  Frame out;
  if (i < 0 || i >= frameCount_) return out;
  FramePayload f;
  std::memcpy(&f, &ring_[Entry(i).offset + 4], sizeof f);
  out.time = f.time;
  out.engineFrame = f.engineFrame;
  out.hasCamera = f.hasCamera != 0;
  out.cameraPosition = f.cameraPosition;
  out.cameraRotation = f.cameraRotation;
  out.fieldOfView = f.fieldOfView;
  out.hasSubject = f.hasSubject != 0;
  out.subjectPosition = f.subjectPosition;
  out.subjectRotation = f.subjectRotation;
  return out;
}

double ReplayRecorder::FrameTime(int i) const { return i >= 0 && i < frameCount_ ? Entry(i).time : 0; }

bool ReplayRecorder::FrameHasEvents(int i) const { return i >= 0 && i < frameCount_ && Entry(i).events; }

int ReplayRecorder::FindFrame(double time) const {
  int lo = 0, hi = frameCount_ - 1;
  if (hi < 0) return 0;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (Entry(mid).time <= time) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

void ReplayRecorder::Seek(int i) {
  i = std::clamp(i, 0, std::max(frameCount_ - 1, 0));
  if (frameCount_ == 0) return;
  if (cursor_ < 0 || i < cursor_) {
    pose_ = basePose_;
    visible_ = baseVisible_;
    cursor_ = 0;
    // The oldest frame's own changes are in the base once it goes; until then, apply them.
    Apply(0, pose_, visible_);
  }
  while (cursor_ < i) Apply(++cursor_, pose_, visible_);
  drawn_ = pose_;
}

void ReplayRecorder::Blend(float t) {
  drawn_ = pose_;
  if (cursor_ < 0 || cursor_ + 1 >= frameCount_ || !(t > 0)) return;
  t = std::min(t, 1.f);
  ForEachRecord(cursor_ + 1, [&](Kind kind, int slot, const uint8_t* p) {
    if (kind != Kind::Pose || slot >= int(drawn_.size())) return;
    ReplayPose next;
    std::memcpy(&next, p, kPoseBytes);
    drawn_[size_t(slot)] = ReplayPose::Lerp(pose_[size_t(slot)], next, t);
  });
}

// ---- numbers ----

size_t ReplayRecorder::MemoryBytes() const {
  size_t perSlot = sizeof(Slot) + 3 + 3 * sizeof(ReplayPose) + 2 * sizeof(int);
  return ring_.capacity() + index_.capacity() * sizeof(FrameEntry) + slots_.capacity() * perSlot +
         clips_.capacity() * sizeof(std::shared_ptr<AudioClip>);
}

size_t ReplayRecorder::RingBytesUsed() const {
  if (frameCount_ == 0) return 0;
  size_t tail = Entry(0).offset;
  return head_ >= tail ? head_ - tail : ring_.size() - tail + head_;
}

}  // namespace ty
