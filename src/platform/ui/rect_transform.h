#pragma once
// UI layout: rectangles anchored in their parents' rectangles, canvases that scale a reference
// resolution to the window, canvas groups, rectangular masks and grid layouts.
//
// Canvas units have Y up; a root canvas's rectangle is centred on the window (so a child anchored in
// the middle has its local position equal to its anchored position). Window pixels have Y down.
// A RectTransform's position is its anchoredPosition; the UI system keeps the object's Transform local
// position in step every frame, and adopts a local position that other code wrote to the Transform.
// Local scale and rotation come from the Transform.
#include <cstdint>
#include <glm/mat3x3.hpp>
#include <vector>

#include "platform/core/gameobject.h"
#include "platform/ui/types.h"

namespace ty::ui {

class Canvas;

class RectTransform : public Component {
  TY_OBJECT(RectTransform)
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // The pivot's offset from its anchor point (canvas units).
  Vec2 AnchoredPosition();
  void SetAnchoredPosition(Vec2 p);
  // The position relative to the parent's pivot (canvas units), z kept on the Transform.
  Vec3 LocalPosition();
  void SetLocalPosition(Vec3 p);
  // Fills the parent: anchors at its corners, no margins.
  void Stretch();

  // ---- results of the last layout ----
  bool LaidOut() const { return laidOut_; }
  // In its own space: relative to the pivot, Y up, canvas units.
  const Rect& GetRect() const { return rect_; }
  Vec2 Size() const { return rect_.Size(); }
  // Axis-aligned bounds in window pixels: x, y (top left), width, height.
  Vec4 ScreenRect() const;
  Vec2 ScreenCenter() const { return LocalToScreen(rect_.Center()); }
  Vec2 LocalToScreen(Vec2 local) const;
  // False when the rectangle has no area on screen (scaled to zero).
  bool ScreenToLocal(Vec2 screen, Vec2& local) const;
  bool ContainsScreenPoint(Vec2 screen) const;
  float CanvasScale() const { return canvasScale_; }
  const glm::mat3& LocalToScreenMatrix() const { return toScreen_; }

  // ---- used by the UI system's layout ----
  // Places the rectangle given the parent's rectangle; returns its local position (xy) in the parent.
  Vec2 Place(const Rect& parent);
  // Also takes note of the fields the layout used.
  void SetLayoutResult(const Rect& r, const glm::mat3& toScreen, float canvasScale);
  // Whether the fields differ from those of the last layout (a move of the Transform shows in its
  // ChangeStamp).
  bool ChangedSinceLayout() const;

 private:
  void Adopt();
  struct Fields {
    Vec2 anchorMin{0}, anchorMax{0}, pivot{0}, anchoredPosition{0}, sizeDelta{0};
    bool operator==(const Fields&) const = default;
  };
  Fields Current() const { return {anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta}; }
  Fields laidFields_;
  Rect rect_;
  glm::mat3 toScreen_{1};
  Vec2 anchorRef_{0, 0};
  Vec3 syncedLocal_{0};
  bool synced_ = false;
  bool laidOut_ = false;
  float canvasScale_ = 1;
};

class Canvas : public Component {
  TY_OBJECT(Canvas)
 public:
  int sortOrder = 0;
  Vec2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0.5f;  // 0: follow the width, 1: the height
  bool scaleWithScreenSize = true;
  float scaleFactor = 1;         // pixels per canvas unit when not scaling with the screen size
  bool overrideSorting = false;  // a canvas inside another: its subtree draws at its own sortOrder

  bool IsRootCanvas() const;
  // Of the last layout: pixels per canvas unit and the canvas size in canvas units.
  float ScaleFactor() const { return computedScale_; }
  Vec2 Size() const { return size_; }
  // Window pixels to canvas units relative to the canvas centre (Y up), and back.
  Vec2 ScreenToCanvas(Vec2 screen) const;
  Vec2 CanvasToScreen(Vec2 canvas) const;
  static float ComputeScale(Vec2 screen, Vec2 reference, float match);

  // Enabled canvases of every running scene, in the order they were enabled.
  static const std::vector<Canvas*>& AllEnabled();
  uint64_t EnableOrder() const { return enableOrder_; }

  void OnEnable() override;
  void OnDisable() override;
  ~Canvas() override;
  // `centre`: where the canvas's origin lies, in window pixels (the middle of the UI's layout area).
  void SetLayoutResult(float scale, Vec2 size, Vec2 centre);
  bool ChangedSinceLayout() const;

 private:
  struct Settings {
    int sortOrder;
    Vec2 referenceResolution;
    float matchWidthOrHeight;
    bool scaleWithScreenSize;
    float scaleFactor;
    bool overrideSorting;
    bool operator==(const Settings&) const = default;
  };
  Settings Current() const {
    return {sortOrder, referenceResolution, matchWidthOrHeight, scaleWithScreenSize, scaleFactor, overrideSorting};
  }
  Settings laidSettings_{};
  uint64_t enableOrder_ = 0;
  float computedScale_ = 1;
  Vec2 size_{0, 0};
  Vec2 centre_{0, 0};
};

// Fades and locks a subtree.
class CanvasGroup : public Component {
  TY_OBJECT(CanvasGroup)
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  // ---- used by the UI system: the fields its last layout applied ----
  void NoteLaidOut() { laid_ = {alpha, interactable, blocksRaycasts, ignoreParentGroups}; }
  bool ChangedSinceLayout() const { return !(laid_ == Fields{alpha, interactable, blocksRaycasts, ignoreParentGroups}); }

 private:
  struct Fields {
    float alpha = -1;  // never a field's value: a group not laid out yet differs
    bool interactable = true, blocksRaycasts = true, ignoreParentGroups = false;
    bool operator==(const Fields&) const = default;
  };
  Fields laid_;
};

// Clips the graphics below it to its rectangle (its axis-aligned bounds on screen).
class RectMask2D : public Component {
  TY_OBJECT(RectMask2D)
};

enum class GridConstraint { Flexible, FixedColumnCount, FixedRowCount };

// Lays its active children out in cells, row by row from the top left.
class GridLayoutGroup : public Component {
  TY_OBJECT(GridLayoutGroup)
 public:
  RectOffset padding;
  Vec2 cellSize{100, 100};
  Vec2 spacing{0, 0};
  GridConstraint constraint = GridConstraint::Flexible;
  int constraintCount = 2;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Sets the children's anchors, sizes and positions inside `own` (this object's rectangle).
  void LayoutChildren(const Rect& own);
  // Columns and rows the last layout used.
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // Whether the fields differ from those of the last LayoutChildren.
  bool ChangedSinceLayout() const;

 private:
  struct Fields {
    RectOffset padding;
    Vec2 cellSize, spacing;
    GridConstraint constraint;
    int constraintCount;
    TextAnchor childAlignment;
  };
  Fields Current() const { return {padding, cellSize, spacing, constraint, constraintCount, childAlignment}; }
  Fields laid_{};
  bool laidOut_ = false;
  int columns_ = 0, rows_ = 0;
};

}  // namespace ty::ui

TY_ENUM(ty::ui::GridConstraint, Flexible, FixedColumnCount, FixedRowCount)
