/*
 * Runs the drawing side of a frame in two steps: BeginFrame opens the window when needed and pumps
 * its events, and Render copies the active scene into frame_, draws it, takes a requested
 * screenshot and presents. The copying reads camera and light before the meshes, because culling
 * and the choice of shadow casters use the values already stored. Each mesh renderer keeps a cache
 * of its mesh id, texture and world bounds, so an unchanged object costs little more than the
 * visibility tests. Without a window the same frame is still built, which keeps the culling counts
 * and mesh errors alive in headless runs.
 */
#include "platform/render/render_system.h"

#include <chrono>
#include <limits>

#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace ty {

RenderSystem::RenderSystem(Engine& engine) : engine_(engine) { SetQualityLevel(quality_); }

RenderSystem::~RenderSystem() {
  // GL objects go while their context still exists.
  if (window_) renderer_.ReleaseGpu();
  window_.reset();
}

RenderSystem& RenderSystem::Of(Engine& engine) {
  if (auto* s = engine.GetSystem<RenderSystem>()) return *s;
  return *engine.AddSystem<RenderSystem>(engine);
}

// ---- window ----

bool RenderSystem::OpenWindow(const WindowOptions& options) {
  if (window_) return true;
  windowOptions = options;
  std::string why;
  window_ = Window::Create(options, &why);
  if (!window_) {
    // Stops EnsureWindow from trying again on each frame; a direct OpenWindow call still tries.
    windowFailed_ = true;
    Log::Error("render: no window ({}); frames are built but not drawn", why);
    return false;
  }
  window_->SetTargetFrameRate(targetFps_);
  if (!renderer_.InitGpu(window_->Api()))
    Log::Error("render: the renderer could not start on {}", window_->GlVersion());
  return true;
}

void RenderSystem::EnsureWindow() {
  if (!window_ && !windowFailed_) OpenWindow(windowOptions);
}

Vec2 RenderSystem::ScreenSize() const {
  if (window_) return Vec2(window_->PixelSize());
  return Vec2(headlessSize_);
}

void RenderSystem::SetFullscreen(bool on) {
  windowOptions.fullscreen = on;
  if (window_) window_->SetFullscreen(on);
}

void RenderSystem::BeginFrame() {
  if (engine_.headless) return;
  EnsureWindow();
  if (!window_) return;
  window_->PollEvents([this](const SDL_Event& e) {
    // By index: a listener may add another while we walk the list.
    for (size_t i = 0; i < eventListeners.size(); ++i)
      if (eventListeners[i]) eventListeners[i](e);
  });
  // Only a request: the window stays, and Render can still take the screenshot meant for quitting.
  if (window_->CloseRequested()) engine_.quitRequested = true;
}

// ---- settings ----

void RenderSystem::SetQualityLevel(int index) {
  const auto& levels = QualityLevels();
  // Out-of-range levels land on the nearest end, so quality_ is a valid index wherever it is used,
  // as in Report.
  quality_ = std::clamp(index, 0, int(levels.size()) - 1);
  renderer_.SetQuality(levels[size_t(quality_)]);
}

std::vector<std::string> RenderSystem::QualityNames() {
  std::vector<std::string> out;
  for (const auto& q : QualityLevels()) out.emplace_back(q.name);
  return out;
}

void RenderSystem::SetTargetFrameRate(int fps) {
  targetFps_ = fps > 0 ? fps : -1;
  if (window_) window_->SetTargetFrameRate(targetFps_);
}

// Held until the next Render; a second request before that replaces the first.
void RenderSystem::RequestScreenshot(const std::string& path) { screenshotPath_ = path; }

MeshId RenderSystem::RegisterMesh(const std::string& name, MeshData data) {
  // FindMesh looks at primitives first, so a mesh under such a name could never be found. The data
  // is dropped and the primitive's id returned.
  if (ParsePrimitive(name) != PrimitiveMesh::None) {
    Log::Error("render: mesh name \"{}\" is taken by a primitive", name);
    return MeshId(ParsePrimitive(name));
  }
  MeshId id = renderer_.AddMesh(std::move(data));
  // Registering a name again points it at the new mesh. Renderers that already resolved the name
  // keep the old id until their mesh name changes.
  meshNames_[name] = id;
  return id;
}

