// Index of this file (sections are marked "// ---- name ----"):
//   (top)               screen maths; the system's lookup
//   layout              canvases, groups and rectangles laid out each frame
//   overlaps            what the run report says lies over what
//   raycasts            which element is under a point
//   pointer routing     presses, drags and releases to the elements
//   scripted input      buttons pressed by name from scripts

#include "platform/ui/ui_system.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/ui/font.h"

namespace ty::ui {

namespace {

// Builds the 2D transform from the first two columns of the 3D rotation, without their z part, so
// a tilt about x or y shows as foreshortening. The z scale has no effect. With no rotation, p =
// (10, 20) and a scale of (2, 3), the point (1, 1) goes to (12, 23).
glm::mat3 Trs2D(Vec2 p, Quat q, Vec3 s) {
  glm::mat3 r = glm::mat3_cast(q);
  glm::mat3 m(1);
  m[0] = Vec3(Vec2(r[0]) * s.x, 0);
  m[1] = Vec3(Vec2(r[1]) * s.y, 0);
  m[2] = Vec3(p, 1);
  return m;
}

// All four corners are mapped and their extremes taken, because the matrix may rotate the
// rectangle or turn y over, and then no single corner is known to be the least. The result is x,
// y, width, height.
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

// Rectangles that do not meet give a zero width or height, not a negative one, so callers test z
// and w against 0. (0, 0, 10, 10) with (20, 0, 5, 5) gives (20, 0, 0, 5).
Vec4 Intersect(Vec4 a, Vec4 b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.x + a.z, b.x + b.z), y1 = std::min(a.y + a.w, b.y + b.w);
  return Vec4(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
}

bool InRect(Vec4 r, Vec2 p) { return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.z && p.y <= r.y + r.w; }

}  // namespace

UISystem::UISystem(Engine& engine) : engine_(engine) {}
UISystem::~UISystem() = default;

// Adds the system to the engine on the first call; Find below looks without adding and may return
// null.
UISystem& UISystem::Of(Engine& engine) {
  if (auto* s = engine.GetSystem<UISystem>()) return *s;
  return *engine.AddSystem<UISystem>(engine);
}

UISystem* UISystem::Find() {
  Engine* e = Engine::Current();
  return e ? e->GetSystem<UISystem>() : nullptr;
}

// The provider, when set, wins over the stored size. Neither side falls below 1, which keeps the
// divisions by scale and size in the layout away from zero on a minimised window.
Vec2 UISystem::ScreenSize() const {
  Vec2 s = screenSizeProvider ? screenSizeProvider() : screenSize;
  return Vec2(std::max(s.x, 1.f), std::max(s.y, 1.f));
}

// The insets are left, top, right, bottom and the result is x, y, width, height from the top left.
// On a 1000 x 500 screen a left inset of 100 gives (100, 0, 900, 500). Left and right insets of
// 300 each make 600, more than half of 1000, so the insets of both axes are dropped and the whole
// screen is returned.
Vec4 UISystem::LayoutArea() const {
  Vec2 screen = ScreenSize();
  // A NaN, infinite or negative inset counts as 0, so one bad value cannot spread into the layout
  // matrices.
  auto inset = [](float v) { return std::isfinite(v) ? std::max(v, 0.f) : 0.f; };
  float l = inset(safeInsets.x), t = inset(safeInsets.y), r = inset(safeInsets.z), b = inset(safeInsets.w);
  // Insets that leave nothing are ignored rather than squeezing the UI to a sliver.
  if (l + r > screen.x * 0.5f || t + b > screen.y * 0.5f) return Vec4(0, 0, screen);
  return Vec4(l, t, screen.x - l - r, screen.y - t - b);
}

// ---- layout ----

namespace {
// The roles whose on or off state goes into an object's Seen record. Switching a component with
// none of these roles does not by that alone cause a new layout.
constexpr uint32_t kUiRoles = TypeInfo::kRoleRectTransform | TypeInfo::kRoleCanvas | TypeInfo::kRoleCanvasGroup |
                              TypeInfo::kRoleRectMask | TypeInfo::kRoleGridLayout | TypeInfo::kRoleGraphic |
                              TypeInfo::kRoleSelectable | TypeInfo::kRolePointerHandler;

// Looks at the component alone. Whether the object is active is tested by the walks, with
// ActiveInHierarchy, before they go down into a child.
bool On(const Component* c) { return c->Enabled() && !c->IsDestroyed(); }

// The object's rectangle, on or off (as GetComponent<RectTransform> finds it).
RectTransform* RectOf(const GameObject* go) {
  for (auto& c : go->Components())
    if (c->Type().Has(TypeInfo::kRoleRectTransform) && !c->IsDestroyed())
      return static_cast<RectTransform*>(c.get());
  return nullptr;
}

// Gives null for a component that is no pointer handler, so callers test the result before using
// it.
PointerHandler* AsHandler(Component* c) {
  return static_cast<PointerHandler*>(c->Type().AsInterface(TypeInfo::kRolePointerHandler, c));
}
}  // namespace

// Works only inside LayOut, while laying_ is set. The canvas's n-th request gets its n-th group of
// last time, then a freed one, then a new one, so a repeated layout keeps its indices and the
// storage of its quads. It returns an index because groups_ can grow during the walk.
size_t UISystem::NewGroup(int sortOrder) {
  CanvasCache& k = *laying_;
  size_t gi;
  if (layingGroups_ < k.groups.size()) {
    gi = k.groups[layingGroups_];
  } else {
    if (!freeGroups_.empty()) {
      gi = freeGroups_.back();
      freeGroups_.pop_back();
    } else {
      gi = groups_.size();
      groups_.emplace_back();
    }
    k.groups.push_back(gi);
  }
  ++layingGroups_;
  Group& g = groups_[gi];
  g.sortOrder = sortOrder;
  g.entries.clear();
  g.quads.clear();
  return gi;
}

// The record that Unchanged compares: the object, its transform's stamp, the number of components
// and one bit for each UI component that is on. Bits repeat after 32 components, but Unchanged
// gives up above kMost before it compares.
UISystem::Seen UISystem::See(const GameObject* go) {
  Seen s;
  s.object = go;
  s.stamp = go->transform()->ChangeStamp();
  const auto& comps = go->Components();
  s.components = uint32_t(comps.size());
  for (size_t i = 0; i < comps.size(); ++i)
    if (comps[i]->Type().Has(kUiRoles) && On(comps[i].get())) s.uiOn |= 1u << (i & 31);
  return s;
}

// The light pass: what Visit reads, compared with what it read last time, in the same order. The
// widgets' visuals are brought in line on the way, as Visit does.
bool UISystem::Unchanged(const CanvasCache& cache, const GameObject* go, bool interactable, size_t& at) {
  // `at` is the place in cache.seen and must advance just as Visit filled it: the object first,
  // then its active children in order. The walk stops at the first difference; what it had put
  // into redraw_ by then is cut off again by Layout.
  const auto& comps = go->Components();
  // Each component's roles once (0 when off); most objects hold a rectangle and a graphic or two.
  constexpr size_t kMost = 16;
  uint32_t rolesOf[kMost];
  const size_t n = std::min(comps.size(), kMost);
  uint32_t any = 0;
  Seen seen;
  seen.object = go;
  seen.stamp = go->transform()->ChangeStamp();
  seen.components = uint32_t(comps.size());
  const RectTransform* rect = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const Component* c = comps[i].get();
    uint32_t r = c->Type().roles;
    // Taken before the on/off test below, since a rectangle that is switched off still places its
    // object, as in RectOf.
    if (!rect && (r & TypeInfo::kRoleRectTransform) && !c->IsDestroyed())
      rect = static_cast<const RectTransform*>(c);
    if (!(r & kUiRoles) || !On(c)) r = 0;
    rolesOf[i] = r;
    any |= r;
  }
  if (comps.size() > kMost) return false;  // no such UI object: laid out each time, as before
  if (any & TypeInfo::kRoleCanvasGroup)
    for (size_t i = 0; i < n; ++i) {
      if (!(rolesOf[i] & TypeInfo::kRoleCanvasGroup)) continue;
      auto* cg = static_cast<const CanvasGroup*>(comps[i].get());
      // A changed group needs the full layout, because its alpha and its blocking of raycasts are
      // copied into the entries of everything beneath it.
      if (cg->ChangedSinceLayout()) return false;
      // The same rule as in Visit, worked out before the widgets are refreshed; a different value
      // here would give them another state than the full layout does.
      interactable = cg->ignoreParentGroups ? cg->interactable : interactable && cg->interactable;
    }
  if (any & TypeInfo::kRoleSelectable)
    for (size_t i = 0; i < n; ++i)
      if (rolesOf[i] & TypeInfo::kRoleSelectable) static_cast<Selectable*>(comps[i].get())->Refresh(interactable);
  // After the widgets' refresh, which may switch a graphic of theirs.
  if (any & (TypeInfo::kRoleSelectable)) {
    // The flags gathered above were read before Refresh, so the record is taken afresh. Visit also
    // records after refreshing, and the two must agree or the canvas would be laid out every
    // frame.
    seen = See(go);
  } else {
    // i stays below kMost (16), so the shift is in range and sets the same bit as See does.
    for (size_t i = 0; i < n; ++i)
      if (rolesOf[i]) seen.uiOn |= 1u << i;
  }
  // The record holds the object itself, so a child added, removed, moved or switched off shows up
  // as a mismatch at its place in the list.
  if (at >= cache.seen.size() || !(cache.seen[at] == seen)) return false;
  ++at;
  if (rect && rect->ChangedSinceLayout()) return false;
  if (any & (TypeInfo::kRoleCanvas | TypeInfo::kRoleGridLayout | TypeInfo::kRoleGraphic))
    for (size_t i = 0; i < n; ++i) {
      const uint32_t r = rolesOf[i];
      const Component* c = comps[i].get();
      // A graphic that only draws differently (a text, a colour, a fill) keeps the layout: drawn again
      // on its own, in place.
      if ((r & TypeInfo::kRoleGraphic) && static_cast<const Graphic*>(c)->ChangedSinceDrawn()) {
        // The search through the canvas's entries runs only for a graphic that has changed. The
        // indices stored here stay good until Redraw, since the groups of a canvas found unchanged
        // are not touched in between.
        bool found = false;
        for (size_t gi : cache.groups)
          for (size_t ei = 0; ei < groups_[gi].entries.size() && !found; ++ei)
            if (groups_[gi].entries[ei].graphic.Get() == c) {
              redraw_.push_back({gi, ei});
              found = true;
            }
        // A changed graphic without an entry has nothing to be redrawn in place, so the canvas is
        // laid out whole.
        if (!found) return false;
      }
      if ((r & TypeInfo::kRoleCanvas) && static_cast<const Canvas*>(c)->ChangedSinceLayout()) return false;
      if ((r & TypeInfo::kRoleGridLayout) && static_cast<const GridLayoutGroup*>(c)->ChangedSinceLayout())
        return false;
    }
  for (Transform* ct : go->transform()->Children()) {
    const GameObject* child = ct->gameObject();
    if (child->ActiveInHierarchy() && !Unchanged(cache, child, interactable, at)) return false;
  }
  return true;
}

