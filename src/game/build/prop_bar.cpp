/*
 * Builds the bar's buttons from the inventory and turns a press into a placement. A press runs
 * from the UIButton's event through UseProp and the button's own signal to
 * PropContainer::PropClicked, which asks the Builder to begin. The Builder's finished and
 * cancelled events lead back to RemoveHighlights. A change to the inventory shows on the bar only
 * after UpdateContainer has run.
 */
#include "game/build/prop_bar.h"

#include "game/build/build_creations.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(PropButton) {
  t.Base<Component>();
  t.Field("highlightImage", &PropButton::highlightImage);
  t.Field("itemImage", &PropButton::itemImage);
}

TY_REGISTER(PropContainer) {
  t.Base<Component>();
  t.Field("propsInventory", &PropContainer::propsInventory);
  t.Field("capacity", &PropContainer::capacity);
  t.Field("propButtonTemplate", &PropContainer::propButtonTemplate);
  t.Field("builder", &PropContainer::builder);
}

TY_REGISTER(PropBar) { t.Base<PropContainer>(); }

// ---- button ----

void PropButton::Init(PropItem* item) {
  propItem = Ref<PropItem>(item);
  InitializeComponents();
  // A null item or a missing image leaves the template's own picture.
  if (ui::Image* img = itemImage.Get(); img && item) img->SetSprite(item->ObjectSprite());
}

void PropButton::InitializeComponents() {
  button = Ref<UIButton>(GetComponent<UIButton>());
  if (UIButton* b = button.Get()) b->PostAnimationEvent().AddListener(this, [this] { UseProp(); });
  else Log::Error("{}: a prop button without its UIButton", gameObject()->Path());
}

void PropButton::SetHighlight(bool state) {
  if (GameObject* h = highlightImage.Get()) h->SetActive(state);
}

bool PropButton::Highlighted() const {
  GameObject* h = highlightImage.Get();
  // The object's own active flag is the state, so there is no second copy to keep in step.
  return h && h->ActiveSelf();
}

// ---- bar ----

void PropContainer::UpdateContainer() {
  // The old buttons go before anything is checked, so a missing inventory or template leaves no
  // buttons instead of outdated ones.
  for (auto& b : propButtons)
    if (PropButton* button = b.Get()) Destroy(button->gameObject());
  propButtons.clear();
  PropInventory* inventory = propsInventory.Get();
  PropButton* proto = propButtonTemplate.Get();
  if (!inventory) return;
  if (!proto) {
    Log::Error("{}: a prop bar without its button template", gameObject()->Path());
    return;
  }
  for (auto& item : inventory->Items()) {
    GameObject* clone = Instantiate(proto->gameObject(), transform());
    // A failed copy uses up no number: if the first of three fails, the others become PropButton0
    // and PropButton1.
    if (!clone) continue;
    // Scripts and tests press the buttons by these names, in bar order.
    clone->SetName("PropButton" + std::to_string(propButtons.size()));
    PropButton* button = clone->GetComponent<PropButton>();
    if (!button) continue;
    button->Init(item.Get());
    button->PropClicked().AddListener(this, &PropContainer::PropClicked);
    propButtons.emplace_back(button);
  }
}

void PropContainer::PropClicked(PropItem* propItem) {
  Builder* b = builder.Get();
  if (!b || b->IsInBuildMode()) return;
  // A creation holds only so many props (Load takes no more): the bar stops there and says so.
  if (BuildCreations* c = Services::Find<BuildCreations>(); c && !c->RoomForAnotherProp()) return;
  // The highlight moves only once the Builder has accepted, so a refused press leaves it as it
  // was.
  if (!b->EnterBuildMode(propItem)) return;
  RemoveHighlights();
  HighlightCurrentItemButton(propItem);
  // Taken out first so that the lists do not grow with every placement; one call clears them all.
  b->BuildCancelled().RemoveListener(this, &PropContainer::RemoveHighlights);
  b->BuildFinished().RemoveListener(this, &PropContainer::RemoveHighlights);
  b->BuildCancelled().AddListener(this, &PropContainer::RemoveHighlights);
  b->BuildFinished().AddListener(this, &PropContainer::RemoveHighlights);
}

void PropContainer::HighlightCurrentItemButton(PropItem* propItem) {
  for (auto& b : propButtons)
    if (PropButton* button = b.Get(); button && button->PropItemValue() == propItem) {
      button->SetHighlight(true);
      return;
    }
}

void PropContainer::RemoveHighlights() {
  for (auto& b : propButtons)
    if (PropButton* button = b.Get()) button->SetHighlight(false);
}

void PropContainer::AddProp(PropItem* prop) {
  PropInventory* inventory = propsInventory.Get();
  if (!inventory) return;
  // With a capacity of 7 the seventh prop still fits (6 < 7) and the eighth is refused.
  if (int(inventory->Items().size()) >= capacity) {
    Log::Warn("{}", kFullLine);
    return;
  }
  inventory->Items().emplace_back(prop);
  // The buttons are all made anew, so a PropButton pointer from before this call must not be used
  // after it.
  UpdateContainer();
}

}  // namespace ty
