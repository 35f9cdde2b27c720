#pragma once
// The prop bar: one button per prop of the prop inventory, in its order. A press starts a placement
// with the Builder and highlights the pressed button until the placement is confirmed or cancelled;
// a press while one is under way changes nothing. The capacity bounds only additions at run time.
#include <string>
#include <vector>

#include "game/build/builder.h"
#include "game/build/prop_item.h"
#include "game/ui/ui_button.h"
#include "platform/core/events.h"
#include "platform/ui/graphic.h"

namespace ty {

class PropClickedEvent : public Signal<PropItem*> {};

class PropButton : public Component {
  TY_OBJECT(PropButton)
 public:
  // ---- level content ----
  Ref<GameObject> highlightImage;  // shown while this button's prop is being placed
  Ref<ui::Image> itemImage;        // shows the prop's icon

  // ---- state ----
  Ref<UIButton> button;
  Ref<PropItem> propItem;
  PropClickedEvent propClicked;

  PropItem* PropItemValue() const { return propItem.Get(); }
  PropClickedEvent& PropClicked() { return propClicked; }

  void Init(PropItem* item);
  void SetHighlight(bool state);
  bool Highlighted() const;

 private:
  void InitializeComponents();
  void UseProp() { propClicked.Raise(propItem.Get()); }
};

class PropContainer : public Component {
  TY_OBJECT(PropContainer)
 public:
  static constexpr const char* kFullLine = "Not Enough Space, Prop Inventory Is Full";

  // ---- level content ----
  Ref<PropInventory> propsInventory;
  int capacity = 7;
  Ref<PropButton> propButtonTemplate;
  Ref<Builder> builder;

  // ---- state ----
  std::vector<Ref<PropButton>> propButtons;  // made by the last rebuild, in inventory order

  void Start() override { UpdateContainer(); }
  // Appends `prop` to the inventory and rebuilds the bar, unless it holds `capacity` props already.
  void AddProp(PropItem* prop);
  void UpdateContainer();

 private:
  void PropClicked(PropItem* propItem);
  void HighlightCurrentItemButton(PropItem* propItem);
  void RemoveHighlights();
};

class PropBar : public PropContainer {
  TY_OBJECT(PropBar)
};

}  // namespace ty
