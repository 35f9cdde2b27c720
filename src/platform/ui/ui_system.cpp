#include "platform/ui/ui_system.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/ui/font.h"

namespace ty::ui {

namespace {

glm::mat3 Trs2D(Vec2 p, Quat q, Vec3 s) {
  glm::mat3 r = glm::mat3_cast(q);
  glm::mat3 m(1);
  m[0] = Vec3(Vec2(r[0]) * s.x, 0);
  m[1] = Vec3(Vec2(r[1]) * s.y, 0);
  m[2] = Vec3(p, 1);
  return m;
}

Vec4 ScreenBounds(const glm::mat3& m, const Rect& r) {
  Vec2 c[4] = {Vec2(m * Vec3(r.x, r.y, 1)), Vec2(m * Vec3(r.x + r.width, r.y, 1)),
               Vec2(m * Vec3(r.x, r.y + r.height, 1)), Vec2(m * Vec3(r.x + r.width, r.y + r.height, 1))};
  Vec2 lo = c[0], hi = c[0];
  for (auto& p : c) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return Vec4(lo, hi - lo);
}

Vec4 Intersect(Vec4 a, Vec4 b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.z, b.x + b.z), y1 = std::min(a.y + a.w, b.y + b.w);
  return Vec4(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
}

bool InRect(Vec4 r, Vec2 p) { return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.z && p.y <= r.y + r.w; }

}  // namespace

UISystem::UISystem(Engine& engine) : engine_(engine) {}
UISystem::~UISystem() = default;

UISystem& UISystem::Of(Engine& engine) {
  if (auto* s = engine.GetSystem<UISystem>()) return *s;
  return *engine.AddSystem<UISystem>(engine);
}

UISystem* UISystem::Find() {
  Engine* e = Engine::Current();
  return e ? e->GetSystem<UISystem>() : nullptr;
}

Vec2 UISystem::ScreenSize() const {
  Vec2 s = screenSizeProvider ? screenSizeProvider() : screenSize;
  return Vec2(std::max(s.x, 1.f), std::max(s.y, 1.f));
}

// ---- layout ----

size_t UISystem::NewGroup(int sortOrder) {
  if (groupCount_ == groups_.size()) groups_.emplace_back();
  Group& g = groups_[groupCount_];
  g.sortOrder = sortOrder;
  g.order = groupCounter_++;
  g.entries.clear();
  return groupCount_++;
}

void UISystem::Layout() {
  // Groups and their entry lists are reused frame after frame.
  for (size_t i = 0; i < groupCount_; ++i) groups_[i].entries.clear();
  groupCount_ = 0;
  drawOrder_.clear();
  groupCounter_ = 0;
  Scene* scene = engine_.ActiveScene();
  if (!scene) return;
  Vec2 screen = ScreenSize();
  std::vector<Canvas*>& roots = roots_;
  roots.clear();
  for (Canvas* c : Canvas::Enabled())
    if (c->gameObject() && c->gameObject()->GetScene() == scene && c->IsActiveAndEnabled() && c->IsRootCanvas())
      roots.push_back(c);
  for (Canvas* c : roots) {
    float s = c->scaleWithScreenSize ? Canvas::ComputeScale(screen, c->referenceResolution, c->matchWidthOrHeight)
                                     : std::max(c->scaleFactor, 1e-3f);
    Vec2 size = screen / s;
    Rect r{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    glm::mat3 m(1);
    m[0] = Vec3(s, 0, 0);
    m[1] = Vec3(0, -s, 0);
    m[2] = Vec3(screen * 0.5f, 1);
    c->SetLayoutResult(s, size, screen);
    if (auto* rt = c->GetComponent<RectTransform>()) rt->SetLayoutResult(r, m, s);
    VisitState st;
    st.scale = s;
    Visit(c->gameObject(), r, m, st, NewGroup(c->sortOrder));
  }
  roots.clear();
  drawOrder_.resize(groupCount_);
  for (size_t i = 0; i < groupCount_; ++i) drawOrder_[i] = i;
  // `order` is unique, so this is the stable order without a stable sort's buffer.
  std::sort(drawOrder_.begin(), drawOrder_.end(), [this](size_t a, size_t b) {
    if (groups_[a].sortOrder != groups_[b].sortOrder) return groups_[a].sortOrder < groups_[b].sortOrder;
    return groups_[a].order < groups_[b].order;
  });
}

void UISystem::Visit(GameObject* go, const Rect& rect, const glm::mat3& toScreen, VisitState st, size_t group) {
  const auto& comps = go->Components();
  // Canvas groups first: they apply to this object's own graphics too.
  for (size_t i = 0; i < comps.size(); ++i)
    if (auto* cg = dynamic_cast<CanvasGroup*>(comps[i].get()); cg && cg->enabled() && !cg->InternalState().destroyed) {
      if (cg->ignoreParentGroups) {
        st.alpha = Clamp01(cg->alpha);
        st.blocks = cg->blocksRaycasts;
        st.interactable = cg->interactable;
      } else {
        st.alpha *= Clamp01(cg->alpha);
        st.blocks = st.blocks && cg->blocksRaycasts;
        st.interactable = st.interactable && cg->interactable;
      }
    }
  bool mask = false;
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (!c->enabled() || c->InternalState().destroyed) continue;
    if (auto* sel = dynamic_cast<Selectable*>(c)) sel->Refresh(st.interactable);
  }
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (!c->enabled() || c->InternalState().destroyed) continue;
    if (auto* g = dynamic_cast<Graphic*>(c)) {
      Entry e;
      e.graphic = g;
      e.toScreen = toScreen;
      e.rect = rect;
      e.alpha = st.alpha;
      e.blocks = st.blocks;
      e.clip = st.clip;
      e.clipRect = st.clipRect;
      e.canvasScale = st.scale;
      groups_[group].entries.push_back(std::move(e));
    } else if (auto* grid = dynamic_cast<GridLayoutGroup*>(c)) {
      grid->LayoutChildren(rect);
    } else if (dynamic_cast<RectMask2D*>(c)) {
      mask = true;
    }
  }
  if (mask) {
    Vec4 b = ScreenBounds(toScreen, rect);
    st.clipRect = st.clip ? Intersect(st.clipRect, b) : b;
    st.clip = true;
  }
  // In place: laying out never adds or removes children.
  const std::vector<Transform*>& children = go->transform()->Children();
  for (size_t ci = 0; ci < children.size(); ++ci) {
    Transform* ct = children[ci];
    GameObject* cg = ct->gameObject();
    if (!cg->ActiveInHierarchy()) continue;
    auto* crt = cg->GetComponent<RectTransform>();
    Vec2 localPos;
    Rect crect;
    if (crt) {
      localPos = crt->Place(rect);
      crect = crt->rect();
    } else {
      localPos = Vec2(ct->LocalPosition());  // a plain transform: a point, no area
    }
    glm::mat3 m = toScreen * Trs2D(localPos, ct->LocalRotation(), ct->LocalScale());
    if (crt) crt->SetLayoutResult(crect, m, st.scale);
    size_t g = group;
    for (auto& comp : cg->Components())
      if (auto* canvas = dynamic_cast<Canvas*>(comp.get());
          canvas && !canvas->InternalState().destroyed && canvas->enabled()) {
        canvas->SetLayoutResult(st.scale, crect.Size(), ScreenSize());
        if (canvas->overrideSorting) g = NewGroup(canvas->sortOrder);
      }
    Visit(cg, crect, m, st, g);
  }
}

