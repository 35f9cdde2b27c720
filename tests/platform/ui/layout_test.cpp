#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/font.h"
#include "testkit/alloc_count.h"
#include "ui_fixture.h"

namespace ty::test {
namespace {

using namespace ty::ui;

struct LayoutTest : UIFixture {};

// Allows 0.001 pixel per component for float rounding in the scale and anchor arithmetic.
void ExpectRect(Vec4 got, Vec4 want) {
  EXPECT_NEAR(got.x, want.x, 1e-3);
  EXPECT_NEAR(got.y, want.y, 1e-3);
  EXPECT_NEAR(got.z, want.z, 1e-3);
  EXPECT_NEAR(got.w, want.w, 1e-3);
}

TEST_F(LayoutTest, AnchorsPivotsAndCanvasScalePlaceRectsInWindowPixels) {
  ui->screenSize = Vec2(960, 540);  // half the reference: half a pixel per canvas unit
  GameObject* canvas = MakeCanvas("Canvas");
  auto* corner = MakeRect(canvas, "Corner", Vec2(-10, -10), Vec2(200, 100));
  // Pins the rect's top right corner to the canvas's. Ten units inwards at scale 0.5 put the right
  // edge at 955 and the top at 5; the width of 200 units is 100 pixels, so the left edge is 855.
  corner->anchorMin = corner->anchorMax = corner->pivot = Vec2(1, 1);
  auto* fill = MakeRect(canvas, "Fill", Vec2(0), Vec2(-40, -40));
  // With anchors spread over the whole parent, the size is added to the parent's: 1920 - 40 = 1880
  // units, or 940 pixels, leaving 10 on either side.
  fill->anchorMin = Vec2(0, 0);
  fill->anchorMax = Vec2(1, 1);
  auto* child = MakeRect(fill->gameObject(), "Child", Vec2(100, 50), Vec2(20, 20));
  Frames(1);
  EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->ScaleFactor(), 0.5f);
  ExpectRect(corner->ScreenRect(), Vec4(855, 5, 100, 50));
  ExpectRect(fill->ScreenRect(), Vec4(10, 10, 940, 520));
  // The fill's centre (480, 270) moved 50 right and 25 up is (530, 245); taking off half of the 10
  // pixel size gives (525, 240).
  ExpectRect(child->ScreenRect(), Vec4(480 + 50 - 5, 270 - 25 - 5, 10, 10));

  // Scale comes from the transform, and a local position written to the transform is adopted.
  child->transform()->SetLocalScale(Vec3(2, 2, 1));
  child->transform()->SetLocalPosition(Vec3(0, 0, 0));
  Frames(1);
  EXPECT_EQ(child->anchoredPosition, Vec2(0, 0));
  // The rect grows about its centred pivot, so 20 pixels around (480, 270) start at (470, 260).
  ExpectRect(child->ScreenRect(), Vec4(470, 260, 20, 20));

