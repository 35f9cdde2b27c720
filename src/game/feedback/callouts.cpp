#include "game/feedback/callouts.h"

#include <algorithm>
#include <cstring>

#include "game/feedback/feedback.h"
#include "platform/core/engine.h"
#include "platform/core/services.h"
#include "platform/render/components.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"

namespace ty {

TY_REGISTER(Callouts) {
  t.Base<Component>();
  t.CountField("slotCount", &Callouts::slotCount, 0, 16);
  t.Field("fontSize", &Callouts::fontSize);
  t.Field("duration", &Callouts::duration);
  t.Field("rise", &Callouts::rise);
  t.Field("margin", &Callouts::margin);
  t.Field("iconSize", &Callouts::iconSize);
  t.Field("textColor", &Callouts::textColor);
  t.Field("rewardColor", &Callouts::rewardColor);
  t.Field("plateColor", &Callouts::plateColor);
}

namespace {

constexpr float kPopSeconds = 0.14f;   // grows from 1.3 times its size to its own
constexpr float kFadeSeconds = 0.45f;  // fades out over the end of its life
constexpr float kPadX = 26, kPadY = 10, kIconGap = 10;
constexpr size_t kLogRoom = 512;
constexpr float kBigScale = 1.15f;  // the words of a big moment

bool Overlap(const Vec4& a, const Vec4& b) {
  return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
}

ui::RectTransform* MakeElement(Scene* scene, const char* name, Transform* parent) {
  GameObject* go = scene->CreateObject(name, parent);
  auto* rt = go->AddComponent<ui::RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = Vec2(0.5f);
  return rt;
}

}  // namespace

void Callouts::Awake() {
  Services::Offer(this, Services::kLastToWake);
  Build();
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    if (Services::Find<Callouts>() != this) return;
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < logCount_; ++i) list.push_back(std::string(Logged(i)));
    r["callouts"] = list;
  });
}

// The slots under three layers: every plate, then every icon, then every text.
void Callouts::Build() {
  Scene* scene = gameObject()->GetScene();
  if (!scene) return;
  canvas_ = Ref<ui::Canvas>(GetComponent<ui::Canvas>());
  Transform* layers[3];
  const char* names[3] = {"Plates", "Icons", "Texts"};
  // Everything under one holder, switched off while no callout is up: the UI then walks none of it.
  ui::RectTransform* holder = MakeElement(scene, "Slots", transform());
  holder->Stretch();
  slotsRoot_ = Ref<GameObject>(holder->gameObject());
  for (int i = 0; i < 3; ++i) {
    ui::RectTransform* rt = MakeElement(scene, names[i], holder->transform());
    rt->Stretch();
    layers[i] = rt->transform();
  }
  slots_.resize(size_t(slotCount));
  order_.reserve(slots_.size());
  for (Slot& s : slots_) {
    s.plate = Ref<ui::RectTransform>(MakeElement(scene, "CalloutPlate", layers[0]));
    auto* plate = s.plate->gameObject()->AddComponent<ui::Image>();
    plate->sprite = "Panel";
    plate->type = ui::ImageType::Sliced;
    plate->raycastTarget = false;
    plate->backdrop = true;  // its icon and words lie on it
    plate->color = Color(0, 0, 0, 0);
    s.icon = Ref<ui::RectTransform>(MakeElement(scene, "CalloutIcon", layers[1]));
    s.icon->sizeDelta = Vec2(iconSize);
    auto* icon = s.icon->gameObject()->AddComponent<ui::Image>();
    icon->raycastTarget = false;
    icon->preserveAspect = true;
    icon->color = Color(0, 0, 0, 0);
    icon->sprite.reserve(64);
    s.text = Ref<ui::RectTransform>(MakeElement(scene, "CalloutText", layers[2]));
    auto* text = s.text->gameObject()->AddComponent<ui::Text>();
    text->raycastTarget = false;
    text->bold = true;
    text->wrap = false;
    text->richText = false;
    text->alignment = ui::TextAnchor::MiddleCenter;
    text->fontSize = fontSize;
    // Room for the longest words from the start, measured once.
    text->text = "Mission Complete! 99999";
    text->PreferredSize();
    text->fontSize = fontSize * kBigScale;
    text->PreferredSize();
    text->text.clear();
    text->text.reserve(64);
  }
  controls_.reserve(64);
  taken_.reserve(slots_.size());
  log_.resize(kLogRoom);
}

