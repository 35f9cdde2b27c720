#pragma once
// Panels: UI elements with behaviour, on the same object as their UIElement. Top panels are listed by
// the PanelsManager while shown, so that a screen taking over can hide whatever is open, each panel
// through its own HidePanel (a pause panel closed that way resumes time).
#include <string>
#include <vector>

#include "platform/core/gameobject.h"

namespace ty {

class Panel : public Component {
  TY_OBJECT(Panel)
 public:
  bool topPanel = true;
  bool closeOtherPanels = false;
  std::string panelName;  // the elementName of the UIElement on this object

  void Start() override;
  virtual void ShowPanel();
  virtual void HidePanel();

 protected:
  // A panel shown before its first frame reads its element's name on demand.
  void EnsurePanelName();
};

// A scene service (Services, the last to wake).
class PanelsManager : public Component {
  TY_OBJECT(PanelsManager)
 public:
  std::vector<Ref<Panel>> activePanels;

  void Awake() override;
  void RegisterActivePanel(Panel* panel);
  void UnregisterActivePanel(Panel* panel);
  // Hides every active panel through its own HidePanel, in list order (on a copy: each hide
  // takes the panel out of the live list).
  void HideActivePanels();
  void HideActivePanels(Panel* currentPanel);
};

// Freezes the game and shows the top banner while open.
class PausePanel : public Panel {
  TY_OBJECT(PausePanel)
 public:
  static constexpr int kTopBanner = 16;
  void ShowPanel() override;
  void HidePanel() override;
};

// The boost's panel (the offer of a video): like the pause panel it freezes the game and shows the
// top banner while open.
class BoostPanel : public Panel {
  TY_OBJECT(BoostPanel)
 public:
  void ShowPanel() override;
  void HidePanel() override;
};

}  // namespace ty
