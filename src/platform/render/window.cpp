/*
 * Opens an SDL window with a GL context, trying GL ES 3.0 first and desktop 3.3 core second, and
 * passes its events, size and buffer swaps on to the caller. Creation has a fixed order: video
 * subsystem, attributes, window, context, making it current, loading the GL functions, and only
 * then GL calls. A failure at any step returns nullptr and lets the destructor undo what was made.
 * A close request is remembered in a flag that nothing here clears.
 */
#include "platform/render/window.h"

#include "platform/render/gl.h"

#include "platform/core/log.h"

namespace ty {

namespace {
// SDL reads these attributes when it creates the window and the context, so they must be set
// before both. The reset clears what the attempt before left behind.
void SetContextAttributes(GlApi api) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the scene draws into its own target
  if (api == GlApi::Es3) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  }
}
}  // namespace

std::unique_ptr<Window> Window::Create(const WindowOptions& o, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // Made only once the video subsystem is up, because the destructor quits that subsystem. From
  // here on, each early return cleans up through it.
  std::unique_ptr<Window> w(new Window());
  Uint32 flags = SDL_WINDOW_OPENGL;
  if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (o.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  std::string why;
  for (GlApi api : {GlApi::Es3, GlApi::Core33}) {
    if (api == GlApi::Es3 && o.desktopGl) continue;
    SetContextAttributes(api);
    // A fresh window per attempt: the pixel format may depend on the kind of context.
    w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  std::max(o.width, 64), std::max(o.height, 64), flags);
    if (!w->window_) {
      why = std::string("window: ") + SDL_GetError();
      continue;
    }
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (w->context_) {
      w->api_ = api;
      break;
    }
    why = std::string(api == GlApi::Es3 ? "GL ES 3.0" : "GL 3.3 core") + " context: " + SDL_GetError();
    Log::Info("render: no {}; trying the next kind", why);
    // Destroyed and set to null, so the next attempt does not leak this window and the destructor
    // does not free it a second time.
    SDL_DestroyWindow(w->window_);
    w->window_ = nullptr;
  }
  if (!w->context_) {
    if (error) *error = why;
    return nullptr;  // the destructor releases the video subsystem
  }
  // The context must be current before the load, since on some platforms the function addresses
  // depend on it.
  SDL_GL_MakeCurrent(w->window_, w->context_);
  std::string missing;
  if (!gl::Load(SDL_GL_GetProcAddress, &missing)) {
    if (error) *error = "the GL context has no " + missing;
    return nullptr;  // the destructor releases the context and the video subsystem
  }
  w->SetVSync(o.vsync);
  const char* ver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* ren = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // glGetString may return null, from which a std::string must not be built.
  w->glVersion_ = std::string(ver ? ver : "?") + " / " + (ren ? ren : "?");
  Log::Info("render: {}", w->glVersion_);
  return w;
}

// The context goes before the window it was made for.
Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

glm::ivec2 Window::Size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

// At least 1x1, so that callers can divide by the size or make a render target from it even if the
// drawable is empty.
glm::ivec2 Window::PixelSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {std::max(w, 1), std::max(h, 1)};
}

// Taken from the widths alone: 1280 points over 2560 pixels give 2. A window without width counts
// as 1.
float Window::PixelScale() const {
  glm::ivec2 s = Size(), p = PixelSize();
  return s.x > 0 ? float(p.x) / float(s.x) : 1.f;
}

void Window::SetFullscreen(bool on) {
  if (on == IsFullscreen()) return;
  if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    Log::Warn("render: cannot switch fullscreen: {}", SDL_GetError());
}

// The desktop flag contains the plain fullscreen bit, so the test is for any shared bit and covers
// both kinds.
bool Window::IsFullscreen() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Window::SetVSync(bool on) {
  if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0 && on) Log::Info("render: vsync unavailable");
}

// Drains the whole queue even after a close request, so the handler still sees the remaining
// events. The window's own close event is checked too, because SDL sends SDL_QUIT only when the
// last window closes.
bool Window::PollEvents(const std::function<void(const SDL_Event&)>& onEvent) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) closeRequested_ = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
        e.window.windowID == SDL_GetWindowID(window_))
      closeRequested_ = true;
    if (onEvent) onEvent(e);
  }
  return !closeRequested_;
}

void Window::Present() { SDL_GL_SwapWindow(window_); }

}  // namespace ty
