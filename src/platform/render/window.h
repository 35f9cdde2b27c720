#pragma once
// The game window: SDL2, resizable, high-DPI aware, with a GL ES 3.0 context (or a desktop GL 3.3
// core one where ES is unavailable; the renderer swaps the shaders' version line to match).
#include <functional>
#include <memory>
#include <string>

#include <SDL.h>
#include <glm/vec2.hpp>

#include "platform/core/application.h"
#include "platform/render/renderer.h"

namespace ty {

struct WindowOptions {
  std::string title{Application::ProductName()};
  int width = 1280;  // in window points
  int height = 720;
  bool fullscreen = false;
  bool resizable = true;
  bool highDpi = true;
  bool vsync = false;  // the frame cap sleeps instead; vsync on top of it is optional
  bool hidden = false;
  bool desktopGl = false;  // skip GL ES and ask for desktop GL 3.3 core straight away
};

class Window {
 public:
  // Nullptr with a reason in `error` when no window or GL context can be had.
  static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  GlApi Api() const { return api_; }
  const std::string& GlVersion() const { return glVersion_; }
  SDL_Window* Handle() const { return window_; }

  glm::ivec2 Size() const;       // window points (what SDL mouse events use)
  glm::ivec2 PixelSize() const;  // drawable pixels (differs on high-DPI screens)
  float PixelScale() const;      // pixels per point

  void SetFullscreen(bool on);
  bool IsFullscreen() const;
  void ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }
  void SetTitle(const std::string& title);
  void SetVSync(bool on);

  // Hands every pending event to `onEvent`; false once the window was asked to close.
  bool PollEvents(const std::function<void(const SDL_Event&)>& onEvent);
  bool CloseRequested() const { return closeRequested_; }

  // Shows the drawn frame (the frame-rate cap is the host's: platform/app/frame_pacer.h).
  void Present();

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  GlApi api_ = GlApi::None;
  std::string glVersion_;
  bool closeRequested_ = false;
};

}  // namespace ty
