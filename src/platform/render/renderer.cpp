// Index of this file (sections are marked "// ---- name ----"):
//   camera maths, quality table, frustum   the view and projection, the quality levels, the shadow matrix
//   GL objects                             programs, meshes, targets and textures on the GPU
//   Renderer                               meshes and textures kept by id
//   CPU side of a frame                    sorting, batching and counting what a frame draws
//   GPU side                               start-up and release of the GL state, instanced draws
//   shadow map                             the sun's depth pass
//   scene target                           meshes, sky, ropes and particles into the scene's target
//   post                                   bloom and the colour grade
//   UI overlay, in list order              the screen's quads; errors and reading pixels back

#include "platform/render/renderer.h"

#include "platform/render/gl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/render/image.h"
#include "platform/render/shaders.h"
#include "platform/scene/content.h"

namespace ty {

// ---- camera maths, quality table, frustum ----

Mat4 CameraView(Vec3 position, Quat rotation) {
  // Normalising first makes the conjugate the true inverse of the rotation. The translation is
  // applied to a point first and the inverse rotation second, so the camera's own position lands
  // on the origin.
  Mat4 m = glm::mat4_cast(glm::conjugate(glm::normalize(rotation)));
  return m * glm::translate(Mat4(1), -position);
}

// Bad arguments are replaced rather than passed on, since one NaN or a zero range would spoil the
// whole matrix. A NaN field of view becomes 60 degrees, and a far clip of 0.005 against a near
// clip of 0.01 becomes 1.01.
Mat4 PerspectiveProjection(float fovDeg, float aspect, float nearClip, float farClip) {
  // The game's frame is left-handed with Z forward: a left-handed projection lands in GL's clip space.
  fovDeg = Clamp(std::isfinite(fovDeg) ? fovDeg : 60.f, 1.f, 179.f);
  nearClip = std::isfinite(nearClip) && nearClip > 1e-4f ? nearClip : 0.01f;
  farClip = std::isfinite(farClip) && farClip > nearClip ? farClip : nearClip + 1.f;
  aspect = std::isfinite(aspect) && aspect > 1e-4f ? aspect : 1.f;
  return glm::perspectiveLH_NO(fovDeg * kDeg2Rad, aspect, nearClip, farClip);
}

// The stored field of view and clip distances are the caller's raw values, while the projection is
// built from the corrected ones. Code reading these fields, such as ShadowMatrix, has to apply its
// own limits.
RenderCamera MakeRenderCamera(Vec3 position, Quat rotation, float fovDeg, float aspect, float nearClip, float farClip) {
  RenderCamera c;
  c.position = position;
  c.forward = glm::normalize(rotation) * vec3::forward;
  c.view = CameraView(position, rotation);
  c.projection = PerspectiveProjection(fovDeg, aspect, nearClip, farClip);
  c.fieldOfView = fovDeg;
  c.nearClip = nearClip;
  c.farClip = farClip;
  return c;
}

// The row index is the quality level, and the Renderer constructor starts from index 2, so rows
// cannot be removed or reordered freely. The values are positional and must follow the field order
// of QualitySettings. The table is built once and handed out by reference.
const std::vector<QualitySettings>& QualityLevels() {
  static const std::vector<QualitySettings> levels = {
      {"Low", 0.6f, false, 0, 0.f, 250, false, 120.f, 0.f},
      {"Medium", 0.8f, true, 1024, 40.f, 800, true, 250.f, 1.6f},
      {"High", 1.0f, true, 2048, 60.f, 2000, true, 500.f, 2.2f},
      {"Ultra", 1.0f, true, 4096, 90.f, 5000, true, 0.f, 3.f},
  };
  return levels;
}

// A point is inside the clip volume when -w <= x <= w, and likewise for y and z. Each plane is
// therefore the matrix's last row plus or minus one of the others, with its normal pointing
// inwards. It works for a camera or a light matrix alike, and the planes come out in the space the
// matrix transforms from.
Frustum Frustum::FromMatrix(const Mat4& m) {
  // glm stores columns, so a row is gathered by taking the same element of each of the four
  // columns.
  auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
  Frustum f;
  f.planes[0] = row(3) + row(0);  // left
  f.planes[1] = row(3) - row(0);  // right
  f.planes[2] = row(3) + row(1);  // bottom
  f.planes[3] = row(3) - row(1);  // top
  f.planes[4] = row(3) + row(2);  // near
  f.planes[5] = row(3) - row(2);  // far
  for (auto& p : f.planes) {
    // Scaling each plane by its normal's length makes the plane distance a real length, which
    // SphereVisible needs to compare it with a radius. A zero normal is left as it is to avoid
    // dividing by zero.
    float l = glm::length(Vec3(p));
    if (l > 0) p /= l;
  }
  return f;
}

// A sphere is rejected only when it lies wholly behind one plane. For a left plane at x = -10, a
// sphere at x = -12 has distance -2: with radius 3 it is kept, with radius 1 it is dropped. Near
// the frustum's corners a sphere just outside may still pass, which costs a draw but never loses a
// visible object.
bool Frustum::SphereVisible(Vec3 c, float r) const {
  for (const auto& p : planes)
    if (glm::dot(Vec3(p), c) + p.w < -r) return false;
  return true;
}

// Fits an orthographic light box around the part of the camera's view that receives shadows, and
// returns the matrix from world space to the light's clip space. BatchShadowCasters uses the same
// matrix for culling that the shadow pass draws with.
Mat4 Renderer::ShadowMatrix(const RenderCamera& cam, Vec3 lightDir, float distance, int mapSize) {
  Vec3 L = Normalized(lightDir);
  // A direction with no usable length falls back to straight down. PassInputs makes the same
  // choice, so shading and shadows agree on where the light comes from.
  if (SqrMagnitude(L) < 0.5f) L = Vec3(0, -1, 0);
  // The view's shape is read back from the projection: element [1][1] is 1/tan(fov/2), and [0][0]
  // is that divided by the aspect. At 60 degrees and 16:9 they are about 1.732 and 0.974, giving
  // 0.577 and 1.778 again.
  float tanHalf = cam.projection[1][1] != 0 ? 1.f / cam.projection[1][1] : 0.577f;
  float aspect = cam.projection[0][0] != 0 ? cam.projection[1][1] / cam.projection[0][0] : 1.f;
  float nearZ = std::max(cam.nearClip, 0.01f);
  // The slice ends at the shadow distance or the far clip, whichever is nearer, and stays at least
  // 0.1 deep so that the box cannot collapse.
  float farZ = std::max(std::min(distance, cam.farClip), nearZ + 0.1f);
  Mat4 invView = glm::inverse(cam.view);
  Vec3 corners[8];
  int k = 0;
  // The eight corners of the slice, placed in view space where +z is forward and then taken to
  // world space. At z = 60 with tanHalf 0.577 the half height is about 34.6, and the half width is
  // that times the aspect.
  for (float z : {nearZ, farZ})
    for (float sx : {-1.f, 1.f})
      for (float sy : {-1.f, 1.f})
        corners[k++] = Vec3(invView * Vec4(sx * z * tanHalf * aspect, sy * z * tanHalf, z, 1));
  Vec3 centre(0);
  for (auto& c : corners) centre += c / 8.f;
  // A bounding sphere is used instead of a tight box because its radius does not change as the
  // camera turns. Rounding up to a sixteenth hides the small float differences between frames:
  // 70.83 becomes 70.875.
  float radius = 0;
  for (auto& c : corners) radius = std::max(radius, Distance(c, centre));
  radius = std::ceil(radius * 16.f) / 16.f;  // a steady size keeps the texels from swimming
  const float behind = 60.f;                 // casters this far behind the box still reach it
  // The look-at matrix breaks down when the up vector is parallel to the view direction, so a
  // nearly vertical light uses the Z axis instead.
  Vec3 up = std::abs(L.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  // The eye sits radius + behind in front of the centre, against the light's travel, so a depth
  // range of 2 * radius + behind ends exactly at the far side of the sphere.
  Mat4 view = glm::lookAtLH(centre - L * (radius + behind), centre, up);
  Mat4 proj = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.f, 2 * radius + behind);
  // Without this the shadow edges would shimmer as the camera moves, because the texel grid would
  // slide over the world. With a 2048 map, a world origin at clip x 0.3 lies at texel 307.2, so
  // the projection is shifted by -0.2/1024 to put it on 307. A map size of 0 skips the step.
  if (mapSize > 0) {  // snap the origin to whole texels
    Vec4 o = proj * view * Vec4(0, 0, 0, 1);
    float half = float(mapSize) * 0.5f;
    Vec2 p(o.x * half, o.y * half);
    Vec2 d = (glm::round(p) - p) / half;
    proj[3][0] += d.x;
    proj[3][1] += d.y;
  }
  return proj * view;
}

// ---- GL objects ----

namespace {

// A linked program with a cache of its uniform locations, so each name is asked of GL only once.
// The keys are views and not copies, so names must outlive the program; string literals do. A name
// the shader lacks is cached as -1, which the glUniform calls ignore.
struct Program {
  GLuint id = 0;
  std::unordered_map<std::string_view, GLint> loc;
  GLint operator[](const char* name) {
    auto it = loc.find(name);
    if (it != loc.end()) return it->second;
    GLint l = glGetUniformLocation(id, name);
    loc.emplace(name, l);
    return l;
  }
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
};

// An offscreen colour texture with an optional depth buffer. The size is kept so that EnsureTarget
// can tell whether the objects still fit, and a depth of 0 means there is no depth attachment.
struct Target {
  GLuint fbo = 0, color = 0, depth = 0;
  int w = 0, h = 0;
};

// The source is passed as two strings because #version must come first and differs between desktop
// GL and ES, so a shader body must not carry its own. The ES header also sets precisions that ES
// leaves without a default, such as that of sampler2DShadow. Returns 0 after logging when
// compilation fails.
GLuint CompileShader(GLenum type, const char* body, GlApi api, const char* name) {
  const char* header = api == GlApi::Es3 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                           "precision highp sampler2D;\nprecision highp sampler2DShadow;\n"
                                         : "#version 330 core\n";
  const char* src[2] = {header, body};
  GLuint s = glCreateShader(type);
  glShaderSource(s, 2, src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error("render: shader {} ({}) failed to compile: {}", name, type == GL_VERTEX_SHADER ? "vertex" : "fragment",
               log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// On success p.id holds the linked program. On failure it stays or becomes 0, which is what
// InitGpu's clean-up tests before deleting.
bool LinkProgram(Program& p, const char* vs, const char* fs, GlApi api, const char* name) {
  GLuint v = CompileShader(GL_VERTEX_SHADER, vs, api, name);
  GLuint f = CompileShader(GL_FRAGMENT_SHADER, fs, api, name);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return false;
  }
  p.id = glCreateProgram();
  glAttachShader(p.id, v);
  glAttachShader(p.id, f);
  glLinkProgram(p.id);
  // Deleting an attached shader only marks it: GL keeps it until the program itself is deleted, so
  // nothing else has to remember the two names.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
    Log::Error("render: shader program {} failed to link: {}", name, log);
    glDeleteProgram(p.id);
    p.id = 0;
    return false;
  }
  return true;
}

// Each object is tested and the struct is reset afterwards, so this can be called on a target that
// was never made or is already deleted.
void DeleteTarget(Target& t) {
  if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
  if (t.color) glDeleteTextures(1, &t.color);
  if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  t = {};
}

// Makes the target at the given size, or keeps it when the size already matches. Remaking it gives
// new GL names, replaces the texture bound on the active unit and leaves framebuffer 0 bound, so
// callers fetch the names and bind what they need only after this call.
bool EnsureTarget(Target& t, int w, int h, bool depth) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (t.fbo && t.w == w && t.h == h) return true;
  DeleteTarget(t);
  t.w = w;
  t.h = h;
  glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps, and these textures have none, so a plain filter
  // must be set for them to be readable. Linear filtering also smooths the stretch when the scene
  // target and the output differ in size.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Passes that sample neighbouring texels read the edge texel again at the border, not one from
  // the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  if (depth) {
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  }
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) Log::Error("render: a {}x{} render target is incomplete", w, h);
  return ok;
}

