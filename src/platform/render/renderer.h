#pragma once
// The GL renderer: draws a RenderFrame (plain lists, no scene objects). Without a GPU it does all the
// CPU work (batching, shadow caster selection, statistics) and issues no GL call, so headless runs
// report the same numbers a windowed one would.
//
// Passes: shadow map (directional light) -> scene target at the quality's resolution scale (opaque
// batches, sky, ropes, transparent items back to front, particles) -> bloom and colour grading (when
// post-processing is on) -> FXAA (when on) -> window -> UI overlay in window pixels. Post-processing
// and FXAA run when both the renderer's switch and the frame camera's own (RenderCamera) are on.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/render/frame.h"
#include "platform/render/image.h"
#include "platform/render/mesh.h"

namespace ty {

enum class GlApi { None, Es3, Core33 };

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Creates the GL objects in the current context. False (with an error line) if it cannot.
  bool InitGpu(GlApi api);
  // Frees the GL objects; call while the context is still current.
  void ReleaseGpu();
  bool HasGpu() const { return gpu_ != nullptr; }

  // ---- settings ----
  void SetQuality(const QualitySettings& q) { quality_ = q; }
  const QualitySettings& Quality() const { return quality_; }
  void SetPostProcessing(bool on) { postProcessing_ = on; }
  bool PostProcessing() const { return postProcessing_; }
  void SetAntiAliasing(bool on) { antiAliasing_ = on; }
  bool AntiAliasing() const { return antiAliasing_; }
  PostSettings post;

  // ---- meshes: the primitives have ids 1..6 (PrimitiveMesh); more can be added ----
  MeshId AddMesh(MeshData m);
  const MeshData* Mesh(MeshId id) const;

  // ---- textures: 0 is plain white ----
  // Loads a PNG/JPEG by path (absolute, relative to the working folder, or to content/); cached by
  // path. An unreadable file gives 0 and one error line.
  TextureId LoadTexture(const std::string& path);
  // A texture from pixels: channels 1 (alpha only, drawn as white with that alpha; a glyph atlas) or 4.
  TextureId CreateTexture(int width, int height, int channels, const uint8_t* pixels, bool smooth = true);
  void UpdateTexture(TextureId id, int x, int y, int width, int height, const uint8_t* pixels);
  void DestroyTexture(TextureId id);
  glm::ivec2 TextureSize(TextureId id) const;

  // ---- frames ----
  // Where a frame is drawn with a GPU: the window's framebuffer, a picture of its own (read back
  // with ReadPixels), or nowhere (the CPU side alone, as without a GPU).
  enum class Output { Window, Picture, None };
  // Batches the frame and, with a GPU, draws it at `pixelSize` into `output`.
  void DrawFrame(const RenderFrame& frame, glm::ivec2 pixelSize, Output output = Output::Window);
  const FrameStats& Stats() const { return stats_; }

  struct Batch {
    MeshId mesh = 0;
    TextureId texture = 0;
    bool lit = true;
    bool transparent = false;
    float tiling = 0;
    int first = 0;  // into the frame's instance list
    int count = 0;
  };
  // The instanced draws of the last frame's camera pass and shadow pass.
  const std::vector<Batch>& Batches() const { return batches_; }
  const std::vector<Batch>& ShadowBatches() const { return shadowBatches_; }
  // The scene-target size of the last frame (window size times the resolution scale).
  glm::ivec2 SceneSize() const { return sceneSize_; }

  // Reads back the last frame drawn into the window (before it is presented) or into a picture,
  // overlay included. False without a GPU.
  bool ReadPixels(Image& out);

  // The light's view-projection for the shadow map around `camera`, in the game's frame.
  static Mat4 ShadowMatrix(const RenderCamera& camera, Vec3 lightDir, float distance, int mapSize);

 private:
  struct Gpu;
  struct Instance {
    Mat4 model;
    Color color;
  };
  struct Texture {
    int width = 0, height = 0, channels = 4;
    std::string path;  // as asked for (the cache key)
    std::string file;  // as found on disk
    bool alive = false;
    bool smooth = true;
    unsigned gl = 0;
    std::vector<uint8_t> pending;  // pixels made before the GL context existed, uploaded at InitGpu
  };

  struct PassInputs;
  struct ShadowSource {
    unsigned texture = 0;  // the shadow map, or a 1x1 stand-in when there are no shadows
    float texel = 1;       // one texel in shadow-map UV
  };

  // The CPU side: batches and statistics, in this order.
  void Prepare(const RenderFrame& frame);
  void SortCameraItems(const RenderFrame& frame);
  void BatchCameraItems(const RenderFrame& frame);
  void BatchShadowCasters(const RenderFrame& frame);
  void CountDraws(const RenderFrame& frame);

  // The GPU side: the passes, in this order.
  void DrawGpu(const RenderFrame& frame, glm::ivec2 pixelSize);
  void ResetGlState();
  void UploadInstances();
  ShadowSource DrawShadowMap();
  void EnsureShadowMap(int size);
  void DrawSceneTarget(const RenderFrame& frame, const PassInputs& in, const ShadowSource& shadow);
  void SetUpMeshProgram(const RenderFrame& frame, const PassInputs& in, const ShadowSource& shadow);
  void DrawMeshBatches(bool transparent);
  void DrawSky(const RenderFrame& frame, const PassInputs& in);
  void DrawRopes(const RenderFrame& frame, const PassInputs& in);
  void BuildRibbons(const RenderFrame& frame);
  void DrawParticles(const RenderFrame& frame, const PassInputs& in);
  void DrawPost(glm::ivec2 pixelSize);
  void DrawBloom(Vec2 srcTexel);
  unsigned DrawColourGrade(glm::ivec2 pixelSize);
  void DrawOverlay(const RenderFrame& frame, glm::ivec2 pixelSize);
  void BuildOverlayQuads(const RenderFrame& frame);
  void ReportGlError();
  void DrawInstanced(const Batch& b);
  unsigned GlTexture(TextureId id) const;  // white for an unknown or freed id

  int PostPassCount() const;
  int CountOverlayDraws(const RenderFrame& frame) const;
  void UploadTexture(Texture& t, const uint8_t* pixels);
  TextureId NewTexture(int width, int height, int channels, const uint8_t* pixels, bool smooth, const std::string& path,
                       const std::string& file);

  std::unique_ptr<Gpu> gpu_;
  QualitySettings quality_;
  bool postProcessing_ = true;
  bool antiAliasing_ = true;
  std::vector<MeshData> meshes_;  // index = MeshId; 0 is empty
  std::vector<Texture> textures_;
  std::unordered_map<std::string, TextureId> texturePaths_;
  FrameStats stats_;
  std::vector<Batch> batches_;
  std::vector<Batch> shadowBatches_;
  std::vector<Instance> instances_;
  std::vector<std::pair<uint64_t, uint32_t>> sortKeys_;
  std::vector<std::pair<float, uint32_t>> depthKeys_;
  Mat4 shadowMatrix_{1};
  bool shadowsThisFrame_ = false;
  bool postThisFrame_ = true;  // the renderer's switches and the camera's, for the frame being drawn
  bool aaThisFrame_ = true;
  glm::ivec2 sceneSize_{0};
  glm::ivec2 outputSize_{0};  // of the last frame the GPU drew
};

}  // namespace ty
