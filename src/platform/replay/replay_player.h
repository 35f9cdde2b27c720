#pragma once
// Watching the record again: a view that draws the recorded frames in the scene's place (from the
// camera the player had, or orbiting the subject), and a player that shows a stretch of the record
// over a world standing still: the game held (its scaled time stands, whatever sets the time scale
// meanwhile), its sounds held where they were, the recording held; the recorded sounds play again at
// the replay's speed. Closing gives everything back as it was.
#include <memory>
#include <string>
#include <vector>

#include "platform/replay/recorder.h"

namespace ty {

// The recorded frames as a picture, at a time of the record's clock.
class ReplayView final : public FrameSource {
 public:
  enum class CameraMode { Player, Orbit };
  explicit ReplayView(ReplayRecorder& recorder) : rec_(recorder) {}

  // Seeks the recorder's cursor to `time` and blends towards the next frame.
  void SetTime(double time);
  double Time() const { return time_; }
  // The frame shown (the last at or before the time) and how far towards the next.
  int ShownFrame() const { return frame_; }

  CameraMode camera = CameraMode::Player;
  float orbitYaw = 0, orbitPitch = 20, orbitDistance = 7;
  // Starts the orbit from where the player's camera looks at the subject now (no jump).
  void AlignOrbit();
  // Turns by a drag's pixels and zooms by wheel notches (positive: nearer).
  void Orbit(Vec2 drag, float zoom);

  // Where the subject is drawn now; false when the record has no subject.
  bool Subject(Vec3& position) const;
  // The camera the frame is drawn from now.
  bool Camera(Vec3& position, Quat& rotation, float& fieldOfView) const;

  bool FrameCamera(Vec3& position, Quat& rotation, float& fieldOfView) override;
  void FrameContent(RenderSystem& rs) override;

  // Bursts older than this are not looked for (no particle of the game lives longer).
  static constexpr double kLongestParticle = 10;

 private:
  ReplayRecorder& rec_;
  double time_ = 0;
  int frame_ = 0;
  float blend_ = 0;
};

class ReplayPlayer final : public System {
 public:
  explicit ReplayPlayer(Engine& engine);
  ~ReplayPlayer() override;
  static ReplayPlayer& Of(Engine& engine);
  const char* Name() const override { return "replay player"; }
  void OnSceneUnloading(Scene&) override;

  // A moment of the stretch: a mark of the timeline or a callout.
  struct Moment {
    double time = 0;  // from the stretch's start
    std::string text;
    bool hasPosition = false;
    Vec3 position{0};
  };

  // Shows the record from `begin` to `end` (record clock, clamped to what is kept) over the scene;
  // false when nothing of it is kept.
  bool Open(double begin, double end);
  void Close();
  bool IsOpen() const { return open_; }
  // Open now or closed during this frame (a key that closed it does nothing else this frame).
  bool OnScreenThisFrame() const { return open_ || closedAt_ == engine_.clock.frameCount; }

  // Advances by the frame's real time (times the speed, while playing), turns the orbit by the
  // look and zoom the game's camera did not get, and plays the sounds passed.
  void Update(float realDt);
  void SetPlaying(bool playing);
  bool Playing() const { return playing_; }
  void SetSpeed(float speed);
  float Speed() const { return speed_; }
  // From the stretch's start, 0..Length(); a seek plays no sound.
  void Seek(double time);
  double Time() const { return time_; }
  double Length() const { return end_ - begin_; }
  double Begin() const { return begin_; }
  const std::vector<Moment>& Marks() const { return marks_; }
  const std::vector<Moment>& Callouts() const { return callouts_; }
  ReplayView& View() { return view_; }

 private:
  void PlaySounds(double from, double to);
  void StopVoices();

  Engine& engine_;
  ReplayRecorder& rec_;
  ReplayView view_;
  bool open_ = false, playing_ = false;
  float speed_ = 1;
  double begin_ = 0, end_ = 0, time_ = 0;
  int closedAt_ = -1;
  std::vector<Moment> marks_, callouts_;
  struct Voice {
    std::unique_ptr<AudioVoice> voice;
    float pitch = 1;
  };
  std::vector<Voice> voices_;
};

}  // namespace ty