void UISystem::BuildDrawList() {
  float dt = engine_.clock.unscaledDeltaTime;
  for (int pass = 0; pass < 2; ++pass) {
    drawList_.Clear();
    drawList_.screenSize = ScreenSize();
    int atlasWidth = GlyphAtlas::Get().Width();
    for (size_t gi : drawOrder_)
      for (Entry& e : groups_[gi].entries) {
        Graphic* g = e.graphic.Get();
        if (!g) continue;
        if (pass == 0) g->StepTint(dt);
        DrawContext ctx;
        ctx.toScreen = e.toScreen;
        ctx.rect = e.rect;
        ctx.canvasScale = e.canvasScale;
        ctx.alpha = e.alpha;
        ctx.clip = e.clip;
        ctx.clipRect = e.clipRect;
        ctx.out = &drawList_.quads;
        e.quadBegin = drawList_.quads.size();
        g->Populate(ctx);
        e.quadEnd = drawList_.quads.size();
      }
    // A glyph atlas that grew while drawing moved the texture coordinates of earlier glyphs: once more.
    if (GlyphAtlas::Get().Width() == atlasWidth) break;
  }
}

void UISystem::AfterLate() {
  Layout();
  BuildDrawList();
  // By index in the deque: one added meanwhile runs too, and none moves.
  for (size_t i = 0; i < drawListeners.size(); ++i)
    if (drawListeners[i]) drawListeners[i](drawList_);
}

