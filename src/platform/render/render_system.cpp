/*
 * Turns the active scene, or a FrameSource standing in for its content, into a RenderFrame and has
 * the renderer draw it. BeginFrame opens the window and passes on its events; Render then builds
 * the frame, draws it, collects the numbers, saves a requested screenshot and presents. While a
 * frame is built, out_ points at it and cull_ holds its visibility limits, and the reading,
 * gathering and adding methods work through these two. DrawPicture takes the same path with a
 * frame of its own, so the window's frame is left alone. A headless run builds and counts its
 * frames without drawing them.
 */
#include "platform/render/render_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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

// Adds the system on the first request, so callers need not care whether it has been set up yet.
RenderSystem& RenderSystem::Of(Engine& engine) {
  if (auto* s = engine.GetSystem<RenderSystem>()) return *s;
  return *engine.AddSystem<RenderSystem>(engine);
}

// ---- window ----

bool RenderSystem::OpenWindow(const WindowOptions& options) {
  if (window_) return true;
  // Kept even if opening fails, because EnsureGpu builds its hidden window from the same options.
  windowOptions = options;
  std::string why;
  window_ = Window::Create(options, &why);
  if (!window_) {
    // EnsureWindow runs every frame; this flag keeps it from trying again and logging the same
    // error each time.
    windowFailed_ = true;
    Log::Error("render: no window ({}); frames are built but not drawn", why);
    return false;
  }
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
  // Stored as well as applied, so a window opened later starts in the chosen mode.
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
  if (window_->CloseRequested()) engine_.quitRequested = true;
}

// ---- settings ----

void RenderSystem::SetQualityLevel(int index) {
  const auto& levels = QualityLevels();
  // Out-of-range requests land on the nearest level, which keeps quality_ a valid index for Report
  // too. The list must hold at least one level, since clamp needs its upper bound not to be below
  // the lower.
  quality_ = std::clamp(index, 0, int(levels.size()) - 1);
  renderer_.SetQuality(levels[size_t(quality_)]);
}

std::vector<std::string> RenderSystem::QualityNames() {
  std::vector<std::string> out;
  for (const auto& q : QualityLevels()) out.emplace_back(q.name);
  return out;
}

void RenderSystem::SetTargetFrameRate(int fps) {
  // Zero and all negative values are stored as -1, so there is a single value for no target.
  targetFps_ = fps > 0 ? fps : -1;
}

void RenderSystem::RequestScreenshot(const std::string& path) { screenshotPath_ = path; }

MeshId RenderSystem::RegisterMesh(const std::string& name, MeshData data) {
  // FindMesh tries the primitives first, so a mesh under one of their names could not be found by
  // it. The data is dropped and the caller gets the primitive's id.
  if (ParsePrimitive(name) != PrimitiveMesh::None) {
    Log::Error("render: mesh name \"{}\" is taken by a primitive", name);
    return MeshId(ParsePrimitive(name));
  }
  MeshId id = renderer_.AddMesh(std::move(data));
  meshNames_[name] = id;
  return id;
}

// Requests add up until the scene unloads; the room itself is taken the next time mesh items are
// gathered.
void RenderSystem::ReserveItems(size_t count) { extraItems_ += count; }

MeshId RenderSystem::FindMesh(const std::string& name) const {
  if (auto p = ParsePrimitive(name); p != PrimitiveMesh::None) return MeshId(p);
  auto it = meshNames_.find(name);
  // Zero is also the value of PrimitiveMesh::None, so no mesh can be told from a real id.
  return it == meshNames_.end() ? 0 : it->second;
}

// The greatest depth wins, and among equals the greatest enable order: depths 0, 1, 1 with orders
// 5, 2, 3 choose the third camera. A null scene accepts cameras of every scene.
Camera* RenderSystem::ChooseCamera(const Scene* scene) {
  Camera* best = nullptr;
  for (Camera* c : Camera::AllEnabled()) {
    if (scene && c->gameObject()->GetScene() != scene) continue;
    if (!best || c->depth > best->depth || (c->depth == best->depth && c->EnableOrder() > best->EnableOrder()))
      best = c;
  }
  return best;
}

// ---- frames ----

