/*
 * Resolves a template name to its prop and checks the content this lookup depends on. The name is
 * read from the template's game object on each call, so renaming a template also changes the name
 * that saved creations are matched against.
 */
#include "game/build/prop_item.h"

namespace ty {

TY_REGISTER(PropItem) {
  t.Base<DataAsset>();
  t.Field("objectSprite", &PropItem::objectSprite);
  t.Field("objectToPlace", &PropItem::objectToPlace);
}

TY_REGISTER(PropInventory) {
  t.Base<DataAsset>();
  t.Field("items", &PropInventory::items);
}

std::string PropItem::TemplateName() const {
  PlaceableObject* p = objectToPlace.Get();
  return p ? p->gameObject()->Name() : std::string();
}

void PropItem::CheckContent(std::vector<std::string>& faults) const {
  if (!objectToPlace) faults.push_back("objectToPlace: a prop needs a template with a PlaceableObject on its root");
}

PropItem* PropInventory::FindByTemplateName(const std::string& name) const {
  for (auto& i : items)
    if (i && i->TemplateName() == name) return i.Get();
  return nullptr;
}

void PropInventory::CheckContent(std::vector<std::string>& faults) const {
  // A saved creation finds its props by template name: two templates of one name would be mixed up.
  for (size_t a = 0; a < items.size(); ++a) {
    if (!items[a]) {
      faults.push_back("items[" + std::to_string(a) + "]: an empty entry");
      continue;
    }
    // Looking only at earlier entries reports a pair once, at the later index: if items 0 and 2
    // clash, the fault names items[2]. One prop listed twice is no fault.
    for (size_t b = 0; b < a; ++b)
      if (items[b] && items[b] != items[a] && items[b]->TemplateName() == items[a]->TemplateName())
        faults.push_back("items[" + std::to_string(a) + "]: another prop's template is also named \"" +
                         items[a]->TemplateName() + "\"");
  }
}

}  // namespace ty