MeshId RenderSystem::FindMesh(const std::string& name) const {
  if (auto p = ParsePrimitive(name); p != PrimitiveMesh::None) return MeshId(p);
  auto it = meshNames_.find(name);
  return it == meshNames_.end() ? 0 : it->second;
}

Camera* RenderSystem::ChooseCamera(const Scene* scene) {
  Camera* best = nullptr;
  for (Camera* c : Camera::AllEnabled()) {
    if (scene && c->gameObject()->GetScene() != scene) continue;
    // The highest depth wins and, between equals, the larger EnableOrder; a null scene lets
    // cameras of all scenes compete.
    if (!best || c->depth > best->depth || (c->depth == best->depth && c->EnableOrder() > best->EnableOrder()))
      best = c;
  }
  return best;
}

// ---- frames ----

void RenderSystem::BuildFrame(Scene* scene, Vec2 size) {
  frame_.Clear();
  itemSources_.clear();
  culled_ = 0;
  // The two lists trade places, so no overlay element is copied. This comes before the scene
  // check, so the overlay is passed on even without a scene.
  std::swap(frame_.overlay, overlay_);  // the UI filled overlay_ for this frame
  overlay_.clear();
  if (!scene) return;

  Camera* cam = ChooseCamera(scene);
  lastCamera_ = cam;
  Frustum frustum = ReadCamera(cam, size);
  ReadLight(scene);
  ReadEnvironment(scene);
  GatherMeshItems(scene, cam != nullptr, frustum);
  if (!cam) return;
  GatherLines(scene);
  GatherParticles(scene, frustum);
}

// The frame's camera; its view frustum (all-pass without a camera).
Frustum RenderSystem::ReadCamera(Camera* cam, Vec2 size) {
  Frustum frustum{};
  if (cam) {
    Transform* t = cam->transform();
    frame_.hasCamera = true;
    // max keeps a window of height 0 from causing a division by zero.
    frame_.camera = MakeRenderCamera(t->Position(), t->Rotation(), cam->fieldOfView, size.x / std::max(size.y, 1.f),
                                     cam->nearClipPlane, cam->farClipPlane);
    if (const CameraData* d = cam->GetComponent<CameraData>(); d && d->enabled()) {
      frame_.camera.postProcessing = d->renderPostProcessing;
      frame_.camera.antiAliasing = d->antialiasing != AntialiasingMode::None;
    }
    // Projection times view gives planes in world space, where the bounding spheres and particles
    // are tested.
    frustum = Frustum::FromMatrix(frame_.camera.projection * frame_.camera.view);
  }
  return frustum;
}

// The scene's first enabled light.
void RenderSystem::ReadLight(Scene* scene) {
  for (Light* l : Light::AllEnabled()) {
    if (l->gameObject()->GetScene() != scene) continue;
    RenderLight& rl = frame_.light;
    rl.enabled = true;
    rl.direction = l->transform()->Forward();
    rl.color = l->color;
    rl.intensity = l->intensity;
    rl.shadows = l->shadows;
    rl.shadowStrength = l->shadowStrength;
    break;
  }
}

// The scene's first enabled render settings: fog, sky and ambient colours.
void RenderSystem::ReadEnvironment(Scene* scene) {
  for (RenderSettings* s : RenderSettings::AllEnabled()) {
    if (s->gameObject()->GetScene() != scene) continue;
    RenderEnvironment& e = frame_.environment;
    e.fog = s->fog;
    e.fogColor = s->fogColor;
    e.fogDensity = s->fogDensity;
    e.skyTop = s->skyTopColor;
    e.skyHorizon = s->skyHorizonColor;
    e.skyGround = s->skyGroundColor;
    e.ambient = s->ambientColor;
    break;
  }
}