void RenderSystem::BuildFrame(Scene* scene, Vec2 size, FrameSource* source, RenderFrame& out) {
  // The helpers called below write through out_, so it has to be set before any of them runs.
  out_ = &out;
  out.Clear();
  culled_ = 0;
  // Only the window's frame takes the overlay and the item sources; a picture built in between
  // must not use them up. This comes before the scene check, so the overlay reaches the frame even
  // without a scene.
  if (&out == &frame_) {
    itemSources_.clear();
    std::swap(frame_.overlay, overlay_);  // the UI filled overlay_ for this frame
    overlay_.clear();
  }
  if (!scene) return;

  Camera* cam = ChooseCamera(scene);
  if (&out == &frame_) lastCamera_ = cam;
  ReadCamera(cam, source, size);
  ReadLight(scene);
  ReadEnvironment(scene);
  // Needs the camera and the light already read: the frustum, the shadow switch and the caster
  // reach come from them. Everything gathered afterwards is tested against the result.
  PrepareCull();
  if (source) {
    if (out.hasCamera) source->FrameContent(*this);
  } else {
    GatherMeshItems(scene);
    if (!out.hasCamera) return;
    GatherLines(scene);
    GatherParticles(scene);
  }
  // Far to near, as they blend: the flame of a blast shows through the smoke in front of it only.
  Vec3 eye = out.camera.position;
  std::sort(out.particles.begin(), out.particles.end(), [eye](const RenderParticle& a, const RenderParticle& b) {
    return SqrMagnitude(a.position - eye) > SqrMagnitude(b.position - eye);
  });
}

// The frame's camera (the source's, when there is one; the scene camera's own render switches
// either way).
void RenderSystem::ReadCamera(Camera* cam, FrameSource* source, Vec2 size) {
  RenderFrame& f = *out_;
  Vec3 pos(0);
  Quat rot = QuatIdentity();
  float fov = cam ? cam->fieldOfView : 60.f;
  bool has = cam != nullptr;
  if (source) {
    // The field of view passed in is the scene camera's, or 60 degrees when there is none.
    has = source->FrameCamera(pos, rot, fov);
  } else if (cam) {
    Transform* t = cam->transform();
    pos = t->Position();
    rot = t->Rotation();
    if (frameWatch) frameWatch->FrameCamera(pos, rot, fov);
  }
  if (!has) return;
  f.hasCamera = true;
  // The height is held to at least 1, so a window of zero height does not divide by zero.
  f.camera = MakeRenderCamera(pos, rot, fov, size.x / std::max(size.y, 1.f), cam ? cam->nearClipPlane : 0.3f,
                              cam ? cam->farClipPlane : 1000.f);
  if (const CameraData* d = cam ? cam->GetComponent<CameraData>() : nullptr; d && d->Enabled()) {
    f.camera.postProcessing = d->renderPostProcessing;
    f.camera.antiAliasing = d->antialiasing != AntialiasingMode::None;
  }
}

// The scene's first enabled light, and its brightest point light.
void RenderSystem::ReadLight(Scene* scene) {
  const PointLight* brightest = nullptr;
  // The strict comparison keeps the first of several equally bright lights. Lights without
  // intensity or range are passed over, so they cannot take the single place.
  for (const PointLight* p : PointLight::AllEnabled())
    if (p->gameObject()->GetScene() == scene && p->intensity > 0 && p->range > 0 &&
        (!brightest || p->intensity > brightest->intensity))
      brightest = p;
  if (brightest) {
    const Color& c = brightest->color;
    float k = brightest->intensity;
    // Intensity is folded into the colour, as the frame's point light is given no separate one:
    // red 0.5 at intensity 3 becomes 1.5.
    out_->pointLight = {brightest->transform()->Position(), Color(c.r * k, c.g * k, c.b * k, 1), brightest->range};
  }
  for (Light* l : Light::AllEnabled()) {
    if (l->gameObject()->GetScene() != scene) continue;
    RenderLight& rl = out_->light;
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
    RenderEnvironment& e = out_->environment;
    e.fog = s->fog;
    e.fogColor = s->fogColor;
    e.fogDensity = s->fogDensity;
    e.skyTop = s->skyTopColor;
    e.skyHorizon = s->skyHorizonColor;
    e.skyGround = s->skyGroundColor;
    e.ambient = s->ambientColor;
    e.sunElevation = s->sunElevation;
    e.sunSize = s->sunSize;
    break;
  }
}