// A square depth texture that is sampled by comparison: the shader passes a reference depth and
// gets back how far it is lit, not the stored depth. The compare mode is required by the shadow
// samplers the shaders use.
GLuint MakeDepthTexture(int size) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  return t;
}

// Uploaded as raw bytes, so its layout must stay in step with the ribbon attributes set up in
// InitGpu. The same holds for UiVertex and the UI attributes.
struct RibbonVertex {
  Vec3 pos;
  Color color;
};
struct UiVertex {
  Vec2 pos;
  Vec2 uv;
  Color color;
};

// Packs what must match for two items to share a draw, so that sorting brings them together: the
// mesh from bit 40, the texture from bit 8, then the tiled and lit bits. Mesh 2 with texture 3,
// lit and untiled, gives 0x20000000301. Only whether an item tiles is in the key; BatchCameraItems
// compares the tiling value itself.
uint64_t BatchKey(MeshId mesh, TextureId tex, bool lit, bool tiled) {
  return (uint64_t(mesh & 0xFFFFFF) << 40) | (uint64_t(tex) << 8) | (tiled ? 2u : 0u) | (lit ? 1u : 0u);
}

}  // namespace

// Everything that lives in the GL context. The renderer takes the presence of this object as the
// sign that there is a GPU; while it is absent, meshes and textures are only recorded for InitGpu
// to upload.
struct Renderer::Gpu {
  GlApi api = GlApi::None;
  Program mesh, shadow, sky, ribbon, particle, ui, copy, bright, blur, composite, fxaa;
  // Indexed by MeshId in step with the renderer's own mesh list. InitGpu sizes it and AddMesh
  // appends to both.
  std::vector<GpuMesh> meshes;
  GLuint instanceVbo = 0;
  size_t instanceCapacity = 0;
  GLuint emptyVao = 0;
  GLuint ribbonVao = 0, ribbonVbo = 0, ribbonIbo = 0;
  GLuint particleVao = 0, particleCornerVbo = 0, particleVbo = 0;
  GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
  GLuint shadowFbo = 0, shadowTex = 0, dummyShadowTex = 0;
  int shadowSize = 0;
  // The passes' targets: the window's frames and the pictures drawn beside them (a clip's frames)
  // each keep their own, so that neither is made again at the other's size every frame.
  struct Targets {
    Target scene, ldr, bloomA, bloomB, out;  // `out`: a picture's final image (the window's is fbo 0)
  } window, picture;
  // Points into this same object, so a Gpu must stay at one address. It is held by unique_ptr, and
  // only that pointer is moved.
  Targets* t = &window;
  GLuint outFbo = 0;  // where the last passes draw: 0 (the window) or picture.out
  // These lists are cleared and refilled for each frame but keep their memory, so a steady scene
  // soon stops allocating.
  std::vector<RibbonVertex> ribbonVerts;
  std::vector<uint32_t> ribbonIdx;
  std::vector<Vec4> particleData;
  std::vector<UiVertex> uiVerts;
  std::vector<uint32_t> uiIdx;
  bool glErrorLogged = false;
  int drawCalls = 0;
};

namespace {
// Attributes 0 to 2 are the mesh's own and are recorded in its vertex array. DrawInstanced adds
// the per-instance ones, 3 to 7, at each draw.
void UploadMesh(GpuMesh& g, const MeshData& m) {
  glGenVertexArrays(1, &g.vao);
  glGenBuffers(1, &g.vbo);
  glGenBuffers(1, &g.ibo);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.vertices.size() * sizeof(MeshVertex)), m.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, normal));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, uv));
  // The index buffer binding belongs to the bound vertex array. Unbinding here keeps a later index
  // buffer from replacing this mesh's.
  glBindVertexArray(0);
  g.indexCount = GLsizei(m.indices.size());
}

void DeleteMesh(GpuMesh& g) {
  if (g.vao) glDeleteVertexArrays(1, &g.vao);
  if (g.vbo) glDeleteBuffers(1, &g.vbo);
  if (g.ibo) glDeleteBuffers(1, &g.ibo);
  g = {};
}
}  // namespace

// ---- Renderer ----

Renderer::Renderer() : quality_(QualityLevels()[2]) {
  // Id 0 stays an empty mesh that means "none", and each primitive's id equals its enum value.
  // Meshes added later follow after them.
  meshes_.resize(size_t(PrimitiveMesh::Count));
  for (MeshId i = 1; i < MeshId(PrimitiveMesh::Count); ++i) meshes_[i] = MakePrimitive(PrimitiveMesh(i));
  // Texture 0 is a single white pixel that stands for "no texture", so an untextured material
  // needs no shader of its own. Its pixel is supplied by InitGpu.
  Texture white;
  white.width = white.height = 1;
  white.alive = true;
  textures_.push_back(white);
}

// With a GPU set up this makes GL calls, so the context must still be current here unless
// ReleaseGpu has already run; after that it does nothing.
Renderer::~Renderer() { ReleaseGpu(); }

// The id is the index in the list and meshes are not removed, so ids stay valid for the renderer's
// life. The CPU copy is kept after the upload for bounds, triangle counts and InitGpu. Adding a
// mesh may move the list, so pointers obtained from Mesh() must not be held across this call.
MeshId Renderer::AddMesh(MeshData m) {
  if (m.boundsRadius <= 0) m.ComputeBounds();
  auto id = MeshId(meshes_.size());
  meshes_.push_back(std::move(m));
  if (gpu_) {
    gpu_->meshes.emplace_back();
    UploadMesh(gpu_->meshes.back(), meshes_.back());
  }
  return id;
}