// Brings each root canvas of the active scene up to date, either by the light pass or by a full
// layout, then sorts the groups into drawing order. Returns true when the draw list has to be put
// together again; graphics that merely look different are left in redraw_ instead. Without a scene
// there are no roots, and the caches still held are released.
bool UISystem::Layout() {
  redraw_.clear();
  Scene* scene = engine_.ActiveScene();
  std::vector<Canvas*>& roots = roots_;
  roots.clear();
  if (scene)
    for (Canvas* c : Canvas::AllEnabled())
      if (c->gameObject() && c->gameObject()->GetScene() == scene && c->IsActiveAndEnabled() && c->IsRootCanvas())
        roots.push_back(c);
  const Vec4 area = LayoutArea();
  // Kept for Visit, which hands it to nested canvases.
  layoutCentre_ = Vec2(area.x + area.z * 0.5f, area.y + area.w * 0.5f);
  const GlyphAtlas& atlas = GlyphAtlas::Get();
  bool changed = false;
  // Marks each cache as unclaimed; one still unclaimed after the loop over the roots belongs to a
  // canvas that is gone or off, and is released.
  for (CanvasCache& k : caches_) k.live = false;
  drawOrder_.clear();
  for (size_t r = 0; r < roots.size(); ++r) {
    Canvas* c = roots[r];
    size_t ki = caches_.size();
    // Address and enable order must both match, so a canvas that lands at the address of an
    // earlier one with another order does not inherit its cache.
    for (size_t i = 0; i < caches_.size(); ++i)
      if (caches_[i].valid && caches_[i].canvas == c && caches_[i].enableOrder == c->EnableOrder()) {
        ki = i;
        break;
      }
    if (ki == caches_.size())
      for (size_t i = 0; i < caches_.size(); ++i)
        if (!caches_[i].valid) {
          ki = i;
          break;
        }
    if (ki == caches_.size()) caches_.emplace_back();
    CanvasCache& cache = caches_[ki];
    cache.live = true;
    size_t at = 0;
    // Remembers where this canvas's redraws begin, so that a light pass that fails halfway can be
    // undone without losing those of the canvases before it.
    const size_t stale = redraw_.size();
    // The last test catches objects missing from the end. With A, B, C recorded and B switched
    // off, C is compared with B and fails; with C switched off, A and B match but `at` ends at 2
    // of 3. The atlas size counts because the texture coordinates in the stored quads depend on
    // it.
    bool same = cache.valid && cache.area == area && cache.atlasWidth == atlas.Width() &&
                cache.atlasHeight == atlas.Height() && Unchanged(cache, c->gameObject(), true, at) &&
                at == cache.seen.size();
    if (!same) {
      redraw_.resize(stale);  // drawn whole anyway
      LayOut(cache, c, area);
      changed = true;
    }
    for (size_t n = 0; n < cache.groups.size(); ++n) {
      // The root's place goes in the upper 32 bits and the group's place within its canvas in the
      // lower, so it settles ties of sortOrder. Root 0 and root 1 with sortOrder 0 and a nested
      // canvas of root 0 with sortOrder 5 draw as root 0, root 1, nested.
      groups_[cache.groups[n]].order = (uint64_t(r) << 32) | n;
      drawOrder_.push_back(cache.groups[n]);
    }
  }
  roots.clear();
  for (CanvasCache& k : caches_)
    if (k.valid && !k.live) {
      Release(k);
      changed = true;
    }
  // Room for every graphic to be drawn again on its own, made while laying out: a frame that only
  // redraws (a burst of callouts changing their texts at once) allocates nothing.
  if (changed) {
    size_t entries = 0;
    for (const Group& g : groups_) entries += g.entries.size();
    redraw_.reserve(entries);
  }
  // `order` is unique, so this is the stable order without a stable sort's buffer.
  std::sort(drawOrder_.begin(), drawOrder_.end(), [this](size_t a, size_t b) {
    // A lower sortOrder draws first and so lies beneath. Nested canvases with their own sorting
    // compete here with the groups of all roots, not just with those of their parent.
    if (groups_[a].sortOrder != groups_[b].sortOrder) return groups_[a].sortOrder < groups_[b].sortOrder;
    return groups_[a].order < groups_[b].order;
  });
  // The order can change with no canvas laid out again, as when two unchanged roots swap places,
  // and the draw list must be rebuilt for that too.
  return changed || drawOrder_ != lastOrder_;
}

