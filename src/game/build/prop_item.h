#pragma once
// The props the player can place: each a shared asset naming its icon and its template, listed in
// order by the prop inventory, whose list is the prop bar's.
#include <string>
#include <vector>

#include "game/build/placeable_object.h"
#include "game/shared/item.h"
#include "platform/core/asset.h"

namespace ty {

class PropItem : public DataAsset {
  TY_OBJECT(PropItem)
 public:
  SpriteRef objectSprite;              // the icon on the prop's button
  Ref<PlaceableObject> objectToPlace;  // the template a placement copies

  const std::string& ObjectSprite() const { return objectSprite.name; }
  PlaceableObject* ObjectToPlace() const { return objectToPlace.Get(); }
  // The template's name: what the run report and a saved creation call the prop.
  std::string TemplateName() const;
  void CheckContent(std::vector<std::string>& faults) const override;
};

// Shared for the whole run: props added at run time stay until the game ends, but are not saved.
class PropInventory : public DataAsset {
  TY_OBJECT(PropInventory)
 public:
  std::vector<Ref<PropItem>> items;
  std::vector<Ref<PropItem>>& Items() { return items; }
  const std::vector<Ref<PropItem>>& Items() const { return items; }
  // The first prop whose template has that name; none when there is none.
  PropItem* FindByTemplateName(const std::string& name) const;
  void CheckContent(std::vector<std::string>& faults) const override;
};

}  // namespace ty