// Gives null for id 0, an unknown id or a mesh without indices. Sorting and shadow batching drop
// such items, which lets the draw passes index the mesh lists without checking again.
const MeshData* Renderer::Mesh(MeshId id) const {
  return id > 0 && id < meshes_.size() && !meshes_[id].indices.empty() ? &meshes_[id] : nullptr;
}

// Each path is loaded once and then shared. A failure is remembered as 0 as well, so a missing
// file is logged once and not read again every frame.
TextureId Renderer::LoadTexture(const std::string& path) {
  if (path.empty()) return 0;
  if (auto it = texturePaths_.find(path); it != texturePaths_.end()) return it->second;
  // A file of the content folder, read through its checks (a pipe or /dev/zero would never end).
  std::string file, bytes, err;
  Image img;
  if (!CheckContentFile(path, &file, &err) || !ReadContentFile(path, bytes, &err) ||
      !DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), img, &err)) {
    Log::Error("render: texture {} cannot be loaded ({}); drawing it plain", path, err);
    texturePaths_[path] = 0;
    return 0;
  }
  TextureId id = NewTexture(img.width, img.height, 4, img.rgba.data(), true, path, file);
  texturePaths_[path] = id;
  return id;
}

// Without a file the texture clamps at its edges and gets no mipmaps, and since no path is
// recorded it is not shared through LoadTexture.
TextureId Renderer::CreateTexture(int width, int height, int channels, const uint8_t* pixels, bool smooth) {
  return NewTexture(width, height, channels, pixels, smooth, {}, {});
}

TextureId Renderer::NewTexture(int width, int height, int channels, const uint8_t* pixels, bool smooth,
                               const std::string& path, const std::string& file) {
  Texture t;
  t.path = path;
  t.file = file;
  t.width = std::max(width, 1);
  t.height = std::max(height, 1);
  // Anything other than one channel is treated as four, so the pixels must then hold width *
  // height * 4 bytes.
  t.channels = channels == 1 ? 1 : 4;
  t.smooth = smooth;
  t.alive = true;
  TextureId id = 0;
  // Takes the first free slot, starting at 1 because 0 is the white texture. A destroyed id can
  // therefore come to name a different texture, so holders must drop an id once they destroy it.
  for (TextureId i = 1; i < textures_.size(); ++i)
    if (!textures_[i].alive) {
      id = i;
      break;
    }
  if (id == 0) {
    id = TextureId(textures_.size());
    textures_.emplace_back();
  }
  textures_[id] = t;
  if (gpu_) {
    // The upload works on the stored entry and not on the local copy, because it writes the GL
    // name into it.
    UploadTexture(textures_[id], pixels);
  } else if (pixels && file.empty()) {  // files are simply read again
    textures_[id].pending.assign(pixels, pixels + size_t(t.width) * size_t(t.height) * size_t(t.channels));
  }
  return id;
}