std::string_view Callouts::Logged(size_t i) const {
  return i < logCount_ ? std::string_view(log_[i].data()) : std::string_view();
}

int Callouts::Shown() const {
  int n = 0;
  for (const Slot& s : slots_) n += s.live && s.drawn;
  return n;
}

bool Callouts::Show(const FeedbackEvent& e) {
  if (e.text.empty() || slots_.empty()) return false;
  // One at a time from a source: every limb passing through a hoop tells of the same pass.
  if (e.source)
    for (const Slot& s : slots_)
      if (s.live && s.source == e.source) return false;
  // A free slot, or the one shown longest ago.
  Slot* pick = nullptr;
  for (Slot& s : slots_) {
    if (!s.live) {
      pick = &s;
      break;
    }
    if (!pick || s.order < pick->order) pick = &s;
  }
  Slot& s = *pick;
  if (GameObject* h = slotsRoot_.Get(); h && !h->ActiveSelf()) h->SetActive(true);
  s.live = true;
  s.drawn = false;
  s.age = 0;
  s.world = e.position;
  s.source = e.source;
  s.order = ++shownCount_;
  s.tone = int(e.tone);
  if (auto* text = s.text->gameObject()->GetComponent<ui::Text>()) {
    text->text.assign(e.text.substr(0, 60));
    text->fontSize = e.tone == CalloutTone::Big ? fontSize * kBigScale : fontSize;
  }
  s.hasIcon = !e.icon.empty();
  if (auto* icon = s.icon->gameObject()->GetComponent<ui::Image>()) icon->sprite.assign(e.icon);
  if (logCount_ < log_.size()) {
    auto& line = log_[logCount_++];
    size_t n = std::min(e.text.size(), line.size() - 1);
    std::memcpy(line.data(), e.text.data(), n);
    line[n] = 0;
  }
  return true;
}

void Callouts::Hide(Slot& s) {
  s.drawn = false;
  for (ui::RectTransform* rt : {s.plate.Get(), s.icon.Get(), s.text.Get()})
    if (rt)
      if (auto* g = rt->gameObject()->GetComponent<ui::Graphic>()) g->color.a = 0;
}

void Callouts::Place(Slot& s, Vec2 centre, Vec2 size, float alpha, float scale) {
  ui::Canvas* canvas = canvas_.Get();
  float k = canvas && canvas->ScaleFactor() > 0 ? canvas->ScaleFactor() : 1.f;
  Vec2 c = canvas ? canvas->ScreenToCanvas(centre) : centre;
  Vec2 units = size / k;
  s.drawn = true;
  auto* text = s.text->gameObject()->GetComponent<ui::Text>();
  Vec2 textSize = text ? text->PreferredSize() : Vec2(0);
  float iconW = s.hasIcon ? iconSize + kIconGap : 0;
  // The icon sits left of the words; the pair is centred on the plate.
  s.plate->SetAnchoredPosition(c);
  s.plate->sizeDelta = units / scale;
  s.text->SetAnchoredPosition(c + Vec2(iconW * 0.5f, 0) * scale);
  s.text->sizeDelta = textSize + Vec2(4, 4);
  s.icon->SetAnchoredPosition(c + Vec2(-(textSize.x + kIconGap) * 0.5f, 0) * scale);
  for (ui::RectTransform* rt : {s.plate.Get(), s.icon.Get(), s.text.Get()}) rt->transform()->SetLocalScale(Vec3(scale));
  Color tc = s.tone == int(CalloutTone::Plain) ? textColor : rewardColor;
  if (text) text->color = Color(tc.r, tc.g, tc.b, tc.a * alpha);
  if (auto* g = s.plate->gameObject()->GetComponent<ui::Image>())
    g->color = Color(plateColor.r, plateColor.g, plateColor.b, plateColor.a * alpha);
  if (auto* g = s.icon->gameObject()->GetComponent<ui::Image>()) g->color = Color(1, 1, 1, s.hasIcon ? alpha : 0);
}

