#pragma once
// The instant replay's recorder: always on in play, it keeps the last seconds of what the frames
// showed, in buffers made when the scene loads; recording allocates nothing.
//
// A frame keeps the camera it was drawn from, where the subject (the character) stood, the world
// matrix of each renderer that moved since the frame before, each renderer that started or stopped
// drawing, and what happened that a replay must show again: the sounds started (with their volume),
// the bursts of particles, the callouts and the marks of the timeline. What did not change is not
// written: a replay starts from the state of the oldest frame kept (the base) and applies each
// frame's changes in turn; frames leaving the record fold their changes into the base.
//
// The record's clock runs with the real time of the frames in which the game moved (time scale above
// 0): a paused game, or one a screen holds still, records nothing, and neither does a replay.
// Frames closer together than `minFrameGap` share one entry. The last `keepSeconds` are kept (while
// the ring has room for them), and more from the time given to Hold on (the last flight, while the
// player may still want to see it again).
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_system.h"

namespace ty {

// A renderer's world matrix without its last row (always 0 0 0 1).
struct ReplayPose {
  std::array<float, 12> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  static ReplayPose From(const Mat4& world);
  Mat4 ToMat4() const;
  Vec3 Position() const { return {m[9], m[10], m[11]}; }
  // Componentwise between two poses: close enough to a true blend over one frame's motion.
  static ReplayPose Lerp(const ReplayPose& a, const ReplayPose& b, float t);
};

class ReplayRecorder final : public System,
                             public RendererWatch,
                             public FrameWatch,
                             public ParticleWatch,
                             public VoiceWatch {
 public:
  struct Settings {
    size_t ringBytes = 12u << 20;
    double keepSeconds = 20;
    int maxFrames = 4096;
    double minFrameGap = 1.0 / 120;
    int spareSlots = 512;  // renderers made after the scene loaded (pools, clones)
  };

  // What a frame's entry tells.
  struct Frame {
    double time = 0;       // on the record's clock
    int engineFrame = 0;   // the engine's frame count when it was opened
    bool hasCamera = false;
    Vec3 cameraPosition{0};
    Quat cameraRotation{1, 0, 0, 0};
    float fieldOfView = 60;
    bool hasSubject = false;
    Vec3 subjectPosition{0};
    Quat subjectRotation{1, 0, 0, 0};
  };

  // One happening a replay shows again, as read back.
  struct Event {
    enum class Kind { Sound, Burst, Mark, Callout } kind = Kind::Mark;
    std::shared_ptr<AudioClip> clip;  // Sound
    float gain = 1, pitch = 1;
    ParticleBurst burst;       // Burst
    std::string_view text;     // Mark and Callout (valid while the frame is kept)
    bool hasPosition = false;  // Callout
    Vec3 position{0};
  };

  explicit ReplayRecorder(Engine& engine);
  ~ReplayRecorder() override;
  static ReplayRecorder& Of(Engine& engine);
  static ReplayRecorder* Find();  // the current engine's, if it has one

  const char* Name() const override { return "replay"; }
  void BeginFrame() override;
  void OnSceneUnloading(Scene&) override;

  // Makes the buffers for `scene` as it loads (before its renderers are enabled) and starts recording.
  // The buffers stay for the next scene that begins with the same settings.
  void Begin(Scene& scene, const Settings& settings);
  void End();
  bool Begun() const { return begun_; }
  // Off: nothing more is recorded (the frames kept stay). Benchmarks compare.
  void SetEnabled(bool on) { enabled_ = on; }
  bool Enabled() const { return enabled_; }
  // A replay holds the recording while it plays.
  void SetPaused(bool paused) { paused_ = paused; }

  // ---- what the game tells it ----
  void SetSubject(Transform* subject);
  // A moment the replay's timeline marks ("Hoop", "Landing"); at most 27 bytes of text.
  void Mark(std::string_view label);
  // A word shown where something happened (or on the screen, without a place); at most 43 bytes.
  void Callout(std::string_view text, const Vec3* where);
  // Keeps the frames from `time` on, beyond the last seconds, while the ring has room; Release ends it.
  void Hold(double time) { holdFrom_ = time; }
  void Release() { holdFrom_ = -1; }
  // The stretch that shows the last flight (its end may lie ahead: it is cut at the newest frame).
  void SetHighlight(double begin, double end) {
    highlightBegin_ = begin;
    highlightEnd_ = end;
  }
  void ClearHighlight() { highlightBegin_ = highlightEnd_ = -1; }
  bool Highlight(double& begin, double& end) const {
    if (highlightEnd_ < 0 || frameCount_ == 0) return false;
    begin = std::max(highlightBegin_, FrameTime(0));
    end = std::min(highlightEnd_, FrameTime(frameCount_ - 1));
    return end > begin;
  }

  // ---- reading (frames by index, 0 the oldest kept) ----
  double Now() const { return clock_; }
  int FrameCount() const { return frameCount_; }
  Frame FrameAt(int i) const;
  double FrameTime(int i) const;
  // The last frame at or before `time` (0 before the first).
  int FindFrame(double time) const;
  // Calls `fn(const Event&)` for each happening of frame `i`, in order.
  template <class F>
  void ForEachEvent(int i, F&& fn) const;
  bool FrameHasEvents(int i) const;

  // The state after frame `i` (renderers' poses and whether they draw), reached from the one before
  // by applying changes forwards, or from the base. Then, for drawing between frame i and i + 1:
  // Blend(t) poses each renderer `t` of the way towards the next frame.
  void Seek(int i);
  int SeekedFrame() const { return cursor_; }
  void Blend(float t);
  int SlotCount() const { return int(slots_.size()); }
  bool SlotVisible(int slot) const { return visible_[size_t(slot)] != 0; }
  const ReplayPose& SlotPose(int slot) const { return drawn_[size_t(slot)]; }
  // The renderer of a slot (null once it is gone) and its looks as last seen.
  MeshRenderer* SlotRenderer(int slot) const { return slots_[size_t(slot)].renderer; }
  struct Looks {
    MeshId mesh = 0;
    RenderMaterial material;
    bool castShadows = true;
  };
  const Looks& SlotLooks(int slot) const { return slots_[size_t(slot)].looks; }
  int SlotOf(const MeshRenderer& r) const { return r.watchSlot; }

  // ---- numbers ----
  size_t MemoryBytes() const;  // every buffer the recorder holds
  size_t RingBytesUsed() const;
  int DroppedRecords() const { return dropped_; }  // records that did not fit even an empty ring

  // ---- the watches ----
  void Shown(MeshRenderer& r) override;
  void Hidden(MeshRenderer& r) override;
  void Gone(MeshRenderer& r) override;
  void FrameCamera(Vec3 position, Quat rotation, float fieldOfView) override;
  void Moved(MeshRenderer& r, const Mat4& world) override;
  void Emitted(const ParticleSystem& system, const ParticleBurst& burst) override;
  void Started(const AudioVoice& voice) override;

 private:
  enum class Kind : uint8_t { Frame = 1, Pose, Show, Hide, Sound, Burst, Mark, Callout, Wrap };
  struct Slot {
    MeshRenderer* renderer = nullptr;
    Looks looks;
    double freedAt = -1;  // gone at this time; reusable once it is older than the oldest frame
  };
  struct FrameEntry {
    uint32_t offset = 0;  // of its Frame record
    double time = 0;
    bool events = false;
  };

  void Attach();
  void Detach();
  bool OpenFrame();
  void DropOldest();
  // Room for `bytes` at the head; nullptr when even an empty ring has none.
  uint8_t* Reserve(size_t bytes, bool keepNewest);
  void Advance(uint8_t* record, size_t bytes);
  uint8_t* Write(Kind kind, int slot, size_t payload);
  int AcquireSlot(MeshRenderer& r);
  void TakeLooks(Slot& s, MeshRenderer& r);
  void WritePose(int slot, const Mat4& world);
  void SetVisible(MeshRenderer& r, bool on);
  const FrameEntry& Entry(int i) const { return index_[(first_ + size_t(i)) % index_.size()]; }
  // Walks the records of frame `i` after its Frame record; fn(kind, slot, payload) returns nothing.
  template <class F>
  void ForEachRecord(int i, F&& fn) const;
  void Apply(int i, std::vector<ReplayPose>& poses, std::vector<uint8_t>& visible) const;
  bool Recording() const { return begun_ && enabled_ && !paused_; }

  Engine& engine_;
  RenderSystem* render_ = nullptr;
  AudioSystem* audio_ = nullptr;
  Settings settings_;
  bool begun_ = false, enabled_ = true, paused_ = false;
  bool thisFrame_ = false;  // the game moved this frame and it is being recorded
  double clock_ = 0;
  double holdFrom_ = -1;
  double highlightBegin_ = -1, highlightEnd_ = -1;
  Ref<Transform> subject_;

  std::vector<uint8_t> ring_;
  size_t head_ = 0;
  std::vector<FrameEntry> index_;
  size_t first_ = 0;
  int frameCount_ = 0;
  int dropped_ = 0;

  std::vector<Slot> slots_;
  std::vector<int> freeSlots_;     // reusable now
  std::vector<int> pendingFree_;   // gone, still drawn by frames kept
  std::vector<uint8_t> liveVisible_;
  std::vector<ReplayPose> basePose_;
  std::vector<uint8_t> baseVisible_;
  std::vector<std::shared_ptr<AudioClip>> clips_;

  // The replay's cursor.
  std::vector<ReplayPose> pose_, drawn_;
  std::vector<uint8_t> visible_;
  int cursor_ = -1;
};

// ---- template bodies ----

template <class F>
void ReplayRecorder::ForEachRecord(int i, F&& fn) const {
  const size_t end = i + 1 < frameCount_ ? Entry(i + 1).offset : head_;
  size_t at = Entry(i).offset;
  bool first = true;
  while (at != end) {
    if (at + 4 > ring_.size()) {
      at = 0;
      continue;
    }
    Kind kind = Kind(ring_[at]);
    size_t size = size_t(ring_[at + 1]) * 4;
    if (kind == Kind::Wrap) {
      at = 0;
      continue;
    }
    uint16_t slot;
    std::memcpy(&slot, &ring_[at + 2], 2);
    if (!first) fn(kind, int(slot), &ring_[at + 4]);
    first = false;
    at += size;
  }
}

template <class F>
void ReplayRecorder::ForEachEvent(int i, F&& fn) const {
  if (!Entry(i).events) return;
  ForEachRecord(i, [&](Kind kind, int slot, const uint8_t* p) {
    Event e;
    switch (kind) {
      case Kind::Sound:
        if (slot >= int(clips_.size())) return;
        e.kind = Event::Kind::Sound;
        e.clip = clips_[size_t(slot)];
        std::memcpy(&e.gain, p, 4);
        std::memcpy(&e.pitch, p + 4, 4);
        break;
      case Kind::Burst:
        e.kind = Event::Kind::Burst;
        std::memcpy(&e.burst, p, sizeof(ParticleBurst));
        break;
      case Kind::Mark:
        e.kind = Event::Kind::Mark;
        e.text = std::string_view(reinterpret_cast<const char*>(p + 1), p[0]);
        break;
      case Kind::Callout:
        e.kind = Event::Kind::Callout;
        std::memcpy(&e.position, p, sizeof(Vec3));
        e.hasPosition = p[12] != 0;
        e.text = std::string_view(reinterpret_cast<const char*>(p + 14), p[13]);
        break;
      default: return;
    }
    fn(static_cast<const Event&>(e));
  });
}

}  // namespace ty
