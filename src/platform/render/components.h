#pragma once
// Scene components the renderer draws: cameras, mesh renderers and their materials, the light, a
// point light's flash, the scene's render settings and rope lines. Each registers itself with a
// per-type list while it is enabled in a running scene, so the render system walks only live
// renderers each frame.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/gameobject.h"
#include "platform/render/frame.h"

namespace ty {

namespace detail {
// The enabled components of one type, with O(1) add and remove (the order is not kept).
template <class T>
struct LiveList {
  std::vector<T*> items;
  void Add(T* c) {
    if (c->liveSlot_ >= 0) return;
    c->liveSlot_ = int(items.size());
    items.push_back(c);
  }
  void Remove(T* c) {
    int s = c->liveSlot_;
    if (s < 0) return;
    T* last = items.back();
    items[size_t(s)] = last;
    last->liveSlot_ = s;
    items.pop_back();
    c->liveSlot_ = -1;
  }
};
}  // namespace detail

// How a surface looks. A plain value: renderers hold their own copy and can swap it at any time.
struct Material {
  TY_STRUCT(Material)
  Color color{1, 1, 1, 1};
  std::string texture;  // an image file of the content folder, by its path there; empty: none
  bool lit = true;
  bool transparent = false;
  // Above 0: the texture is laid over the world from above, one repeat every this many metres, with
  // broad patches of lighter and darker over it (the ground's grass), instead of by the mesh's UVs.
  float tiling = 0;
  bool operator==(const Material&) const = default;
};

class Camera : public Component {
  TY_OBJECT(Camera)
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;  // of the enabled cameras, the one with the highest depth draws

  // The camera that draws the current engine's active scene (highest depth; on a tie the one enabled
  // last), or nullptr.
  static Camera* Main();
  static const std::vector<Camera*>& AllEnabled() { return live_.items; }

  Mat4 ViewMatrix() const;
  Mat4 ProjectionMatrix(float aspect) const;
  // Screen points are pixels from the top left (as the UI overlay counts them); z is the distance
  // in front of the camera. Without a size given, the render system's screen size is used.
  Vec3 WorldToScreenPoint(Vec3 world, Vec2 screenSize) const;
  Vec3 WorldToScreenPoint(Vec3 world) const { return WorldToScreenPoint(world, ScreenSize()); }
  Ray ScreenPointToRay(Vec2 pixel, Vec2 screenSize) const;
  Ray ScreenPointToRay(Vec2 pixel) const { return ScreenPointToRay(pixel, ScreenSize()); }
  Ray ViewportPointToRay(Vec2 viewport) const;  // 0..1 from the bottom left
  static Vec2 ScreenSize();

  void OnEnable() override;
  void OnDisable() override;
  ~Camera() override;
  uint64_t EnableOrder() const { return enableOrder_; }

 private:
  friend struct detail::LiveList<Camera>;
  Ray ViewportRay(Vec2 viewport, float aspect) const;
  static detail::LiveList<Camera> live_;
  int liveSlot_ = -1;
  uint64_t enableOrder_ = 0;
};

enum class AntialiasingMode : int { None = 0, FastApproximate = 1 };

// A camera's own render switches, beside its Camera: post-processing (bloom and colour grading) and
// anti-aliasing. They can turn off what the render system has on, never the other way round; a
// camera without one draws with the render system's switches alone.
class CameraData : public Component {
  TY_OBJECT(CameraData)
 public:
  bool renderPostProcessing = true;
  AntialiasingMode antialiasing = AntialiasingMode::FastApproximate;
};

class MeshRenderer;

// Something that keeps a record of what is drawn (the instant replay's recorder): told when a
// renderer starts or stops drawing and when it goes, and, by the render system as it gathers a
// frame, when a drawn renderer has moved since the watch last took its pose.
class RendererWatch {
 public:
  virtual void Shown(MeshRenderer& r) = 0;
  virtual void Hidden(MeshRenderer& r) = 0;
  virtual void Gone(MeshRenderer& r) = 0;

 protected:
  ~RendererWatch() = default;
};

class MeshRenderer : public Component {
  TY_OBJECT(MeshRenderer)
 public:
  std::string mesh = "Box";  // "Box", "Sphere", "Capsule", "Cylinder", "Plane", "Quad" or a registered mesh
  Material material;
  bool castShadows = true;

  void SetMaterial(const Material& m) { material = m; }
  const Material& GetMaterial() const { return material; }

  static const std::vector<MeshRenderer*>& AllEnabled() { return live_.items; }

