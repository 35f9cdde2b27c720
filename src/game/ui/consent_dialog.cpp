/*
 * Puts a yes/no question on screen and runs one of two actions by the answer. A caller reaches the
 * scene's dialog as a service and hands over the texts and actions; the dialog passes them on to
 * its panel, which stores them until a button's animation event picks a side. The listeners are
 * added in Start, so the buttons give no answer before it has run.
 */
#include "game/ui/consent_dialog.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(ConsentDialogPanel) {
  t.Base<Panel>();
  t.Field("dialogText", &ConsentDialogPanel::dialogText);
  t.Field("positiveButtonText", &ConsentDialogPanel::positiveButtonText);
  t.Field("negativeButtonText", &ConsentDialogPanel::negativeButtonText);
  t.Field("positiveButton", &ConsentDialogPanel::positiveButton);
  t.Field("negativeButton", &ConsentDialogPanel::negativeButton);
  t.Method("ConsentAccepted", &ConsentDialogPanel::ConsentAccepted);
  t.Method("ConsentDeclined", &ConsentDialogPanel::ConsentDeclined);
}
TY_REGISTER(ConsentDialog) {
  t.Base<Component>();
  t.Field("consentDialogPanel", &ConsentDialog::consentDialogPanel);
}
TY_REGISTER(GpdrConsentPanel) {
  t.Base<Panel>();
  t.Method("Accept", &GpdrConsentPanel::Accept);
  t.Method("Decline", &GpdrConsentPanel::Decline);
}

// ---- the yes/no panel ----

void ConsentDialogPanel::Start() {
  Panel::Start();
  // The listener reads the stored action only when it fires, so this one registration serves every
  // question asked later.
  if (UIButton* b = positiveButton.Get()) b->PostAnimationEvent().AddListener(this, [this] { ConsentAccepted(); });
  else Log::Error("{}: the dialog has no positive button", gameObject()->Path());
  if (UIButton* b = negativeButton.Get()) b->PostAnimationEvent().AddListener(this, [this] { ConsentDeclined(); });
  else Log::Error("{}: the dialog has no negative button", gameObject()->Path());
}

void ConsentDialogPanel::ShowPanel(const std::string& consentText, const std::string& positiveText,
                                   const std::string& negativeText, std::function<void()> onPositive,
                                   std::function<void()> onNegative) {
  Panel::ShowPanel();
  if (ui::Text* t = dialogText.Get()) t->SetText(consentText);
  if (ui::Text* t = positiveButtonText.Get()) t->SetText(positiveText);
  if (ui::Text* t = negativeButtonText.Get()) t->SetText(negativeText);
  // An empty action is stored as well: AskForConsent leaves the negative one empty by default, and
  // declining then just closes the panel.
  positiveCallback = std::move(onPositive);
  negativeCallback = std::move(onNegative);
}

void ConsentDialogPanel::HidePanel() {
  // Emptying the actions also releases whatever they captured, and an answer arriving after the
  // hide finds nothing to run.
  Panel::HidePanel();
  positiveCallback = {};
  negativeCallback = {};
}

void ConsentDialogPanel::ConsentAccepted() { Answer(positiveCallback); }
void ConsentDialogPanel::ConsentDeclined() { Answer(negativeCallback); }

void ConsentDialogPanel::Answer(std::function<void()>& side) {
  // Run from a copy: the action may ask a new question, which replaces the stored actions while this
  // one is still running.
  if (std::function<void()> action = side) action();
  HidePanel();
}

// ---- the dialog service ----

void ConsentDialog::Awake() { Services::Offer(this, Services::kLastToWake); }

void ConsentDialog::AskForConsent(const std::string& question, const std::string& positiveButtonText,
                                  const std::string& negativeButtonText, std::function<void()> positiveCallback,
                                  std::function<void()> negativeCallback) {
  ConsentDialogPanel* panel = consentDialogPanel.Get();
  if (!panel) {
    // On this path neither action is ever called, so a caller must not depend on getting an
    // answer.
    Log::Error("{}: the yes/no dialog has no panel", gameObject()->Path());
    return;
  }
  panel->ShowPanel(question, positiveButtonText, negativeButtonText, std::move(positiveCallback),
                   std::move(negativeCallback));
}

}  // namespace ty