  // Matching halfway between width and height.
  EXPECT_NEAR(Canvas::ComputeScale(Vec2(1280, 1080), Vec2(1920, 1080), 0.5f), std::sqrt(1280.f / 1920.f), 1e-5);
}

TEST_F(LayoutTest, AnchoredPositionTweenSlidesAnElementInRealTime) {
  GameObject* canvas = MakeCanvas("Canvas");
  auto* panel = MakeRect(canvas, "Panel", Vec2(0), Vec2(400, 300));
  Frames(1);
  Time::SetTimeScale(0);
  panel->SetLocalPosition(Vec3(-2000, 0, 0));
  auto seq = Tween::Sequence();
  // The real-clock setting on the sequence governs the tween inside it, which lets the slide run
  // at time scale 0.
  seq.Append(Tween::AnchorPos(panel, Vec2(0, 0), 0.35f)).PrependInterval(0).SetUpdate(true);
  EXPECT_FLOAT_EQ(seq.Duration(), 0.35f);
  Frames(10);
  // After 10 of 21 frames OutQuad has covered about 73 percent of the way, so x is near -549.
  EXPECT_LT(panel->AnchoredPosition().x, -100.f);
  EXPECT_GT(panel->AnchoredPosition().x, -2000.f);
  Frames(11);
  EXPECT_FALSE(seq.IsActive());
  EXPECT_EQ(panel->AnchoredPosition(), Vec2(0, 0));
  // Centred in 1920 by 1080: 960 - 200 = 760 and 540 - 150 = 390.
  ExpectRect(panel->ScreenRect(), Vec4(760, 390, 400, 300));
  Time::SetTimeScale(1);
}

TEST_F(LayoutTest, GridPlacesChildrenRowByRow) {
  GameObject* canvas = MakeCanvas("Canvas");
  auto* grid = MakeRect(canvas, "Grid", Vec2(0), Vec2(400, 400));
  auto* g = grid->gameObject()->AddComponent<GridLayoutGroup>();
  g->cellSize = Vec2(100, 50);
  g->spacing = Vec2(10, 20);
  g->padding.left = 5;
  g->padding.top = 7;
  g->constraint = GridConstraint::FixedColumnCount;
  g->constraintCount = 2;
  std::vector<RectTransform*> cells;
  // The cells are made 1 by 1, so the 100 by 50 checked below can only come from the grid.
  for (int i = 0; i < 5; ++i) cells.push_back(MakeRect(grid->gameObject(), "Cell", Vec2(0), Vec2(1)));
  cells[1]->gameObject()->SetActive(false);  // inactive children take no cell
  Frames(2);
  // Four active children fill two rows of two. Cell 2 moves up into the second column, at 5 + 100
  // + 10 = 115, and cell 4 lands in the second row, at 7 + 50 + 20 = 77.
  EXPECT_EQ(g->Columns(), 2);
  EXPECT_EQ(g->Rows(), 2);
  Vec2 topLeft(960 - 200, 540 - 200);
  ExpectRect(cells[0]->ScreenRect(), Vec4(topLeft.x + 5, topLeft.y + 7, 100, 50));
  ExpectRect(cells[2]->ScreenRect(), Vec4(topLeft.x + 115, topLeft.y + 7, 100, 50));
  ExpectRect(cells[4]->ScreenRect(), Vec4(topLeft.x + 115, topLeft.y + 77, 100, 50));
}

TEST_F(LayoutTest, DrawListOrdersCanvasesAndCarriesTexturePixels) {
  // The canvas with the higher order is created first, so drawing in creation order would put the
  // knob at the front of the list and fail.
  GameObject* over = MakeCanvas("Over", 3);
  GameObject* base = MakeCanvas("Base", 0);
  auto* knob = MakeRect(over, "Knob", Vec2(0), Vec2(64, 64))->gameObject()->AddComponent<Image>();
  knob->sprite = "Knob";
  knob->color = Color(1, 0, 0, 1);
  auto* label = MakeRect(base, "Label", Vec2(0), Vec2(600, 100))->gameObject()->AddComponent<Text>();
  label->text = "Hi <sprite=0>";
  label->fontSize = 48;
  Frames(1);
  const UIDrawList& dl = ui->DrawList();
  ASSERT_EQ(dl.quads.size(), 4u);  // H, i, the coin (the space draws nothing), then the knob on top
  const UIQuad& last = dl.quads.back();
  EXPECT_EQ(last.texture, SpriteAtlas::Get().Texture());
  EXPECT_EQ(last.color, Color(1, 0, 0, 1));
  ExpectRect(Vec4(last.position, last.size), Vec4(928, 508, 64, 64));
  const UIQuad& coin = dl.quads[2];
  EXPECT_EQ(coin.texture, SpriteAtlas::Get().Texture());
  // A sprite within text is as wide as the font size.
  EXPECT_NEAR(coin.size.x, 48.f, 1e-3);
  const UIQuad& h = dl.quads[0];
  EXPECT_EQ(h.texture, GlyphAtlas::Get().Texture());
  const UITexture* glyphs = UITextures::Get(h.texture);
  ASSERT_NE(glyphs, nullptr);
  // The glyph's pixels are in the atlas where its texture coordinates say.
  int x0 = int(h.uv.x * float(glyphs->width)), x1 = int(h.uv.z * float(glyphs->width));
  int y0 = int(h.uv.y * float(glyphs->height)), y1 = int(h.uv.w * float(glyphs->height));
  // Counts pixels whose alpha, the fourth byte of each RGBA pixel, is above 128. A region without
  // a glyph would leave this at 0, while the H has to cover more than a fifth of its box.
  int covered = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      covered += glyphs->rgba[(size_t(y) * size_t(glyphs->width) + size_t(x)) * 4 + 3] > 128;
  EXPECT_GT(covered, (x1 - x0) * (y1 - y0) / 5);
}

// Overlaps are of what is drawn: a text by its letters, not its box; a control with its label is one
// element; a panel holds its children; a backdrop carries what lies above it, but what it hides below
// it overlaps it; a screen's full dimming lays what comes after it over what it dims; and an
// invisible or clipped-off part counts for nothing.
TEST_F(LayoutTest, OverlapsAreOfWhatIsDrawnWhereNothingIsMeantToLieThere) {
  auto image = [&](GameObject* parent, const char* name, Vec2 pos, Vec2 size) {
    return MakeRect(parent, name, pos, size)->gameObject()->AddComponent<Image>();
  };
  GameObject* hud = MakeCanvas("Hud", 0);
  GameObject* screen = MakeCanvas("Screen", 5);
  GameObject* modal = MakeCanvas("Modal", 8);
  ui::Button* pause = MakeButton(hud, "Pause", Vec2(-600, 300), Vec2(200, 100));
  MakeRect(pause->gameObject(), "Label", Vec2(0), Vec2(200, 100))->gameObject()->AddComponent<Text>()->text = "II";
  MakeButton(hud, "Boost", Vec2(-390, 300), Vec2(200, 100));  // beside Pause, edge to edge
  // A wide text box whose words end well before the button beside it.
  auto* counter = MakeRect(hud, "Counter", Vec2(-100, 300), Vec2(800, 100))->gameObject()->AddComponent<Text>();
  counter->text = "3";
  counter->fontSize = 40;
  counter->alignment = TextAnchor::MiddleCenter;
  MakeButton(hud, "Missions", Vec2(200, 300), Vec2(200, 100));
  image(hud, "Hint", Vec2(0, -300), Vec2(300, 100))->color = Color(1, 1, 1, 0);  // drawn invisible
  MakeButton(hud, "Jump", Vec2(0, -300), Vec2(200, 100));
  Image* bar = image(screen, "Bar", Vec2(0, 300), Vec2(1920, 160));
  bar->backdrop = true;
  MakeButton(screen, "Close", Vec2(600, 300), Vec2(200, 100));  // on the bar, over nothing of the HUD
  GameObject* panel = image(screen, "Panel", Vec2(0, -300), Vec2(600, 200))->gameObject();
  MakeButton(panel, "Buy", Vec2(0), Vec2(200, 100));  // in its panel, over the HUD's Jump
  image(modal, "Dim", Vec2(0), Vec2(1920, 1080))->color = Color(0, 0, 0, 0.6f);
  image(modal, "Card", Vec2(0, -200), Vec2(1000, 400));  // over the dimmed Jump and Buy
  Image* note = image(modal, "Note", Vec2(450, 0), Vec2(200, 100));    // over the card's corner
  Frames(1);
  std::vector<std::pair<GameObject*, GameObject*>> found;
  ui->FindOverlaps(found);
  std::vector<std::pair<std::string, std::string>> names;
  for (auto& [below, above] : found) names.emplace_back(below->Name(), above->Name());
  EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{{"Pause", "Bar"},
                                                                     {"Boost", "Bar"},
                                                                     {"Counter", "Bar"},
                                                                     {"Missions", "Bar"},
                                                                     {"Jump", "Panel"},
                                                                     {"Jump", "Buy"},
                                                                     {"Card", "Note"}}));
  // What lies over a place of the screen: the top-most element there, a dimming being none.
  auto over = [&](Vec2 centre) {
    GameObject* top = ui->TopElementOver(Vec4(centre - Vec2(5), 10, 10));
    return top ? top->Name() : std::string();
  };
  EXPECT_EQ(over(Vec2(960 + 600, 540 - 300)), "Close");
  EXPECT_EQ(over(Vec2(960, 540 + 300)), "Card");
  EXPECT_EQ(over(Vec2(100, 540)), "");

  // Without the bar and the note, and with the panel clipped away, nothing lies over anything.
  bar->gameObject()->SetActive(false);
  note->gameObject()->SetActive(false);
  panel->AddComponent<RectMask2D>();
  panel->GetComponent<RectTransform>()->sizeDelta = Vec2(0, 0);
  Frames(1);
  ui->FindOverlaps(found);
  EXPECT_TRUE(found.empty()) << found.size();
}

