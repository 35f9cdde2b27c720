#pragma once
// The UI system: lays out every canvas of the running scene, routes pointer presses to widgets and
// produces the frame's draw list.
//
//   BeginFrame  pointer events queued since the last frame reach the widgets, in order (raycast
//               against the layout the player saw: the last frame's)
//   AfterLate   layout (after the tweens when the tween system was added first), colour
//               transitions, then the draw list; drawListeners get it
//
// Only a root canvas (with the canvases inside it) whose content, size or visibility changed since
// its last layout is laid out and drawn again; the others keep their layout and their quads. Each
// frame a light pass over the shown objects of every root canvas brings the widgets' visuals in line
// with their fields (Selectable::Refresh) and compares what the layout and drawing read against what
// they read last time: which objects are shown in which order, which of their UI components are on,
// their transforms' change stamps, and the fields of the rectangles, canvases, groups, grids and
// graphics (see ChangedSinceLayout and ChangedSinceDrawn). A component is known for what it is to the
// UI by its type's registration (TypeInfo roles), never by casting.
//
// Drawing and hit order: canvases by sortOrder (ties: the one enabled first is below), then within a
// canvas parents before children and earlier siblings before later ones. A press goes to the top-most
// graphic with raycastTarget under the pointer (canvas groups may stop it), then to the nearest object
// at or above that graphic handling the event; a click needs the release over the same handler.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace ty::ui {

class UISystem : public System {
 public:
  explicit UISystem(Engine& engine);
  ~UISystem() override;
  // The engine's UI system, added on first use.
  static UISystem& Of(Engine& engine);
  // The current engine's UI system, if it has one.
  static UISystem* Find();

  const char* Name() const override { return "ui"; }
  void BeginFrame() override;
  void AfterLate() override;
  void OnSceneUnloading(Scene&) override;
  void Report(nlohmann::json& out) override;

  // ---- the window ----
  Vec2 screenSize{1280, 720};  // window pixels, when no provider is set
  std::function<Vec2()> screenSizeProvider;
  Vec2 ScreenSize() const;
  // The screen's edges the canvases keep clear of, in window pixels (left, top, right, bottom): a
  // phone's notch, rounded corners and gesture bar. The 3D view still fills the whole screen.
  Vec4 safeInsets{0};
  // Where the canvases are laid out: the screen less the insets (x, y, width, height).
  Vec4 LayoutArea() const;
  float dragThreshold = 10;  // pixels a press moves before it becomes a drag

  // ---- pointers (window pixels), delivered at the next BeginFrame ----
  void PointerDown(int pointerId, Vec2 position);
  void PointerMove(int pointerId, Vec2 position);
  void PointerUp(int pointerId, Vec2 position);
  // Releases every pointer held (focus lost); widgets see their releases, no clicks.
  void CancelPointers();
  // Whether a pointer is held on a widget (so that it should not also aim or look).
  bool IsPointerPressingUI(int pointerId) const;

  // The top-most raycast target under a window point, or nullptr.
  Graphic* Raycast(Vec2 screenPoint) const;
  bool IsPointerOverUI(Vec2 screenPoint) const { return Raycast(screenPoint) != nullptr; }
  // Whether a press at that window point is also the game's left button or tap: nothing of the UI
  // takes it there, or the control that does passes it on (the look area).
  bool PressReachesGame(Vec2 screenPoint) const;

  // Window-pixel bounds (x, y, width, height; top left) of what the last layout has on screen: every
  // control a press reaches (drawn or not) and every graphic drawn, each by the box of its quads.
  // Left out: controls that pass their presses on to the game (the look area: the view itself),
  // what covers the whole screen, and whatever lies under `except`. `out` is emptied first and
  // keeps its room.
  void OccupiedRects(std::vector<Vec4>& out, const Transform* except = nullptr) const;

  // ---- scripted input ----
  // The first button of the running scene, active in its hierarchy, whose object has that name.
  Button* FindButtonByName(std::string_view name) const;
  // Presses and releases a widget as a finger would: pointer down at the next BeginFrame, up (and the
  // click) one frame later. Buttons first, then any object of that name taking presses. False if none.
  bool Click(std::string_view name);

  // ---- what lies over what, on the last draw list (the run report's "overlaps") ----
  // An element is a control (the nearest object at or above a graphic that takes presses) or else the
  // graphic's own object; its rectangle is the bounds of what it drew, on screen (a text's letters,
  // not its box). A graphic covering the whole screen (a screen's dimming) is no element: it puts
  // everything drawn after it on a layer of its own, over what it dims.
  struct Drawn {
    GameObject* element = nullptr;
    Vec4 bounds{0};  // window pixels: x, y (top left), width, height
    int layer = 0;   // how many full-screen graphics are drawn below it
    bool backdrop = false;
  };
  // The elements drawn, bottom first, into `out` (its storage reused). Walks the frame's draw list
  // when called; nothing of it runs per frame.
  void CollectDrawn(std::vector<Drawn>& out) const;
  // Two shown elements of one layer overlap where their rectangles cross, unless one holds the other
  // or the lower one is a backdrop (Graphic::backdrop): what lies above a backdrop is meant to. Gives
  // each pair once by names, the one drawn below first.
  void FindOverlaps(std::vector<std::pair<GameObject*, GameObject*>>& out) const;
  // The top-most element drawn over any of a window rectangle (x, y, width, height), or nullptr.
  GameObject* TopElementOver(Vec4 screenRect) const;