void Renderer::UploadTexture(Texture& t, const uint8_t* pixels) {
  glGenTextures(1, &t.gl);
  glBindTexture(GL_TEXTURE_2D, t.gl);
  // GL assumes rows padded to 4 bytes by default. A single-channel image 5 pixels wide would be
  // read with 8 bytes per row and come out skewed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  bool mips = t.smooth && !t.file.empty();
  if (t.channels == 1) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t.width, t.height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    // A one-channel texture reads as white with the channel as alpha, so it works as a coverage
    // mask that takes the colour it is drawn with, and the UI shader need not treat it separately.
    GLint swz[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    for (int i = 0; i < 4; ++i) glTexParameteri(GL_TEXTURE_2D, GLenum(GL_TEXTURE_SWIZZLE_R + i), swz[i]);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  GLint mag = t.smooth ? GL_LINEAR : GL_NEAREST;
  GLint min = t.smooth ? (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR) : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  GLint wrap = mips ? GL_REPEAT : GL_CLAMP_TO_EDGE;  // files tile on meshes; UI atlases do not
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  if (mips && pixels) glGenerateMipmap(GL_TEXTURE_2D);
}

// Replaces a rectangle of a texture, on the GPU when there is one and in the pending copy
// otherwise. Pixels are tightly packed in the texture's own channel count. A rectangle that
// reaches outside is refused whole, not clipped.
void Renderer::UpdateTexture(TextureId id, int x, int y, int width, int height, const uint8_t* pixels) {
  if (id == 0 || id >= textures_.size() || !textures_[id].alive || !pixels) return;
  Texture& t = textures_[id];
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > t.width || y + height > t.height) {
    Log::Error("render: texture update {}x{} at {},{} lies outside the {}x{} texture", width, height, x, y, t.width,
               t.height);
    return;
  }
  if (!gpu_) {
    // The first update before a GPU exists creates a zeroed copy of the full texture, so the parts
    // never written have a known value.
    if (t.pending.empty()) t.pending.assign(size_t(t.width) * size_t(t.height) * size_t(t.channels), 0);
    size_t row = size_t(width) * size_t(t.channels);
    // Rows are copied one at a time because the rectangle is usually narrower than the texture. In
    // a 4-channel texture 8 pixels wide, an update at x 2, y 3 starts at byte (3 * 8 + 2) * 4 =
    // 104.
    for (int r = 0; r < height; ++r)
      std::copy(pixels + size_t(r) * row, pixels + size_t(r + 1) * row,
                t.pending.begin() + ptrdiff_t((size_t(y + r) * size_t(t.width) + size_t(x)) * size_t(t.channels)));
    return;
  }
  if (!t.gl) return;
  glBindTexture(GL_TEXTURE_2D, t.gl);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, t.channels == 1 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// Id 0 is refused because GlTexture falls back on it. Forgetting the path makes a later
// LoadTexture read the file again, and resetting the entry frees its slot for NewTexture.
void Renderer::DestroyTexture(TextureId id) {
  if (id == 0 || id >= textures_.size() || !textures_[id].alive) return;
  Texture& t = textures_[id];
  if (gpu_ && t.gl) glDeleteTextures(1, &t.gl);
  if (!t.path.empty()) texturePaths_.erase(t.path);
  t = {};
}

// Id 0 reports 1x1, the white pixel, while an unknown or destroyed id reports 0x0.
glm::ivec2 Renderer::TextureSize(TextureId id) const {
  if (id >= textures_.size() || !textures_[id].alive) return {0, 0};
  return {textures_[id].width, textures_[id].height};
}

// ---- CPU side of a frame ----

void Renderer::Prepare(const RenderFrame& frame) {
  instances_.clear();
  // The capacity is used rather than the size, so room reserved in the frame's list ahead of time
  // carries over to this one.
  instances_.reserve(2 * frame.items.capacity());  // the camera pass and the shadow pass at most
  batches_.clear();
  shadowBatches_.clear();
  // The order matters: batching reads the sort keys just made, and BatchShadowCasters later clears
  // and refills the same key list.
  SortCameraItems(frame);
  BatchCameraItems(frame);
  // Shadow casters: any opaque caster inside the light's box, in view or not.
  shadowsThisFrame_ = frame.hasCamera && quality_.shadows && quality_.shadowMapSize > 0 && frame.light.enabled &&
                      frame.light.shadows && frame.light.intensity > 0;
  // The camera's own switches and the quality level can only turn the renderer's off, never on.
  postThisFrame_ = postProcessing_ && quality_.postEffects && (!frame.hasCamera || frame.camera.postProcessing);
  // Without a camera there is no per-camera switch to ask, and the renderer's own setting decides
  // alone.
  aaThisFrame_ = antiAliasing_ && (!frame.hasCamera || frame.camera.antiAliasing);
  stats_.postProcessing = postThisFrame_;
  stats_.antiAliasing = aaThisFrame_;
  if (shadowsThisFrame_) {
    stats_.shadowMapSize = quality_.shadowMapSize;
    BatchShadowCasters(frame);
  }
  // Counted last, because the total adds up the batch counts that the steps above have stored.
  CountDraws(frame);
}

// Opaque items by mesh, texture and lighting; transparent ones far to near (ties in list order).
void Renderer::SortCameraItems(const RenderFrame& frame) {
  sortKeys_.clear();
  depthKeys_.clear();
  const auto& items = frame.items;
  // Room for every item the frame's list has room for: scenery coming into view needs no more.
  sortKeys_.reserve(items.capacity());
  depthKeys_.reserve(items.capacity());
  for (uint32_t i = 0; i < items.size(); ++i) {
    const RenderItem& it = items[i];
    if (!it.inView || !Mesh(it.mesh)) continue;
    if (it.material.transparent) {
      // The depth is that of the object's origin, the translation column, measured along the view
      // direction. Large or crossing transparent objects are thus ordered by their origins and not
      // by their surfaces.
      Vec3 p(it.model[3]);
      depthKeys_.push_back({glm::dot(p - frame.camera.position, frame.camera.forward), i});
    } else {
      sortKeys_.push_back({BatchKey(it.mesh, it.material.texture, it.material.lit, it.material.tiling > 0), i});
    }
  }
  // Pairs compare by key and then by index, so items that share a key keep their list order and
  // the result is the same from frame to frame.
  std::sort(sortKeys_.begin(), sortKeys_.end());
  std::sort(depthKeys_.begin(), depthKeys_.end(),
            [](auto& a, auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
}

// Turns the sorted items into runs that one instanced draw can cover. Meshes A, A, B that
// otherwise match give a batch with first 0, count 2 and one with first 2, count 1. Only
// neighbours are merged, which is what keeps the far-to-near order of the transparent items.
void Renderer::BatchCameraItems(const RenderFrame& frame) {
  // Extends the last batch when the item draws the same way, else starts one.
  auto add = [&](const RenderItem& it, bool transparent) {
    Batch* last = batches_.empty() ? nullptr : &batches_.back();
    if (last && last->mesh == it.mesh && last->texture == it.material.texture && last->lit == it.material.lit &&
        last->transparent == transparent && last->tiling == it.material.tiling) {
      ++last->count;
    } else {
      batches_.push_back(
          {it.mesh, it.material.texture, it.material.lit, transparent, it.material.tiling, int(instances_.size()), 1});
    }
    // Added after the batch is made, because a new batch takes the list's size before this push as
    // its first instance.
    instances_.push_back({it.model, it.material.color});
  };
  for (auto& [key, i] : sortKeys_) add(frame.items[i], false);
  for (auto& [depth, i] : depthKeys_) add(frame.items[i], true);
  for (const Batch& b : batches_) {
    stats_.items += b.count;
    stats_.triangles += meshes_[b.mesh].TriangleCount() * b.count;
  }
  stats_.batches = int(batches_.size());
}

// Appends its instances behind the camera pass's in the same list, so it has to run after
// BatchCameraItems. Items outside the camera's view are considered too, since their shadows may
// still fall into it.
void Renderer::BatchShadowCasters(const RenderFrame& frame) {
  const auto& items = frame.items;
  shadowMatrix_ = ShadowMatrix(frame.camera, frame.light.direction, quality_.shadowDistance, quality_.shadowMapSize);
  Frustum lf = Frustum::FromMatrix(shadowMatrix_);
  sortKeys_.clear();
  for (uint32_t i = 0; i < items.size(); ++i) {
    const RenderItem& it = items[i];
    if (!it.castShadows || it.material.transparent) continue;
    const MeshData* m = Mesh(it.mesh);
    if (!m) continue;
    // A radius of zero or more means the frame already carries world bounds. A negative one means
    // they are unknown, and they are worked out from the mesh's bounds and the model matrix.
    if (it.radius >= 0) {
      if (!lf.SphereVisible(it.centre, it.radius)) continue;
    } else {
      Vec3 c(it.model * Vec4(m->boundsCenter, 1));
      // The largest axis scale is used so that the sphere still covers a stretched mesh: scales 1,
      // 2 and 3 with a bounds radius of 0.5 give 1.5.
      float s =
          std::max({glm::length(Vec3(it.model[0])), glm::length(Vec3(it.model[1])), glm::length(Vec3(it.model[2]))});
      if (!lf.SphereVisible(c, m->boundsRadius * s)) continue;
    }
    // Only the mesh matters for depth, so items with different textures or colours share a draw
    // here that would be split in the camera pass.
    sortKeys_.push_back({uint64_t(it.mesh), i});
  }
  std::sort(sortKeys_.begin(), sortKeys_.end());
  for (auto& [key, i] : sortKeys_) {
    const RenderItem& it = items[i];
    if (!shadowBatches_.empty() && shadowBatches_.back().mesh == it.mesh) {
      ++shadowBatches_.back().count;
    } else {
      shadowBatches_.push_back({it.mesh, 0, false, false, 0, int(instances_.size()), 1});
    }
    instances_.push_back({it.model, it.material.color});
    ++stats_.shadowCasters;
  }
  stats_.shadowDrawCalls = int(shadowBatches_.size());
}

// Lines, particles and overlay quads, and every draw call the passes will make.
void Renderer::CountDraws(const RenderFrame& frame) {
  // lineCount may be lower than the number of stored lines, and only the first lineCount belong to
  // this frame. BuildRibbons applies the same two tests, so a count above zero means there is
  // something to draw.
  for (size_t i = 0; i < frame.lineCount && i < frame.lines.size(); ++i)
    if (frame.lines[i].points.size() >= 2) ++stats_.lines;
  // Particles beyond the budget are dropped from the end of the list: 1000 with a budget of 800
  // draws the first 800. DrawParticles takes its count from here.
  stats_.particles = int(std::min<size_t>(frame.particles.size(), size_t(std::max(quality_.particleBudget, 0))));
  stats_.overlayQuads = int(frame.overlay.size());
  // Sky, ropes and particles cost one draw each. With 2 shadow batches, 3 mesh batches, sky,
  // ropes, no particles, 5 post passes and 2 overlay runs the total is 14. The sum is predicted
  // and not measured, so a change to the passes must be matched here.
  stats_.drawCalls = stats_.shadowDrawCalls + stats_.batches + (frame.hasCamera ? 1 : 0) +
                     (frame.hasCamera && stats_.lines > 0 ? 1 : 0) + (frame.hasCamera && stats_.particles > 0 ? 1 : 0) +
                     PostPassCount() + CountOverlayDraws(frame);
}

int Renderer::PostPassCount() const {
  if (postThisFrame_) return 4 + (aaThisFrame_ ? 1 : 0);  // bright, blur x2, composite (+ FXAA)
  return 1;                                               // FXAA or a plain copy
}

namespace {
// The clip rectangle is compared only when clipping is on, so a leftover rectangle in an unclipped
// quad does not split a run.
bool SameOverlayRun(const OverlayQuad& a, const OverlayQuad& b) {
  return a.texture == b.texture && a.clip == b.clip && (!a.clip || a.clipRect == b.clipRect);
}
}  // namespace

// Only neighbouring quads can share a draw, since list order is drawing order. Textures A, A, B, A
// need three draws. DrawOverlay splits its runs by the same test.
int Renderer::CountOverlayDraws(const RenderFrame& frame) const {
  int n = 0;
  for (size_t i = 0; i < frame.overlay.size(); ++i)
    if (i == 0 || !SameOverlayRun(frame.overlay[i], frame.overlay[i - 1])) ++n;
  return n;
}

// Sorting, batching and statistics run for every call; the GL work follows only with a GPU and an
// output. That is how a frame without a window still reports what it would draw.
void Renderer::DrawFrame(const RenderFrame& frame, glm::ivec2 pixelSize, Output output) {
  auto t0 = std::chrono::steady_clock::now();
  stats_ = {};
  pixelSize = glm::max(pixelSize, glm::ivec2(1));
  float scale = Clamp(quality_.resolutionScale, 0.25f, 2.f);
  // The scene is drawn at a scaled size and stretched to the output by the last pass: 1280x720 at
  // scale 0.8 gives 1024x576. The overlay is drawn later at full size, so text stays sharp.
  sceneSize_ = glm::max(glm::ivec2(glm::round(Vec2(pixelSize) * scale)), glm::ivec2(1));
  Prepare(frame);
  if (gpu_ && output != Output::None) {
    Gpu& G = *gpu_;
    if (output == Output::Picture) {
      G.t = &G.picture;
      // The framebuffer name is taken only after this call, because a change of size makes a new
      // one.
      EnsureTarget(G.picture.out, pixelSize.x, pixelSize.y, false);
      G.outFbo = G.picture.out.fbo;
    } else {
      G.t = &G.window;
      G.outFbo = 0;
    }
    outputSize_ = pixelSize;
    DrawGpu(frame, pixelSize);
    // The target set goes back to the window's, but outFbo stays as it was, so that ReadPixels
    // reads the image just drawn.
    G.t = &G.window;
  }
  // This is the time spent preparing the frame and issuing GL calls; the GPU may still be working
  // on them.
  stats_.cpuMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// ---- GPU side ----

bool Renderer::InitGpu(GlApi api) {
  // A second call changes nothing and reports success. The GL context must exist and be current
  // before the first.
  if (gpu_) return true;
  auto g = std::make_unique<Gpu>();
  g->api = api;
  using namespace shaders;
  bool ok = LinkProgram(g->mesh, kMeshVs, kMeshFs, api, "mesh") &&
            LinkProgram(g->shadow, kShadowVs, kShadowFs, api, "shadow") &&
            LinkProgram(g->sky, kFullscreenVs, kSkyFs, api, "sky") &&
            LinkProgram(g->ribbon, kRibbonVs, kRibbonFs, api, "ribbon") &&
            LinkProgram(g->particle, kParticleVs, kParticleFs, api, "particle") &&
            LinkProgram(g->ui, kUiVs, kUiFs, api, "ui") && LinkProgram(g->copy, kFullscreenVs, kCopyFs, api, "copy") &&
            LinkProgram(g->bright, kFullscreenVs, kBrightFs, api, "bright") &&
            LinkProgram(g->blur, kFullscreenVs, kBlurFs, api, "blur") &&
            LinkProgram(g->composite, kFullscreenVs, kCompositeFs, api, "composite") &&
            LinkProgram(g->fxaa, kFullscreenVs, kFxaaFs, api, "fxaa");
  if (!ok) {
    // The chain above stops at the first program that fails, so only some have an id. Since gpu_
    // has not been set yet, the renderer simply carries on without a GPU.
    for (Program* p : {&g->mesh, &g->shadow, &g->sky, &g->ribbon, &g->particle, &g->ui, &g->copy, &g->bright, &g->blur,
                       &g->composite, &g->fxaa})
      if (p->id) glDeleteProgram(p->id);
    return false;
  }
  gpu_ = std::move(g);
  Gpu& G = *gpu_;
  G.meshes.resize(meshes_.size());
  // Uploads the primitives and every mesh added so far. Empty entries keep zero names, and Mesh()
  // keeps them out of the batches.
  for (size_t i = 1; i < meshes_.size(); ++i)
    if (!meshes_[i].indices.empty()) UploadMesh(G.meshes[i], meshes_[i]);
  glGenBuffers(1, &G.instanceVbo);
  // The core profile refuses to draw without a vertex array bound, even when the shader takes no
  // attributes, as in the fullscreen passes.
  glGenVertexArrays(1, &G.emptyVao);

  glGenVertexArrays(1, &G.ribbonVao);
  glGenBuffers(1, &G.ribbonVbo);
  glGenBuffers(1, &G.ribbonIbo);
  glBindVertexArray(G.ribbonVao);
  glBindBuffer(GL_ARRAY_BUFFER, G.ribbonVbo);
  // Recorded in the bound vertex array, so later uploads to the index buffer need this array bound
  // first.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, G.ribbonIbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex), (void*)offsetof(RibbonVertex, pos));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(RibbonVertex), (void*)offsetof(RibbonVertex, color));

  // The four corners are in triangle strip order and shared by all particles; the strip draws them
  // as a quad.
  static const float corners[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glGenVertexArrays(1, &G.particleVao);
  glGenBuffers(1, &G.particleCornerVbo);
  glGenBuffers(1, &G.particleVbo);
  glBindVertexArray(G.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, G.particleCornerVbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ARRAY_BUFFER, G.particleVbo);
  glEnableVertexAttribArray(1);
  // Two Vec4 per particle make the stride of 32: position and size first, colour at byte 16. A
  // divisor of 1 advances them once per particle and not per corner. DrawParticles must fill its
  // data in this layout.
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, nullptr);
  glVertexAttribDivisor(1, 1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 32, (void*)16);
  glVertexAttribDivisor(2, 1);

  glGenVertexArrays(1, &G.uiVao);
  glGenBuffers(1, &G.uiVbo);
  glGenBuffers(1, &G.uiIbo);
  glBindVertexArray(G.uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, G.uiVbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, G.uiIbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, pos));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, uv));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, color));
  glBindVertexArray(0);

  // Bound in place of the shadow map when a frame has no shadows, so that the mesh shader's shadow
  // sampler still has a depth texture with a compare mode.
  G.dummyShadowTex = MakeDepthTexture(1);
  glGenFramebuffers(1, &G.shadowFbo);

  static const uint8_t white[4] = {255, 255, 255, 255};
  // Gives every texture made before the context its GL object, under the id it already has. Those
  // from files are read again, and the others come from their pending copy.
  for (size_t i = 0; i < textures_.size(); ++i) {
    Texture& t = textures_[i];
    if (!t.alive) continue;
    if (i == 0) {
      UploadTexture(t, white);
    } else if (!t.file.empty()) {  // textures loaded before the context existed
      Image img;
      std::string bytes;
      if (ReadCappedFile(t.file, bytes, nullptr) &&
          DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), img))
        UploadTexture(t, img.rgba.data());
      else UploadTexture(t, nullptr);
    } else {
      UploadTexture(t, t.pending.empty() ? nullptr : t.pending.data());
      t.pending = {};
    }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

