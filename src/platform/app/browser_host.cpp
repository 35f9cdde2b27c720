// The browser's host of a run: the page calls a frame on every display refresh (emscripten's main
// loop on requestAnimationFrame), so control goes back to the browser between frames and the run
// lives on the heap. A cap below the display's rate skips refreshes; a headless run goes as fast as
// the page lets it, except that on a fixed frame time it skips calls while a download is out until
// the frame's time has passed, as the desktop's loop waits then. When a --frames run ends, the saves are synced and the page is handed the report
// (web/library.js).
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <string>

#include "platform/app/frame_pacer.h"
#include "platform/app/runtime.h"
#include "platform/core/engine.h"
#include "platform/ui/ui_system.h"

extern "C" void ty_web_finished(const char* report, int exitCode);

namespace ty {

namespace {

struct Host {
  std::unique_ptr<GameRun> run;
  FramePacer pacer;
};
Host* g_host = nullptr;

// A refresh landing this close before a frame's due time runs it: refreshes jitter by a little.
constexpr double kEarly = 0.004;

void OnAnimationFrame(void*) {
  Host& h = *g_host;
  if (h.run->HeldForDownload()) return;
  const double now = FramePacer::Now();
  const int fps = h.run->FrameRate();
  if (!h.pacer.Due(now, fps, kEarly)) return;
  h.pacer.Started(now, fps);
  if (h.run->Frame()) return;
  emscripten_cancel_main_loop();
  const int code = h.run->Finish();
  const std::string report = h.run->ReportText();
  // The run stays: its last frame stays on the canvas, and nothing else runs.
  ty_web_finished(report.c_str(), code);
}

}  // namespace

void HandToBrowser(std::unique_ptr<GameRun> run, int exitCode) {
  if (!run) {
    ty_web_finished("null", exitCode);
    return;
  }
  const bool headless = run->GetEngine().headless;
  g_host = new Host{std::move(run), {}};
  emscripten_set_main_loop_arg(OnAnimationFrame, nullptr, 0, 0);
  if (headless) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
}

}  // namespace ty

// What --report would write now, for a driver of the page (window.tumbleyard.now()); null before
// the run has started. The text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ty_web_report_now() {
  static std::string text;
  text = ty::g_host ? ty::g_host->run->ReportText() : std::string("null");
  return text.c_str();
}

// The page's safe area (a phone's notch, rounded corners, gesture bar) in the canvas's pixels, at the
// start and whenever the page changes shape; a --safe-area among the flags wins.
extern "C" EMSCRIPTEN_KEEPALIVE void ty_web_set_safe_area(float left, float top, float right, float bottom) {
  if (!ty::g_host || ty::Launch().safeArea) return;
  if (auto* ui = ty::g_host->run->GetEngine().GetSystem<ty::ui::UISystem>()) ui->safeInsets = ty::Vec4(left, top, right, bottom);
}

// The page pauses the game while the phone is held upright and resumes it when it is turned back;
// the time away does not count as a frame's time.
extern "C" EMSCRIPTEN_KEEPALIVE void ty_web_set_paused(int paused) {
  if (!ty::g_host || ty::g_host->run->Over()) return;
  if (paused) {
    emscripten_pause_main_loop();
  } else {
    ty::g_host->run->ResetClock();
    emscripten_resume_main_loop();
  }
}
#endif