// Lays the canvas out from nothing. Canvas space has its origin in the centre and y up. An area of
// 1920 x 1080 at scale 2 gives 960 x 540 units, so the rectangle starts at (-480, -270).
void UISystem::LayOut(CanvasCache& cache, Canvas* c, Vec4 area) {
  laying_ = &cache;
  layingGroups_ = 0;
  cache.seen.clear();
  const Vec2 areaSize(area.z, area.w), centre = Vec2(area.x, area.y) + areaSize * 0.5f;
  // The lower bound on scaleFactor keeps the division below from going by zero or by a negative
  // number.
  float s = c->scaleWithScreenSize ? Canvas::ComputeScale(areaSize, c->referenceResolution, c->matchWidthOrHeight)
                                   : std::max(c->scaleFactor, 1e-3f);
  Vec2 size = areaSize / s;
  Rect r{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
  glm::mat3 m(1);
  m[0] = Vec3(s, 0, 0);
  // The minus turns y over, from up in the canvas to down on the screen. With scale 2 and the
  // centre at y = 540, the top edge at 270 units comes to 540 - 2 * 270 = 0.
  m[1] = Vec3(0, -s, 0);
  m[2] = Vec3(centre, 1);
  c->SetLayoutResult(s, size, centre);
  if (RectTransform* rt = RectOf(c->gameObject())) rt->SetLayoutResult(r, m, s);
  VisitState st;
  st.scale = s;
  // The canvas's own group is requested before any nested one, so it is the first in cache.groups
  // and lies lowest among equal sort orders.
  Visit(c->gameObject(), r, m, st, NewGroup(c->sortOrder));
  // Nested canvases that sort on their own and are gone give their groups back.
  while (cache.groups.size() > layingGroups_) {
    Group& g = groups_[cache.groups.back()];
    g.entries.clear();
    g.quads.clear();
    freeGroups_.push_back(cache.groups.back());
    cache.groups.pop_back();
  }
  cache.canvas = c;
  cache.enableOrder = c->EnableOrder();
  cache.area = area;
  cache.valid = true;
  // Makes BuildDrawList draw every group of this canvas; until then the entries have no quads.
  cache.drawn = false;
  laying_ = nullptr;
  ++canvasLayouts_;
}

// The groups are emptied and put on the free list, not erased from groups_, because other canvases
// refer to theirs by index and erasing would shift them.
void UISystem::Release(CanvasCache& cache) {
  for (size_t gi : cache.groups) {
    groups_[gi].entries.clear();
    groups_[gi].quads.clear();
    freeGroups_.push_back(gi);
  }
  cache.groups.clear();
  cache.seen.clear();
  cache.canvas = nullptr;
  cache.valid = cache.drawn = false;
}

// Goes through the tree parent first, so children come later in the group and draw above their
// parent. st is a copy: what this object changes in it reaches its descendants but not its
// siblings. rect is in the object's own space and toScreen leads from there to window pixels.
void UISystem::Visit(GameObject* go, const Rect& rect, const glm::mat3& toScreen, VisitState st, size_t group) {
  const auto& comps = go->Components();
  // Canvas groups first: they apply to this object's own graphics too.
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (!c->Type().Has(TypeInfo::kRoleCanvasGroup) || !On(c)) continue;
    auto* cg = static_cast<CanvasGroup*>(c);
    if (cg->ignoreParentGroups) {
      // A group that ignores its parents replaces the inherited values where others combine with
      // them. Under a parent alpha of 0.5, a group of 0.5 gives 0.25, or 0.5 when it ignores
      // parents.
      st.alpha = Clamp01(cg->alpha);
      st.blocks = cg->blocksRaycasts;
      st.interactable = cg->interactable;
    } else {
      st.alpha *= Clamp01(cg->alpha);
      st.blocks = st.blocks && cg->blocksRaycasts;
      st.interactable = st.interactable && cg->interactable;
    }
    cg->NoteLaidOut();
  }
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    // Comes before See, because Refresh may switch a graphic on or off, and before the graphics
    // are collected, so that they are taken in their new state.
    if (c->Type().Has(TypeInfo::kRoleSelectable) && On(c)) static_cast<Selectable*>(c)->Refresh(st.interactable);
  }
  laying_->seen.push_back(See(go));
  bool mask = false;
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    uint32_t roles = c->Type().roles;
    if (!(roles & (TypeInfo::kRoleGraphic | TypeInfo::kRoleGridLayout | TypeInfo::kRoleRectMask)) || !On(c)) continue;
    if (roles & TypeInfo::kRoleGraphic) {
      // The entry holds all that drawing and raycasting need, so both can work later without
      // walking the tree again.
      Entry e;
      e.graphic = static_cast<Graphic*>(c);
      e.toScreen = toScreen;
      e.rect = rect;
      e.alpha = st.alpha;
      e.blocks = st.blocks;
      e.clip = st.clip;
      e.clipRect = st.clipRect;
      e.canvasScale = st.scale;
      groups_[group].entries.push_back(std::move(e));
    } else if (roles & TypeInfo::kRoleGridLayout) {
      // Must run before the loop over the children below, which reads their placement.
      static_cast<GridLayoutGroup*>(c)->LayoutChildren(rect);
    } else {
      mask = true;
    }
  }
  if (mask) {
    Vec4 b = ScreenBounds(toScreen, rect);
    // Applied after this object's own entries were made, so a mask cuts its descendants and not
    // its own graphics. Nested masks narrow each other. The clip is an upright box, so a rotated
    // mask cuts by its bounds.
    st.clipRect = st.clip ? Intersect(st.clipRect, b) : b;
    st.clip = true;
  }
  // In place: laying out never adds or removes children.
  const std::vector<Transform*>& children = go->transform()->Children();
  for (size_t ci = 0; ci < children.size(); ++ci) {
    Transform* ct = children[ci];
    GameObject* cg = ct->gameObject();
    if (!cg->ActiveInHierarchy()) continue;
    RectTransform* crt = RectOf(cg);
    Vec2 localPos;
    Rect crect;
    if (crt) {
      localPos = crt->Place(rect);
      crect = crt->GetRect();
    } else {
      localPos = Vec2(ct->LocalPosition());  // a plain transform: a point, no area
    }
    // Chained on the parent's matrix, so a position, rotation or scale higher up carries through
    // to everything below.
    glm::mat3 m = toScreen * Trs2D(localPos, ct->LocalRotation(), ct->LocalScale());
    if (crt) crt->SetLayoutResult(crect, m, st.scale);
    size_t g = group;
    for (auto& comp : cg->Components())
      if (comp->Type().Has(TypeInfo::kRoleCanvas) && On(comp.get())) {
        auto* canvas = static_cast<Canvas*>(comp.get());
        // A nested canvas takes over the scale in force; its own scale settings are not consulted
        // here.
        canvas->SetLayoutResult(st.scale, crect.Size(), layoutCentre_);
        // With overrideSorting the canvas and all below it go to a group of their own. Otherwise
        // they stay in the parent's group and draw in tree order.
        if (canvas->overrideSorting) g = NewGroup(canvas->sortOrder);
      }
    Visit(cg, crect, m, st, g);
  }
}