// A root canvas is laid out and drawn again only when something it shows changed; a graphic that
// only draws differently is drawn again alone; either way the draw list is what a layout from
// scratch draws. Each case changes one thing on the HUD; the other canvas stays as it was.
TEST_F(LayoutTest, OnlyACanvasWhoseContentSizeOrVisibilityChangedIsLaidOutAgain) {
  GameObject* hud = MakeCanvas("Hud", 0);
  GameObject* menu = MakeCanvas("Menu", 1);
  auto* counter = MakeRect(hud, "Counter", Vec2(-300, 300), Vec2(400, 100))->gameObject()->AddComponent<Text>();
  counter->text = "12";
  counter->fontSize = 40;
  auto* bar = MakeRect(hud, "Bar", Vec2(0, -300), Vec2(600, 40))->gameObject()->AddComponent<Image>();
  bar->type = ImageType::Filled;
  bar->fillAmount = 0.5f;
  ui::Button* jump = MakeButton(hud, "Jump", Vec2(600, -300), Vec2(200, 100));
  GameObject* panel = MakeRect(hud, "Panel", Vec2(300, 100), Vec2(400, 300))->gameObject();
  panel->AddComponent<Image>();
  auto* group = panel->AddComponent<CanvasGroup>();
  auto* badge = MakeRect(panel, "Badge", Vec2(0), Vec2(50, 50))->gameObject()->AddComponent<Image>();
  GameObject* popup = MakeRect(hud, "Popup", Vec2(0), Vec2(300, 300))->gameObject();
  popup->AddComponent<Canvas>()->overrideSorting = true;
  popup->AddComponent<Image>()->color = Color(0, 0, 1, 1);
  MakeButton(menu, "Play", Vec2(0), Vec2(300, 120));
  Frames(2);

  // What a layout from scratch draws (the window resized away and back lays everything out anew).
  auto fresh = [&] {
    Vec2 size = ui->screenSize;
    ui->screenSize = size + Vec2(2, 0);
    Frames(1);
    ui->screenSize = size;
    Frames(1);
    return ui->DrawList().quads;
  };
  auto same = [](const std::vector<UIQuad>& a, const std::vector<UIQuad>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].position != b[i].position || a[i].size != b[i].size || a[i].uv != b[i].uv ||
          a[i].color != b[i].color || a[i].texture != b[i].texture || a[i].rotation != b[i].rotation ||
          a[i].clip != b[i].clip)
        return false;
    return true;
  };
  struct Change {
    const char* what;
    bool layout;  // lays the HUD out again (else: its graphic is drawn again alone)
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"a text", false, [&] { counter->SetText("13"); }},
      {"a text's field written straight", false, [&] { counter->text = "14 coins"; }},
      {"a text's size", false, [&] { counter->fontSize = 50; }},
      {"a colour", false, [&] { bar->color = Color(1, 0, 0, 1); }},
      {"a fill", false, [&] { bar->fillAmount = 0.75f; }},
      {"a sprite", false, [&] { badge->sprite = "Knob"; }},
      {"a rectangle's field", true, [&] { bar->GetComponent<RectTransform>()->sizeDelta = Vec2(500, 40); }},
      {"a position through the rectangle", true, [&] { bar->GetComponent<RectTransform>()->SetAnchoredPosition(Vec2(10, -300)); }},
      {"a scale on the transform (an animation)", true, [&] { panel->transform()->SetLocalScale(Vec3(1.2f, 1.2f, 1)); }},
      {"a group's alpha", true, [&] { group->alpha = 0.5f; }},
      {"hidden", true, [&] { badge->gameObject()->SetActive(false); }},
      {"shown", true, [&] { badge->gameObject()->SetActive(true); }},
      {"a graphic switched off", true, [&] { badge->SetEnabled(false); }},
      {"an object added", true, [&] { MakeRect(panel, "New", Vec2(50, 0), Vec2(20, 20))->gameObject()->AddComponent<Image>(); }},
      {"a sibling moved to the front", true, [&] { panel->transform()->SetAsFirstSibling(); }},
      {"a nested canvas's order", true, [&] { popup->GetComponent<Canvas>()->sortOrder = 5; }},
      {"a control locked", false, [&] { jump->interactable = false; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    uint64_t before = ui->CanvasLayouts();
    c.apply();
    Frames(20);  // a colour transition runs its course (0.1 s)
    EXPECT_EQ(ui->CanvasLayouts(), before + (c.layout ? 1 : 0)) << "the HUD alone, or none";
    std::vector<UIQuad> drawn = ui->DrawList().quads;
    EXPECT_TRUE(same(drawn, fresh()));
    before = ui->CanvasLayouts();
    Frames(3);
    EXPECT_EQ(ui->CanvasLayouts(), before) << "nothing changed since";
  }
  // A new window size lays out both; a canvas switched off takes its quads away.
  uint64_t before = ui->CanvasLayouts();
  ui->screenSize = Vec2(1280, 720);
  Frames(1);
  EXPECT_EQ(ui->CanvasLayouts(), before + 2);
  size_t quads = ui->DrawList().quads.size();
  menu->SetActive(false);
  Frames(1);
  EXPECT_LT(ui->DrawList().quads.size(), quads);
  EXPECT_TRUE(same(ui->DrawList().quads, fresh()));
}

// A frame in which many graphics are drawn again at once (callouts and counters changing together)
// allocates nothing: their list has its room from the layout.
TEST_F(LayoutTest, ManyGraphicsDrawnAgainAtOnceAllocateNothing) {
  GameObject* hud = MakeCanvas("Hud", 0);
  std::vector<Image*> lights;
  for (int i = 0; i < 12; ++i)
    lights.push_back(MakeRect(hud, "Light", Vec2(-550 + 100 * i, 0), Vec2(80, 80))->gameObject()->AddComponent<Image>());
  Frames(2);
  lights[0]->color = Color(1, 0, 0, 1);
  Frames(1);
  const uint64_t layouts = ui->CanvasLayouts();
  const long long before = testkit::AllocationCount();
  for (Image* light : lights) light->color = Color(0, 1, 0, 1);
  Frames(1);
  const long long allocations = testkit::AllocationCount() - before;
  EXPECT_EQ(ui->CanvasLayouts(), layouts) << "drawn again in place, not laid out";
  if (!testkit::CountingAllocations()) GTEST_SKIP() << "allocations are not counted in sanitizer builds";
  EXPECT_EQ(allocations, 0);
}

}  // namespace
}  // namespace ty::test