// Each live callout goes where its point is on screen now, risen with its age, then up or down to
// the nearest place that covers no control, nothing else of the screen and no callout placed before
// it (older ones first).
void Callouts::LateUpdate() {
  float dt = Time::UnscaledDeltaTime();
  order_.clear();
  for (Slot& s : slots_) {
    if (!s.live) continue;
    s.age += dt;
    if (s.age >= duration) {
      s.live = false;
      Hide(s);
      if (auto* t = s.text->gameObject()->GetComponent<ui::Text>()) t->text.clear();
      continue;
    }
    order_.push_back(&s);
  }
  if (order_.empty()) {
    // Laid out once with every slot on (so that their first showing finds room), then off.
    if (GameObject* h = slotsRoot_.Get(); h && h->ActiveSelf()) h->SetActive(false);
    return;
  }
  std::sort(order_.begin(), order_.end(), [](const Slot* a, const Slot* b) { return a->order < b->order; });

  Camera* cam = Camera::Main();
  ui::UISystem* ui = ui::UISystem::Find();
  ui::Canvas* canvas = canvas_.Get();
  if (!cam || !ui) {
    for (Slot* s : order_) Hide(*s);
    return;
  }
  Vec2 screen = ui->ScreenSize();
  float k = canvas && canvas->ScaleFactor() > 0 ? canvas->ScaleFactor() : 1.f;
  ui->OccupiedRects(controls_, transform());
  float gap = margin * k;
  taken_.clear();
  for (Slot* sp : order_) {
    Slot& s = *sp;
    Vec3 p = cam->WorldToScreenPoint(s.world, screen);
    if (p.z <= cam->nearClipPlane) {  // behind the camera: not shown this frame
      Hide(s);
      continue;
    }
    float t = s.age;
    float alpha = Clamp01((duration - t) / kFadeSeconds) * Clamp01(t / 0.06f);
    float scale = 1.f + 0.3f * Clamp01(1.f - t / kPopSeconds);
    auto* text = s.text->gameObject()->GetComponent<ui::Text>();
    Vec2 textSize = text ? text->PreferredSize() : Vec2(0);
    Vec2 size = (textSize + Vec2(2 * kPadX + (s.hasIcon ? iconSize + kIconGap : 0),
                                 2 * kPadY + std::max(0.f, (s.hasIcon ? iconSize : 0) - textSize.y))) *
                k * scale;
    Vec2 want(p.x, p.y - rise * k * Clamp01(t / duration));
    want = glm::clamp(want, size * 0.5f + gap, screen - size * 0.5f - gap);
    // Candidates: where it wants to be, then a step at a time upwards (away from the body it tells
    // of), then downwards.
    float step = size.y * 0.5f + gap;
    bool placed = false;
    for (int i = 0; i < 25 && !placed; ++i) {
      float dy = i <= 12 ? -float(i) * step : float(i - 12) * step;
      Vec2 c(want.x, want.y + dy);
      if (c.y - size.y * 0.5f < gap || c.y + size.y * 0.5f > screen.y - gap) continue;
      Vec4 r(c - size * 0.5f, size);
      Vec4 padded(r.x - gap, r.y - gap, r.z + 2 * gap, r.w + 2 * gap);
      bool free = std::none_of(controls_.begin(), controls_.end(), [&](const Vec4& o) { return Overlap(padded, o); }) &&
                  std::none_of(taken_.begin(), taken_.end(), [&](const Vec4& o) { return Overlap(padded, o); });
      if (!free) continue;
      Place(s, c, size, alpha, scale);
      taken_.push_back(r);
      placed = true;
    }
    if (!placed) Hide(s);  // nowhere free: left out rather than drawn over a control
  }
}

}  // namespace ty
