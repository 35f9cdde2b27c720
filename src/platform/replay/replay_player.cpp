/*
 * Shows a stretch of the record in place of the live scene. The player keeps a position within the
 * stretch and passes it to the view as a time on the record's clock; the view moves the recorder's
 * cursor there, and the renderer then asks the view for a camera and for meshes and particles.
 * Both work on the same recorder, so SetTime must come before anything that reads slots, because
 * the slot poses are those of the cursor. Open takes hold of the clock, the recording, the audio
 * and the look input, and Close lets go of each of them.
 */
#include "platform/replay/replay_player.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene.h"

namespace ty {

// ---- the view ----

void ReplayView::SetTime(double time) {
  time_ = time;
  if (rec_.FrameCount() == 0) return;
  frame_ = rec_.FindFrame(time);
  double t0 = rec_.FrameTime(frame_);
  // The last frame has no successor, so t1 equals t0 and the blend stays 0, which also avoids
  // dividing by zero.
  double t1 = frame_ + 1 < rec_.FrameCount() ? rec_.FrameTime(frame_ + 1) : t0;
  // With frames at 2.0 and 2.1 and a time of 2.025 the blend is 0.25. The clamp covers times
  // outside the two frames.
  blend_ = t1 > t0 ? float(std::clamp((time - t0) / (t1 - t0), 0.0, 1.0)) : 0.f;
  // Seeking is needed only when the frame changes; the blend moves within one frame, so it is set
  // on each call.
  if (rec_.SeekedFrame() != frame_) rec_.Seek(frame_);
  rec_.Blend(blend_);
}

// Blends between the shown frame and the next; if the next has no subject, the earlier position
// stands alone. `position` is left untouched when the result is false.
bool ReplayView::Subject(Vec3& position) const {
  if (rec_.FrameCount() == 0) return false;
  ReplayRecorder::Frame a = rec_.FrameAt(frame_);
  if (!a.hasSubject) return false;
  position = a.subjectPosition;
  if (blend_ > 0 && frame_ + 1 < rec_.FrameCount()) {
    ReplayRecorder::Frame b = rec_.FrameAt(frame_ + 1);
    if (b.hasSubject) position = glm::mix(a.subjectPosition, b.subjectPosition, blend_);
  }
  return true;
}

void ReplayView::AlignOrbit() {
  Vec3 target, pos;
  Quat rot;
  float fov;
  CameraMode kept = camera;
  // Camera() answers for the current mode, so the mode is switched to Player for the question and
  // put back before any return.
  camera = CameraMode::Player;
  bool ok = Subject(target) && Camera(pos, rot, fov);
  camera = kept;
  if (!ok) return;
  Vec3 toTarget = target - pos;
  float flat = glm::length(Vec2(toTarget.x, toTarget.z));
  // Seen from straight above or below, the yaw has no meaning, so the orbit keeps its old values.
  if (flat < 1e-3f) return;
  orbitYaw = std::atan2(toTarget.x, toTarget.z) * kRad2Deg;
  // Positive pitch looks down: a target 1 below and 1 ahead gives 45 degrees. The limits here are
  // the same as in Orbit().
  orbitPitch = std::clamp(std::atan2(-toTarget.y, flat) * kRad2Deg, -10.f, 80.f);
  orbitDistance = std::clamp(glm::length(toTarget), 2.f, 30.f);
}

void ReplayView::Orbit(Vec2 drag, float zoom) {
  // A quarter degree per pixel, so a drag of 40 pixels turns 10 degrees. fmod keeps the yaw from
  // growing without bound.
  orbitYaw = std::fmod(orbitYaw + drag.x * 0.25f, 360.f);
  orbitPitch = std::clamp(orbitPitch - drag.y * 0.25f, -10.f, 80.f);
  // Each notch scales the distance, so steps shrink close up: from 7, one notch nearer gives 6.16
  // and one away about 7.95.
  if (zoom != 0) orbitDistance = std::clamp(orbitDistance * std::pow(0.88f, zoom), 2.f, 30.f);
}

// Orbit mode needs a recorded subject but no recorded camera; Player mode needs the camera. The
// outputs are unchanged when the result is false.
bool ReplayView::Camera(Vec3& position, Quat& rotation, float& fieldOfView) const {
  if (rec_.FrameCount() == 0) return false;
  ReplayRecorder::Frame a = rec_.FrameAt(frame_);
  if (camera == CameraMode::Orbit) {
    Vec3 target;
    if (!Subject(target)) return false;
    target.y += 0.6f;  // about the chest, not the feet
    rotation = Euler(Vec3(orbitPitch, orbitYaw, 0));
    position = target - rotation * vec3::forward * orbitDistance;
    fieldOfView = a.hasCamera ? a.fieldOfView : 60.f;
    return true;
  }
  if (!a.hasCamera) return false;
  position = a.cameraPosition;
  rotation = a.cameraRotation;
  // The field of view comes from the earlier frame and is not blended; only position and rotation
  // are.
  fieldOfView = a.fieldOfView;
  if (blend_ > 0 && frame_ + 1 < rec_.FrameCount()) {
    ReplayRecorder::Frame b = rec_.FrameAt(frame_ + 1);
    if (b.hasCamera) {
      position = glm::mix(a.cameraPosition, b.cameraPosition, blend_);
      rotation = glm::slerp(a.cameraRotation, b.cameraRotation, blend_);
    }
  }
  return true;
}

bool ReplayView::FrameCamera(Vec3& position, Quat& rotation, float& fieldOfView) {
  return Camera(position, rotation, fieldOfView);
}

void ReplayView::FrameContent(RenderSystem& rs) {
  // Every renderer as it was, with its looks of now while it still exists.
  for (int s = 0; s < rec_.SlotCount(); ++s) {
    if (!rec_.SlotVisible(s)) continue;
    const ReplayRecorder::Looks& looks = rec_.SlotLooks(s);
    Mat4 model = rec_.SlotPose(s).ToMat4();
    if (MeshRenderer* r = rec_.SlotRenderer(s)) {
      const Material& m = r->material;
      rs.AddMesh(rs.MeshOf(*r), model, DrawnMaterial(m, rs.TextureOf(*r)), r->castShadows);
    } else {
      rs.AddMesh(looks.mesh, model, looks.material, looks.castShadows);
    }
  }
  // Renderers the record had no room for draw as they are now.
  Scene* scene = Engine::Get().ActiveScene();
  for (MeshRenderer* r : MeshRenderer::AllEnabled()) {
    // Renderers with a slot were handled by the loop above and would be drawn twice here.
    if (r->watchSlot >= 0 || r->gameObject()->GetScene() != scene) continue;
    const Material& m = r->material;
    rs.AddMesh(rs.MeshOf(*r), r->transform()->LocalToWorld(), DrawnMaterial(m, rs.TextureOf(*r)),
               r->castShadows);
  }
  // The particles in flight: each burst of the last seconds, worked out afresh at its age.
  for (int i = frame_; i >= 0; --i) {
    double age0 = time_ - rec_.FrameTime(i);
    // Frames are visited backwards, so the ages only grow and the first one too old ends the
    // search.
    if (age0 > kLongestParticle) break;
    if (!rec_.FrameHasEvents(i)) continue;
    rec_.ForEachEvent(i, [&](const ReplayRecorder::Event& e) {
      if (e.kind != ReplayRecorder::Event::Kind::Burst) return;
      const ParticleBurst& b = e.burst;
      float age = float(age0);
      if (age < 0 || age >= b.lifetime) return;
      // A copy of the burst's generator: each picture draws the same sequence again, so every
      // particle keeps its start from one picture to the next.
      std::minstd_rand rng = b.rng;
      Color color = b.ColorAt(age);
      for (int k = 0; k < b.count; ++k) {
        ParticleBurst::Start start = ParticleBurst::Next(rng, b);
        rs.AddParticle(b.PositionAt(start, age), b.SizeAt(age, start.sizeScale), color);
      }
    });
  }
}

// ---- the player ----

ReplayPlayer::ReplayPlayer(Engine& engine)
    : engine_(engine), rec_(ReplayRecorder::Of(engine)), view_(ReplayRecorder::Of(engine)) {}

// A replay open at the end closes with its scene (OnSceneUnloading), while every system still lives.
ReplayPlayer::~ReplayPlayer() = default;

ReplayPlayer& ReplayPlayer::Of(Engine& engine) {
  if (auto* p = engine.GetSystem<ReplayPlayer>()) return *p;
  return *engine.AddSystem<ReplayPlayer>(engine);
}

bool ReplayPlayer::Open(double begin, double end) {
  if (open_ || rec_.FrameCount() == 0) return false;
  begin = std::max(begin, rec_.FrameTime(0));
  end = std::min(end, rec_.FrameTime(rec_.FrameCount() - 1));
  // Written this way round, the test also turns away NaN.
  if (!(end > begin)) return false;
  open_ = true;
  begin_ = begin;
  end_ = end;
  time_ = 0;
  playing_ = true;
  // The world stands still underneath, whatever sets the time scale meanwhile.
  ++engine_.clock.holds;
  rec_.SetPaused(true);
  if (auto* audio = engine_.GetSystem<AudioSystem>()) {
    audio->Suspend();
    // The voices are made at the first opening and kept for later ones until a scene unloads.
    if (voices_.empty())
      for (int i = 0; i < 12; ++i) {
        Voice v;
        v.voice = std::make_unique<AudioVoice>(audio);
        v.voice->echo = true;
        voices_.push_back(std::move(v));
      }
  }
  engine_.input.holdLook = true;
  // The stretch's marks and callouts, for the timeline and the screen.
  marks_.clear();
  callouts_.clear();
  for (int i = rec_.FindFrame(begin); i < rec_.FrameCount() && rec_.FrameTime(i) <= end; ++i) {
    double t = rec_.FrameTime(i) - begin;
    // FindFrame may give the frame just before `begin`: for a begin of 5.02 and a frame at 5.00, t
    // is -0.02.
    if (t < 0) continue;
    rec_.ForEachEvent(i, [&](const ReplayRecorder::Event& e) {
      if (e.kind == ReplayRecorder::Event::Kind::Mark) marks_.push_back({t, std::string(e.text), false, {}});
      if (e.kind == ReplayRecorder::Event::Kind::Callout)
        callouts_.push_back({t, std::string(e.text), e.hasPosition, e.position});
    });
  }
  view_.camera = ReplayView::CameraMode::Player;
  view_.SetTime(begin_);
  RenderSystem::Of(engine_).SetFrameSource(&view_);
  return true;
}

void ReplayPlayer::Close() {
  if (!open_) return;
  open_ = false;
  closedAt_ = engine_.clock.frameCount;
  playing_ = false;
  StopVoices();
  // Another frame source may have been set meanwhile; only our own view is taken out.
  if (auto* rs = engine_.GetSystem<RenderSystem>(); rs && rs->GetFrameSource() == &view_) rs->SetFrameSource(nullptr);
  if (auto* audio = engine_.GetSystem<AudioSystem>()) audio->Unsuspend();
  engine_.input.holdLook = false;
  rec_.SetPaused(false);
  // Only this replay's hold is given back, as others may still hold the clock.
  engine_.clock.holds = std::max(engine_.clock.holds - 1, 0);
}

void ReplayPlayer::OnSceneUnloading(Scene&) {
  Close();
  voices_.clear();  // they belong to the scene's sound system state
}

void ReplayPlayer::Update(float realDt) {
  if (!open_) return;
  const InputState& in = engine_.input;
  if (view_.camera == ReplayView::CameraMode::Orbit) view_.Orbit(in.heldLook, in.heldZoom);
  if (playing_) {
    double from = time_;
    time_ = std::min(time_ + double(realDt) * speed_, Length());
    // The sounds are picked by the span just passed, so the old position is kept until here.
    PlaySounds(from, time_);
    if (time_ >= Length()) SetPlaying(false);
  }
  view_.SetTime(begin_ + time_);
}

void ReplayPlayer::SetPlaying(bool playing) {
  if (!open_) return;
  if (playing && time_ >= Length()) Seek(0);  // at the end, play starts over
  playing_ = playing;
  for (Voice& v : voices_) playing ? v.voice->Resume() : v.voice->Pause();
}

void ReplayPlayer::SetSpeed(float speed) {
  speed_ = std::clamp(speed, 0.05f, 2.f);
  // The recorded pitch is kept apart from the speed, so repeated changes do not add up: 1.2 at
  // half speed sounds at 0.6.
  for (Voice& v : voices_) v.voice->SetPitch(v.pitch * speed_);
}

void ReplayPlayer::Seek(double time) {
  if (!open_) return;
  time_ = std::clamp(time, 0.0, Length());
  StopVoices();
  view_.SetTime(begin_ + time_);
}

void ReplayPlayer::PlaySounds(double from, double to) {
  if (voices_.empty() || !(to > from)) return;
  double a = begin_ + from, b = begin_ + to;
  for (int i = rec_.FindFrame(a); i < rec_.FrameCount(); ++i) {
    double t = rec_.FrameTime(i);
    if (t > b) break;
    // The span leaves out its start and includes its end, so a sound on the border of two updates
    // plays once, in the earlier one.
    if (t <= a || !rec_.FrameHasEvents(i)) continue;
    rec_.ForEachEvent(i, [&](const ReplayRecorder::Event& e) {
      if (e.kind != ReplayRecorder::Event::Kind::Sound || !e.clip) return;
      Voice* free = nullptr;
      for (Voice& v : voices_)
        if (!v.voice->Playing()) {
          free = &v;
          break;
        }
      if (!free) return;  // as many at once as a replay can play
      free->pitch = e.pitch;
      free->voice->SetGain(e.gain);
      free->voice->SetPitch(e.pitch * speed_);
      free->voice->SetLoop(false);
      free->voice->Play(e.clip);
    });
  }
}

void ReplayPlayer::StopVoices() {
  for (Voice& v : voices_) v.voice->Stop();
}

}  // namespace ty
