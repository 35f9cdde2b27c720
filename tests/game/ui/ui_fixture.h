#pragma once
// A running engine with the tween and UI systems, a canvas, and the scene's UI and panel managers.
#include <gtest/gtest.h>

#include "game/ui/panel.h"
#include "game/ui/ui_system_manager.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_system.h"
#include "test_util.h"

namespace ty::test {

struct GameUIFixture : EngineFixture {
  GameObject* canvas = nullptr;
  UISystemManager* ui = nullptr;
  PanelsManager* panels = nullptr;
  AudioSource* uiAudio = nullptr;

  void SetUp() override {
    EngineFixture::SetUp();
    engine.AddSystem<TweenSystem>();
    engine.AddSystem<ui::UISystem>(engine)->screenSize = Vec2(1920, 1080);
    canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<ui::RectTransform>();
    canvas->AddComponent<ui::Canvas>();
    GameObject* managers = scene->CreateObject("UIManagers");
    uiAudio = managers->AddComponent<AudioSource>();
    uiAudio->playOnAwake = false;
    ui = managers->AddComponent<UISystemManager>();
    panels = managers->AddComponent<PanelsManager>();
  }
  // An element rectangle on the canvas, registered hidden once the next frame has run.
  UIElement* MakeElement(const char* name, const char* objectName = nullptr) {
    GameObject* go = scene->CreateObject(objectName ? objectName : name, canvas->transform());
    go->AddComponent<ui::RectTransform>()->sizeDelta = Vec2(400, 300);
    auto* el = go->AddComponent<UIElement>();
    el->elementName = name;
    return el;
  }
  template <class P = Panel>
  P* MakePanel(const char* name) {
    return MakeElement(name)->gameObject()->AddComponent<P>();
  }
  static Vec2 Pos(UIElement* el) { return el->GetComponent<ui::RectTransform>()->anchoredPosition; }
};

}  // namespace ty::test
