#pragma once
// Skills are abilities fired from on-screen buttons. A skill button takes its press from the
// UIButton on its object (when the button carries out the press, after its pop if it waits for it)
// and uses its skill only while enabled; its fill image shows the recharge (0 just used, 1 ready).
#include "game/ui/ui_button.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class ISkill {
 public:
  virtual ~ISkill() = default;
  virtual void UseSkill() = 0;
};

// Marks an object as a skill; no behaviour of its own.
class Skill : public Component {
  TY_OBJECT(Skill)
};

class SkillButton : public Component {
  TY_OBJECT(SkillButton)
 public:
  Ref<ui::Image> skillImage;
  Ref<UIButton> button;  // taken from this object on the first frame
  bool skillEnabled = true;

  void TryToUseSKill() {
    if (skillEnabled) UseSkill();
  }
  virtual void UseSkill() {}

  void Start() override;
};

}  // namespace ty