void UISystem::OnSceneUnloading(Scene&) {
  pointers_.clear();
  queue_.clear();
  releaseNext_.clear();
  groups_.clear();
  groupCount_ = 0;
  drawOrder_.clear();
  drawList_.Clear();
}

void UISystem::Report(nlohmann::json& out) {
  size_t entries = 0;
  for (size_t i = 0; i < groupCount_; ++i) entries += groups_[i].entries.size();
  // Merged into: the game adds its own findings to "ui".
  nlohmann::json& ui = out["ui"];
  ui["canvases"] = groupCount_;
  ui["graphics"] = entries;
  ui["quads"] = drawList_.quads.size();
  // "covered": the controls a press at their centre would not reach on the last layout, each by its
  // object's name to the name of the object drawn above it that takes the press. A HUD wants none.
  nlohmann::json covered = nlohmann::json::object();
  for (size_t gi : drawOrder_)
    for (const Entry& e : groups_[gi].entries) {
      Graphic* gr = e.graphic.Get();
      if (!gr || !gr->raycastTarget || !e.blocks || !gr->IsActiveAndEnabled() || e.alpha <= 0) continue;
      GameObject* go = gr->gameObject();
      if (FindHandler(go, PointerEventType::Down) != go && FindHandler(go, PointerEventType::Click) != go) continue;
      Vec2 centre(e.toScreen * Vec3(e.rect.Center(), 1));
      GameObject* hit = HitObject(centre);
      if (hit && hit != go && FindHandler(hit, PointerEventType::Down) != go &&
          FindHandler(hit, PointerEventType::Click) != go)
        covered[go->GetName()] = hit->GetName();
    }
  ui["covered"] = covered;
  std::vector<std::pair<GameObject*, GameObject*>> pairs;
  FindOverlaps(pairs);
  nlohmann::json overlaps = nlohmann::json::array();
  for (auto& [below, above] : pairs) overlaps.push_back({below->GetName(), above->GetName()});
  ui["overlaps"] = overlaps;
  // "lines": each shown text laid out on more than one line, by its object's name, line by line.
  nlohmann::json lines = nlohmann::json::object();
  for (size_t gi : drawOrder_)
    for (const Entry& e : groups_[gi].entries) {
      auto* text = dynamic_cast<Text*>(e.graphic.Get());
      if (!text || e.quadBegin == e.quadEnd || !text->IsActiveAndEnabled()) continue;
      const TextLayout& layout = text->Layout();
      if (layout.lines.size() < 2) continue;
      nlohmann::json list = nlohmann::json::array();
      for (const TextLine& line : layout.lines) {
        std::string s;
        for (int k = line.first; k < line.first + line.count; ++k) {
          const LaidGlyph& g = layout.glyphs[size_t(k)];
          if (g.sprite) s += "<sprite=\"" + g.sprite->name + "\">";
          else AppendUtf8(s, g.codepoint);
        }
        list.push_back(s);
      }
      lines[text->gameObject()->GetName()] = list;
    }
  ui["lines"] = lines;
}