// Every mesh renderer in view, or near enough to cast a shadow into it. Without a camera nothing is
// drawn, but each renderer still resolves its mesh (and names an unknown one).
void RenderSystem::GatherMeshItems(Scene* scene, bool hasCamera, const Frustum& frustum) {
  const QualitySettings& q = renderer_.Quality();
  // All of these must hold, or no item is marked as a caster and everything out of view is
  // dropped.
  bool shadows = hasCamera && q.shadows && frame_.light.enabled && frame_.light.shadows;
  // Casters outside the view still shade what is in it, up to the shadow box's reach.
  float casterReach = std::min(q.shadowDistance, frame_.camera.farClip) + 60.f;
  Vec3 camPos = frame_.camera.position;
  // Zero or less turns the distance limit off.
  float detailReach = q.detailDistance > 0 ? q.detailDistance : std::numeric_limits<float>::infinity();

  for (MeshRenderer* r : MeshRenderer::AllEnabled()) {
    GameObject* go = r->gameObject();
    if (go->GetScene() != scene) continue;
    MeshRenderer::Cache& c = r->RenderCache();
    // meshResolved makes an unknown name count as looked up, so its error is logged once and not
    // every frame.
    if (!c.meshResolved || c.meshName != r->mesh) ResolveMesh(*r, c);
    if (!c.meshId || !hasCamera) {
      ++culled_;
      continue;
    }
    const Material& m = r->material;
    if (c.texturePath != m.texture) {
      c.texturePath = m.texture;
      c.textureId = renderer_.LoadTexture(m.texture);
    }
    Transform* t = go->transform();
    const Mat4& world = t->LocalToWorld();
    // The stamp and the mesh id tell whether the object moved or changed its mesh since the sphere
    // was computed.
    if (c.boundsStamp != t->ChangeStamp() || c.boundsMesh != c.meshId) UpdateBounds(*t, c);
    // Distances are measured to the near side of the sphere: radius 2 at distance 50 counts as 48.
    // Only spheres smaller than kDetailRadius are subject to the detail limit.
    bool inView = frustum.SphereVisible(c.centre, c.radius) &&
                  (c.radius >= kDetailRadius || Distance(c.centre, camPos) - c.radius < detailReach);
    bool caster = shadows && r->castShadows && !m.transparent && Distance(c.centre, camPos) - c.radius < casterReach;
    // Counts casters out of view as well, although they still get an item.
    if (!inView) ++culled_;
    if (!inView && !caster) continue;
    RenderItem& it = frame_.items.emplace_back();
    it.mesh = c.meshId;
    it.model = world;
    it.material = {m.color, c.textureId, m.lit, m.transparent};
    it.inView = inView;
    it.castShadows = caster;
    // Pushed together with the item, so both lists keep the same indices.
    itemSources_.push_back(r);
  }
}

// Looks the renderer's mesh up (again, when its name changed).
void RenderSystem::ResolveMesh(const MeshRenderer& r, MeshRenderer::Cache& c) {
  c.meshName = r.mesh;
  c.meshId = FindMesh(r.mesh);
  c.meshResolved = true;
  if (!c.meshId)
    Log::Error("render: {} asks for an unknown mesh \"{}\"; it is not drawn", r.gameObject()->Path(), r.mesh);
}

// The world bounding sphere, after the transform or the mesh changed.
void RenderSystem::UpdateBounds(const Transform& t, MeshRenderer::Cache& c) {
  const Mat4& world = t.LocalToWorld();
  const MeshData* md = renderer_.Mesh(c.meshId);
  // The largest axis scale keeps the sphere big enough under uneven scaling: scale (1, 3, 1)
  // triples the radius.
  float s = std::max({glm::length(Vec3(world[0])), glm::length(Vec3(world[1])), glm::length(Vec3(world[2]))});
  c.centre = Vec3(world * Vec4(md->boundsCenter, 1));
  c.radius = md->boundsRadius * s;
  c.boundsStamp = t.ChangeStamp();
  c.boundsMesh = c.meshId;
}