  // Subclasses that override these must call them.
  void OnEnable() override;
  void OnDisable() override;
  ~MeshRenderer() override;

  // Per-renderer caches kept by the render system (resolved names and world bounds).
  struct Cache {
    std::string meshName;
    MeshId meshId = 0;
    bool meshResolved = false;
    std::string texturePath;
    TextureId textureId = 0;
    uint64_t boundsStamp = 0;
    MeshId boundsMesh = 0;
    Vec3 centre{0};
    float radius = 0;
  };
  Cache& RenderCache() { return cache_; }
  const Cache& RenderCache() const { return cache_; }

  // The watch of every renderer (one at a time), and what it keeps on each: its slot in the watch's
  // record and the change stamp of the pose it last took.
  static RendererWatch* watch;
  int watchSlot = -1;
  uint64_t watchStamp = 0;

 private:
  friend struct detail::LiveList<MeshRenderer>;
  static detail::LiveList<MeshRenderer> live_;
  int liveSlot_ = -1;
  Cache cache_;
};

// The scene's directional light: it shines along its transform's forward.
class Light : public Component {
  TY_OBJECT(Light)
 public:
  Color color{1, 0.96f, 0.9f, 1};
  float intensity = 1;
  bool shadows = true;
  float shadowStrength = 0.8f;

  static const std::vector<Light*>& AllEnabled() { return live_.items; }
  void OnEnable() override;
  void OnDisable() override;
  ~Light() override;

 private:
  friend struct detail::LiveList<Light>;
  static detail::LiveList<Light> live_;
  int liveSlot_ = -1;
};

// A light that shines from a point over a short range (a blast's flash). Of the enabled ones in the
// scene the brightest lights the frame; it adds light on lit surfaces, no shadows.
class PointLight : public Component {
  TY_OBJECT(PointLight)
 public:
  Color color{1, 0.75f, 0.45f, 1};
  float intensity = 1;
  float range = 10;  // metres; the light falls to nothing there

  static const std::vector<PointLight*>& AllEnabled() { return live_.items; }
  void OnEnable() override;
  void OnDisable() override;
  ~PointLight() override;

 private:
  friend struct detail::LiveList<PointLight>;
  static detail::LiveList<PointLight> live_;
  int liveSlot_ = -1;
};

// Sky, fog and ambient light of a scene (the first enabled one counts).
class RenderSettings : public Component {
  TY_OBJECT(RenderSettings)
 public:
  bool fog = true;
  Color fogColor{0.75f, 0.86f, 0.95f, 1};
  float fogDensity = 0.004f;
  Color skyTopColor{0.32f, 0.55f, 0.88f, 1};
  Color skyHorizonColor{0.75f, 0.86f, 0.95f, 1};
  Color skyGroundColor{0.45f, 0.47f, 0.45f, 1};
  Color ambientColor{0.42f, 0.45f, 0.5f, 1};
  // The sun drawn in the sky: in the light's own direction, or (above 0) lowered to this many
  // degrees over the horizon on the light's bearing, so that a view across the yard shows it.
  float sunElevation = 0;
  float sunSize = 1;  // the disc's size, 1 about three degrees across; 0: no disc, only the glow

  static const std::vector<RenderSettings*>& AllEnabled() { return live_.items; }
  void OnEnable() override;
  void OnDisable() override;
  ~RenderSettings() override;

 private:
  friend struct detail::LiveList<RenderSettings>;
  static detail::LiveList<RenderSettings> live_;
  int liveSlot_ = -1;
};

// A polyline drawn as a camera-facing ribbon (the rope).
class LineRenderer : public Component {
  TY_OBJECT(LineRenderer)
 public:
  std::vector<Vec3> positions;
  float width = 0.1f;
  Color color{1, 1, 1, 1};
  bool useWorldSpace = true;  // false: positions are in this object's local space

  int PositionCount() const { return int(positions.size()); }
  void SetPositionCount(int n) { positions.resize(size_t(std::max(n, 0))); }
  void SetPosition(int i, Vec3 p) {
    if (i >= 0 && i < int(positions.size())) positions[size_t(i)] = p;
  }
  void SetPositions(const std::vector<Vec3>& p) { positions = p; }

  static const std::vector<LineRenderer*>& AllEnabled() { return live_.items; }
  void OnEnable() override;
  void OnDisable() override;
  ~LineRenderer() override;

 private:
  friend struct detail::LiveList<LineRenderer>;
  static detail::LiveList<LineRenderer> live_;
  int liveSlot_ = -1;
};

}  // namespace ty

TY_ENUM(ty::AntialiasingMode, None, FastApproximate)