// ---- overlaps ----

void UISystem::CollectDrawn(std::vector<Drawn>& out) const {
  out.clear();
  Vec2 screen = drawList_.screenSize;
  const Vec4 screenRect(0, 0, screen.x, screen.y);
  int layer = 0;
  for (size_t gi : drawOrder_)
    for (const Entry& e : groups_[gi].entries) {
      Graphic* g = e.graphic.Get();
      if (!g || !g->IsActiveAndEnabled() || e.quadEnd > drawList_.quads.size()) continue;
      bool any = false;
      Vec2 lo(0), hi(0);
      for (size_t q = e.quadBegin; q < e.quadEnd; ++q) {
        const UIQuad& quad = drawList_.quads[q];
        if (quad.color.a < 0.02f) continue;  // as good as not drawn
        Vec4 r(quad.position, quad.size);
        if (quad.rotation != 0) {
          float a = quad.rotation * kDeg2Rad, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
          Vec2 half(0.5f * (quad.size.x * c + quad.size.y * s), 0.5f * (quad.size.x * s + quad.size.y * c));
          r = Vec4(quad.position + quad.size * 0.5f - half, half * 2.f);
        }
        if (quad.clip) r = Intersect(r, quad.clipRect);
        r = Intersect(r, screenRect);
        if (r.z <= 0 || r.w <= 0) continue;
        Vec2 rlo(r.x, r.y), rhi(r.x + r.z, r.y + r.w);
        lo = any ? glm::min(lo, rlo) : rlo;
        hi = any ? glm::max(hi, rhi) : rhi;
        any = true;
      }
      if (!any) continue;
      if (lo.x <= 0.5f && lo.y <= 0.5f && hi.x >= screen.x - 0.5f && hi.y >= screen.y - 0.5f) {
        ++layer;
        continue;
      }
      GameObject* go = g->gameObject();
      GameObject* element = FindHandler(go, PointerEventType::Down);
      if (!element) element = FindHandler(go, PointerEventType::Click);
      if (!element) element = FindHandler(go, PointerEventType::Drag);
      out.push_back({element ? element : go, Vec4(lo, hi - lo), layer, g->backdrop});
    }
}

namespace {
// Edges that meet, or cross by less than a pixel, do not overlap.
bool Crosses(Vec4 a, Vec4 b) {
  Vec4 c = Intersect(a, b);
  return c.z > 1 && c.w > 1;
}
bool Holds(GameObject* outer, GameObject* inner) {
  for (Transform* t = inner->transform(); t; t = t->Parent())
    if (t->gameObject() == outer) return true;
  return false;
}
}  // namespace

void UISystem::FindOverlaps(std::vector<std::pair<GameObject*, GameObject*>>& out) const {
  out.clear();
  std::vector<Drawn> drawn;
  CollectDrawn(drawn);
  for (size_t i = 0; i < drawn.size(); ++i)
    for (size_t j = i + 1; j < drawn.size(); ++j) {
      const Drawn &lower = drawn[i], &upper = drawn[j];
      if (lower.backdrop || lower.layer != upper.layer || !Crosses(lower.bounds, upper.bounds)) continue;
      if (Holds(lower.element, upper.element) || Holds(upper.element, lower.element)) continue;
      bool seen = false;
      for (auto& [a, b] : out)
        seen = seen || (a->GetName() == lower.element->GetName() && b->GetName() == upper.element->GetName());
      if (!seen) out.emplace_back(lower.element, upper.element);
    }
}

GameObject* UISystem::TopElementOver(Vec4 rect) const {
  std::vector<Drawn> drawn;
  CollectDrawn(drawn);
  for (auto d = drawn.rbegin(); d != drawn.rend(); ++d)
    if (Crosses(d->bounds, rect)) return d->element;
  return nullptr;
}

