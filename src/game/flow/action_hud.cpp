/*
 * Shows a timer and a pointing arrow on the HUD from the state of a run that other objects own.
 * LateUpdate asks Running first and drives both the timer panel and the marker from that one
 * answer, so both go when the run ends. Label strings are rebuilt only when the whole number they
 * show changes, which the two cached values track. Awake adds the visible state of both to the
 * engine's report.
 */
#include "game/flow/action_hud.h"

#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "game/flow/game_modes.h"
#include "game/props/triggers.h"
#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"

namespace ty {

TY_REGISTER(ActionHud) {
  t.Base<Component>();
  t.Field("actionMode", &ActionHud::actionMode);
  t.Field("finishTrigger", &ActionHud::finishTrigger);
  t.Field("finishLine", &ActionHud::finishLine);
  t.Field("finishOffset", &ActionHud::finishOffset);
  t.Field("timerPanel", &ActionHud::timerPanel);
  t.Field("timerText", &ActionHud::timerText);
  t.Field("marker", &ActionHud::marker);
  t.Field("arrow", &ActionHud::arrow);
  t.Field("distanceText", &ActionHud::distanceText);
  t.Field("markerRadius", &ActionHud::markerRadius);
}

void ActionHud::Awake() {
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    r["actionTimer"] = {{"shown", TimerShown()}, {"text", TimerShown() && timerText ? timerText->text : ""}};
    r["finishMarker"] = {{"shown", MarkerShown()}};
  });
}

// A missing mode counts as not running, while a missing trigger counts as a line not yet crossed.
bool ActionHud::Running() const {
  const ActionMode* m = actionMode.Get();
  const FinishTrigger* f = finishTrigger.Get();
  return m && m->modeRunning && !(f && f->finished);
}

bool ActionHud::TimerShown() const { return timerPanel && timerPanel->ActiveInHierarchy(); }
bool ActionHud::MarkerShown() const { return marker && marker->ActiveInHierarchy(); }

void ActionHud::LateUpdate() {
  bool running = Running();
  if (GameObject* p = timerPanel.Get(); p && p->ActiveSelf() != running) p->SetActive(running);
  if (running && timerText) {
    // Written into the label's own string once a second, in the result panel's "m:ss".
    float t = actionMode->timeElapsed;
    // Converting a NaN, or a float beyond int's range, to int is undefined, so such times and
    // negative ones show as 0. A time of 75.9 becomes 75 and reads 1:15.
    int second = std::isfinite(t) && t >= 0 && t < 2e9f ? int(t) : 0;
    if (second != shownSecond_) {
      shownSecond_ = second;
      timerText->text.clear();
      fmt::format_to(std::back_inserter(timerText->text), "{}:{:02}", second / 60, second % 60);
    }
  }

  // The arrow: only while the line is off the screen (or behind the camera).
  bool point = false;
  Camera* cam = Camera::Main();
  ui::UISystem* ui = ui::UISystem::Find();
  Vec3 target(0);
  Vec2 screen(1);
  Vec3 onScreen(0);
  if (running && cam && ui && finishLine) {
    target = finishLine->Position() + finishOffset;
    screen = ui->ScreenSize();
    onScreen = cam->WorldToScreenPoint(target, screen);
    // A point behind the camera can still project to x and y inside the screen, so depth is tested
    // as well as the four edges.
    point = onScreen.z <= cam->nearClipPlane || onScreen.x < 0 || onScreen.y < 0 || onScreen.x > screen.x ||
            onScreen.y > screen.y;
  }
  if (GameObject* m = marker.Get(); m && m->ActiveSelf() != point) m->SetActive(point);
  if (!point || !arrow) return;
  // The way to the line as seen from the camera, flattened onto the screen (Y up).
  Vec4 v = cam->ViewMatrix() * Vec4(target, 1);
  Vec2 dir(v.x, v.y);
  // A target straight behind the camera has no sideways direction, and normalizing a zero vector
  // would divide by zero; the arrow then points down.
  if (SqrMagnitude(Vec3(dir, 0)) < 1e-8f) dir = Vec2(0, -1);
  dir = glm::normalize(dir);
  float angle = std::atan2(dir.y, dir.x) * kRad2Deg;
  const ui::Canvas* canvas = nullptr;
  for (Transform* t = arrow->transform(); t && !canvas; t = t->Parent())
    canvas = t->gameObject()->GetComponent<ui::Canvas>();
  Vec2 size = canvas ? canvas->Size() : Vec2(1920, 1080);
  // With radii 0.12 and 0.26 on a 1920 by 1080 canvas, the marker sits up to 230.4 units to the
  // side and 280.8 above or below its anchor.
  if (auto* rt = marker->GetComponent<ui::RectTransform>()) rt->SetAnchoredPosition(dir * markerRadius * size);
  arrow->transform()->SetLocalRotation(Euler(0, 0, angle));
  if (distanceText) {
    int metres = int(std::lround(Distance(cam->transform()->Position(), target)));
    if (metres != shownMetres_) {
      shownMetres_ = metres;
      distanceText->text.clear();
      fmt::format_to(std::back_inserter(distanceText->text), "FINISH {} m", metres);
    }
  }
}

}  // namespace ty