// The entry refers to its graphic weakly: if that was destroyed since the layout, nothing is added
// to `out`. stepTint moves a colour fade on by one frame, so it may be true for no more than one
// drawing of a graphic in a frame.
void UISystem::DrawEntry(Entry& e, std::vector<UIQuad>& out, bool stepTint) {
  Graphic* gr = e.graphic.Get();
  if (!gr) return;
  if (stepTint) gr->StepTint(engine_.clock.unscaledDeltaTime);
  DrawContext ctx;
  ctx.toScreen = e.toScreen;
  ctx.rect = e.rect;
  ctx.canvasScale = e.canvasScale;
  ctx.alpha = e.alpha;
  ctx.clip = e.clip;
  ctx.clipRect = e.clipRect;
  ctx.out = &out;
  gr->Populate(ctx);
  gr->NoteDrawn();
}

// Notes for each entry its half-open range of quads within the group. Redraw relies on these
// ranges lying one after another in entry order.
void UISystem::DrawGroup(Group& g, bool stepTints) {
  g.quads.clear();
  for (Entry& e : g.entries) {
    e.localBegin = g.quads.size();
    DrawEntry(e, g.quads, stepTints);
    e.localEnd = g.quads.size();
  }
}

// Draws the graphics that Layout found changed, each into a scratch list first, so that the number
// of quads can be compared with the old range. Sets `changed` when the draw list can no longer be
// patched and must be rebuilt.
void UISystem::Redraw(bool& changed) {
  for (const Stale& s : redraw_) {
    Group& g = groups_[s.group];
    Entry& e = g.entries[s.entry];
    redrawn_.clear();
    DrawEntry(e, redrawn_, true);
    if (redrawn_.size() == e.localEnd - e.localBegin) {
      // As many quads as before: over the old ones, in the group and in the draw list as it stands.
      std::copy(redrawn_.begin(), redrawn_.end(), g.quads.begin() + std::ptrdiff_t(e.localBegin));
      // The positions in the draw list date from the last rebuild and hold only while nothing has
      // changed. Once a rebuild is due, the copy in the group is enough.
      if (!changed && e.quadEnd <= drawList_.quads.size())
        std::copy(redrawn_.begin(), redrawn_.end(), drawList_.quads.begin() + std::ptrdiff_t(e.quadBegin));
      else changed = true;
    } else {
      // More or fewer (a longer number): the rest of its group moves up or down.
      g.quads.erase(g.quads.begin() + std::ptrdiff_t(e.localBegin), g.quads.begin() + std::ptrdiff_t(e.localEnd));
      g.quads.insert(g.quads.begin() + std::ptrdiff_t(e.localBegin), redrawn_.begin(), redrawn_.end());
      const size_t end = e.localBegin + redrawn_.size();
      // Signed, because the range may shrink. If entry 10..14 comes back with 6 quads, end is 16
      // and shift is 2, and the later entry 14..20 becomes 16..22.
      const std::ptrdiff_t shift = std::ptrdiff_t(end) - std::ptrdiff_t(e.localEnd);
      e.localEnd = end;
      for (size_t k = s.entry + 1; k < g.entries.size(); ++k) {
        g.entries[k].localBegin = size_t(std::ptrdiff_t(g.entries[k].localBegin) + shift);
        g.entries[k].localEnd = size_t(std::ptrdiff_t(g.entries[k].localEnd) + shift);
      }
      changed = true;
    }
  }
  // Tells users of the list that it was patched in place. When `changed` is set, BuildDrawList
  // raises the version itself, so one frame raises it once.
  if (!redraw_.empty() && !changed) ++drawList_.version;
}

