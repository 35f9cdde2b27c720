/*
 * Projects the eight corners of an object's box to the screen and reports the top-most UI element
 * lying over the rectangle around them.
 */
#include "game/ui/stay_in_view.h"

#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/ui/ui_system.h"

namespace ty {

TY_REGISTER(StayInView) {
  t.Base<Component>();
  t.Field("centre", &StayInView::centre);
  t.Field("size", &StayInView::size);
}

void StayInView::Awake() {
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    nlohmann::json& behind = r["ui"]["behind"];
    // Made even if nothing is covered. Entries are keyed by object name, so objects sharing a name
    // share one entry.
    if (!behind.is_object()) behind = nlohmann::json::object();
    Vec4 rect;
    ui::UISystem* ui = ui::UISystem::Find();
    if (!ui || !IsActiveAndEnabled() || !ScreenRect(rect)) return;
    if (GameObject* over = ui->TopElementOver(rect)) behind[gameObject()->Name()] = over->Name();
  });
}

bool StayInView::ScreenRect(Vec4& out) const {
  Camera* cam = Camera::Main();
  if (!cam) return false;
  Vec2 lo(0), hi(0);
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the signs: i = 5 gives +x, -y, +z.
    Vec3 corner = centre + size * Vec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    Vec3 p = cam->WorldToScreenPoint(transform()->TransformPoint(corner));
    // One such corner rejects the whole box and leaves out untouched.
    if (p.z <= 0) return false;  // behind the camera (it looks along its +z)
    lo = i == 0 ? Vec2(p) : glm::min(lo, Vec2(p));
    hi = i == 0 ? Vec2(p) : glm::max(hi, Vec2(p));
  }
  out = Vec4(lo, hi - lo);
  return true;
}

}  // namespace ty