void UISystem::OccupiedRects(std::vector<Vec4>& out, const Transform* except) const {
  out.clear();
  Vec2 screen = drawList_.screenSize;
  const Vec4 screenRect(0, 0, screen.x, screen.y);
  for (size_t gi : drawOrder_)
    for (const Entry& e : groups_[gi].entries) {
      Graphic* gr = e.graphic.Get();
      if (!gr || !gr->IsActiveAndEnabled()) continue;
      if (except && (gr->transform() == except || gr->transform()->IsChildOf(except))) continue;
      // A control, drawn or not.
      if (gr->raycastTarget && e.blocks && e.alpha > 0) {
        GameObject* taker = FindHandler(gr->gameObject(), PointerEventType::Down);
        if (!taker) taker = FindHandler(gr->gameObject(), PointerEventType::Click);
        bool passes = false;
        if (taker)
          for (auto& c : taker->Components())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get());
                h && c->IsActiveAndEnabled() && h->PassesPressToGame())
              passes = true;
        if (taker && passes) continue;
        if (taker) {
          Vec4 b = Intersect(ScreenBounds(e.toScreen, e.rect), screenRect);
          if (e.clip) b = Intersect(b, e.clipRect);
          if (b.z > 0 && b.w > 0) out.push_back(b);
          continue;
        }
      }
      // Anything else, where it drew.
      if (e.quadEnd > drawList_.quads.size()) continue;
      bool any = false;
      Vec2 lo(0), hi(0);
      for (size_t q = e.quadBegin; q < e.quadEnd; ++q) {
        const UIQuad& quad = drawList_.quads[q];
        if (quad.color.a < 0.02f) continue;
        Vec4 r = Intersect(Vec4(quad.position, quad.size), screenRect);
        if (quad.clip) r = Intersect(r, quad.clipRect);
        if (r.z <= 0 || r.w <= 0) continue;
        lo = any ? glm::min(lo, Vec2(r.x, r.y)) : Vec2(r.x, r.y);
        hi = any ? glm::max(hi, Vec2(r.x + r.z, r.y + r.w)) : Vec2(r.x + r.z, r.y + r.w);
        any = true;
      }
      if (!any || (lo.x <= 0.5f && lo.y <= 0.5f && hi.x >= screen.x - 0.5f && hi.y >= screen.y - 0.5f)) continue;
      out.push_back(Vec4(lo, hi - lo));
    }
}

// ---- raycasts ----

Graphic* UISystem::Raycast(Vec2 p) const {
  for (auto gi = drawOrder_.rbegin(); gi != drawOrder_.rend(); ++gi) {
    const Group& g = groups_[*gi];
    for (auto e = g.entries.rbegin(); e != g.entries.rend(); ++e) {
      Graphic* gr = e->graphic.Get();
      if (!gr || !gr->raycastTarget || !e->blocks || !gr->IsActiveAndEnabled()) continue;
      if (e->clip && !InRect(e->clipRect, p)) continue;
      if (std::abs(glm::determinant(e->toScreen)) < 1e-12f) continue;
      Vec2 local(glm::inverse(e->toScreen) * Vec3(p, 1));
      if (e->rect.Contains(local)) return gr;
    }
  }
  return nullptr;
}

bool UISystem::PressReachesGame(Vec2 p) const {
  GameObject* hit = HitObject(p);
  if (!hit) return true;
  GameObject* taker = FindHandler(hit, PointerEventType::Down);
  if (!taker) return false;  // a panel's backdrop
  for (auto& c : taker->Components())
    if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && c->IsActiveAndEnabled() && h->PassesPressToGame())
      return true;
  return false;
}

GameObject* UISystem::HitObject(Vec2 p) const {
  Graphic* g = Raycast(p);
  return g ? g->gameObject() : nullptr;
}

// ---- pointer routing ----

