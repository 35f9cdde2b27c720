/*
 * Draws a stretch of a replay as evenly spaced pictures, encodes them into a WebP clip in memory
 * and saves it. The caller's thread drives the job through Step, which draws frames and either
 * encodes them on the spot or queues them for the worker thread. The queue, the encoding counters,
 * the stop flag and the encoder's error are shared under mutex_; drawing progress and the final
 * state belong to the caller's thread. Frames must reach the writer in order, and Finish comes
 * after the last one.
 */
#include "platform/replay/clip_export.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace ty {

ClipExport::ClipExport(RenderSystem& rs, ReplayView& view, double begin, double end, const Options& options)
    : rs_(rs), view_(view), o_(options), begin_(begin), end_(end) {
  o_.fps = std::clamp(o_.fps, 1, 60);
  o_.speed = std::clamp(o_.speed, 0.05f, 4.f);
  o_.drawPerStep = std::max(o_.drawPerStep, 1);
  Vec2 screen = glm::max(rs.ScreenSize(), Vec2(1));
  // Both sides are made even, the width by rounding half of it and doubling: a height of 361
  // becomes 360, and a 16:9 screen then gives 640.
  height_ = std::max(o_.height & ~1, 2);
  width_ = std::max(int(std::lround(float(height_) * screen.x / screen.y / 2)) * 2, 2);
  // Slow motion needs more frames: 3 seconds at speed 0.5 and 30 fps make 180. The 1e-6 stops
  // rounding noise from adding one more, and an empty or reversed range still gives a single
  // frame.
  double seconds = std::max(end_ - begin_, 0.0) / double(o_.speed);
  total_ = std::clamp(int(std::ceil(seconds * o_.fps - 1e-6)), 1, std::max(o_.maxFrames, 1));
  std::string why;
  if (!writer_.Begin(width_, height_, o_.quality, o_.method, &why)) {
    Fail(why);
    return;
  }
#ifndef TY_NO_THREADS
  threaded_ = o_.worker;
  // Started last, when everything the worker reads is set.
  if (threaded_) worker_ = std::thread([this] { Work(); });
#endif
}

ClipExport::~ClipExport() {
  {
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep. Frames still queued are dropped; the join waits for the one being encoded.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
#ifndef TY_NO_THREADS
  if (worker_.joinable()) worker_.join();
#endif
}

// Keeps the first reason. Called only on the caller's thread; the worker reports through
// encodeFailed_ instead, which Step picks up.
void ClipExport::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  done_ = true;
}

float ClipExport::Progress() const {
  if (done_) return 1;
  std::lock_guard<std::mutex> lock(mutex_);
  return total_ > 0 ? float(encoded_) / float(total_ + 1) : 0.f;  // the last share is assembling the file
}

namespace {
double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
}  // namespace

double ClipExport::EncodeSeconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return encodeSeconds_;
}

bool ClipExport::DrawNext() {
  // Worked out from the frame number, so no error builds up: at 30 fps and speed 0.5, frame 30
  // shows begin_ + 0.5 s.
  double t = begin_ + double(drawn_) / o_.fps * o_.speed;
  auto t0 = std::chrono::steady_clock::now();
  view_.SetTime(std::min(t, end_));
  Image frame;
  // The writer gets a bare pointer without a size, so a picture of any other size counts as a
  // failure.
  bool drawn = rs_.DrawPicture(view_, {width_, height_}, frame) && frame.width == width_ && frame.height == height_;
  drawSeconds_ += Since(t0);
  if (!drawn) {
    Fail("there is no GPU to draw the clip's frames");
    return false;
  }
  if (!threaded_) {
    Encode(frame, drawn_);
  } else {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.emplace_back(drawn_, std::move(frame));
    }
    wake_.notify_all();
  }
  ++drawn_;
  return true;
}

void ClipExport::Encode(Image& frame, int index) {
  std::string why;
  auto t0 = std::chrono::steady_clock::now();
  // Start time in whole milliseconds, taken from the index: at 30 fps 0, 33, 66, 100, so the cut
  // fractions do not add up. The lock is taken only afterwards, which keeps Progress and the queue
  // free during the slow part.
  bool ok = writer_.Add(frame.rgba.data(), index * 1000 / o_.fps, &why);
  double took = Since(t0);
  std::lock_guard<std::mutex> lock(mutex_);
  encodeSeconds_ += took;
  if (!ok) {
    encodeFailed_ = true;
    encodeError_ = why;
  }
  // Counts failed frames too; otherwise the worker would never reach total_ and stop waiting.
  ++encoded_;
}