// Frees the GL objects but keeps the meshes' CPU data and the texture entries, so ids held
// elsewhere keep their meaning. The context must be current.
void Renderer::ReleaseGpu() {
  if (!gpu_) return;
  Gpu& G = *gpu_;
  for (auto& m : G.meshes) DeleteMesh(m);
  for (Program* p :
       {&G.mesh, &G.shadow, &G.sky, &G.ribbon, &G.particle, &G.ui, &G.copy, &G.bright, &G.blur, &G.composite, &G.fxaa})
    if (p->id) glDeleteProgram(p->id);
  GLuint bufs[] = {G.instanceVbo, G.ribbonVbo, G.ribbonIbo, G.particleCornerVbo, G.particleVbo, G.uiVbo, G.uiIbo};
  glDeleteBuffers(GLsizei(std::size(bufs)), bufs);
  GLuint vaos[] = {G.emptyVao, G.ribbonVao, G.particleVao, G.uiVao};
  glDeleteVertexArrays(GLsizei(std::size(vaos)), vaos);
  if (G.shadowTex) glDeleteTextures(1, &G.shadowTex);
  if (G.dummyShadowTex) glDeleteTextures(1, &G.dummyShadowTex);
  if (G.shadowFbo) glDeleteFramebuffers(1, &G.shadowFbo);
  for (Gpu::Targets* set : {&G.window, &G.picture})
    for (Target* t : {&set->scene, &set->ldr, &set->bloomA, &set->bloomB, &set->out}) DeleteTarget(*t);
  for (auto& t : textures_)
    if (t.gl) {
      glDeleteTextures(1, &t.gl);
      t.gl = 0;
    }
  gpu_.reset();
}

// What every pass of a frame reads from the frame's camera, light and fog.
struct Renderer::PassInputs {
  explicit PassInputs(const RenderFrame& frame) {
    const RenderCamera& cam = frame.camera;
    const RenderEnvironment& env = frame.environment;
    viewProj = cam.projection * cam.view;
    lightDir = Normalized(frame.light.direction);
    if (SqrMagnitude(lightDir) < 0.5f) lightDir = Vec3(0, -1, 0);
    lightColor = frame.light.enabled ? Vec3(frame.light.color.r, frame.light.color.g, frame.light.color.b) *
                                           std::max(frame.light.intensity, 0.f)
                                     : Vec3(0);
    fogColor = Vec3(env.fogColor.r, env.fogColor.g, env.fogColor.b);
    fogDensity = env.fog ? std::max(env.fogDensity, 0.f) : 0.f;
    sunDir = lightDir;
    // The sun in the sky can stand lower than the light that shades the scene. A light heading
    // towards +z with an elevation of 30 gives (0, -0.5, 0.866). A light pointing straight down
    // has no bearing, so its direction is kept. Only the sky uses the result.
    if (env.sunElevation > 0) {  // the light's bearing, lowered to the elevation asked for
      Vec3 flat(lightDir.x, 0, lightDir.z);
      if (SqrMagnitude(flat) > 1e-6f) {
        float e = Clamp(env.sunElevation, 0.f, 89.f) * kDeg2Rad;
        sunDir = Normalized(Normalized(flat) * std::cos(e) - Vec3(0, std::sin(e), 0));
      }
    }
  }
  Mat4 viewProj;
  Vec3 lightDir;
  Vec3 sunDir;  // the way the sunlight drawn in the sky travels
  Vec3 lightColor;
  Vec3 fogColor;
  float fogDensity;
};

namespace {
// Draws one triangle made of three vertices without attributes. The caller has to bind the empty
// vertex array, the source texture and the uniforms beforehand, and switch off depth testing,
// culling and blending.
void DrawFullscreen(Program& p, GLuint fbo, int w, int h) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, w, h);
  glUseProgram(p.id);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}
}  // namespace

