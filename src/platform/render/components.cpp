/*
 * Registers the fields of the scene's render components, keeps a list per type of the enabled
 * ones, and does the camera's screen and ray maths. OnEnable puts a component in its type's static
 * list, and OnDisable and the destructor take it out, so the lists hold no pointer to a destroyed
 * component. World points go through the view and projection matrices to pixels; pixels go back
 * through viewport coordinates to a world ray.
 */
#include "platform/render/components.h"

#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/render/render_system.h"
#include "platform/scene/content.h"

namespace ty {

namespace {
// A texture content names is a content file like any other (none: no texture).
bool TextureFile(const std::string& path, std::string* why) {
  // An empty path passes unchecked, so a material without a texture is valid; for others, why is
  // handed on to the content check.
  return path.empty() || CheckContentFile(path, nullptr, why);
}
}  // namespace

TY_REGISTER(Material) {
  t.Field("color", &Material::color);
  t.CheckedField("texture", &Material::texture, &TextureFile);
  t.Field("lit", &Material::lit);
  t.Field("transparent", &Material::transparent);
  t.Field("tiling", &Material::tiling);
}

// ---- Camera ----

detail::LiveList<Camera> Camera::live_;

TY_REGISTER(Camera) {
  t.Base<Component>();
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClipPlane", &Camera::nearClipPlane);
  t.Field("farClipPlane", &Camera::farClipPlane);
  t.Field("depth", &Camera::depth);
}

TY_REGISTER(CameraData) {
  t.Base<Component>();
  t.Field("renderPostProcessing", &CameraData::renderPostProcessing);
  t.Field("antialiasing", &CameraData::antialiasing);
}

void Camera::OnEnable() {
  static uint64_t counter = 0;
  // Each enable takes a fresh, higher number, so a camera switched off and on again counts as the
  // latest. Numbers start at 1, leaving 0 for a camera never enabled.
  enableOrder_ = ++counter;
  live_.Add(this);
}
void Camera::OnDisable() { live_.Remove(this); }
// After a normal disable the slot is already -1 and this does nothing.
Camera::~Camera() { live_.Remove(this); }

Camera* Camera::Main() {
  Engine* e = Engine::Current();
  return RenderSystem::ChooseCamera(e ? e->ActiveScene() : nullptr);
}

Vec2 Camera::ScreenSize() {
  if (Engine* e = Engine::Current())
    if (auto* rs = e->GetSystem<RenderSystem>()) return rs->ScreenSize();
  return {1280, 720};
}

Mat4 Camera::ViewMatrix() const { return CameraView(transform()->Position(), transform()->Rotation()); }

Mat4 Camera::ProjectionMatrix(float aspect) const {
  return PerspectiveProjection(fieldOfView, aspect, nearClipPlane, farClipPlane);
}

Vec3 Camera::WorldToScreenPoint(Vec3 world, Vec2 screen) const {
  screen = glm::max(screen, Vec2(1));
  Vec4 v = ViewMatrix() * Vec4(world, 1);
  Vec4 c = ProjectionMatrix(screen.x / screen.y) * v;
  // The divide below would blow up for a point level with the camera, so x and y are given as 0.
  if (std::abs(c.w) < 1e-6f) return {0, 0, v.z};
  Vec2 ndc = Vec2(c) / c.w;
  // Clip y points up and pixel y down, hence the flipped sign: on a 1280x720 screen, ndc (0, 0)
  // gives (640, 360) and ndc y 1 gives row 0. Behind the camera z is negative and x and y are
  // mirrored, so check z first.
  return {(ndc.x * 0.5f + 0.5f) * screen.x, (0.5f - ndc.y * 0.5f) * screen.y, v.z};
}

Ray Camera::ScreenPointToRay(Vec2 pixel, Vec2 screen) const {
  screen = glm::max(screen, Vec2(1));
  return ViewportRay({pixel.x / screen.x, 1.f - pixel.y / screen.y}, screen.x / screen.y);
}

Ray Camera::ViewportPointToRay(Vec2 vp) const {
  Vec2 screen = glm::max(ScreenSize(), Vec2(1));
  return ViewportRay(vp, screen.x / screen.y);
}

Ray Camera::ViewportRay(Vec2 vp, float aspect) const {
  // The clamp keeps the half angle under 90 degrees, where the tangent has no finite value.
  float t = std::tan(Clamp(fieldOfView, 1.f, 179.f) * 0.5f * kDeg2Rad);
  // A point on the plane one unit ahead: at 60 degrees and aspect 2, t is about 0.577, so viewport
  // (1, 1) gives (1.155, 0.577, 1) and (0.5, 0.5) gives straight ahead.
  Vec3 local((vp.x * 2 - 1) * t * aspect, (vp.y * 2 - 1) * t, 1);
  Ray r;
  r.origin = transform()->Position();
  r.direction = Normalized(transform()->Rotation() * local);
  return r;
}

// ---- MeshRenderer ----

detail::LiveList<MeshRenderer> MeshRenderer::live_;

TY_REGISTER(MeshRenderer) {
  t.Base<Component>();
  t.Field("mesh", &MeshRenderer::mesh);
  t.Field("material", &MeshRenderer::material);
  t.Field("castShadows", &MeshRenderer::castShadows);
}

RendererWatch* MeshRenderer::watch = nullptr;

void MeshRenderer::OnEnable() {
  live_.Add(this);
  // The list is updated before the watch is told. Renderers enabled while no watch was set are not
  // announced later from here.
  if (watch) watch->Shown(*this);
}
void MeshRenderer::OnDisable() {
  live_.Remove(this);
  if (watch) watch->Hidden(*this);
}
MeshRenderer::~MeshRenderer() {
  live_.Remove(this);
  // Gone is sent only if the watch still holds a slot for this renderer.
  if (watch && watchSlot >= 0) watch->Gone(*this);
}

// ---- Light ----

detail::LiveList<Light> Light::live_;

TY_REGISTER(Light) {
  t.Base<Component>();
  t.Field("color", &Light::color);
  t.Field("intensity", &Light::intensity);
  t.Field("shadows", &Light::shadows);
  t.Field("shadowStrength", &Light::shadowStrength);
}

void Light::OnEnable() { live_.Add(this); }
void Light::OnDisable() { live_.Remove(this); }
Light::~Light() { live_.Remove(this); }

// ---- PointLight ----

detail::LiveList<PointLight> PointLight::live_;

TY_REGISTER(PointLight) {
  t.Base<Component>();
  t.Field("color", &PointLight::color);
  t.Field("intensity", &PointLight::intensity);
  t.Field("range", &PointLight::range);
}

void PointLight::OnEnable() { live_.Add(this); }
void PointLight::OnDisable() { live_.Remove(this); }
PointLight::~PointLight() { live_.Remove(this); }

// ---- RenderSettings ----

detail::LiveList<RenderSettings> RenderSettings::live_;

TY_REGISTER(RenderSettings) {
  t.Base<Component>();
  t.Field("fog", &RenderSettings::fog);
  t.Field("fogColor", &RenderSettings::fogColor);
  t.Field("fogDensity", &RenderSettings::fogDensity);
  t.Field("skyTopColor", &RenderSettings::skyTopColor);
  t.Field("skyHorizonColor", &RenderSettings::skyHorizonColor);
  t.Field("sunElevation", &RenderSettings::sunElevation);
  t.Field("sunSize", &RenderSettings::sunSize);
  t.Field("skyGroundColor", &RenderSettings::skyGroundColor);
  t.Field("ambientColor", &RenderSettings::ambientColor);
}

void RenderSettings::OnEnable() { live_.Add(this); }
// Removal moves the last entry into the gap: with A, B, C listed, disabling A leaves C, B, so C is
// now first.
void RenderSettings::OnDisable() { live_.Remove(this); }
RenderSettings::~RenderSettings() { live_.Remove(this); }

// ---- LineRenderer ----

detail::LiveList<LineRenderer> LineRenderer::live_;

TY_REGISTER(LineRenderer) {
  t.Base<Component>();
  t.Field("positions", &LineRenderer::positions);
  t.Field("width", &LineRenderer::width);
  t.Field("color", &LineRenderer::color);
  t.Field("useWorldSpace", &LineRenderer::useWorldSpace);
}

void LineRenderer::OnEnable() { live_.Add(this); }
// Points and width stay, so enabling again brings back the same line.
void LineRenderer::OnDisable() { live_.Remove(this); }
LineRenderer::~LineRenderer() { live_.Remove(this); }

}  // namespace ty