void RenderSystem::PrepareCull() {
  const RenderFrame& f = *out_;
  const QualitySettings& q = renderer_.Quality();
  // Without a camera the frustum is a default one, so code that adds items has to look at
  // hasCamera first, as GatherMeshItems and AddMesh do.
  cull_.hasCamera = f.hasCamera;
  cull_.frustum = f.hasCamera ? Frustum::FromMatrix(f.camera.projection * f.camera.view) : Frustum{};
  cull_.shadows = f.hasCamera && q.shadows && f.light.enabled && f.light.shadows;
  // Casters outside the view still shade what is in it, up to the shadow box's reach.
  cull_.casterReach = std::min(q.shadowDistance, f.camera.farClip) + 60.f;
  cull_.camPos = f.camera.position;
  // Zero or less switches the detail limit off: any finite gap is below infinity.
  cull_.detailReach = q.detailDistance > 0 ? q.detailDistance : std::numeric_limits<float>::infinity();
}

// A tiling that is zero, negative, infinite or NaN is passed on as 0, so the renderer gets a
// finite number.
RenderMaterial DrawnMaterial(const Material& m, TextureId texture) {
  return {m.color, texture, m.lit, m.transparent, m.tiling > 0 && std::isfinite(m.tiling) ? m.tiling : 0.f};
}

bool RenderSystem::AddItem(MeshId mesh, const Mat4& model, const RenderMaterial& material, bool castShadows,
                           Vec3 centre, float radius) {
  // Distance from the camera to the near side of the sphere: 30 units away with radius 4 gives 26.
  // It is negative when the camera is inside.
  const float gap = Distance(centre, cull_.camPos) - radius;
  // Small items disappear beyond the detail reach, while those of at least kDetailRadius depend on
  // the frustum alone.
  bool inView = cull_.frustum.SphereVisible(centre, radius) && (radius >= kDetailRadius || gap < cull_.detailReach);
  bool caster = cull_.shadows && castShadows && !material.transparent && gap < cull_.casterReach;
  if (!inView) ++culled_;
  // An item out of view is still stored when its shadow may matter, with inView false. It has then
  // been counted as culled as well.
  if (!inView && !caster) return false;
  RenderItem& it = out_->items.emplace_back();
  it.mesh = mesh;
  it.model = model;
  it.material = material;
  it.inView = inView;
  it.castShadows = caster;
  it.centre = centre;
  it.radius = radius;
  return true;
}

// Every mesh renderer in view, or near enough to cast a shadow into it. Without a camera nothing is
// drawn, but each renderer still resolves its mesh (and names an unknown one).
void RenderSystem::GatherMeshItems(Scene* scene) {
  for (MeshRenderer* r : MeshRenderer::AllEnabled()) {
    GameObject* go = r->gameObject();
    if (go->GetScene() != scene) continue;
    MeshRenderer::Cache& c = r->RenderCache();
    // The name is compared every frame, so assigning another mesh name to the renderer is enough
    // to have it looked up again.
    if (!c.meshResolved || c.meshName != r->mesh) ResolveMesh(*r, c);
    if (!c.meshId || !cull_.hasCamera) {
      ++culled_;
      continue;
    }
    const Material& m = r->material;
    // The loader is asked again only after the path changes; otherwise the cached id serves.
    if (c.texturePath != m.texture) {
      c.texturePath = m.texture;
      c.textureId = renderer_.LoadTexture(m.texture);
    }
    Transform* t = go->transform();
    const Mat4& world = t->LocalToWorld();
    // World bounds are reused until the transform or the mesh changes, so things standing still
    // skip the matrix work.
    if (c.boundsStamp != t->ChangeStamp() || c.boundsMesh != c.meshId) UpdateBounds(*t, c);
    // Comes before the visibility test, so movement out of view is reported too.
    if (frameWatch && r->watchStamp != t->ChangeStamp()) frameWatch->Moved(*r, world);
    if (AddItem(c.meshId, world, DrawnMaterial(m, c.textureId), r->castShadows, c.centre, c.radius))
      itemSources_.push_back(r);
  }
  // The room asked for ahead stays free beyond the most items drawn so far.
  if (size_t need = out_->items.size() + extraItems_; need > out_->items.capacity()) {
    // Grows at least twofold to avoid reallocating on every small rise: capacity 100 and a need of
    // 130 give 200, a need of 300 gives 300.
    out_->items.reserve(std::max(need, out_->items.capacity() * 2));
    itemSources_.reserve(out_->items.capacity());
  }
}

void RenderSystem::AddMesh(MeshId mesh, const Mat4& model, const RenderMaterial& material, bool castShadows) {
  const MeshData* md = mesh ? renderer_.Mesh(mesh) : nullptr;
  if (!md || !cull_.hasCamera) return;
  // The longest axis scales the radius, so the sphere still covers an unevenly scaled mesh: scale
  // (1, 3, 2) turns radius 0.5 into 1.5.
  float s = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
  AddItem(mesh, model, material, castShadows, Vec3(model * Vec4(md->boundsCenter, 1)), md->boundsRadius * s);
}

