#pragma once
// Questions put to the player: the general yes/no dialog any code can open with its own question,
// captions and actions (the coins button confirms a video with it), and the personal-data consent
// panel with Accept and Decline, whose answers the level content writes into the saves.
#include <functional>
#include <string>

#include "game/ui/panel.h"
#include "game/ui/ui_button.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class ConsentDialogPanel : public Panel {
  TY_OBJECT(ConsentDialogPanel)
 public:
  Ref<ui::Text> dialogText;
  Ref<ui::Text> positiveButtonText;
  Ref<ui::Text> negativeButtonText;
  Ref<UIButton> positiveButton;
  Ref<UIButton> negativeButton;
  std::function<void()> positiveCallback;
  std::function<void()> negativeCallback;

  using Panel::ShowPanel;
  // Shows the question; a new question replaces the actions of an unanswered one.
  void ShowPanel(const std::string& consentText, const std::string& positiveText, const std::string& negativeText,
                 std::function<void()> onPositive, std::function<void()> onNegative);
  // Hides and forgets both actions.
  void HidePanel() override;

  void Start() override;

  // The answers (after the buttons' pop): the side's action, if any, then the panel hides.
  void ConsentAccepted();
  void ConsentDeclined();

 private:
  void Answer(std::function<void()>& side);
};

// A scene service (Services, the last to wake): the way to the scene's yes/no dialog.
class ConsentDialog : public Component {
  TY_OBJECT(ConsentDialog)
 public:
  Ref<ConsentDialogPanel> consentDialogPanel;

  void AskForConsent(const std::string& question, const std::string& positiveButtonText,
                     const std::string& negativeButtonText, std::function<void()> positiveCallback,
                     std::function<void()> negativeCallback = {});

  void Awake() override;
};

// The personal-data consent question. Its buttons store the answer from the level content; the
// panel itself only closes.
class GpdrConsentPanel : public Panel {
  TY_OBJECT(GpdrConsentPanel)
 public:
  void Accept() { HidePanel(); }
  void Decline() { HidePanel(); }
};

}  // namespace ty
