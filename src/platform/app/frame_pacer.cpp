#include "platform/app/frame_pacer.h"

#include <chrono>
#include <thread>

namespace ty {

double FramePacer::Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool FramePacer::Due(double now, int fps, double early) const { return fps <= 0 || due_ == 0 || now + early >= due_; }

void FramePacer::Started(double now, int fps) {
  if (fps <= 0) {
    due_ = 0;
    return;
  }
  const double period = 1.0 / fps;
  // Frames keep to their cadence (a frame a little late does not push the next one back); after a
  // long stall the count starts again instead of rushing to catch up.
  due_ = due_ == 0 || now - due_ > period ? now + period : due_ + period;
}

void FramePacer::Wait(int fps) {
  double now = Now();
  if (!Due(now, fps)) {
    std::this_thread::sleep_for(std::chrono::duration<double>(due_ - now));
    now = Now();
  }
  Started(now, fps);
}

}  // namespace ty
