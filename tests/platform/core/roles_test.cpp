// What a component is to the UI and the physics comes from its type's registration (TypeInfo
// roles): for every type the game can build, the roles say what a cast would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/physics/physics.h"
#include "platform/ui/widgets.h"

namespace ty {
namespace {

struct RoleCase {
  uint32_t role;
  const char* name;
  bool (*is)(Object*);  // the cast's answer
};

template <class T>
bool Is(Object* o) {
  return dynamic_cast<T*>(o) != nullptr;
}

TEST(RolesTest, EveryRegisteredComponentHasTheRolesItsClassHas) {
  const std::vector<RoleCase> cases = {
      {TypeInfo::kRoleRectTransform, "RectTransform", Is<ui::RectTransform>},
      {TypeInfo::kRoleCanvas, "Canvas", Is<ui::Canvas>},
      {TypeInfo::kRoleCanvasGroup, "CanvasGroup", Is<ui::CanvasGroup>},
      {TypeInfo::kRoleRectMask, "RectMask2D", Is<ui::RectMask2D>},
      {TypeInfo::kRoleGridLayout, "GridLayoutGroup", Is<ui::GridLayoutGroup>},
      {TypeInfo::kRoleGraphic, "Graphic", Is<ui::Graphic>},
      {TypeInfo::kRoleSelectable, "Selectable", Is<ui::Selectable>},
      {TypeInfo::kRolePointerHandler, "PointerHandler", Is<ui::PointerHandler>},
      {TypeInfo::kRoleRigidbody, "Rigidbody", Is<Rigidbody>},
      {TypeInfo::kRoleCollider, "Collider", Is<Collider>},
  };
  int built = 0;
  for (const TypeInfo* t : Registry::Get().All()) {
    if (!t->isComponent || !t->create) continue;
    std::unique_ptr<Object> o(t->create());
    ++built;
    for (const RoleCase& c : cases) EXPECT_EQ(t->Has(c.role), c.is(o.get())) << t->name << " as " << c.name;
    // The interface is found at the address a cast gives.
    EXPECT_EQ(t->AsInterface(TypeInfo::kRolePointerHandler, o.get()),
              static_cast<void*>(dynamic_cast<ui::PointerHandler*>(o.get())))
        << t->name;
  }
  EXPECT_GT(built, 100) << "the game's components are registered in this binary";
}

}  // namespace
}  // namespace ty
