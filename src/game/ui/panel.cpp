#include "game/ui/panel.h"

#include "platform/core/engine.h"

namespace ty {

TY_REGISTER(Panel) {
  t.Base<Component>();
  t.Field("topPanel", &Panel::topPanel);
  t.Field("closeOtherPanels", &Panel::closeOtherPanels);
  t.Field("panelName", &Panel::panelName);
  t.Method("ShowPanel", &Panel::ShowPanel);
  t.Method("HidePanel", &Panel::HidePanel);
}
TY_REGISTER(PausePanel) { t.Base<Panel>(); }

void Panel::ShowPanel() {}
void Panel::HidePanel() {}

void PausePanel::ShowPanel() {
  Panel::ShowPanel();
  Time::SetTimeScale(0);
}

void PausePanel::HidePanel() {
  Panel::HidePanel();
  Time::SetTimeScale(1);
}

}  // namespace ty