void RenderSystem::AddParticle(Vec3 position, float size, Color color) {
  size_t budget = size_t(std::max(renderer_.Quality().particleBudget, 0));
  // The budget goes to whoever adds first; the later sort orders the accepted particles but brings
  // none back.
  if (out_->particles.size() >= budget || !cull_.frustum.SphereVisible(position, size)) return;
  out_->particles.push_back({position, size, color});
}

// Goes through the same cache as the frame's gathering, so it also answers before the renderer was
// first drawn, and the work is not repeated there.
MeshId RenderSystem::MeshOf(MeshRenderer& r) {
  MeshRenderer::Cache& c = r.RenderCache();
  if (!c.meshResolved || c.meshName != r.mesh) ResolveMesh(r, c);
  return c.meshId;
}

TextureId RenderSystem::TextureOf(MeshRenderer& r) {
  MeshRenderer::Cache& c = r.RenderCache();
  if (c.texturePath != r.material.texture) {
    c.texturePath = r.material.texture;
    c.textureId = renderer_.LoadTexture(r.material.texture);
  }
  return c.textureId;
}

// Looks the renderer's mesh up (again, when its name changed).
void RenderSystem::ResolveMesh(const MeshRenderer& r, MeshRenderer::Cache& c) {
  c.meshName = r.mesh;
  c.meshId = FindMesh(r.mesh);
  // Set even when the name is unknown, so the error below is logged once and not every frame. A
  // mesh therefore has to be registered before its name is first looked up.
  c.meshResolved = true;
  if (!c.meshId)
    Log::Error("render: {} asks for an unknown mesh \"{}\"; it is not drawn", r.gameObject()->Path(), r.mesh);
}

// The world bounding sphere, after the transform or the mesh changed.
void RenderSystem::UpdateBounds(const Transform& t, MeshRenderer::Cache& c) {
  const Mat4& world = t.LocalToWorld();
  // Used without a null check: the caller has to come with a resolved, non-zero mesh id, as
  // GatherMeshItems does.
  const MeshData* md = renderer_.Mesh(c.meshId);
  float s = std::max({glm::length(Vec3(world[0])), glm::length(Vec3(world[1])), glm::length(Vec3(world[2]))});
  c.centre = Vec3(world * Vec4(md->boundsCenter, 1));
  c.radius = md->boundsRadius * s;
  // Both stamps are what GatherMeshItems compares; leaving one out would make it recompute the
  // bounds every frame or keep old ones.
  c.boundsStamp = t.ChangeStamp();
  c.boundsMesh = c.meshId;
}

// Ropes and other lines, in world space; each keeps its points' storage from frame to frame.
void RenderSystem::GatherLines(Scene* scene) {
  for (LineRenderer* l : LineRenderer::AllEnabled()) {
    // A line needs two points to have any length; shorter lists are left out.
    if (l->gameObject()->GetScene() != scene || l->positions.size() < 2) continue;
    RenderLine& rl = out_->AddLine();
    rl.width = l->width;
    rl.color = l->color;
    if (l->useWorldSpace) {
      rl.points = l->positions;
    } else {
      const Mat4& w = l->transform()->LocalToWorld();
      rl.points.reserve(l->positions.size());
      for (Vec3 p : l->positions) rl.points.push_back(Vec3(w * Vec4(p, 1)));
    }
  }
}

// Particles in view, up to the quality's budget.
void RenderSystem::GatherParticles(Scene* scene) {
  size_t budget = size_t(std::max(renderer_.Quality().particleBudget, 0));
  out_->particles.reserve(budget);  // the budget's room once, not doubling up to it burst by burst
  for (ParticleSystem* ps : ParticleSystem::AllEnabled()) {
    if (ps->gameObject()->GetScene() != scene) continue;
    for (const auto& p : ps->Particles()) {
      // Leaves just this system's loop; with the budget full, the remaining systems stop at their
      // first particle. Room is given in list order, not by distance.
      if (out_->particles.size() >= budget) break;
      float s = ps->SizeOf(p);
      if (!cull_.frustum.SphereVisible(p.position, s)) continue;
      out_->particles.push_back({p.position, s, ps->ColorOf(p)});
    }
  }
}

// ---- pictures of no window ----