GameObject* UISystem::FindHandler(GameObject* go, PointerEventType type) {
  if (!go) return nullptr;
  for (Transform* t = go->transform(); t; t = t->Parent())
    for (auto& c : t->gameObject()->Components()) {
      auto* h = dynamic_cast<PointerHandler*>(c.get());
      if (h && !c->InternalState().destroyed && c->IsActiveAndEnabled() && h->HandlesPointer(type))
        return t->gameObject();
    }
  return nullptr;
}

void UISystem::Send(GameObject* go, PointerEventType type, const PointerEvent& e) {
  if (!go) return;
  std::vector<Ref<Component>> targets;
  for (auto& c : go->Components())
    if (dynamic_cast<PointerHandler*>(c.get())) targets.emplace_back(c.get());
  for (auto& r : targets) {
    Component* c = r.Get();
    if (!c || c->InternalState().destroyed || !c->IsActiveAndEnabled()) continue;
    auto* h = dynamic_cast<PointerHandler*>(c);
    if (!h->HandlesPointer(type)) continue;
    switch (type) {
      case PointerEventType::Down: h->OnPointerDown(e); break;
      case PointerEventType::Up: h->OnPointerUp(e); break;
      case PointerEventType::Click: h->OnPointerClick(e); break;
      case PointerEventType::BeginDrag: h->OnBeginDrag(e); break;
      case PointerEventType::Drag: h->OnDrag(e); break;
      case PointerEventType::EndDrag: h->OnEndDrag(e); break;
    }
  }
}

PointerEvent UISystem::MakeEvent(int id, const PointerState& p, Vec2 pos, Vec2 delta) const {
  PointerEvent e;
  e.pointerId = id;
  e.position = pos;
  e.delta = delta;
  e.pressPosition = p.pressPosition;
  e.dragging = p.dragging;
  return e;
}

void UISystem::PointerDown(int id, Vec2 position) { queue_.push_back({PointerInput::Down, id, position, {}}); }
void UISystem::PointerMove(int id, Vec2 position) { queue_.push_back({PointerInput::Move, id, position, {}}); }
void UISystem::PointerUp(int id, Vec2 position) { queue_.push_back({PointerInput::Up, id, position, {}}); }

bool UISystem::IsPointerPressingUI(int id) const {
  auto it = pointers_.find(id);
  return it != pointers_.end() && (it->second.press || it->second.drag);
}

void UISystem::CancelPointers() {
  auto held = std::move(pointers_);
  pointers_.clear();
  releaseNext_.clear();
  for (auto& [id, p] : held) {
    PointerEvent e = MakeEvent(id, p, p.last, Vec2(0));
    if (GameObject* press = p.press.Get()) Send(press, PointerEventType::Up, e);
    if (GameObject* drag = p.drag.Get(); drag && p.dragging) Send(drag, PointerEventType::EndDrag, e);
  }
}

void UISystem::BeginFrame() {
  // Scripted releases queued a frame ago come first, then this frame's events in order.
  auto ups = std::move(releaseNext_);
  releaseNext_.clear();
  for (auto& in : ups) Deliver(in);
  auto events = std::move(queue_);
  queue_.clear();
  for (auto& in : events) Deliver(in);
}