// Instances go up before the shadow and scene passes that read them, and the shadow map is drawn
// before the scene samples it. The overlay comes after post, so the UI is neither graded nor
// blurred.
void Renderer::DrawGpu(const RenderFrame& frame, glm::ivec2 pixelSize) {
  const PassInputs in(frame);
  ResetGlState();
  UploadInstances();
  ShadowSource shadow = DrawShadowMap();
  DrawSceneTarget(frame, in, shadow);
  DrawPost(pixelSize);
  DrawOverlay(frame, pixelSize);
  glBindVertexArray(0);
  ReportGlError();
}

// DrawPost leaves depth testing and culling off, so each frame has to set its own starting state.
// The depth mask and the scissor test matter for clearing too, because glClear obeys both.
void Renderer::ResetGlState() {
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
}

// One upload for every instance of the frame (camera pass, then shadow pass).
void Renderer::UploadInstances() {
  Gpu& G = *gpu_;
  glBindBuffer(GL_ARRAY_BUFFER, G.instanceVbo);
  size_t bytes = instances_.size() * sizeof(Instance);
  // Grows to at least double, so that a slowly rising count does not reallocate each frame: from
  // 8000 bytes, a need for 9000 gives 16000, and one for 20000 gives exactly that.
  if (bytes > G.instanceCapacity) {
    G.instanceCapacity = std::max(bytes, G.instanceCapacity * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(G.instanceCapacity), nullptr, GL_STREAM_DRAW);
  } else if (bytes > 0) {
    // New storage for the same buffer lets the GPU go on reading the last frame's data while this
    // frame's is written, instead of making the upload wait.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(G.instanceCapacity), nullptr, GL_STREAM_DRAW);  // orphan
  }
  if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), instances_.data());
}

// An id that is unknown, destroyed or not uploaded draws with the white texture, so the material's
// own colour still shows.
unsigned Renderer::GlTexture(TextureId id) const {
  return id < textures_.size() && textures_[id].alive && textures_[id].gl ? textures_[id].gl : textures_[0].gl;
}

// GL 3.3 and ES 3.0 cannot start an instanced draw at a given instance, so the attribute pointers
// are moved to the batch's first instance each time. The matrix takes four slots, 3 to 6, one per
// column, and must be the first member of Instance; the colour is slot 7.
void Renderer::DrawInstanced(const Batch& b) {
  Gpu& G = *gpu_;
  GpuMesh& m = G.meshes[b.mesh];
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, G.instanceVbo);
  size_t off = size_t(b.first) * sizeof(Instance);
  for (GLuint c = 0; c < 4; ++c) {
    glEnableVertexAttribArray(3 + c);
    glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), (void*)(off + 16 * c));
    glVertexAttribDivisor(3 + c, 1);
  }
  glEnableVertexAttribArray(7);
  glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), (void*)(off + offsetof(Instance, color)));
  glVertexAttribDivisor(7, 1);
  glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr, b.count);
}

// ---- shadow map ----

Renderer::ShadowSource Renderer::DrawShadowMap() {
  Gpu& G = *gpu_;
  // The texel of 1 only keeps the uniforms defined; uShadowOn is 0 in such a frame.
  if (!shadowsThisFrame_) return {G.dummyShadowTex, 1.f};
  int size = quality_.shadowMapSize;
  EnsureShadowMap(size);
  glBindFramebuffer(GL_FRAMEBUFFER, G.shadowFbo);
  glViewport(0, 0, size, size);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);  // single-sided planes and quads cast too
  // Pushes the stored depths slightly away from the light, more so on steep slopes, so that a
  // surface does not shadow itself through rounding. It is switched off again right after, so the
  // scene's own depths are not shifted.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.f);
  glUseProgram(G.shadow.id);
  glUniformMatrix4fv(G.shadow["uLightViewProj"], 1, GL_FALSE, &shadowMatrix_[0][0]);
  for (const Batch& b : shadowBatches_) DrawInstanced(b);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_CULL_FACE);
  return {G.shadowTex, 1.f / float(size)};
}

void Renderer::EnsureShadowMap(int size) {
  Gpu& G = *gpu_;
  // The map is rebuilt only when the quality level asks for another size.
  if (G.shadowSize == size) return;
  if (G.shadowTex) glDeleteTextures(1, &G.shadowTex);
  G.shadowTex = MakeDepthTexture(size);
  G.shadowSize = size;
  glBindFramebuffer(GL_FRAMEBUFFER, G.shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, G.shadowTex, 0);
  // The framebuffer has depth only, so GL must be told that no colour is drawn or read; otherwise
  // desktop GL may count it as incomplete.
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    Log::Error("render: the {} shadow map target is incomplete", size);
}

// ---- scene target ----

void Renderer::DrawSceneTarget(const RenderFrame& frame, const PassInputs& in, const ShadowSource& shadow) {
  Gpu& G = *gpu_;
  const RenderEnvironment& env = frame.environment;
  EnsureTarget(G.t->scene, sceneSize_.x, sceneSize_.y, true);
  glBindFramebuffer(GL_FRAMEBUFFER, G.t->scene.fbo);
  glViewport(0, 0, G.t->scene.w, G.t->scene.h);
  // When there is no camera this colour is the whole picture, and the post passes and the overlay
  // still run over it.
  glClearColor(env.skyHorizon.r, env.skyHorizon.g, env.skyHorizon.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!frame.hasCamera) return;

  // Opaque meshes come first so that their depth hides the sky and ropes behind them, and blended
  // things come last, when all that shows through them is in place.
  SetUpMeshProgram(frame, in, shadow);
  DrawMeshBatches(false);
  DrawSky(frame, in);
  if (stats_.lines > 0) DrawRopes(frame, in);

  // Transparent items, far to near, then particles; neither writes depth.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  // The sky and ropes have switched programs. The uniforms from SetUpMeshProgram belong to the
  // mesh program and are still set, so selecting it again is enough.
  glUseProgram(G.mesh.id);
  DrawMeshBatches(true);
  if (stats_.particles > 0) DrawParticles(frame, in);
  glDepthMask(GL_TRUE);
}

void Renderer::SetUpMeshProgram(const RenderFrame& frame, const PassInputs& in, const ShadowSource& shadow) {
  Gpu& G = *gpu_;
  const RenderCamera& cam = frame.camera;
  const RenderEnvironment& env = frame.environment;
  Program& P = G.mesh;
  glUseProgram(P.id);
  glUniformMatrix4fv(P["uViewProj"], 1, GL_FALSE, &in.viewProj[0][0]);
  glUniformMatrix4fv(P["uLightViewProj"], 1, GL_FALSE, &shadowMatrix_[0][0]);
  // World-space normal offset of a shadow texel or two (the light's X row has length 1/radius).
  float texelWorld = 0;
  if (shadowsThisFrame_) {
    // The box is 2 * radius wide in the world, so a texel covers that divided by the map size:
    // radius 32 with a 2048 map gives 64/2048 = 0.03125.
    float rowLen = glm::length(Vec3(shadowMatrix_[0][0], shadowMatrix_[1][0], shadowMatrix_[2][0]));
    texelWorld = rowLen > 0 ? 2.f / rowLen * shadow.texel : 0.f;
  }
  // As far as the soft edge reaches, so that a wide kernel does not shade a surface with itself.
  glUniform1f(P["uNormalOffset"], texelWorld * std::max(1.5f, quality_.shadowSoftness));
  glUniform1i(P["uTex"], 0);
  glUniform1i(P["uShadowMap"], 1);
  glUniform1i(P["uShadowOn"], shadowsThisFrame_ ? 1 : 0);
  glUniform1f(P["uShadowStrength"], Clamp01(frame.light.shadowStrength));
  glUniform2f(P["uShadowTexel"], shadow.texel, shadow.texel);
  glUniform1f(P["uShadowSoftness"], std::max(quality_.shadowSoftness, 0.5f));
  glUniform3fv(P["uLightDir"], 1, &in.lightDir.x);
  glUniform3fv(P["uLightColor"], 1, &in.lightColor.x);
  glUniform3f(P["uAmbient"], env.ambient.r, env.ambient.g, env.ambient.b);
  glUniform3fv(P["uCameraPos"], 1, &cam.position.x);
  glUniform3fv(P["uFogColor"], 1, &in.fogColor.x);
  glUniform1f(P["uFogDensity"], in.fogDensity);
  const RenderPointLight& pl = frame.pointLight;
  glUniform3fv(P["uPointPos"], 1, &pl.position.x);
  glUniform3f(P["uPointColor"], pl.color.r, pl.color.g, pl.color.b);
  glUniform1f(P["uPointRange"], std::max(pl.range, 0.f));
  // The shadow map stays on unit 1 for all batches. Unit 0 has to be active again afterwards,
  // because DrawMeshBatches binds each material's texture to the active unit.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadow.texture);
  glActiveTexture(GL_TEXTURE0);
}