// Draws the canvases laid out this frame, then the single stale graphics, and joins the groups
// into one list if anything more than a patch happened. `changed` comes from Layout.
void UISystem::BuildDrawList(bool changed) {
  const GlyphAtlas& atlas = GlyphAtlas::Get();
  const int atlasWidth = atlas.Width(), atlasHeight = atlas.Height();
  for (CanvasCache& k : caches_) {
    if (!k.live || k.drawn) continue;
    for (size_t gi : k.groups) DrawGroup(groups_[gi], true);
    k.drawn = true;
    changed = true;
  }
  Redraw(changed);
  // A glyph atlas that grew while drawing moved the texture coordinates of every glyph drawn before:
  // every canvas once more.
  if (atlas.Width() != atlasWidth || atlas.Height() != atlasHeight) {
    // The fades have already moved on in the first drawing, hence false. DrawGroup clears the
    // group's quads first, so nothing is doubled.
    for (CanvasCache& k : caches_)
      if (k.live)
        for (size_t gi : k.groups) DrawGroup(groups_[gi], false);
    changed = true;
  }
  // Stored after the drawing, so that growth handled just now does not make Layout throw every
  // canvas away in the next frame.
  for (CanvasCache& k : caches_) {
    k.atlasWidth = atlas.Width();
    k.atlasHeight = atlas.Height();
  }
  // Nothing moved: the list is as it was, or Redraw has patched it and raised its version.
  if (!changed) return;
  drawList_.Clear();
  drawList_.screenSize = ScreenSize();
  for (size_t gi : drawOrder_) {
    Group& g = groups_[gi];
    size_t base = drawList_.quads.size();
    drawList_.quads.insert(drawList_.quads.end(), g.quads.begin(), g.quads.end());
    for (Entry& e : g.entries) {
      // Turns the ranges within the group into ranges in the whole list, which Redraw, the report
      // and the overlap checks use.
      e.quadBegin = base + e.localBegin;
      e.quadEnd = base + e.localEnd;
    }
  }
  ++drawList_.version;
  lastOrder_ = drawOrder_;
}

// The list is finished before the listeners see it. They are called every frame, changed or not;
// the version tells them whether there is something new.
void UISystem::AfterLate() {
  bool changed = Layout();
  BuildDrawList(changed);
  // By index in the deque: one added meanwhile runs too, and none moves.
  for (size_t i = 0; i < drawListeners.size(); ++i)
    if (drawListeners[i]) drawListeners[i](drawList_);
}

// Pointers still held are forgotten without an Up or EndDrag, unlike in CancelPointers. The caches
// and the drawing order hold indices into groups_, so they have to be emptied together with it.
void UISystem::OnSceneUnloading(Scene&) {
  pointers_.clear();
  queue_.clear();
  releaseNext_.clear();
  groups_.clear();
  freeGroups_.clear();
  caches_.clear();
  drawOrder_.clear();
  lastOrder_.clear();
  drawList_.Clear();
  ++drawList_.version;
}