void UISystem::Deliver(const PointerInput& in) {
  switch (in.kind) {
    case PointerInput::Down: {
      if (auto it = pointers_.find(in.id); it != pointers_.end())
        Deliver({PointerInput::Up, in.id, it->second.last, {}});
      bool scripted = bool(in.target.RawLife());
      GameObject* hit = scripted ? in.target.Get() : HitObject(in.position);
      if (scripted && !hit) return;
      PointerState p;
      p.scripted = scripted;
      p.raw = hit;
      p.pressPosition = p.last = in.position;
      GameObject* press = FindHandler(hit, PointerEventType::Down);
      if (!press) press = FindHandler(hit, PointerEventType::Click);
      p.press = press;
      p.drag = FindHandler(hit, PointerEventType::Drag);
      pointers_[in.id] = p;
      if (scripted) releaseNext_.push_back({PointerInput::Up, in.id, in.position, in.target});
      if (press) Send(press, PointerEventType::Down, MakeEvent(in.id, p, in.position, Vec2(0)));
      break;
    }
    case PointerInput::Move: {
      auto it = pointers_.find(in.id);
      if (it == pointers_.end()) return;
      PointerState p = it->second;
      Vec2 delta = in.position - p.last;
      p.last = in.position;
      it->second = p;
      GameObject* drag = p.drag.Get();
      if (drag && !p.dragging) {
        bool threshold = false;
        for (auto& c : drag->Components())
          if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && h->HandlesPointer(PointerEventType::Drag))
            threshold = threshold || h->UsesDragThreshold();
        bool moved = threshold ? glm::distance(in.position, p.pressPosition) >= dragThreshold : delta != Vec2(0);
        if (moved) {
          p.dragging = true;
          pointers_[in.id] = p;
          PointerEvent e = MakeEvent(in.id, p, in.position, delta);
          Send(drag, PointerEventType::BeginDrag, e);
          // A drag taken by another object ends the press (a scroll area inside a button).
          if (GameObject* press = p.press.Get(); press && press != drag) {
            Send(press, PointerEventType::Up, e);
            p.press.Reset();
            p.eligibleForClick = false;
          }
          if (auto again = pointers_.find(in.id); again != pointers_.end()) again->second = p;
        }
      }
      if (p.dragging && drag && delta != Vec2(0))
        Send(drag, PointerEventType::Drag, MakeEvent(in.id, p, in.position, delta));
      break;
    }
    case PointerInput::Up: {
      auto it = pointers_.find(in.id);
      if (it == pointers_.end()) return;
      if (in.position != it->second.last) {
        Deliver({PointerInput::Move, in.id, in.position, {}});
        it = pointers_.find(in.id);
        if (it == pointers_.end()) return;
      }
      PointerState p = it->second;
      pointers_.erase(it);
      PointerEvent e = MakeEvent(in.id, p, in.position, Vec2(0));
      GameObject* press = p.press.Get();
      if (press) Send(press, PointerEventType::Up, e);
      GameObject* over = p.scripted ? p.raw.Get() : HitObject(in.position);
      GameObject* clickTarget = FindHandler(over, PointerEventType::Click);
      if (press && p.press.Get() && clickTarget == press && p.eligibleForClick) Send(press, PointerEventType::Click, e);
      if (GameObject* drag = p.drag.Get(); drag && p.dragging) Send(drag, PointerEventType::EndDrag, e);
      break;
    }
  }
}

// ---- scripted input ----

Button* UISystem::FindButtonByName(std::string_view name) const {
  Scene* scene = engine_.ActiveScene();
  if (!scene) return nullptr;
  for (auto& o : scene->Objects()) {
    GameObject* go = o.get();
    if (go->pendingDestroy || go->GetName() != name || !go->ActiveInHierarchy()) continue;
    if (auto* b = go->GetComponent<Button>(); b && b->enabled()) return b;
  }
  return nullptr;
}

bool UISystem::Click(std::string_view name) {
  GameObject* target = nullptr;
  if (Button* b = FindButtonByName(name)) target = b->gameObject();
  if (!target)
    if (Scene* scene = engine_.ActiveScene())
      for (auto& o : scene->Objects()) {
        GameObject* go = o.get();
        if (go->pendingDestroy || go->GetName() != name || !go->ActiveInHierarchy()) continue;
        if (FindHandler(go, PointerEventType::Down) == go || FindHandler(go, PointerEventType::Click) == go) {
          target = go;
          break;
        }
      }
  if (!target) return false;
  Vec2 pos(0);
  if (auto* rt = target->GetComponent<RectTransform>(); rt && rt->LaidOut()) pos = rt->ScreenCenter();
  queue_.push_back({PointerInput::Down, nextScriptId_--, pos, Ref<GameObject>(target)});
  return true;
}

}  // namespace ty::ui