// The camera pass's batches of one kind, with the mesh program in use.
void Renderer::DrawMeshBatches(bool transparent) {
  Program& P = gpu_->mesh;
  // Skipping by kind keeps the batches' order, so the transparent ones are still drawn far to
  // near.
  for (const Batch& b : batches_) {
    if (b.transparent != transparent) continue;
    glBindTexture(GL_TEXTURE_2D, GlTexture(b.texture));
    glUniform1i(P["uLit"], b.lit ? 1 : 0);
    glUniform1f(P["uTiling"], b.tiling);
    DrawInstanced(b);
  }
}

// Sky behind everything drawn so far.
void Renderer::DrawSky(const RenderFrame& frame, const PassInputs& in) {
  Gpu& G = *gpu_;
  const RenderEnvironment& env = frame.environment;
  // The cleared depth is 1, the farthest value, and a sky drawn at that depth would fail the usual
  // "less" test. Where something nearer was drawn, the sky is rejected.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glUseProgram(G.sky.id);
  Mat4 inv = glm::inverse(in.viewProj);
  glUniformMatrix4fv(G.sky["uInvViewProj"], 1, GL_FALSE, &inv[0][0]);
  glUniform3fv(G.sky["uCameraPos"], 1, &frame.camera.position.x);
  glUniform3f(G.sky["uTop"], env.skyTop.r, env.skyTop.g, env.skyTop.b);
  glUniform3f(G.sky["uHorizon"], env.skyHorizon.r, env.skyHorizon.g, env.skyHorizon.b);
  glUniform3f(G.sky["uGround"], env.skyGround.r, env.skyGround.g, env.skyGround.b);
  glUniform3fv(G.sky["uLightDir"], 1, &in.sunDir.x);
  glUniform3fv(G.sky["uSunColor"], 1, &in.lightColor.x);
  glUniform1f(G.sky["uSunSize"], std::max(env.sunSize, 0.f));
  glBindVertexArray(G.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // The ropes come next and need the normal depth test and depth writes.
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
}

// Ropes: camera-facing ribbons.
void Renderer::DrawRopes(const RenderFrame& frame, const PassInputs& in) {
  Gpu& G = *gpu_;
  const RenderCamera& cam = frame.camera;
  BuildRibbons(frame);
  glUseProgram(G.ribbon.id);
  glUniformMatrix4fv(G.ribbon["uViewProj"], 1, GL_FALSE, &in.viewProj[0][0]);
  glUniform3fv(G.ribbon["uCameraPos"], 1, &cam.position.x);
  glUniform3fv(G.ribbon["uFogColor"], 1, &in.fogColor.x);
  glUniform1f(G.ribbon["uFogDensity"], in.fogDensity);
  // The vertex array brings its index buffer with it, so it must be bound before the index upload
  // below.
  glBindVertexArray(G.ribbonVao);
  glBindBuffer(GL_ARRAY_BUFFER, G.ribbonVbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(G.ribbonVerts.size() * sizeof(RibbonVertex)), G.ribbonVerts.data(),
               GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(G.ribbonIdx.size() * sizeof(uint32_t)), G.ribbonIdx.data(),
               GL_STREAM_DRAW);
  // A ribbon may face the camera with either side, depending on which way its points run.
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawElements(GL_TRIANGLES, GLsizei(G.ribbonIdx.size()), GL_UNSIGNED_INT, nullptr);
  glEnable(GL_CULL_FACE);
}

// Each point becomes two vertices, half the width to either side, and each pair of neighbouring
// points two triangles. All lines go into one list and are drawn together.
void Renderer::BuildRibbons(const RenderFrame& frame) {
  Gpu& G = *gpu_;
  Vec3 eye = frame.camera.position;
  G.ribbonVerts.clear();
  G.ribbonIdx.clear();
  for (size_t li = 0; li < frame.lineCount && li < frame.lines.size(); ++li) {
    const RenderLine& l = frame.lines[li];
    size_t n = l.points.size();
    if (n < 2) continue;
    float hw = std::max(l.width, 0.f) * 0.5f;
    for (size_t i = 0; i < n; ++i) {
      Vec3 p = l.points[i];
      // The direction at a point runs from its previous to its next neighbour, which smooths the
      // bends. The first and last points use the one neighbour they have.
      Vec3 t = Normalized(l.points[std::min(i + 1, n - 1)] - l.points[i > 0 ? i - 1 : 0]);
      Vec3 side = Normalized(glm::cross(t, eye - p));
      // The cross product vanishes when the camera looks along the rope or neighbouring points
      // coincide. World up is tried next, and a fixed axis covers a rope that is vertical as well.
      if (SqrMagnitude(side) < 0.5f) side = Normalized(glm::cross(t, Vec3(0, 1, 0)));
      if (SqrMagnitude(side) < 0.5f) side = Vec3(1, 0, 0);
      auto base = uint32_t(G.ribbonVerts.size());
      G.ribbonVerts.push_back({p - side * hw, l.color});
      G.ribbonVerts.push_back({p + side * hw, l.color});
      // The indices reach ahead to the next point's vertices, so the last point adds none. Three
      // points starting at vertex 0 give 0 1 3, 0 3 2 and then 2 3 5, 2 5 4.
      if (i + 1 < n) G.ribbonIdx.insert(G.ribbonIdx.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
    }
  }
}

void Renderer::DrawParticles(const RenderFrame& frame, const PassInputs& in) {
  Gpu& G = *gpu_;
  const RenderCamera& cam = frame.camera;
  // The count comes from CountDraws, so Prepare must have run for this same frame; it never
  // exceeds the list or the budget.
  G.particleData.resize(size_t(stats_.particles) * 2);
  for (int i = 0; i < stats_.particles; ++i) {
    const RenderParticle& p = frame.particles[size_t(i)];
    G.particleData[size_t(i) * 2] = Vec4(p.position, p.size);
    G.particleData[size_t(i) * 2 + 1] = Vec4(p.color.r, p.color.g, p.color.b, p.color.a);
  }
  // The rows of the view's rotation are the camera's axes in world space, and the quads are spread
  // along them so that they face the screen.
  Vec3 right(cam.view[0][0], cam.view[1][0], cam.view[2][0]);
  Vec3 up(cam.view[0][1], cam.view[1][1], cam.view[2][1]);
  glUseProgram(G.particle.id);
  glUniformMatrix4fv(G.particle["uViewProj"], 1, GL_FALSE, &in.viewProj[0][0]);
  glUniform3fv(G.particle["uCamRight"], 1, &right.x);
  glUniform3fv(G.particle["uCamUp"], 1, &up.x);
  glUniform3fv(G.particle["uCameraPos"], 1, &cam.position.x);
  glUniform3fv(G.particle["uFogColor"], 1, &in.fogColor.x);
  glUniform1f(G.particle["uFogDensity"], in.fogDensity);
  glBindVertexArray(G.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, G.particleVbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(G.particleData.size() * sizeof(Vec4)), G.particleData.data(),
               GL_STREAM_DRAW);
  glDisable(GL_CULL_FACE);
  glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, stats_.particles);
}

// ---- post ----

void Renderer::DrawPost(glm::ivec2 pixelSize) {
  Gpu& G = *gpu_;
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(G.emptyVao);
  glActiveTexture(GL_TEXTURE0);
  GLuint src = G.t->scene.color;
  Vec2 srcTexel(1.f / float(G.t->scene.w), 1.f / float(G.t->scene.h));
  // With post and anti-aliasing the scene goes through bloom and grading into ldr, then FXAA
  // writes the output. With post alone grading writes it directly, with anti-aliasing alone FXAA
  // reads the scene, and with neither the scene is copied.
  if (postThisFrame_) {
    // Targets first: making one binds its texture, which must not clobber a bound source.
    EnsureTarget(G.t->bloomA, std::max(G.t->scene.w / 2, 1), std::max(G.t->scene.h / 2, 1), false);
    EnsureTarget(G.t->bloomB, G.t->bloomA.w, G.t->bloomA.h, false);
    if (aaThisFrame_) EnsureTarget(G.t->ldr, G.t->scene.w, G.t->scene.h, false);
    DrawBloom(srcTexel);
    src = DrawColourGrade(pixelSize);
  }
  if (aaThisFrame_) {
    glBindTexture(GL_TEXTURE_2D, src);
    glUseProgram(G.fxaa.id);
    glUniform1i(G.fxaa["uSrc"], 0);
    // The scene's texel size also fits the graded image, because ldr is made at the scene's size.
    glUniform2f(G.fxaa["uTexel"], srcTexel.x, srcTexel.y);
    DrawFullscreen(G.fxaa, G.outFbo, pixelSize.x, pixelSize.y);
  } else if (!postThisFrame_) {
    glBindTexture(GL_TEXTURE_2D, src);
    glUseProgram(G.copy.id);
    glUniform1i(G.copy["uSrc"], 0);
    DrawFullscreen(G.copy, G.outFbo, pixelSize.x, pixelSize.y);
  }
}

// The scene's bright parts into bloomA at half size, blurred across (into bloomB) and down (back into bloomA).
void Renderer::DrawBloom(Vec2 srcTexel) {
  Gpu& G = *gpu_;
  glBindTexture(GL_TEXTURE_2D, G.t->scene.color);
  glUseProgram(G.bright.id);
  glUniform1i(G.bright["uSrc"], 0);
  glUniform2f(G.bright["uTexel"], srcTexel.x, srcTexel.y);
  glUniform1f(G.bright["uThreshold"], Clamp(post.bloomThreshold, 0.f, 0.99f));
  DrawFullscreen(G.bright, G.t->bloomA.fbo, G.t->bloomA.w, G.t->bloomA.h);
  glUseProgram(G.blur.id);
  glUniform1i(G.blur["uSrc"], 0);
  // The two blur passes swap between two targets, since a texture must not be read while it is
  // being drawn into. Each pass steps one texel along one axis: a width of 512 gives a step of
  // 1/512.
  glBindTexture(GL_TEXTURE_2D, G.t->bloomA.color);
  glUniform2f(G.blur["uStep"], 1.f / float(G.t->bloomA.w), 0);
  DrawFullscreen(G.blur, G.t->bloomB.fbo, G.t->bloomB.w, G.t->bloomB.h);
  glBindTexture(GL_TEXTURE_2D, G.t->bloomB.color);
  glUniform2f(G.blur["uStep"], 0, 1.f / float(G.t->bloomB.h));
  DrawFullscreen(G.blur, G.t->bloomA.fbo, G.t->bloomA.w, G.t->bloomA.h);
}

// Scene plus bloom, graded: into the LDR target when FXAA follows (its colour is returned), else
// straight into the window (the scene's colour is returned, unused).
unsigned Renderer::DrawColourGrade(glm::ivec2 pixelSize) {
  Gpu& G = *gpu_;
  glUseProgram(G.composite.id);
  Program& C = G.composite;
  glUniform1i(C["uScene"], 0);
  glUniform1i(C["uBloom"], 1);
  glUniform1f(C["uBloomIntensity"], std::max(post.bloomIntensity, 0.f));
  glUniform1f(C["uExposure"], std::max(post.exposure, 0.f));
  glUniform1f(C["uContrast"], post.contrast);
  glUniform1f(C["uSaturation"], post.saturation);
  glUniform3f(C["uTint"], post.tint.r, post.tint.g, post.tint.b);
  glUniform1f(C["uVignette"], Clamp01(post.vignette));
  glBindTexture(GL_TEXTURE_2D, G.t->scene.color);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, G.t->bloomA.color);
  // DrawPost binds its next source without choosing a unit, so unit 0 must be active when this
  // returns.
  glActiveTexture(GL_TEXTURE0);
  if (aaThisFrame_) {
    DrawFullscreen(C, G.t->ldr.fbo, G.t->ldr.w, G.t->ldr.h);
    return G.t->ldr.color;
  }
  DrawFullscreen(C, G.outFbo, pixelSize.x, pixelSize.y);
  return G.t->scene.color;
}