void UISystem::Report(nlohmann::json& out) {
  size_t entries = 0;
  for (size_t gi : drawOrder_) entries += groups_[gi].entries.size();
  // Merged into: the game adds its own findings to "ui".
  nlohmann::json& ui = out["ui"];
  // Counts groups: a root with one nested canvas that sorts on its own makes 2.
  ui["canvases"] = drawOrder_.size();
  ui["graphics"] = entries;
  ui["quads"] = drawList_.quads.size();
  // "covered": the controls a press at their centre would not reach on the last layout, each by its
  // object's name to the name of the object drawn above it that takes the press. A HUD wants none.
  // "controls": where each control a press can reach lies, [x, y, width, height] in window pixels
  // (the first of a name), for a driver that touches them and for checks that they fit the screen.
  nlohmann::json covered = nlohmann::json::object();
  nlohmann::json controls = nlohmann::json::object();
  for (size_t gi : drawOrder_)
    for (const Entry& e : groups_[gi].entries) {
      Graphic* gr = e.graphic.Get();
      if (!gr || !gr->raycastTarget || !e.blocks || !gr->IsActiveAndEnabled() || e.alpha <= 0) continue;
      GameObject* go = gr->gameObject();
      // Keeps objects that take the press themselves. A label inside a button resolves to the
      // button and is passed over, as the button has an entry of its own.
      if (FindHandler(go, PointerEventType::Down) != go && FindHandler(go, PointerEventType::Click) != go) continue;
      if (!controls.contains(go->Name())) {
        Vec2 lo(e.toScreen * Vec3(e.rect.Min(), 1)), hi = lo;
        for (Vec2 corner : {Vec2(e.rect.x + e.rect.width, e.rect.y), Vec2(e.rect.x, e.rect.y + e.rect.height),
                            e.rect.Max()}) {
          Vec2 p(e.toScreen * Vec3(corner, 1));
          lo = glm::min(lo, p);
          hi = glm::max(hi, p);
        }
        controls[go->Name()] = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
      }
      Vec2 centre(e.toScreen * Vec3(e.rect.Center(), 1));
      GameObject* hit = HitObject(centre);
      // A hit on a child whose press ends up at this control, such as its label, does not count as
      // covered. Neither does a centre where nothing is hit.
      if (hit && hit != go && FindHandler(hit, PointerEventType::Down) != go &&
          FindHandler(hit, PointerEventType::Click) != go)
        covered[go->Name()] = hit->Name();
    }
  ui["covered"] = covered;
  ui["controls"] = controls;
  const Vec4 area = LayoutArea();
  ui["area"] = {area.x, area.y, area.z, area.w};
  std::vector<std::pair<GameObject*, GameObject*>> pairs;
  FindOverlaps(pairs);
  nlohmann::json overlaps = nlohmann::json::array();
  for (auto& [below, above] : pairs) overlaps.push_back({below->Name(), above->Name()});
  ui["overlaps"] = overlaps;
  // "lines": each shown text laid out on more than one line, by its object's name, line by line.
  nlohmann::json lines = nlohmann::json::object();
  for (size_t gi : drawOrder_)
    for (const Entry& e : groups_[gi].entries) {
      // A text with an empty range of quads drew nothing and is left out.
      auto* text = Cast<Text>(e.graphic.Get());
      if (!text || e.quadBegin == e.quadEnd || !text->IsActiveAndEnabled()) continue;
      const TextLayout& layout = text->Layout();
      if (layout.lines.size() < 2) continue;
      nlohmann::json list = nlohmann::json::array();
      for (const TextLine& line : layout.lines) {
        std::string s;
        for (int k = line.first; k < line.first + line.count; ++k) {
          const LaidGlyph& g = layout.glyphs[size_t(k)];
          // A sprite has no code point (0), so it is written back as its tag.
          if (g.sprite) s += "<sprite=\"" + g.sprite->name + "\">";
          else AppendUtf8(s, g.codepoint);
        }
        list.push_back(s);
      }
      lines[text->gameObject()->Name()] = list;
    }
  ui["lines"] = lines;
}

// ---- overlaps ----

void UISystem::CollectDrawn(std::vector<Drawn>& out) const {
  // Lists the visible graphics from bottom to top, each with the bounds of its quads after
  // clipping and cutting to the screen. It reads the last draw list, so it describes the last
  // frame built, not changes made since.
  out.clear();
  Vec2 screen = drawList_.screenSize;
  const Vec4 screenRect(0, 0, screen.x, screen.y);
  // Goes up at each graphic that fills the screen. With a HUD, a dimming sheet and a dialog, the
  // HUD is layer 0 and the dialog layer 1, so FindOverlaps does not compare them.
  int layer = 0;
  const Vec4 area = LayoutArea();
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
          // The upright box around a quad turned about its centre. A quad of 100 x 20 turned by 90
          // degrees has a half size of (10, 50), so its box is 20 x 100 around the same centre.
          float a = quad.rotation * kDeg2Rad, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
          Vec2 half(0.5f * (quad.size.x * c + quad.size.y * s), 0.5f * (quad.size.x * s + quad.size.y * c));
          r = Vec4(quad.position + quad.size * 0.5f - half, half * 2.f);
        }
        if (quad.clip) r = Intersect(r, quad.clipRect);
        r = Intersect(r, screenRect);
        if (r.z <= 0 || r.w <= 0) continue;
        Vec2 rlo(r.x, r.y), rhi(r.x + r.z, r.y + r.w);
        // The first visible quad sets the bounds; merging it with the initial zeros would stretch
        // them to the screen's corner.
        lo = any ? glm::min(lo, rlo) : rlo;
        hi = any ? glm::max(hi, rhi) : rhi;
        any = true;
      }
      if (!any) continue;
      // The whole screen (the part the UI is laid out in): a screen's dimming, which lies over
      // everything by design.
      if (lo.x <= area.x + 0.5f && lo.y <= area.y + 0.5f && hi.x >= area.x + area.z - 0.5f &&
          hi.y >= area.y + area.w - 0.5f) {
        ++layer;
        continue;
      }
      GameObject* go = g->gameObject();
      // Parts are credited to the control they belong to, so a button's image and label count as
      // one element. Without such a control the graphic's own object stands for itself.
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
// Also true when both are the same object, as the walk starts at `inner` itself. That keeps the
// parts of one element from being reported against each other.
bool Holds(GameObject* outer, GameObject* inner) {
  for (Transform* t = inner->transform(); t; t = t->Parent())
    if (t->gameObject() == outer) return true;
  return false;
}
}  // namespace

