#pragma once
// Something of the yard the player must see: the character, a pickup, a place a step points to. The
// run report's ui.behind names each one a shown screen element is drawn over, with that element
// (the top-most), so that the HUD's controls, messages and panels are laid out around them.
#include "platform/core/gameobject.h"

namespace ty {

class StayInView : public Component {
  TY_OBJECT(StayInView)
 public:
  Vec3 centre{0, 0, 0};  // of the box it fills, in its object's space
  Vec3 size{1, 1, 1};

  void Awake() override;
  // Its box on screen (window pixels: x, y, width, height); false when it is not in front of the
  // main camera.
  bool ScreenRect(Vec4& out) const;
};

}  // namespace ty
