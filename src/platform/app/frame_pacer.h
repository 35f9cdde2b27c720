#pragma once
// The frame-rate cap: frames start no closer than 1 / fps seconds apart. The desktop's loop sleeps
// out the gap after each frame; the browser, which calls on every display refresh, skips the
// refreshes that come too early.
#include <cstdint>

namespace ty {

class FramePacer {
 public:
  // Seconds on the steady clock.
  static double Now();

  // Whether a frame may start at `now` (fps <= 0: always). `early` is how far ahead of its due time
  // a frame still counts as due: a refresh that lands a hair before it should not wait a whole
  // refresh more. A frame that starts must be told with Started.
  bool Due(double now, int fps, double early = 0) const;
  void Started(double now, int fps);
  // The desktop's pace: after a frame, sleeps until the next may start (no spinning), then counts it started.
  void Wait(int fps);

 private:
  double due_ = 0;  // when the next frame may start; 0 before the first
};

}  // namespace ty
