#pragma once
// Panels: UI elements with behaviour. The pause panel stops time while it is open.
// Placeholder until the UI framework step lands: showing and hiding only switch the object.
#include "platform/core/gameobject.h"

namespace ty {

class Panel : public Component {
  TY_OBJECT(Panel)
 public:
  bool topPanel = true;
  bool closeOtherPanels = false;
  std::string panelName;
  virtual void ShowPanel();
  virtual void HidePanel();
};

class PausePanel : public Panel {
  TY_OBJECT(PausePanel)
 public:
  void ShowPanel() override;
  void HidePanel() override;
};

}  // namespace ty
