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
#include "platform/render/image.h"
#include "platform/render/particle_system.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"

namespace ty {

// What a renderer's material draws with, its texture looked up already.
RenderMaterial DrawnMaterial(const Material& m, TextureId texture);

class RenderSystem;

// Another picture of the scene, drawn in its place while it is set (an instant replay): its camera,
// meshes and particles replace the scene's own; the scene's light, sky and UI stay. It hands its
// content over through the render system's Add calls, which cull as the scene's own are culled.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The camera the frame is drawn from; false: no camera this frame (nothing but the UI is drawn).
  virtual bool FrameCamera(Vec3& position, Quat& rotation, float& fieldOfView) = 0;
  virtual void FrameContent(RenderSystem& rs) = 0;
};

// The render system's half of a renderer watch (RendererWatch): as the scene's own frame is gathered,
// the camera it is drawn from, and each drawn renderer whose transform changed since the watch last
// took its pose (MeshRenderer::watchStamp differs from the transform's stamp).
class FrameWatch {
 public:
  virtual void FrameCamera(Vec3 position, Quat rotation, float fieldOfView) = 0;
  virtual void Moved(MeshRenderer& r, const Mat4& world) = 0;

 protected:
  ~FrameWatch() = default;
};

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
  // Room in the frame's item lists for `count` more drawn items, for objects made at load that show
  // only later (an explosion's debris): their first frame on screen allocates nothing. Asked for
  // again by each scene that needs it.
  void ReserveItems(size_t count);

  // ---- what the last frame drew ----
  const RenderFrame& LastFrame() const { return frame_; }
  // Which renderer each item of LastFrame().items came from.
  const std::vector<const MeshRenderer*>& LastItemSources() const { return itemSources_; }
  const FrameStats& Stats() const { return stats_; }
  Camera* LastCamera() const { return lastCamera_.Get(); }

  // Picks the camera for `scene`: enabled, highest depth, on a tie the one enabled last.
  static Camera* ChooseCamera(const Scene* scene);

  // ---- other pictures ----
  // While set, frames show the source's picture instead of the scene's (nullptr: the scene again).
  void SetFrameSource(FrameSource* source) { source_ = source; }
  FrameSource* GetFrameSource() const { return source_; }
  // Told what each frame of the scene's own draws (nullptr: nobody).
  FrameWatch* frameWatch = nullptr;
  // For a source's FrameContent: a mesh by its world matrix, culled by the mesh's bounds; a particle.
  void AddMesh(MeshId mesh, const Mat4& model, const RenderMaterial& material, bool castShadows);
  void AddParticle(Vec3 position, float size, Color color);
  // A renderer's mesh and texture, looked up as the scene's frames do (0: none).
  MeshId MeshOf(MeshRenderer& r);
  TextureId TextureOf(MeshRenderer& r);
  // A GPU for pictures of no window (a clip made by a headless run): the window's, or a hidden
  // context of the offscreen video driver. False when there is none to be had.
  bool EnsureGpu();
  // Draws the source's picture (no UI) into `out` at `size` pixels, beside the window's frames.
  // False without a GPU.
  bool DrawPicture(FrameSource& source, glm::ivec2 size, Image& out);

 private:
  // What culling needs of the frame being gathered.
  struct Cull {
    Frustum frustum{};
    bool hasCamera = false, shadows = false;
    float casterReach = 0, detailReach = 0;
    Vec3 camPos{0};
  };
  // BuildFrame's steps, in this order.
  void BuildFrame(Scene* scene, Vec2 size, FrameSource* source, RenderFrame& out);
  void ReadCamera(Camera* cam, FrameSource* source, Vec2 size);
  void ReadLight(Scene* scene);
  void ReadEnvironment(Scene* scene);
  void PrepareCull();
  void GatherMeshItems(Scene* scene);
  // Culls one mesh of known world bounds and lists it; true when it was listed.
  bool AddItem(MeshId mesh, const Mat4& model, const RenderMaterial& material, bool castShadows, Vec3 centre,
               float radius);
  void ResolveMesh(const MeshRenderer& r, MeshRenderer::Cache& c);
  void UpdateBounds(const Transform& t, MeshRenderer::Cache& c);
  void GatherLines(Scene* scene);
  void GatherParticles(Scene* scene);
  void EnsureWindow();

  Engine& engine_;
  Renderer renderer_;
  std::unique_ptr<Window> window_;
  bool windowFailed_ = false;
  RenderFrame frame_;
  RenderFrame picture_;       // DrawPicture's frame
  RenderFrame* out_ = &frame_;  // the frame being built
  Cull cull_;
  FrameSource* source_ = nullptr;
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
  size_t extraItems_ = 0;
};

}  // namespace ty
