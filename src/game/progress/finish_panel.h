#pragma once
// The Action run's result panel: the run's time, score and reward count up one line after the
// other, each popping in from double size, then the main-menu and next-level buttons pop in. The
// timed parts run on the scene's SequenceHandler so that they go on whatever the panel's own state.
#include <string>
#include <vector>

#include "game/ui/panel.h"
#include "platform/core/sequence.h"
#include "platform/ui/graphic.h"

namespace ty {

class FinishPanel : public Panel {
  TY_OBJECT(FinishPanel)
 public:
  Ref<ui::Text> timeText, scoreText, rewardText;
  Ref<GameObject> mainMenuButton, nextLevelButton;
  std::vector<Ref<Panel>> panelsToHide;  // closed, each through its own HidePanel, when the result opens
  float textAnimationTime = 0.7f;        // each line's count-up, and the spacing between lines
  float time = 0, score = 0, reward = 0;

  static constexpr float kLineDelay = 0.1f;
  static constexpr float kButtonSpacing = 0.35f;
  static constexpr float kAppearScale = 2.f;
  static constexpr float kAppearTime = 0.25f;

  void Awake() override;
  void SetData(float time, float score, float reward);
  void ShowPanel() override;
  // Local scale 2 on all axes, tweened back to 1 over 0.25 s.
  static void AppearAnimation(Transform* transform);

  Sequence ShowPanelSequence();
  Sequence TextAnimator(float target, std::string firstText, Ref<ui::Text> text);
  Sequence ButtonAppearSequence();

  // The text a line shows: the prefix, then the time as m:ss or the value truncated to a whole number.
  static std::string CountText(const std::string& firstText, float value, bool timeLine);
  // The prefix and the target as a float in general format (an integral value prints without decimals).
  static std::string FinalText(const std::string& firstText, float target);

 private:
  // Starts `s` on the sequence host chosen when the panel opened.
  void StartOnHost(Sequence s);
  void PopIn(const Ref<GameObject>& button, const char* field);
  Ref<Component> host_;
};

}  // namespace ty
