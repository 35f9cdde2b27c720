#pragma once
// The render system: each frame it reads the active scene's cameras, renderers, light, settings,
// ropes and particles into a RenderFrame and hands it to the renderer. Headless (Engine::headless)
// it does everything except GL calls, so the draw list, statistics and particles still work.
//
// Settings other code calls: quality level, frame-rate cap, post-processing, anti-aliasing,
// screenshots. The UI draws through the overlay list; input gets the window's events through
// eventListeners.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/render/frame.h"
#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"

namespace ty {

class RenderSystem : public System {
 public:
  explicit RenderSystem(Engine& engine);
  ~RenderSystem() override;

  // The engine's render system, added on first use.
  static RenderSystem& Of(Engine& engine);

  const char* Name() const override { return "render"; }
  void BeginFrame() override;  // polls window events (windowed only)
  void Render() override;      // builds and draws the frame, presents it, takes a pending screenshot
  void OnSceneUnloading(Scene&) override;
  void Report(nlohmann::json& out) override;

  // ---- window ----
  // Opens the window now (otherwise the first windowed frame opens one with these options).
  bool OpenWindow(const WindowOptions& options = {});
  Window* GetWindow() const { return window_.get(); }
  WindowOptions windowOptions;
  // Every SDL event of the window, in order, during BeginFrame. The window's close also sets
  // Engine::quitRequested.
  std::vector<std::function<void(const SDL_Event&)>> eventListeners;
  // Drawable pixels: the window's, or the headless size.
  Vec2 ScreenSize() const;
  void SetHeadlessScreenSize(int width, int height) { headlessSize_ = {std::max(width, 1), std::max(height, 1)}; }

  // Fullscreen on the desktop's resolution; remembered for a window not open yet.
  void SetFullscreen(bool on);
  bool IsFullscreen() const { return window_ ? window_->IsFullscreen() : windowOptions.fullscreen; }

  // ---- settings ----
  void SetQualityLevel(int index);  // clamped to the table
  int QualityLevel() const { return quality_; }
  static std::vector<std::string> QualityNames();
  void SetTargetFrameRate(int fps);  // -1 (or 0): uncapped
  int TargetFrameRate() const { return targetFps_; }
  void SetPostProcessing(bool on) { renderer_.SetPostProcessing(on); }
  bool PostProcessing() const { return renderer_.PostProcessing(); }
  void SetAntiAliasing(bool on) { renderer_.SetAntiAliasing(on); }
  bool AntiAliasing() const { return renderer_.AntiAliasing(); }
  // Writes the next drawn frame (overlay included) to a PNG. Headless frames have no pixels: the
  // request fails with a warning.
  void RequestScreenshot(const std::string& path);
  bool LastScreenshotOk() const { return lastScreenshotOk_; }
  // The game's --screenshot: the frame during which the engine is asked to quit (or frame number
  // `screenshotAtFrame`, when >= 0) is written to this path.
  std::string screenshotOnQuit;
  int screenshotAtFrame = -1;

  // ---- the UI overlay: quads in window pixels, drawn last, in order ----
  // Fill it each frame before Render (the UI system does so in AfterLate); it is emptied after drawing.
  // LastFrame().overlay keeps what was drawn.
  std::vector<OverlayQuad>& Overlay() { return overlay_; }

  // ---- meshes and textures ----
  // Makes `name` usable as MeshRenderer::mesh.
  MeshId RegisterMesh(const std::string& name, MeshData data);
  MeshId FindMesh(const std::string& name) const;  // 0 if unknown
  Renderer& GetRenderer() { return renderer_; }

  // ---- what the last frame drew ----
  const RenderFrame& LastFrame() const { return frame_; }
  // Which renderer each item of LastFrame().items came from.
  const std::vector<const MeshRenderer*>& LastItemSources() const { return itemSources_; }
  const FrameStats& Stats() const { return stats_; }
  Camera* LastCamera() const { return lastCamera_.Get(); }

  // Picks the camera for `scene`: enabled, highest depth, on a tie the one enabled last.
  static Camera* ChooseCamera(const Scene* scene);

 private:
  // BuildFrame's steps, in this order.
  void BuildFrame(Scene* scene, Vec2 size);
  Frustum ReadCamera(Camera* cam, Vec2 size);
  void ReadLight(Scene* scene);
  void ReadEnvironment(Scene* scene);
  void GatherMeshItems(Scene* scene, bool hasCamera, const Frustum& frustum);
  void ResolveMesh(const MeshRenderer& r, MeshRenderer::Cache& c);
  void UpdateBounds(const Transform& t, MeshRenderer::Cache& c);
  void GatherLines(Scene* scene);
  void GatherParticles(Scene* scene, const Frustum& frustum);
  void EnsureWindow();

  Engine& engine_;
  Renderer renderer_;
  std::unique_ptr<Window> window_;
  bool windowFailed_ = false;
  RenderFrame frame_;
  std::vector<const MeshRenderer*> itemSources_;
  std::unordered_map<std::string, MeshId> meshNames_;
  Ref<Camera> lastCamera_;
  int quality_ = 2;
  int targetFps_ = 60;
  std::string screenshotPath_;
  bool lastScreenshotOk_ = false;
  glm::ivec2 headlessSize_{1280, 720};
  std::vector<OverlayQuad> overlay_;
  FrameStats stats_;
  int culled_ = 0;
};

}  // namespace ty
