#pragma once
// What the renderer draws in one frame: plain data, no scene objects. Positions and matrices are in
// the game's left-handed frame (Y up, Z forward); the renderer's projections take it to GL's clip space.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/render/mesh.h"

namespace ty {

using TextureId = uint32_t;  // 0: plain white

struct RenderCamera {
  Mat4 view{1};        // world to camera (X right, Y up, Z forward)
  Mat4 projection{1};  // camera to clip (see PerspectiveProjection)
  Vec3 position{0};
  Vec3 forward{0, 0, 1};
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000;
  bool postProcessing = true;  // the camera's own switches (CameraData)
  bool antiAliasing = true;
};

// Camera matrices in the game's frame.
Mat4 CameraView(Vec3 position, Quat rotation);
Mat4 PerspectiveProjection(float fovDeg, float aspect, float nearClip, float farClip);
RenderCamera MakeRenderCamera(Vec3 position, Quat rotation, float fovDeg, float aspect, float nearClip, float farClip);

struct RenderLight {
  bool enabled = false;
  Vec3 direction{0.3f, -1, 0.4f};  // the way the light travels
  Color color{1, 1, 1, 1};
  float intensity = 1;
  bool shadows = true;
  float shadowStrength = 1;  // 0: no darkening, 1: full
};

// A light from a point (a blast's flash); range 0: none this frame.
struct RenderPointLight {
  Vec3 position{0};
  Color color{1, 1, 1, 1};  // times its intensity
  float range = 0;
};

struct RenderEnvironment {
  Color skyTop{0.32f, 0.55f, 0.88f, 1};
  Color skyHorizon{0.75f, 0.86f, 0.95f, 1};
  Color skyGround{0.45f, 0.47f, 0.45f, 1};
  Color ambient{0.42f, 0.45f, 0.5f, 1};
  bool fog = true;
  Color fogColor{0.75f, 0.86f, 0.95f, 1};
  float fogDensity = 0.004f;  // exponential squared
  float sunElevation = 0;     // degrees; 0: the sun stands where the light comes from
  float sunSize = 1;
};

struct RenderMaterial {
  Color color{1, 1, 1, 1};
  TextureId texture = 0;
  bool lit = true;
  bool transparent = false;
  float tiling = 0;  // metres per repeat of a texture laid from above; 0: the mesh's UVs
};

struct RenderItem {
  MeshId mesh = 0;
  Mat4 model{1};
  RenderMaterial material;
  bool inView = true;       // drawn in the camera pass
  bool castShadows = true;  // drawn in the shadow pass (it may cast from outside the view)
  // Its world bounding sphere when the one who listed it knew it (radius < 0: the renderer works
  // it out from the mesh and the model matrix).
  Vec3 centre{0};
  float radius = -1;
};

struct RenderLine {
  std::vector<Vec3> points;  // world positions, drawn as a camera-facing ribbon
  float width = 0.1f;
  Color color{1, 1, 1, 1};
};

struct RenderParticle {
  Vec3 position{0};
  float size = 1;
  Color color{1, 1, 1, 1};
};

// A UI quad in window pixels, origin at the top left, Y down. Drawn in list order after everything.
struct OverlayQuad {
  Vec2 position{0};  // top-left corner
  Vec2 size{0};
  Vec4 uv{0, 0, 1, 1};  // u0, v0 (top left), u1, v1 (bottom right)
  Color color{1, 1, 1, 1};
  TextureId texture = 0;
  float rotation = 0;      // degrees, clockwise on screen, about the pivot
  Vec2 pivot{0.5f, 0.5f};  // in the quad, 0..1
  bool clip = false;       // clip to clipRect
  Vec4 clipRect{0};        // x, y, width, height in window pixels
};

struct PostSettings {
  float bloomThreshold = 0.8f;
  float bloomIntensity = 0.8f;
  float exposure = 1.0f;
  float contrast = 1.08f;
  float saturation = 1.1f;
  Color tint{1.02f, 1.0f, 0.97f, 1};
  float vignette = 0.25f;
};

struct RenderFrame {
  bool hasCamera = false;
  RenderCamera camera;
  RenderLight light;
  RenderPointLight pointLight;
  RenderEnvironment environment;
  std::vector<RenderItem> items;
  std::vector<RenderLine> lines;
  size_t lineCount = 0;  // lines[0..lineCount) are used; the rest keep their storage for later frames
  std::vector<RenderParticle> particles;
  std::vector<OverlayQuad> overlay;

  void Clear() {
    hasCamera = false;
    pointLight = {};
    items.clear();
    lineCount = 0;
    particles.clear();
    overlay.clear();
  }
  RenderLine& AddLine() {
    if (lineCount == lines.size()) lines.emplace_back();
    RenderLine& l = lines[lineCount++];
    l.points.clear();
    return l;
  }
};

struct FrameStats {
  int drawCalls = 0;  // every draw call of the frame, all passes
  int batches = 0;    // instanced draws of the camera pass (opaque + transparent)
  int shadowDrawCalls = 0;
  int items = 0;   // mesh items drawn in the camera pass
  int culled = 0;  // renderers left out of the camera pass (set by the scene side)
  int shadowCasters = 0;
  int triangles = 0;  // camera pass
  int particles = 0;
  int lines = 0;
  int overlayQuads = 0;
  int shadowMapSize = 0;  // of the shadow pass drawn; 0: none
  bool postProcessing = false;
  bool antiAliasing = false;
  double cpuMs = 0;  // time spent building and submitting the frame (not waiting for the GPU)
};

// Quality levels, chosen by index.
struct QualitySettings {
  const char* name;
  float resolutionScale;
  bool shadows;
  int shadowMapSize;
  float shadowDistance;
  int particleBudget;
  bool postEffects;      // bloom and colour grading may run at this level
  float detailDistance;  // small objects (under kDetailRadius) are not drawn beyond it; 0: no limit
  float shadowSoftness;  // the shadows' soft edge, in shadow-map texels
};
constexpr float kDetailRadius = 1.5f;
const std::vector<QualitySettings>& QualityLevels();

// Frustum of a view-projection matrix, for culling bounding spheres.
struct Frustum {
  Vec4 planes[6];  // inward normals, ax + by + cz + d >= 0 inside
  static Frustum FromMatrix(const Mat4& viewProj);
  bool SphereVisible(Vec3 c, float r) const;
  bool SphereBeyondFar(Vec3 c, float r) const { return glm::dot(Vec3(planes[5]), c) + planes[5].w < -r; }
};

}  // namespace ty