bool RenderSystem::EnsureGpu() {
  // Pictures can be asked for at any time, so the GPU is set up on first need and found ready
  // afterwards.
  if (renderer_.HasGpu()) return true;
  if (!engine_.headless) {
    EnsureWindow();
    return renderer_.HasGpu();
  }
  // One failed attempt settles it for the run, so repeated pictures do not each try to create a
  // context.
  if (windowFailed_) return false;
  // A headless run has no display: the offscreen video driver gives a context without one. The
  // browser's page always has its canvas, which nothing else draws on in a headless run.
#ifndef __EMSCRIPTEN__
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
#endif
  // Works on a copy, so windowOptions keeps the caller's own hidden and fullscreen choices.
  WindowOptions o = windowOptions;
  o.hidden = true;
  o.fullscreen = false;
  std::string why;
  window_ = Window::Create(o, &why);
#ifndef __EMSCRIPTEN__
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
#endif
  if (!window_ || !renderer_.InitGpu(window_->Api())) {
    windowFailed_ = true;
    window_.reset();
    // The window's reason stays empty when the window opened and the renderer then failed, hence
    // the substitute text.
    Log::Error("render: no GPU for pictures ({})", why.empty() ? "the renderer could not start" : why);
    return false;
  }
  return true;
}

bool RenderSystem::DrawPicture(FrameSource& source, glm::ivec2 size, Image& out) {
  if (!EnsureGpu()) return false;
  FrameStats kept = stats_;
  // BuildFrame starts its count from zero, so the window frame's number has to be saved around it.
  int keptCulled = culled_;
  BuildFrame(engine_.ActiveScene(), Vec2(size), &source, picture_);
  // BuildFrame left out_ on the picture; pointing it back sends later additions to the window's
  // frame again.
  out_ = &frame_;
  renderer_.DrawFrame(picture_, size, Renderer::Output::Picture);
  bool ok = renderer_.ReadPixels(out);
  stats_ = kept;  // the numbers stay the window's
  culled_ = keptCulled;
  return ok;
}

void RenderSystem::Render() {
  auto t0 = std::chrono::steady_clock::now();
  // Turns the standing request into an ordinary one, either on quitting or at the first frame
  // numbered screenshotAtFrame or later. A negative number leaves quitting as the one trigger.
  if (!screenshotOnQuit.empty() &&
      (engine_.quitRequested || (screenshotAtFrame >= 0 && engine_.clock.frameCount >= screenshotAtFrame))) {
    screenshotPath_ = std::move(screenshotOnQuit);
    // A moved-from string has no guaranteed content; clearing it makes sure the request fires
    // once.
    screenshotOnQuit.clear();
  }
  if (!engine_.headless) EnsureWindow();
  Vec2 size = ScreenSize();
  BuildFrame(engine_.ActiveScene(), size, source_, frame_);
  // A headless run's GPU (one made for pictures) draws no frames of the game.
  renderer_.DrawFrame(frame_, glm::ivec2(size), engine_.headless ? Renderer::Output::None : Renderer::Output::Window);
  stats_ = renderer_.Stats();
  stats_.culled = culled_;
  // Measures building and submitting the frame on the CPU; the screenshot and Present come after
  // it and are not included.
  stats_.cpuMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  if (!screenshotPath_.empty()) {
    std::string path = std::move(screenshotPath_);
    // Cleared before the attempt, so a failed screenshot is reported once and not tried again next
    // frame.
    screenshotPath_.clear();
    Image img;
    std::string why;
    bool drawn = renderer_.HasGpu() && !engine_.headless;  // a headless GPU draws pictures, not frames
    lastScreenshotOk_ = drawn && renderer_.ReadPixels(img) && WritePng(path, img, &why);
    if (!lastScreenshotOk_)
      Log::Warn("render: no screenshot written to {} ({})", path, drawn ? why : "no GPU frame");
  }
  // Has to stay last: GL leaves the back buffer undefined after a swap, so pixels must be read
  // before it.
  if (window_) window_->Present();
}

void RenderSystem::OnSceneUnloading(Scene&) {
  // The lists point at objects of the leaving scene.
  frame_.Clear();
  picture_.Clear();
  // A source does not outlive the scene it was set in; the next scene has to set its own, and ask
  // again for item room.
  source_ = nullptr;
  extraItems_ = 0;
  itemSources_.clear();
  lastCamera_.Reset();
}

void RenderSystem::Report(nlohmann::json& out) {
  // These are the numbers of the last Render; DrawPicture restores them after its own drawing, so
  // pictures do not show up here.
  const auto& s = stats_;
  const Vec2 size = ScreenSize();
  out["render"] = {{"quality", QualityLevels()[size_t(quality_)].name},
                   {"size", {int(size.x), int(size.y)}},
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
