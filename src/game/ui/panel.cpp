/*
 * Shows and hides UI elements by name and keeps the list of open top panels. A panel passes its
 * name to the UI system and then, by its two flags, hides the listed panels and joins the list;
 * hiding leaves the list again. The pause and boost panels wrap these base steps with a time stop
 * and a banner, both of which are global, so the order of the steps matters when one panel
 * replaces another.
 */
#include "game/ui/panel.h"

#include "game/services/ads_manager.h"
#include "game/ui/ui_system_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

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
TY_REGISTER(BoostPanel) { t.Base<Panel>(); }
TY_REGISTER(PanelsManager) {
  t.Base<Component>();
  t.Field("activePanels", &PanelsManager::activePanels);
  t.Method("HideActivePanels", static_cast<void (PanelsManager::*)()>(&PanelsManager::HideActivePanels));
}

// ---- panel ----

void Panel::EnsurePanelName() {
  if (!panelName.empty()) return;
  if (auto* el = GetComponent<UIElement>()) panelName = el->elementName;
}

void Panel::Start() {
  // Unlike EnsurePanelName, this replaces a name that is already set: the element's own name wins
  // over a preset one.
  if (auto* el = GetComponent<UIElement>()) panelName = el->elementName;
}

void Panel::ShowPanel() {
  EnsurePanelName();
  if (UISystemManager* ui = Services::Get<UISystemManager>(this)) ui->ShowUiElement(panelName);
  // Shown first, then the others closed, then listed: a panel closing others never closes itself.
  if (closeOtherPanels)
    if (PanelsManager* m = Services::Get<PanelsManager>(this)) m->HideActivePanels(this);
  if (topPanel)
    if (PanelsManager* m = Services::Get<PanelsManager>(this)) m->RegisterActivePanel(this);
}

void Panel::HidePanel() {
  EnsurePanelName();
  if (UISystemManager* ui = Services::Get<UISystemManager>(this)) ui->HideUiElement(panelName);
  if (topPanel)
    if (PanelsManager* m = Services::Get<PanelsManager>(this)) m->UnregisterActivePanel(this);
}

// ---- panel stack ----

void PanelsManager::Awake() { Services::Offer(this, Services::kLastToWake); }

void PanelsManager::RegisterActivePanel(Panel* panel) {
  if (!panel) return;
  // One entry per panel: showing an open panel again adds nothing and keeps its place in the
  // order.
  for (auto& p : activePanels)
    if (p == panel) return;
  activePanels.push_back(Ref<Panel>(panel));
}

void PanelsManager::UnregisterActivePanel(Panel* panel) {
  std::erase_if(activePanels, [panel](const Ref<Panel>& p) { return p == panel; });
}

void PanelsManager::HideActivePanels() { HideActivePanels(nullptr); }

// Spares currentPanel; null, as the overload without arguments passes, spares none.
void PanelsManager::HideActivePanels(Panel* currentPanel) {
  std::erase_if(activePanels, [](const Ref<Panel>& p) { return !p; });  // destroyed panels
  std::vector<Ref<Panel>> copy = activePanels;
  // Each reference is resolved just before its use, so a panel destroyed by an earlier hide in
  // this loop is passed over.
  for (auto& p : copy)
    if (Panel* panel = p.Get(); panel && panel != currentPanel) panel->HidePanel();
}

// ---- pause panel ----

void PausePanel::ShowPanel() {
  Panel::ShowPanel();
  // Must follow the base call: that may close an open boost panel, whose HidePanel sets the scale
  // to 1 and hides the banner. Stopping time first would leave the game running behind this panel.
  Time::SetTimeScale(0);
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->ShowBanner(kTopBanner);
}

void PausePanel::HidePanel() {
  Panel::HidePanel();
  // The scale becomes 1 whatever it was before the panel opened.
  Time::SetTimeScale(1);
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->HideBanner();
}

// ---- boost panel ----

void BoostPanel::ShowPanel() {
  Panel::ShowPanel();
  // Set after the base call for the same reason as in PausePanel, here with the pause panel as the
  // one being closed.
  Time::SetTimeScale(0);
  if (AdsManager* am = Services::Find<AdsManager>()) am->ShowBanner(ads::AdType::BannerTop);
}

void BoostPanel::HidePanel() {
  Panel::HidePanel();
  Time::SetTimeScale(1);
  if (AdsManager* am = Services::Find<AdsManager>()) am->HideBanner();
}

}  // namespace ty