// ---- UI overlay, in list order ----

void Renderer::DrawOverlay(const RenderFrame& frame, glm::ivec2 pixelSize) {
  if (frame.overlay.empty()) return;
  Gpu& G = *gpu_;
  BuildOverlayQuads(frame);
  glBindFramebuffer(GL_FRAMEBUFFER, G.outFbo);
  glViewport(0, 0, pixelSize.x, pixelSize.y);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(G.ui.id);
  glUniform1i(G.ui["uTex"], 0);
  glUniform2f(G.ui["uScreen"], float(pixelSize.x), float(pixelSize.y));
  glBindVertexArray(G.uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, G.uiVbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(G.uiVerts.size() * sizeof(UiVertex)), G.uiVerts.data(), GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(G.uiIdx.size() * sizeof(uint32_t)), G.uiIdx.data(), GL_STREAM_DRAW);
  // One draw per run of quads sharing a texture and a clip.
  size_t start = 0;
  // The loop goes one past the last quad to flush the final run. For textures A, A, B it draws 12
  // indices at i = 2, then 6 indices from byte 2 * 6 * 4 = 48 at i = 3.
  for (size_t i = 1; i <= frame.overlay.size(); ++i) {
    if (i < frame.overlay.size() && SameOverlayRun(frame.overlay[i], frame.overlay[start])) continue;
    const OverlayQuad& q = frame.overlay[start];
    if (q.clip) {
      glEnable(GL_SCISSOR_TEST);
      int x = int(std::floor(q.clipRect.x)), w = std::max(int(std::ceil(q.clipRect.z)), 0);
      int h = std::max(int(std::ceil(q.clipRect.w)), 0);
      // In a window 720 pixels high, a clip at y 100 with height 50 starts at GL row 720 - 100 -
      // 50 = 570.
      int y = pixelSize.y - int(std::floor(q.clipRect.y)) - h;  // GL counts rows from the bottom
      glScissor(x, y, w, h);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    glBindTexture(GL_TEXTURE_2D, GlTexture(q.texture));
    glDrawElements(GL_TRIANGLES, GLsizei((i - start) * 6), GL_UNSIGNED_INT, (void*)(start * 6 * sizeof(uint32_t)));
    start = i;
  }
  // A scissor left on would also limit the clears and passes that follow.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
}

void Renderer::BuildOverlayQuads(const RenderFrame& frame) {
  Gpu& G = *gpu_;
  G.uiVerts.clear();
  G.uiIdx.clear();
  for (const OverlayQuad& q : frame.overlay) {
    Vec2 p0 = q.position, s = q.size;
    // The pivot is a fraction of the quad's size, so (0.5, 0.5) turns it about its middle. The
    // vertices are already in pixels when they are rotated, so a quad that is not square keeps its
    // shape.
    Vec2 pivot = p0 + s * q.pivot;
    Vec2 c[4] = {p0, p0 + Vec2(s.x, 0), p0 + s, p0 + Vec2(0, s.y)};
    if (q.rotation != 0) {
      float a = q.rotation * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
      for (auto& v : c) {
        Vec2 d = v - pivot;
        // Since y runs down the screen, a positive angle turns the quad clockwise.
        v = pivot + Vec2(d.x * cs - d.y * sn, d.x * sn + d.y * cs);
      }
    }
    // The uv rectangle holds two opposite corners, listed here in the same order as the positions;
    // changing one order without the other would twist the image.
    Vec2 uv[4] = {{q.uv.x, q.uv.y}, {q.uv.z, q.uv.y}, {q.uv.z, q.uv.w}, {q.uv.x, q.uv.w}};
    auto base = uint32_t(G.uiVerts.size());
    for (int i = 0; i < 4; ++i) G.uiVerts.push_back({c[i], uv[i], q.color});
    G.uiIdx.insert(G.uiIdx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

void Renderer::ReportGlError() {
  GLenum err = glGetError();
  // Only the first error is logged for as long as this GPU state lives, so a fault that repeats
  // every frame does not flood the log.
  if (err != GL_NO_ERROR && !gpu_->glErrorLogged) {
    gpu_->glErrorLogged = true;
    Log::Error("render: GL error 0x{:x} during a frame", unsigned(err));
  }
}

// Reads back the last image DrawFrame drew on the GPU, at that frame's size. For the window this
// has to happen before the frame is presented, because the back buffer's contents are undefined
// afterwards. Returns false with an empty image when nothing has been drawn.
bool Renderer::ReadPixels(Image& out) {
  out = {};
  if (!gpu_) return false;
  glm::ivec2 size = outputSize_;
  if (size.x <= 0 || size.y <= 0) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, gpu_->outFbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  out.width = size.x;
  out.height = size.y;
  out.rgba.resize(size_t(size.x) * size_t(size.y) * 4);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  // GL rows run bottom up; images top down. The window has no use for alpha.
  size_t row = size_t(size.x) * 4;
  std::vector<uint8_t> tmp(row);
  // Rows are swapped in pairs from the outside in, and with an odd height the middle one stays: of
  // 5 rows, 0 swaps with 4 and 1 with 3.
  for (int y = 0; y < size.y / 2; ++y) {
    uint8_t* a = &out.rgba[size_t(y) * row];
    uint8_t* b = &out.rgba[size_t(size.y - 1 - y) * row];
    std::copy(a, a + row, tmp.data());
    std::copy(b, b + row, a);
    std::copy(tmp.data(), tmp.data() + row, b);
  }
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  return true;
}

}  // namespace ty
