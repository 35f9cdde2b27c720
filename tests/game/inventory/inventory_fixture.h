#pragma once
// The real character wearing PlayerEquipment, the main inventory with the real entry template under
// a grid on a canvas, the engine control, and items made here or loaded from content.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/inventory/inventory_screen.h"
#include "game/inventory/item_container.h"
#include "game/inventory/player_equipment.h"
#include "game/mounts/engine_input.h"
#include "game/ui/ui_system_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_system.h"
#include "player_fixture.h"

namespace ty::test {

struct InventoryFixture : PlayerFixture {
  OwnedItems owned;
  std::vector<std::unique_ptr<Item>> made;
  GameObject* canvas = nullptr;
  GameObject* grid = nullptr;
  MainInventory* inventory = nullptr;
  PlayerEquipment* equipment = nullptr;
  EngineInput* engineInput = nullptr;
  ui::Image* engineIcon = nullptr;
  ui::UISystem* uiSystem = nullptr;

  void SetUp() override {
    PlayerFixture::SetUp();
    engine.AddSystem<TweenSystem>();
    uiSystem = engine.AddSystem<ui::UISystem>(engine);
    uiSystem->screenSize = Vec2(1920, 1080);
    canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<ui::RectTransform>();
    canvas->AddComponent<ui::Canvas>();
    scene->CreateObject("UIManagers")->AddComponent<UISystemManager>();
    grid = scene->CreateObject("Grid", canvas->transform());
    grid->AddComponent<ui::RectTransform>()->sizeDelta = Vec2(800, 800);
    auto* layout = grid->AddComponent<ui::GridLayoutGroup>();
    layout->cellSize = Vec2(180, 180);
    GameObject* control = scene->CreateObject("EngineControl", canvas->transform());
    control->AddComponent<ui::RectTransform>();
    engineIcon = control->AddComponent<ui::Image>();
    engineInput = scene->CreateObject("EngineInput")->AddComponent<EngineInput>();
    engineInput->spineEngineInput.inputObject = Ref<GameObject>(control);
    engineInput->spineEngineInput.inputIconImage = Ref<ui::Image>(engineIcon);
    inventory = MakeInventory();
    SpawnCharacter();
    equipment = character->AddComponent<PlayerEquipment>();
    Steps(1);
  }

  MainInventory* MakeInventory() {
    auto* inv = scene->CreateObject("Inventory")->AddComponent<MainInventory>();
    inv->gridLayout = Ref<ui::GridLayoutGroup>(grid->GetComponent<ui::GridLayoutGroup>());
    std::vector<std::string> errors;
    inv->itemUITemplate =
        Ref<GameObject>(AssetDatabase::Get().LoadTemplate("templates/ui/inventory_entry.json", &errors));
    EXPECT_TRUE(inv->itemUITemplate) << (errors.empty() ? "" : errors.front());
    inv->ownedItems = Ref<OwnedItems>(&owned);
    return inv;
  }

  // An item of our own; its template is a real one from content when given.
  Item* MakeItem(const std::string& name, ItemType type = ItemType::Weapon, EquipSlot slot = EquipSlot::RightHand,
                 const char* templatePath = nullptr) {
    made.push_back(std::make_unique<Item>());
    Item* i = made.back().get();
    i->name = name;
    i->itemType = type;
    i->equipSlot = slot;
    i->itemSprite.name = "Knob";
    if (templatePath) i->itemTemplate = Ref<GameObject>(AssetDatabase::Get().LoadTemplate(templatePath));
    return i;
  }
  static Item* Asset(const std::string& name) {
    return AssetDatabase::Get().Load<Item>("assets/items/" + name + ".json");
  }

  // The live entries in grid order, and the names of the items they show.
  std::vector<InventoryItemUI*> Entries() const { return inventory->Entries(); }
  std::vector<std::string> Shown() const {
    std::vector<std::string> out;
    for (InventoryItemUI* e : Entries()) out.push_back(e->CurrentItem() ? e->CurrentItem()->Name() : "?");
    return out;
  }
  std::vector<std::string> Names(const std::vector<Ref<Item>>& items) const {
    std::vector<std::string> out;
    for (auto& i : items) out.push_back(i ? i->Name() : "?");
    return out;
  }

  // Presses a UI button by object name as a player would, and lets its pop play out.
  void Click(const std::string& name) {
    ASSERT_TRUE(uiSystem->Click(name)) << "no button " << name;
    Seconds(0.4);
  }
  int Played(const char* clip) const { return AudioSystem::Of(const_cast<Engine&>(engine)).PlayCount(clip); }
};

}  // namespace ty::test