void ClipExport::Finish() {
  std::string why;
  std::vector<uint8_t> out;
  auto t0 = std::chrono::steady_clock::now();
  // The end time gives the last frame its length: 60 frames at 30 fps end at 2000 ms, the last
  // having started at 1966.
  bool ok = writer_.Finish(total_ * 1000 / o_.fps, out, &why);
  double took = Since(t0);
  std::lock_guard<std::mutex> lock(mutex_);
  encodeSeconds_ += took;
  if (ok) bytes_ = std::move(out);
  else {
    encodeFailed_ = true;
    encodeError_ = why;
  }
  // Set on failure as well: for Step it means that the encoder has nothing more to do.
  stop_ = true;
}

// The worker: encodes the frames in the order they were drawn, then assembles the file.
void ClipExport::Work() {
  for (;;) {
    std::pair<int, Image> next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The last condition needs no notify, since this thread raises encoded_ itself and tests it
      // before sleeping.
      wake_.wait(lock, [this] { return stop_ || !queue_.empty() || encoded_ == total_; });
      if (stop_) return;
      if (queue_.empty()) break;  // every frame is in
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    Encode(next.second, next.first);
  }
  Finish();
}

bool ClipExport::Step() {
  if (done_) return false;
  // The view belongs to the caller and may be on show, so its time is put back after drawing, also
  // when a frame failed.
  double kept = view_.Time();
  bool failed = false;
  if (!threaded_) {
    // Bounded slices of this thread's time: one frame where there are no threads, else a few.
#ifdef TY_NO_THREADS
    const int slice = 1;
#else
    const int slice = o_.drawPerStep;
#endif
    for (int i = 0; i < slice && drawn_ < total_ && !failed; ++i) failed = !DrawNext();
    if (!failed && drawn_ == total_) Finish();
  } else {
    for (int i = 0; i < o_.drawPerStep && drawn_ < total_ && !failed; ++i) {
      size_t waiting;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting = queue_.size();
      }
      // Only this thread adds frames, so the queue can just shrink after the count and never holds
      // more than four. Step may then draw nothing and still return true.
      if (waiting >= 4) break;  // the encoder is behind: no more frames held in memory
      failed = !DrawNext();
    }
  }
  view_.SetTime(kept);
  if (failed) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (encodeFailed_) {
    error_ = encodeError_;
    done_ = true;
  } else if (stop_ && drawn_ == total_) {
    done_ = true;
  }
  return !done_;
}

bool ClipExport::RunToEnd() {
  while (Step()) {
#ifndef TY_NO_THREADS
    // With a full queue Step returns at once, so this loop gives the encoder a chance to run.
    if (threaded_) std::this_thread::yield();
#endif
  }
  return !Failed();
}

bool ExportLastFlight(Engine& engine, const std::string& path, std::string* why) {
  ReplayRecorder* rec = engine.GetSystem<ReplayRecorder>();
  double begin = 0, end = 0;
  if (!rec || !rec->Highlight(begin, end)) {
    if (why) *why = "no flight was recorded in this run";
    return false;
  }
  // Declared before the job, which keeps a reference to it and so must be destroyed first.
  ReplayView view(*rec);
  ClipExport job(RenderSystem::Of(engine), view, begin, end, ClipExport::Options{});
  if (!job.RunToEnd()) {
    if (why) *why = job.Error();
    return false;
  }
  return SaveClip(path, job.Bytes(), why);
}

bool SaveClip(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why) {
#ifdef __EMSCRIPTEN__
  // The page's own download of the bytes, under the file's name.
  std::string name = std::filesystem::path(path).filename().string();
  // The Blob copies the bytes, so the vector may go once this returns. The object URL stays for a
  // second to let the download start.
  EM_ASM(
      {
        var blob = new Blob([HEAPU8.subarray($0, $0 + $1)], {type : 'image/webp'});
        var a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = UTF8ToString($2);
        document.body.appendChild(a);
        a.click();
        setTimeout(function() {
          URL.revokeObjectURL(a.href);
          a.remove();
        }, 1000);
      },
      bytes.data(), bytes.size(), name.c_str());
  return true;
#else
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  if (ec) {
    if (why) *why = "cannot make the folder " + target.parent_path().string() + ": " + ec.message();
    return false;
  }
  // Written beside the target and renamed when complete, so a failed write leaves an existing clip
  // untouched.
  fs::path temp = target;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Pushes buffered bytes out now, so that a full disk shows in the check below.
    out.flush();
    if (!out) {
      if (why) *why = "cannot write " + temp.string();
      // Closed first, because Windows does not delete an open file.
      out.close();
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    if (why) *why = "cannot write " + target.string() + ": " + ec.message();
    // Comes after the message is built, since it overwrites ec.
    fs::remove(temp, ec);
    return false;
  }
  return true;
#endif
}

// Follows the same build switch as SaveClip: where it is true, only the file name of the path is
// used.
bool ClipsAreDownloaded() {
#ifdef __EMSCRIPTEN__
  return true;
#else
  return false;
#endif
}

}  // namespace ty
