/*
 * Puts widgets on canvases, sends them pointer presses or clicks by name, and checks the callbacks
 * and state that follow. Tests run a frame after building or altering widgets and before sending
 * pointer input, so the input meets the updated layout. Listeners write to locals captured by
 * reference, so they must not fire once the test body has returned. ClickCounter is reached by
 * method name through bindings read from JSON instead of by a listener.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/reflect.h"
#include "ui_fixture.h"

namespace ty::test {

// A component with operations the level content binds buttons to.
class ClickCounter : public Component {
  TY_OBJECT(ClickCounter)
 public:
  int total = 0;
  void Count() { ++total; }
  void Add(int n) { total += n; }
};

// The strings are the names the JSON bindings below give as "method"; changing one without the
// other breaks the lookup.
TY_REGISTER(ClickCounter) {
  t.Base<Component>();
  t.Method("Count", &ClickCounter::Count);
  t.Method("Add", &ClickCounter::Add);
}

namespace {

using namespace ty::ui;

struct WidgetsTest : UIFixture {};

TEST_F(WidgetsTest, PressReachesTheTopMostCanvasBySortOrder) {
  GameObject* low = MakeCanvas("Low", 0);
  GameObject* high = MakeCanvas("High", 5);
  // The higher canvas is made first: sort order, not creation order, puts it on top.
  Button* top = MakeButton(high, "Top", Vec2(0), Vec2(400, 400));
  Button* under = MakeButton(low, "Under", Vec2(0), Vec2(400, 400));
  int topClicks = 0, underClicks = 0;
  top->onClick.AddListener([&] { ++topClicks; });
  under->onClick.AddListener([&] { ++underClicks; });
  Frames(1);

  EXPECT_EQ(ui->Raycast(Centre()), top->GetComponent<Image>());
  Tap(Centre());
  EXPECT_EQ(topClicks, 1);
  EXPECT_EQ(underClicks, 0);

  low->GetComponent<Canvas>()->sortOrder = 10;
  Frames(1);
  Tap(Centre());
  EXPECT_EQ(underClicks, 1);

  // A canvas group that does not block lets presses through to what lies below.
  low->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  Frames(1);
  Tap(Centre());
  EXPECT_EQ(topClicks, 2);
  EXPECT_EQ(underClicks, 1);

  // Within one canvas a later sibling lies on top; a press outside every widget reaches none.
  Button* later = MakeButton(high, "Later", Vec2(0), Vec2(100, 100));
  int laterClicks = 0;
  later->onClick.AddListener([&] { ++laterClicks; });
  Frames(1);
  // Low still has sort order 10, but its group lets the press through, so sibling order within
  // High decides. Later covers x 910 to 1010 and y 490 to 590, inside Top; the press at (10, 10)
  // misses both.
  Tap(Centre());
  Tap(Vec2(10, 10));
  EXPECT_EQ(laterClicks, 1);
  EXPECT_EQ(topClicks, 2);
}

TEST_F(WidgetsTest, ClickNeedsTheReleaseOverTheSameButton) {
  GameObject* canvas = MakeCanvas("Canvas");
  Button* b = MakeButton(canvas, "Button", Vec2(0), Vec2(200, 200));
  int clicks = 0, downs = 0, ups = 0;
  b->onClick.AddListener([&] { ++clicks; });
  b->onPointerDown.AddListener([&](const PointerEvent&) { ++downs; });
  b->onPointerUp.AddListener([&](const PointerEvent&) { ++ups; });
  Frames(1);
  // Down and up are sent apart, not through Tap, so that the release can land outside the button,
  // which covers x 860 to 1060 and y 440 to 640.
  ui->PointerDown(0, Centre());
  Frames(1);
  EXPECT_TRUE(b->IsPressed());
  ui->PointerUp(0, Vec2(10, 10));
  Frames(1);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(clicks, 0);
  b->interactable = false;
  Frames(1);
  Tap(Centre());
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(downs, 1);
}

TEST_F(WidgetsTest, PersistentClickCallsReachOperationsByName) {
  GameObject* canvas = MakeCanvas("Canvas");
  Button* b = MakeButton(canvas, "Play", Vec2(0), Vec2(200, 100));
  GameObject* target = scene->CreateObject("Target");
  auto* counter = target->AddComponent<ClickCounter>();

  // As the level content binds it: one call on the component with an argument, one on the object.
  LoadContext ctx;
  // The ids go in before the fields are read so that #counter and #target can be resolved; errors
  // are checked after RunDeferred so that deferred work is covered too.
  ctx.RegisterId("counter", counter);
  ctx.RegisterId("target", target);
  json fields = {{"onClick", json::array({{{"target", "#counter"}, {"method", "Add"}, {"argument", 3}},
                                          {{"target", "#target"}, {"method", "Count"}}})}};
  ReadFields(b, Button::StaticType(), fields, ctx);
  ctx.RunDeferred();
  ASSERT_TRUE(ctx.errors.empty()) << ctx.errors.front();
  ASSERT_EQ(b->onClick.PersistentCount(), 2u);

  Frames(1);
  EXPECT_EQ(ui->FindButtonByName("Play"), b);
  // Click by name does not finish the click itself: it returns true, and the next two frames
  // deliver the down, then the up and click.
  ASSERT_TRUE(ui->Click("Play"));
  Frames(1);
  EXPECT_TRUE(b->IsPressed());  // down this frame, up and click on the next
  EXPECT_EQ(counter->total, 0);
  Frames(1);
  EXPECT_FALSE(b->IsPressed());
  // One click runs both bindings: Add(3) and Count() give 3 + 1 = 4, and the tap below brings it
  // to 8. The second binding names the object, yet Count is found on its component.
  EXPECT_EQ(counter->total, 4);

  Tap(Centre());
  EXPECT_EQ(counter->total, 8);
  EXPECT_FALSE(ui->Click("NoSuchButton"));
}

TEST_F(WidgetsTest, SliderClampsAndRoundsValuesSetFromOutside) {
  struct Case {
    float min, max;
    bool whole;
    float set, expected;
  };
  const Case cases[] = {
      {0, 10, false, 15, 10},
      {0, 10, false, -3, 0},
      {0, 10, false, 2.5f, 2.5f},
      {0, 10, true, 3.6f, 4},
      {0, 10, true, 2.4f, 2},
      {0, 10, true, 12.7f, 10},
      {-1, 1, false, std::numeric_limits<float>::infinity(), 1},
  };
  GameObject* canvas = MakeCanvas("Canvas");
  for (const Case& c : cases) {
    auto* s = MakeRect(canvas, "Slider", Vec2(0), Vec2(400, 40))->gameObject()->AddComponent<Slider>();
    s->minValue = c.min;
    s->maxValue = c.max;
    s->wholeNumbers = c.whole;
    // Lies outside every range in the table, so a missing notice cannot pass for a value.
    float heard = -100;
    s->onValueChanged.AddListener([&](float v) { heard = v; });
    s->SetValue(c.set);
    EXPECT_FLOAT_EQ(s->Value(), c.expected) << c.set;
    // The case that ends at 0 (-3 in the range 0 to 10) makes no claim about a notice.
    if (c.expected != 0) {
      EXPECT_FLOAT_EQ(heard, c.expected) << c.set;
    }
    // NaN is ignored: the value set just before stays.
    s->SetValue(std::nanf(""));
    EXPECT_FLOAT_EQ(s->Value(), c.expected);
  }

  // A value written straight into the field (level content) is clamped at layout, silently.
  auto* s = MakeRect(canvas, "Volume", Vec2(0), Vec2(400, 40))->gameObject()->AddComponent<Slider>();
  s->maxValue = 1;
  int notices = 0;
  s->onValueChanged.AddListener([&](float) { ++notices; });
  s->value = 7;
  Frames(1);
  EXPECT_FLOAT_EQ(s->value, 1.f);
  EXPECT_EQ(notices, 0);

  // Pressing at three quarters of its width sets it there.
  s->gameObject()->AddComponent<Image>();
  Frames(1);
  // The slider spans x 760 to 1160, so a press at 1060 is (1060 - 760) / 400 = 0.75 of the way.
  // The loop's sliders share this spot but are earlier siblings and lie below.
  Tap(Centre() + Vec2(100, 0));
  EXPECT_NEAR(s->Value(), 0.75f, 1e-4);
  EXPECT_EQ(notices, 1);
}

TEST_F(WidgetsTest, ToggleFlipsAndDropdownPicksFromItsList) {
  GameObject* canvas = MakeCanvas("Canvas");
  auto* trt = MakeRect(canvas, "Sound", Vec2(-400, 0), Vec2(80, 80));
  trt->gameObject()->AddComponent<Image>();
  auto* toggle = trt->gameObject()->AddComponent<Toggle>();
  auto* check = MakeRect(trt->gameObject(), "Check", Vec2(0), Vec2(60, 60))->gameObject()->AddComponent<Image>();
  toggle->graphic = check;
  // Starts as true so that the false expected later has to come from the listener.
  bool heard = true;
  toggle->onValueChanged.AddListener([&](bool on) { heard = on; });

  auto* drt = MakeRect(canvas, "Quality", Vec2(200, 0), Vec2(300, 60));
  drt->gameObject()->AddComponent<Image>();
  auto* dd = drt->gameObject()->AddComponent<Dropdown>();
  dd->options = {"Low", "Medium", "High"};
  auto* caption = MakeRect(drt->gameObject(), "Label", Vec2(0), Vec2(300, 60))->gameObject()->AddComponent<Text>();
  // The label covers the whole dropdown, so it is kept from taking presses meant for the dropdown.
  caption->raycastTarget = false;
  dd->captionText = caption;
  int picked = -1;
  dd->onValueChanged.AddListener([&](int v) { picked = v; });
  Frames(1);
  EXPECT_EQ(caption->text, "Low");

  ASSERT_TRUE(ui->Click("Sound"));
  Frames(2);
  EXPECT_FALSE(toggle->isOn);
  EXPECT_FALSE(heard);
  EXPECT_FALSE(check->Enabled());

  ASSERT_TRUE(ui->Click("Quality"));
  Frames(2);
  ASSERT_TRUE(dd->IsExpanded());
  // Items in the open list are named by index and text, so High at index 2 is "Item 2: High".
  ASSERT_TRUE(ui->Click("Item 2: High"));
  Frames(2);
  EXPECT_EQ(dd->Value(), 2);
  EXPECT_EQ(picked, 2);
  EXPECT_EQ(caption->text, "High");
  EXPECT_FALSE(dd->IsExpanded());
  EXPECT_EQ(scene->Find("Dropdown List"), nullptr);

  // Open again, then a press outside the list closes it without a change.
  ASSERT_TRUE(ui->Click("Quality"));
  Frames(2);
  ASSERT_TRUE(dd->IsExpanded());
  Tap(Vec2(20, 20));
  Frames(1);
  EXPECT_FALSE(dd->IsExpanded());
  EXPECT_EQ(dd->Value(), 2);
}

}  // namespace
}  // namespace ty::test
