#pragma once
// Callouts: short floating words at the place and time of something the game scores or counts ("Hoop!",
// "Combo x2", a landing's score, "GOAL!", an item picked up with its icon). Each rises from the point
// it belongs to and fades out by itself in real time; callouts on screen together stack without
// overlapping, and none is ever drawn over a control or anything else on screen (one with no free
// place is left out for the frame). Shown only through Feedback::Play.
//
// The slots (a plate, an icon and a text each) are made at load and laid out once, so that showing
// one allocates nothing; while none is up they are switched off, and the UI walks none of them. The
// plates and icons are drawn before all the texts: the callouts draw in two runs of the overlay,
// whatever their number.
#include <array>
#include <string_view>
#include <vector>

#include "platform/core/gameobject.h"

namespace ty {

namespace ui {
class Canvas;
class Image;
class Text;
class RectTransform;
}  // namespace ui
struct FeedbackEvent;

// On a canvas of its own (a scene service: Services, the last to wake).
class Callouts : public Component {
  TY_OBJECT(Callouts)
 public:
  int slotCount = 6;
  float fontSize = 54;    // canvas units
  float duration = 1.6f;  // real seconds on screen
  float rise = 120;       // canvas units it climbs over its life
  float margin = 14;      // canvas units kept free around a callout (from another, or a control)
  float iconSize = 64;
  Color textColor{1, 1, 1, 1};
  Color rewardColor{1, 0.85f, 0.25f, 1};  // scores and counts
  Color plateColor{0.06f, 0.08f, 0.12f, 0.62f};

  // False when it is not shown: no words, or its source has one up already.
  bool Show(const FeedbackEvent& e);
  // Callouts on screen now.
  int Shown() const;
  // The texts shown in this run, in order.
  size_t LoggedCount() const { return logCount_; }
  std::string_view Logged(size_t i) const;

  void Awake() override;
  void LateUpdate() override;

 private:
  struct Slot {
    Ref<ui::RectTransform> plate, icon, text;
    Vec3 world{0};
    float age = 0;
    bool live = false;
    bool hasIcon = false;
    bool drawn = false;
    const void* source = nullptr;
    uint64_t order = 0;
    int tone = 0;
  };
  void Build();
  void Hide(Slot& s);
  void Place(Slot& s, Vec2 centre, Vec2 size, float alpha, float scale);
  std::vector<Slot> slots_;
  std::vector<Slot*> order_;
  std::vector<Vec4> controls_, taken_;
  std::vector<std::array<char, 40>> log_;
  size_t logCount_ = 0;
  uint64_t shownCount_ = 0;
  Ref<ui::Canvas> canvas_;
  Ref<GameObject> slotsRoot_;
};

}  // namespace ty
