/*
 * Ties a skill to its button: Start subscribes to the UIButton's post-animation event, and each
 * raise goes through TryToUseSKill, which checks skillEnabled before calling the subclass's
 * UseSkill.
 */
#include "game/skills/skill_button.h"

#include "platform/core/log.h"

namespace ty {

TY_REGISTER(Skill) { t.Base<Component>(); }

TY_REGISTER(SkillButton) {
  t.Base<Component>();
  t.Field("skillImage", &SkillButton::skillImage);
  t.Field("skillEnabled", &SkillButton::skillEnabled);
  t.Method("TryToUseSKill", &SkillButton::TryToUseSKill);
}

void SkillButton::Start() {
  button = Ref<UIButton>(GetComponent<UIButton>());
  if (UIButton* b = button.Get()) b->PostAnimationEvent().AddListener(this, [this] { TryToUseSKill(); });
  else Log::Error("{}: a skill button needs a UIButton on its object", gameObject()->Path());
}

}  // namespace ty