// Ropes and other lines, in world space; each keeps its points' storage from frame to frame.
void RenderSystem::GatherLines(Scene* scene) {
  for (LineRenderer* l : LineRenderer::AllEnabled()) {
    // One point makes no segment. Lines are not tested against the frustum.
    if (l->gameObject()->GetScene() != scene || l->positions.size() < 2) continue;
    RenderLine& rl = frame_.AddLine();
    rl.width = l->width;
    rl.color = l->color;
    if (l->useWorldSpace) {
      rl.points = l->positions;
    } else {
      const Mat4& w = l->transform()->LocalToWorld();
      rl.points.reserve(l->positions.size());
      // Appends, so it relies on AddLine handing out a line with no points in it.
      for (Vec3 p : l->positions) rl.points.push_back(Vec3(w * Vec4(p, 1)));
    }
  }
}

// Particles in view, up to the quality's budget.
void RenderSystem::GatherParticles(Scene* scene, const Frustum& frustum) {
  size_t budget = size_t(std::max(renderer_.Quality().particleBudget, 0));
  frame_.particles.reserve(budget);  // the budget's room once, not doubling up to it burst by burst
  for (ParticleSystem* ps : ParticleSystem::AllEnabled()) {
    if (ps->gameObject()->GetScene() != scene) continue;
    for (const auto& p : ps->Particles()) {
      // Leaves only this system's loop; later systems then stop at their first particle. Systems
      // that come earlier in AllEnabled are thus served first.
      if (frame_.particles.size() >= budget) break;
      float s = ps->SizeOf(p);
      if (!frustum.SphereVisible(p.position, s)) continue;
      frame_.particles.push_back({p.position, s, ps->ColorOf(p)});
    }
  }
}

void RenderSystem::Render() {
  auto t0 = std::chrono::steady_clock::now();
  // Fires once, on quitting or from the chosen frame on, and takes precedence over a path already
  // requested. A negative screenshotAtFrame leaves only quitting.
  if (!screenshotOnQuit.empty() &&
      (engine_.quitRequested || (screenshotAtFrame >= 0 && engine_.clock.frameCount >= screenshotAtFrame))) {
    screenshotPath_ = std::move(screenshotOnQuit);
    screenshotOnQuit.clear();
  }
  // Comes before ScreenSize, so that the very first frame already has the window's size.
  if (!engine_.headless) EnsureWindow();
  Vec2 size = ScreenSize();
  BuildFrame(engine_.ActiveScene(), size);
  renderer_.DrawFrame(frame_, glm::ivec2(size));
  stats_ = renderer_.Stats();
  stats_.culled = culled_;
  // Taken before the screenshot and Present, so neither writing a file nor waiting for the display
  // counts.
  stats_.cpuMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  if (!screenshotPath_.empty()) {
    std::string path = std::move(screenshotPath_);
    // Cleared before the attempt, so a failed screenshot is not tried again on the next frame.
    screenshotPath_.clear();
    Image img;
    std::string why;
    // Has to run before Present, since a back buffer's contents are undefined after a swap.
    lastScreenshotOk_ = renderer_.HasGpu() && renderer_.ReadPixels(img) && WritePng(path, img, &why);
    if (!lastScreenshotOk_)
      Log::Warn("render: no screenshot written to {} ({})", path, renderer_.HasGpu() ? why : "no GPU frame");
  }
  if (window_) window_->Present();
}

void RenderSystem::OnSceneUnloading(Scene&) {
  // The lists point at objects of the leaving scene.
  frame_.Clear();
  itemSources_.clear();
  lastCamera_.Reset();
}

void RenderSystem::Report(nlohmann::json& out) {
  // These are the figures of the last rendered frame; without a camera the far clip is reported as
  // 0.
  const auto& s = stats_;
  out["render"] = {{"quality", QualityLevels()[size_t(quality_)].name},
                   {"targetFrameRate", targetFps_},
                   {"farClip", frame_.hasCamera ? frame_.camera.farClip : 0.f},
                   {"shadowMapSize", s.shadowMapSize},
                   {"postProcessing", s.postProcessing},
                   {"antiAliasing", s.antiAliasing},
                   {"drawCalls", s.drawCalls},
                   {"items", s.items},
                   {"culled", s.culled},
                   {"triangles", s.triangles},
                   {"particles", s.particles},
                   {"gl", window_ ? window_->GlVersion() : std::string("headless")}};
}

}  // namespace ty