  // ---- layout and drawing ----
  // Lays out the root canvases that changed; true when any canvas was laid out, came or went.
  bool Layout();
  const UIDrawList& DrawList() const { return drawList_; }
  // Root canvases laid out since the system began (with those inside them), for tests and benchmarks.
  uint64_t CanvasLayouts() const { return canvasLayouts_; }
  // A deque: a listener added while the listeners run leaves the running ones where they are.
  std::deque<std::function<void(const UIDrawList&)>> drawListeners;

 private:
  struct Entry {
    Ref<Graphic> graphic;
    glm::mat3 toScreen{1};
    Rect rect;
    float alpha = 1;
    bool blocks = true;
    bool clip = false;
    Vec4 clipRect{0};
    float canvasScale = 1;
    size_t quadBegin = 0, quadEnd = 0;    // what it drew into the draw list
    size_t localBegin = 0, localEnd = 0;  // the same in its group's quads
  };
  struct Group {
    int sortOrder = 0;
    uint64_t order = 0;  // ties of sortOrder: the root canvas's place, then the place within it
    std::vector<Entry> entries;
    std::vector<UIQuad> quads;  // what the entries drew
  };
  // What a shown object looked like to the last layout of its root canvas.
  struct Seen {
    const GameObject* object = nullptr;  // compared, never followed
    uint64_t stamp = 0;                  // its transform's ChangeStamp
    uint32_t uiOn = 0;                   // bit i: component i is a UI component, on
    uint32_t components = 0;
    bool operator==(const Seen&) const = default;
  };
  struct CanvasCache {
    const Canvas* canvas = nullptr;  // compared, never followed
    uint64_t enableOrder = 0;        // with the pointer: this canvas, not a later one at its address
    std::vector<size_t> groups;      // its groups in groups_, its own first
    std::vector<Seen> seen;          // the shown objects, in the order the layout visits them
    Vec4 area{0};  // the layout area it was laid out in
    int atlasWidth = 0, atlasHeight = 0;
    bool valid = false, live = false, drawn = false;
  };
  struct VisitState {
    float alpha = 1;
    bool blocks = true;
    bool interactable = true;
    bool clip = false;
    Vec4 clipRect{0};
    float scale = 1;
  };
  struct PointerInput {
    enum Kind { Down, Move, Up } kind = Down;
    int id = 0;
    Vec2 position{0};
    Ref<GameObject> target;  // scripted presses go straight to it
  };
  struct PointerState {
    Ref<GameObject> raw, press, drag;
    Vec2 pressPosition{0}, last{0};
    bool dragging = false, eligibleForClick = true, scripted = false;
  };

  void Visit(GameObject* go, const Rect& rect, const glm::mat3& toScreen, VisitState st, size_t group);
  size_t NewGroup(int sortOrder);
  static Seen See(const GameObject* go);
  bool Unchanged(const CanvasCache& cache, const GameObject* go, bool interactable, size_t& at);
  void LayOut(CanvasCache& cache, Canvas* c, Vec4 area);
  void Release(CanvasCache& cache);
  void DrawGroup(Group& g, bool stepTints);
  void DrawEntry(Entry& e, std::vector<UIQuad>& out, bool stepTint);
  // Graphics of canvases laid out as before whose drawing alone changed: drawn again in place.
  void Redraw(bool& changed);
  void BuildDrawList(bool changed);
  void Deliver(const PointerInput& in);
  GameObject* HitObject(Vec2 p) const;
  static GameObject* FindHandler(GameObject* go, PointerEventType type);
  static void Send(GameObject* go, PointerEventType type, const PointerEvent& e);
  PointerEvent MakeEvent(int id, const PointerState& p, Vec2 pos, Vec2 delta) const;

  Engine& engine_;
  std::vector<Group> groups_;       // every group ever made keeps its storage; free ones are listed
  std::vector<size_t> freeGroups_;
  std::vector<CanvasCache> caches_;  // one per root canvas shown; the rest keep their storage
  CanvasCache* laying_ = nullptr;    // the one being laid out
  struct Stale {
    size_t group, entry;
  };
  std::vector<Stale> redraw_;     // this frame's graphics to draw again (their canvases kept)
  std::vector<UIQuad> redrawn_;   // scratch: what one of them draws now
  size_t layingGroups_ = 0;
  std::vector<Canvas*> roots_;     // scratch: this frame's root canvases
  std::vector<size_t> drawOrder_;  // this frame's group indices by sortOrder
  std::vector<size_t> lastOrder_;  // the last draw list's
  Vec2 layoutCentre_{0};           // where the last layout put its canvases' origin
  UIDrawList drawList_;
  uint64_t canvasLayouts_ = 0;
  std::vector<PointerInput> queue_;
  std::vector<PointerInput> releaseNext_;
  std::map<int, PointerState> pointers_;
  int nextScriptId_ = -1000;
};

}  // namespace ty::ui
