#pragma once
// A running scene for build mode: physics with a buildable ground (layer 22), the UI with its
// managers, an aim transform standing in for the camera, the Builder with its raycaster and
// confirmation panel, and a block prop made here (a template belonging to no scene) whose body
// collides and renders, with a child that is off when the prop wakes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/build/builder.h"
#include "game/build/prop_item.h"
#include "game/shared/game_events.h"
#include "game/ui/notifications.h"
#include "game/ui/panel.h"
#include "game/ui/ui_system_manager.h"
#include "platform/core/asset.h"
#include "platform/physics/layers.h"
#include "platform/physics/physics.h"
#include "platform/scene/content.h"
#include "platform/tween/tween.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_system.h"
#include "test_util.h"

namespace ty::test {

inline const Color kBodyColour{0.9f, 0.1f, 0.1f, 1}, kHiddenColour{0.1f, 0.9f, 0.1f, 1};

struct BuildFixture : EngineFixture {
  static constexpr double kDt = 0.02;
  ui::UISystem* uiSystem = nullptr;
  GameObject* canvas = nullptr;
  GameObject* aim = nullptr;
  BuildRaycaster* raycaster = nullptr;
  Builder* builder = nullptr;
  BuildConfirmationPanel* panel = nullptr;
  MaterialAsset look;
  GameEvent placedChannel;
  std::vector<GameObject*> templates;
  std::vector<std::unique_ptr<PropItem>> items;

  void SetUp() override {
    EngineFixture::SetUp();
    PhysicsWorld::Of(engine);
    engine.AddSystem<TweenSystem>();
    uiSystem = engine.AddSystem<ui::UISystem>(engine);
    uiSystem->screenSize = Vec2(1920, 1080);
    look.material.color = Color(0.3f, 0.85f, 1, 0.45f);
    look.material.transparent = true;

    GameObject* ground = scene->CreateObject("Ground");
    ground->SetLayer(Layers::kBuildable);
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});

    canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<ui::RectTransform>();
    canvas->AddComponent<ui::Canvas>();
    GameObject* managers = scene->CreateObject("UIManagers");
    managers->AddComponent<UISystemManager>();
    managers->AddComponent<PanelsManager>();

    GameObject* panelGo = scene->CreateObject("BuildConfirmationPanel", canvas->transform());
    panelGo->AddComponent<ui::RectTransform>()->sizeDelta = Vec2(800, 200);
    panelGo->AddComponent<UIElement>()->elementName = "BuildConfirmationPanel";
    panel = panelGo->AddComponent<BuildConfirmationPanel>();
    panel->topPanel = false;

    aim = scene->CreateObject("Aim");
    LookAtSky();
    GameObject* build = scene->CreateObject("Build");
    raycaster = build->AddComponent<BuildRaycaster>();
    raycaster->cameraTransform = Ref<Transform>(aim->transform());
    build->AddComponent<ObjectPlacer>();
    builder = build->AddComponent<Builder>();
    builder->buildConfirmationPanel = Ref<Panel>(panel);
    Steps(1);
  }
  void TearDown() override {
    for (GameObject* t : templates) DeleteDetachedTree(t);
  }

  void Steps(int n) { Frames(n, kDt); }
  void Seconds(double s) { Steps(int(s / kDt + 0.5)); }

  // The aim looks from 10 m up and back at a point of the ground, or up into the empty sky.
  void LookAt(Vec3 point) {
    aim->transform()->SetPosition(point + Vec3(0, 6, -6));
    aim->transform()->LookAt(point);
  }
  void LookAtSky() {
    aim->transform()->SetPosition({0, 2, -6});
    aim->transform()->LookAt({0, 50, 0});
  }

  // A block prop: a 1 m body that collides and renders, and a child switched off at wake time.
  PropItem* MakeProp(const std::string& name = "Block") {
    auto* root = new GameObject(name);
    templates.push_back(root);
    auto* p = root->AddComponent<PlaceableObject>();
    p->placeholderMaterial = Ref<MaterialAsset>(&look);
    p->placedEvent = Ref<GameEvent>(&placedChannel);
    auto* body = new GameObject("Body");
    body->transform()->SetParent(root->transform(), false);
    body->transform()->SetLocalPosition({0, 0.5f, 0});
    body->AddComponent<BoxCollider>();
    body->AddComponent<MeshRenderer>()->material.color = kBodyColour;
    auto* hidden = new GameObject("Hidden");
    hidden->transform()->SetParent(root->transform(), false);
    hidden->SetActive(false);
    hidden->AddComponent<MeshRenderer>()->material.color = kHiddenColour;
    items.push_back(std::make_unique<PropItem>());
    items.back()->objectToPlace = Ref<PlaceableObject>(p);
    items.back()->objectSprite.name = "Knob";
    return items.back().get();
  }

  PlaceableObject* Preview() const { return builder->currentObject.Get(); }
  bool PanelShown() const { return !panel->GetComponent<UIElement>()->IsHidden(); }
  // The live copies of props in the scene (previews and placed ones).
  std::vector<PlaceableObject*> Copies() const {
    std::vector<PlaceableObject*> out;
    for (auto& o : engine.ActiveScene()->Objects())
      if (auto* p = o->GetComponent<PlaceableObject>(); p && !o->PendingDestroy()) out.push_back(p);
    return out;
  }
  static Color BodyColour(PlaceableObject* p) {
    return p->transform()->Find("Body")->GetComponent<MeshRenderer>()->material.color;
  }
};

}  // namespace ty::test