// The drawn list runs from bottom to top, so the earlier of two is the one beneath. A backdrop may
// be covered, but one that lies over something else is still reported.
void UISystem::FindOverlaps(std::vector<std::pair<GameObject*, GameObject*>>& out) const {
  out.clear();
  std::vector<Drawn> drawn;
  CollectDrawn(drawn);
  for (size_t i = 0; i < drawn.size(); ++i)
    for (size_t j = i + 1; j < drawn.size(); ++j) {
      const Drawn &lower = drawn[i], &upper = drawn[j];
      if (lower.backdrop || lower.layer != upper.layer || !Crosses(lower.bounds, upper.bounds)) continue;
      if (Holds(lower.element, upper.element) || Holds(upper.element, lower.element)) continue;
      // Compared by name, so many rows built alike give one pair and not one for each row.
      bool seen = false;
      for (auto& [a, b] : out)
        seen = seen || (a->Name() == lower.element->Name() && b->Name() == upper.element->Name());
      if (!seen) out.emplace_back(lower.element, upper.element);
    }
}

// Searches from the top down. Graphics that fill the screen are not in the list, so a dimming
// sheet is not returned; null means that nothing else lies there.
GameObject* UISystem::TopElementOver(Vec4 rect) const {
  std::vector<Drawn> drawn;
  CollectDrawn(drawn);
  for (auto d = drawn.rbegin(); d != drawn.rend(); ++d)
    if (Crosses(d->bounds, rect)) return d->element;
  return nullptr;
}

// Collects the window areas that the UI takes up. `except` leaves out one object and everything
// below it, so a caller can ask about the space around its own element.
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
        // A control that lets its press through to the game does not occupy its area, whatever it
        // draws.
        if (taker && passes) continue;
        if (taker) {
          // A control takes up its whole rectangle, cut to the screen and its mask, even where it
          // draws nothing, because a press there still goes to it.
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
      // A graphic that fills the screen would leave no free space at all, so it is left out.
      if (!any || (lo.x <= 0.5f && lo.y <= 0.5f && hi.x >= screen.x - 0.5f && hi.y >= screen.y - 0.5f)) continue;
      out.push_back(Vec4(lo, hi - lo));
    }
}

// ---- raycasts ----

Graphic* UISystem::Raycast(Vec2 p) const {
  // Goes from the last drawn to the first, so the first match is the topmost. The entries are
  // those of the last layout, and p is in window pixels.
  for (auto gi = drawOrder_.rbegin(); gi != drawOrder_.rend(); ++gi) {
    const Group& g = groups_[*gi];
    for (auto e = g.entries.rbegin(); e != g.entries.rend(); ++e) {
      Graphic* gr = e->graphic.Get();
      if (!gr || !gr->raycastTarget || !e->blocks || !gr->IsActiveAndEnabled()) continue;
      if (e->clip && !InRect(e->clipRect, p)) continue;
      // An object scaled to zero has a matrix without an inverse, and no area to hit either.
      if (std::abs(glm::determinant(e->toScreen)) < 1e-12f) continue;
      // The point is taken into the object's space, so a rotated rectangle is hit by its real
      // shape and not by its bounds. At scale 2 around (960, 540), the point (980, 520) becomes
      // (10, 10).
      Vec2 local(glm::inverse(e->toScreen) * Vec3(p, 1));
      if (e->rect.Contains(local)) return gr;
    }
  }
  return nullptr;
}

// True where no UI is hit, or where the element that takes the press also passes it on. What
// handles clicks or drags but not Down keeps the press from the game.
bool UISystem::PressReachesGame(Vec2 p) const {
  GameObject* hit = HitObject(p);
  if (!hit) return true;
  GameObject* taker = FindHandler(hit, PointerEventType::Down);
  if (!taker) return false;  // a panel's backdrop
  for (auto& c : taker->Components())
    if (auto* h = AsHandler(c.get()); h && c->IsActiveAndEnabled() && h->PassesPressToGame()) return true;
  return false;
}

GameObject* UISystem::HitObject(Vec2 p) const {
  Graphic* g = Raycast(p);
  return g ? g->gameObject() : nullptr;
}

// ---- pointer routing ----

GameObject* UISystem::FindHandler(GameObject* go, PointerEventType type) {
  // Starts at the object and climbs to the nearest one with an active component that handles this
  // event, so a press on a label finds its button. A null object is allowed, so a raycast that
  // missed can be passed straight in.
  if (!go) return nullptr;
  for (Transform* t = go->transform(); t; t = t->Parent())
    for (auto& c : t->gameObject()->Components()) {
      auto* h = AsHandler(c.get());
      if (h && !c->IsDestroyed() && c->IsActiveAndEnabled() && h->HandlesPointer(type))
        return t->gameObject();
    }
  return nullptr;
}

