#pragma once
// A clip of a stretch of the record, as a replay view shows it (its camera, at its speed): animated
// WebP, about 480 pixels high at 30 frames a second. Frames are drawn on the game's thread (the GPU's)
// a few per game frame, and encoded on a worker thread so that the frame loop never stops; where there
// are no threads (the browser build, TY_NO_THREADS) each Step encodes one frame itself, a bounded slice
// of the main thread's time.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/image.h"
#include "platform/replay/replay_player.h"
#include "platform/replay/webp_clip.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TY_NO_THREADS 1
#endif

namespace ty {

class ClipExport {
 public:
  struct Options {
    int height = 480;
    int fps = 30;
    float speed = 1;      // the replay's: 0.5 makes a clip twice as long
    float quality = 60;   // libwebp's lossy quality
    int method = 1;       // libwebp's speed for size trade-off (0 fastest)
    int drawPerStep = 2;  // frames drawn per Step
    int maxFrames = 30 * 90;
    // Encoded on a worker thread (the game's frames never wait); off, each frame drawn is encoded at
    // once, so that a run of fixed frames (headless, scripted) takes the same frames every time.
    bool worker = true;
  };

  // `view` is drawn at each clip frame's time and given back its own time after each step.
  ClipExport(RenderSystem& rs, ReplayView& view, double begin, double end, const Options& options);
  ~ClipExport();
  ClipExport(const ClipExport&) = delete;
  ClipExport& operator=(const ClipExport&) = delete;

  // One game frame's share of the work; false once it is all done (or failed).
  bool Step();
  // Every step at once (a headless run's clip at its end).
  bool RunToEnd();
  float Progress() const;  // 0..1, frames encoded
  bool Done() const { return done_; }
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int Frames() const { return total_; }
  // Seconds spent drawing the frames (this thread) and encoding them (the worker's, or this one's).
  double DrawSeconds() const { return drawSeconds_; }
  double EncodeSeconds() const;
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  bool DrawNext();
  void Encode(Image& frame, int index);
  void Finish();
  void Work();
  void Fail(const std::string& why);

  RenderSystem& rs_;
  ReplayView& view_;
  Options o_;
  double begin_, end_;
  int width_ = 0, height_ = 0;
  int total_ = 0, drawn_ = 0;
  WebpClipWriter writer_;
  std::vector<uint8_t> bytes_;
  std::string error_;
  bool done_ = false;

  // Frames drawn and waiting for the encoder, and what it has done.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<int, Image>> queue_;
  int encoded_ = 0;
  double drawSeconds_ = 0, encodeSeconds_ = 0;
  bool stop_ = false, encodeFailed_ = false;
  std::string encodeError_;
  bool threaded_ = false;
#ifndef TY_NO_THREADS
  std::thread worker_;
#endif
};

// The last flight's clip at 1x from the player's camera (ClipExport's defaults), written to `path`:
// a run's --replay-export. False with the reason (no flight recorded, no GPU, a file not written).
bool ExportLastFlight(Engine& engine, const std::string& path, std::string* why);

// Writes a clip to `path` whole or not at all (a temporary file renamed over it). In the browser
// build the page offers it as a download under the file's name instead. False with the reason.
bool SaveClip(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why);

// Whether SaveClip hands clips to the player as downloads (the browser) rather than keeping files.
bool ClipsAreDownloaded();

}  // namespace ty
