/*
 * Turns anchors, pivots and offsets into rectangles, and keeps each anchoredPosition in agreement
 * with its Transform. Place finds the anchor point in a parent rectangle, writes the Transform and
 * remembers what it wrote, so that Adopt can tell a later write by other code from its own.
 * SetLayoutResult then stores the rectangle and matrix that the screen queries read. Enabled
 * canvases share one list and convert between window pixels and canvas units. A grid writes
 * anchors, sizes and positions into its children, so it must run before they are placed to take
 * effect in the same layout.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace ty::ui {

TY_REGISTER(RectOffset) {
  t.Field("left", &RectOffset::left);
  t.Field("right", &RectOffset::right);
  t.Field("top", &RectOffset::top);
  t.Field("bottom", &RectOffset::bottom);
}

// ---- RectTransform ----

TY_REGISTER(RectTransform) {
  t.Base<Component>().Role(TypeInfo::kRoleRectTransform);
  t.Field("anchorMin", &RectTransform::anchorMin);
  t.Field("anchorMax", &RectTransform::anchorMax);
  t.Field("pivot", &RectTransform::pivot);
  t.Field("anchoredPosition", &RectTransform::anchoredPosition);
  t.Field("sizeDelta", &RectTransform::sizeDelta);
}

// Before the first Place there is no anchor point to subtract, so the field stands. Later, with
// anchorRef_ (50, 0) and a Transform moved to (80, 10), anchoredPosition becomes (30, 10).
void RectTransform::Adopt() {
  if (!synced_ || !gameObject()) return;
  Vec3 lp = transform()->LocalPosition();
  if (lp != syncedLocal_) {
    anchoredPosition = Vec2(lp) - anchorRef_;
    syncedLocal_ = lp;
  }
}

Vec2 RectTransform::AnchoredPosition() {
  Adopt();
  return anchoredPosition;
}

void RectTransform::SetAnchoredPosition(Vec2 p) {
  Adopt();
  anchoredPosition = p;
  if (synced_ && gameObject()) {
    Vec3 lp(anchorRef_ + p, transform()->LocalPosition().z);
    transform()->SetLocalPosition(lp);
    // Without this the next Adopt would take our own write for one by other code.
    syncedLocal_ = lp;
  }
}

Vec3 RectTransform::LocalPosition() {
  Vec2 a = AnchoredPosition();
  // Built from the field rather than read from the Transform, so a value assigned to
  // anchoredPosition shows before the next layout.
  return Vec3(anchorRef_ + a, gameObject() ? transform()->LocalPosition().z : 0.f);
}

void RectTransform::SetLocalPosition(Vec3 p) {
  SetAnchoredPosition(Vec2(p) - anchorRef_);
  if (gameObject()) {
    Vec3 lp = transform()->LocalPosition();
    if (lp.z != p.z) {
      lp.z = p.z;
      transform()->SetLocalPosition(lp);
      // The comparison in Adopt covers z too, so the depth written here has to be noted as well.
      if (synced_) syncedLocal_ = lp;
    }
  }
}

void RectTransform::Stretch() {
  anchorMin = Vec2(0, 0);
  anchorMax = Vec2(1, 1);
  sizeDelta = Vec2(0, 0);
  SetAnchoredPosition(Vec2(0, 0));
}

// With a parent 200 wide starting at x = -100, anchors 0 and 1, sizeDelta -20 and pivot 0.5, the
// width is 180, the anchor point 0 and the rectangle runs from -90 to 90 around the pivot.
Vec2 RectTransform::Place(const Rect& parent) {
  Vec2 aMin = parent.Min() + parent.Size() * anchorMin;
  Vec2 aMax = parent.Min() + parent.Size() * anchorMax;
  Vec2 size = (aMax - aMin) + sizeDelta;
  Vec2 ref = aMin + (aMax - aMin) * pivot;
  // A local position written straight to the Transform since the last layout wins over the field.
  Adopt();
  // Changes only after Adopt, which has to subtract the anchor point the Transform was last
  // written with.
  anchorRef_ = ref;
  Vec3 lp = transform()->LocalPosition();
  Vec3 want(ref + anchoredPosition, lp.z);
  if (want != lp) transform()->SetLocalPosition(want);
  syncedLocal_ = want;
  synced_ = true;
  rect_ = Rect{-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
  return Vec2(want);
}

void RectTransform::SetLayoutResult(const Rect& r, const glm::mat3& toScreen, float canvasScale) {
  rect_ = r;
  toScreen_ = toScreen;
  canvasScale_ = canvasScale;
  laidOut_ = true;
  laidFields_ = Current();
}

bool RectTransform::ChangedSinceLayout() const { return !laidOut_ || !(laidFields_ == Current()); }

Vec2 RectTransform::LocalToScreen(Vec2 local) const { return Vec2(toScreen_ * Vec3(local, 1)); }

bool RectTransform::ScreenToLocal(Vec2 screen, Vec2& local) const {
  // For an affine matrix this is the area scale, so a zero scale on one axis is enough to refuse;
  // `local` is then left unwritten.
  float det = glm::determinant(toScreen_);
  if (!laidOut_ || std::abs(det) < 1e-12f) return false;
  local = Vec2(glm::inverse(toScreen_) * Vec3(screen, 1));
  return true;
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
  Vec2 local;
  return ScreenToLocal(screen, local) && rect_.Contains(local);
}

Vec4 RectTransform::ScreenRect() const {
  // All four corners are needed: under rotation any of them can be the extreme one, and as window
  // Y runs down, Min() is not the top left.
  Vec2 c[4] = {LocalToScreen(rect_.Min()), LocalToScreen(rect_.Max()), LocalToScreen({rect_.x, rect_.y + rect_.height}),
               LocalToScreen({rect_.x + rect_.width, rect_.y})};
  Vec2 lo = c[0], hi = c[0];
  for (auto& p : c) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return Vec4(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
}

// ---- Canvas ----

TY_REGISTER(Canvas) {
  // IsRootCanvas recognises canvases above it by this role.
  t.Base<Component>().Role(TypeInfo::kRoleCanvas);
  t.Field("sortOrder", &Canvas::sortOrder);
  t.Field("referenceResolution", &Canvas::referenceResolution);
  t.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  t.Field("scaleWithScreenSize", &Canvas::scaleWithScreenSize);
  t.Field("scaleFactor", &Canvas::scaleFactor);
  t.Field("overrideSorting", &Canvas::overrideSorting);
}

namespace {
std::vector<Canvas*>& EnabledCanvases() {
  static std::vector<Canvas*> list;
  return list;
}
uint64_t g_enableCounter = 0;
}  // namespace

// The live list, not a copy: enabling or disabling a canvas while iterating over it breaks the
// iteration.
const std::vector<Canvas*>& Canvas::AllEnabled() { return EnabledCanvases(); }

void Canvas::OnEnable() {
  auto& l = EnabledCanvases();
  // Keeps a canvas from being listed twice. One that was disabled was removed, so it comes back at
  // the end with a new, higher order.
  if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
  enableOrder_ = ++g_enableCounter;
}

void Canvas::OnDisable() { std::erase(EnabledCanvases(), this); }

// Repeats the removal so that no dangling pointer stays in the list, whether or not OnDisable ran.
Canvas::~Canvas() { std::erase(EnabledCanvases(), this); }

// Asked for every canvas in every frame: walks the components in place (GetComponents would build a
// list on the heap for each canvas with a canvas above it), asking each what it is by its type.
bool Canvas::IsRootCanvas() const {
  for (Transform* t = transform()->Parent(); t; t = t->Parent())
    for (const auto& comp : t->gameObject()->Components())
      if (comp->Type().Has(TypeInfo::kRoleCanvas) && !comp->IsDestroyed() && comp->Enabled()) return false;
  return true;
}

float Canvas::ComputeScale(Vec2 screen, Vec2 reference, float match) {
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
  // Blending logarithms gives a geometric mean: 3840x1080 against 1920x1080 yields 1 and 0, so a
  // match of 0.5 scales by 2^0.5, about 1.41.
  float lw = std::log2(screen.x / reference.x), lh = std::log2(screen.y / reference.y);
  float s = std::exp2(lw + (lh - lw) * Clamp01(match));
  return std::isfinite(s) && s > 0 ? s : 1.f;
}

void Canvas::SetLayoutResult(float scale, Vec2 size, Vec2 centre) {
  computedScale_ = scale;
  size_ = size;
  centre_ = centre;
  laidSettings_ = Current();
}

bool Canvas::ChangedSinceLayout() const { return !(laidSettings_ == Current()); }

Vec2 Canvas::ScreenToCanvas(Vec2 s) const {
  // Guards the division. With centre (960, 540) and scale 2, the pixel (1160, 440) becomes (100,
  // 50).
  float k = computedScale_ > 0 ? computedScale_ : 1.f;
  return Vec2((s.x - centre_.x) / k, (centre_.y - s.y) / k);
}

Vec2 Canvas::CanvasToScreen(Vec2 c) const { return Vec2(centre_.x + c.x * computedScale_, centre_.y - c.y * computedScale_); }

// ---- groups, masks, grids ----

TY_REGISTER(CanvasGroup) {
  t.Base<Component>().Role(TypeInfo::kRoleCanvasGroup);
  t.Field("alpha", &CanvasGroup::alpha);
  t.Field("interactable", &CanvasGroup::interactable);
  t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  t.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

TY_REGISTER(RectMask2D) { t.Base<Component>().Role(TypeInfo::kRoleRectMask); }

TY_REGISTER(GridLayoutGroup) {
  t.Base<Component>().Role(TypeInfo::kRoleGridLayout);
  t.Field("padding", &GridLayoutGroup::padding);
  t.Field("cellSize", &GridLayoutGroup::cellSize);
  t.Field("spacing", &GridLayoutGroup::spacing);
  t.Field("constraint", &GridLayoutGroup::constraint);
  t.Field("constraintCount", &GridLayoutGroup::constraintCount);
  t.Field("childAlignment", &GridLayoutGroup::childAlignment);
}

bool GridLayoutGroup::ChangedSinceLayout() const {
  const Fields now = Current();
  const RectOffset &a = laid_.padding, &b = now.padding;
  return !laidOut_ || a.left != b.left || a.right != b.right || a.top != b.top || a.bottom != b.bottom ||
         laid_.cellSize != now.cellSize || laid_.spacing != now.spacing || laid_.constraint != now.constraint ||
         laid_.constraintCount != now.constraintCount || laid_.childAlignment != now.childAlignment;
}

void GridLayoutGroup::LayoutChildren(const Rect& own) {
  // Noted before the early return, so a grid without children does not report a change after each
  // layout.
  laid_ = Current();
  laidOut_ = true;
  std::vector<RectTransform*> kids;
  for (Transform* c : transform()->Children())
    if (c->gameObject()->ActiveInHierarchy())
      if (auto* rt = c->gameObject()->GetComponent<RectTransform>()) kids.push_back(rt);
  int n = int(kids.size());
  columns_ = rows_ = 0;
  if (n == 0) return;
  // Negative cell sizes count as zero.
  Vec2 cell = glm::max(cellSize, Vec2(0));
  float innerW = own.width - padding.left - padding.right;
  float innerH = own.height - padding.top - padding.bottom;
  int count = std::max(1, constraintCount);
  int cols = 1, rows = 1;
  switch (constraint) {
    case GridConstraint::FixedColumnCount:
      // Rounds up: 7 children in 3 columns need (7 + 2) / 3 = 3 rows.
      cols = count;
      rows = (n + cols - 1) / cols;
      break;
    case GridConstraint::FixedRowCount:
      rows = count;
      cols = (n + rows - 1) / rows;
      break;
    case GridConstraint::Flexible: {
      float step = cell.x + spacing.x;
      // n columns have n - 1 gaps, hence one spacing is added to the width: 320 inside with cells
      // of 100 and gaps of 10 gives 330 / 110 = 3. The small term keeps rounding from losing a
      // column that just fits; a step of zero or less puts everything in one row.
      cols = step > 0 ? std::max(1, int(std::floor((innerW + spacing.x + 1e-3f) / step))) : n;
      rows = (n + cols - 1) / cols;
      break;
    }
  }
  // Alignment uses the cells actually filled.
  int usedCols = std::min(cols, n), usedRows = std::min(rows, (n + cols - 1) / cols);
  // With 4 fixed rows and 5 children there are 2 columns and just 3 filled rows, so the block is
  // aligned as 3 rows high.
  float needW = float(usedCols) * cell.x + float(std::max(0, usedCols - 1)) * spacing.x;
  float needH = float(usedRows) * cell.y + float(std::max(0, usedRows - 1)) * spacing.y;
  Vec2 f = AnchorFactors(childAlignment);
  // If the cells need more than the inside offers, the free space is negative and the block
  // overhangs by the same factors.
  float startX = padding.left + (innerW - needW) * f.x;
  float startY = padding.top + (innerH - needH) * f.y;
  for (int i = 0; i < n; ++i) {
    RectTransform* rt = kids[size_t(i)];
    int col = i % cols, row = i / cols;
    rt->anchorMin = rt->anchorMax = Vec2(0, 1);
    rt->sizeDelta = cell;
    float x = startX + float(col) * (cell.x + spacing.x) + cell.x * rt->pivot.x;
    // Measured downwards from the top, while the pivot counts from the bottom, hence 1 - pivot.y;
    // the sign flips below because canvas Y runs up.
    float y = startY + float(row) * (cell.y + spacing.y) + cell.y * (1 - rt->pivot.y);
    // The setter adopts a pending Transform write first; otherwise that write would win over the
    // cell in the child's next Place.
    rt->SetAnchoredPosition(Vec2(x, -y));
  }
  columns_ = cols;
  rows_ = rows;
}

}  // namespace ty::ui