void UISystem::Send(GameObject* go, PointerEventType type, const PointerEvent& e) {
  if (!go) return;
  // The targets are held as weak references, because a handler may destroy components or add some,
  // which would upset a walk over the object's own list. Each is checked again just before its
  // call.
  std::vector<Ref<Component>> targets;
  for (auto& c : go->Components())
    if (AsHandler(c.get())) targets.emplace_back(c.get());
  for (auto& r : targets) {
    Component* c = r.Get();
    if (!c || c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
    auto* h = AsHandler(c);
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

// Input waits in the queue until BeginFrame, so handlers run at one point of the frame and in the
// order the events came.
void UISystem::PointerDown(int id, Vec2 position) { queue_.push_back({PointerInput::Down, id, position, {}}); }
void UISystem::PointerMove(int id, Vec2 position) { queue_.push_back({PointerInput::Move, id, position, {}}); }
void UISystem::PointerUp(int id, Vec2 position) { queue_.push_back({PointerInput::Up, id, position, {}}); }

// Knows the presses already delivered; one still in the queue does not count until BeginFrame.
bool UISystem::IsPointerPressingUI(int id) const {
  auto it = pointers_.find(id);
  return it != pointers_.end() && (it->second.press || it->second.drag);
}

// Ends each held press with Up, and EndDrag if it was dragging, but no Click. The table is emptied
// first, so a handler that asks about or cancels pointers finds none held. Events still in the
// queue are left there.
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
  // Emptied before delivery, because a scripted Down adds its release to this list. A scripted
  // click thus goes down in one frame and up in the next.
  releaseNext_.clear();
  for (auto& in : ups) Deliver(in);
  auto events = std::move(queue_);
  // Events that a handler queues during delivery wait for the next frame, so the loop below has an
  // end.
  queue_.clear();
  for (auto& in : events) Deliver(in);
}

void UISystem::Deliver(const PointerInput& in) {
  switch (in.kind) {
    case PointerInput::Down: {
      // A second Down of a pointer already held first releases the old press where it last was, so
      // each Down is matched by an Up.
      if (auto it = pointers_.find(in.id); it != pointers_.end())
        Deliver({PointerInput::Up, in.id, it->second.last, {}});
      // Tells a target that was set from none at all, even if its object has died since. A
      // scripted press whose target is gone is dropped; it does not fall back to whatever lies at
      // the position.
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
      // Stored before Down is sent, so a handler that cancels the pointers reaches this one too. A
      // press that hit nothing is stored as well, with nobody to notify.
      pointers_[in.id] = p;
      if (scripted) releaseNext_.push_back({PointerInput::Up, in.id, in.position, in.target});
      if (press) Send(press, PointerEventType::Down, MakeEvent(in.id, p, in.position, Vec2(0)));
      break;
    }
    case PointerInput::Move: {
      auto it = pointers_.find(in.id);
      if (it == pointers_.end()) return;
      // A copy, because the handlers called below may change pointers_ and leave the iterator
      // dangling.
      PointerState p = it->second;
      Vec2 delta = in.position - p.last;
      p.last = in.position;
      it->second = p;
      GameObject* drag = p.drag.Get();
      if (drag && !p.dragging) {
        bool threshold = false;
        // One drag component that asks for the threshold is enough to apply it to the whole
        // object.
        for (auto& c : drag->Components())
          if (auto* h = AsHandler(c.get()); h && h->HandlesPointer(PointerEventType::Drag))
            threshold = threshold || h->UsesDragThreshold();
        // Measured from the press, not from the last move, so slow movement adds up. With a
        // dragThreshold of 10, going from (100, 100) to (106, 108) is a distance of 10 and starts
        // the drag. Without the threshold any movement does.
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
          // Written back only if the pointer is still there; a handler may have cancelled it, and
          // storing it again would bring the press back.
          if (auto again = pointers_.find(in.id); again != pointers_.end()) again->second = p;
        }
      }
      // The move that starts a drag also sends Drag, right after BeginDrag and with the same
      // delta, so no movement is lost.
      if (p.dragging && drag && delta != Vec2(0))
        Send(drag, PointerEventType::Drag, MakeEvent(in.id, p, in.position, delta));
      break;
    }
    case PointerInput::Up: {
      auto it = pointers_.find(in.id);
      if (it == pointers_.end()) return;
      // A release somewhere new is first delivered as a move, so that the drag reaches its final
      // position. The pointer is then looked up again, as a handler may have removed it.
      if (in.position != it->second.last) {
        Deliver({PointerInput::Move, in.id, in.position, {}});
        it = pointers_.find(in.id);
        if (it == pointers_.end()) return;
      }
      PointerState p = it->second;
      // Removed before the handlers run, so to them the pointer is already released. The order is
      // Up, then Click, then EndDrag.
      pointers_.erase(it);
      PointerEvent e = MakeEvent(in.id, p, in.position, Vec2(0));
      GameObject* press = p.press.Get();
      if (press) Send(press, PointerEventType::Up, e);
      // A scripted release uses the object that was pressed, so it does not matter what lies on
      // top of it or whether it moved.
      GameObject* over = p.scripted ? p.raw.Get() : HitObject(in.position);
      GameObject* clickTarget = FindHandler(over, PointerEventType::Click);
      // The release must resolve to the same object as the press, so sliding off a button cancels
      // the click. The reference is read again because the Up handler may have destroyed the
      // object.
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
    // Inactive objects and those about to be destroyed are passed over, so an active button of the
    // same name later in the scene can still be found.
    if (go->PendingDestroy() || go->Name() != name || !go->ActiveInHierarchy()) continue;
    if (auto* b = go->GetComponent<Button>(); b && b->Enabled()) return b;
  }
  return nullptr;
}

// Looks for a button of that name first, then for any active object that takes presses or clicks
// itself. True means that the press is queued; the click comes with the release, a frame after the
// press.
bool UISystem::Click(std::string_view name) {
  GameObject* target = nullptr;
  if (Button* b = FindButtonByName(name)) target = b->gameObject();
  if (!target)
    if (Scene* scene = engine_.ActiveScene())
      for (auto& o : scene->Objects()) {
        GameObject* go = o.get();
        if (go->PendingDestroy() || go->Name() != name || !go->ActiveInHierarchy()) continue;
        if (FindHandler(go, PointerEventType::Down) == go || FindHandler(go, PointerEventType::Click) == go) {
          target = go;
          break;
        }
      }
  if (!target) return false;
  // Stays (0, 0) for a target that has not been laid out. The press still arrives, since it goes
  // by the target and not by the position.
  Vec2 pos(0);
  if (auto* rt = target->GetComponent<RectTransform>(); rt && rt->LaidOut()) pos = rt->ScreenCenter();
  // Each scripted click gets its own id by counting down, so two of them in one frame do not end
  // each other's press.
  queue_.push_back({PointerInput::Down, nextScriptId_--, pos, Ref<GameObject>(target)});
  return true;
}

}  // namespace ty::ui
