#pragma once
// A running engine with the tween and UI systems, a 1920 x 1080 window (one pixel per canvas unit)
// and builders for canvases and widgets.
#include <gtest/gtest.h>

#include "platform/tween/tween.h"
#include "platform/ui/ui_system.h"
#include "test_util.h"

namespace ty::test {

struct UIFixture : EngineFixture {
  ui::UISystem* ui = nullptr;
  void SetUp() override {
    EngineFixture::SetUp();
    engine.AddSystem<TweenSystem>();
    ui = engine.AddSystem<ui::UISystem>(engine);
    ui->screenSize = Vec2(1920, 1080);
  }
  GameObject* MakeCanvas(const char* name, int sortOrder = 0) {
    GameObject* go = scene->CreateObject(name);
    go->AddComponent<ui::RectTransform>();
    go->AddComponent<ui::Canvas>()->sortOrder = sortOrder;
    return go;
  }
  // A rectangle centred on its anchor point in the middle of the parent.
  ui::RectTransform* MakeRect(GameObject* parent, const char* name, Vec2 pos, Vec2 size) {
    GameObject* go = scene->CreateObject(name, parent->transform());
    auto* rt = go->AddComponent<ui::RectTransform>();
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return rt;
  }
  ui::Button* MakeButton(GameObject* parent, const char* name, Vec2 pos, Vec2 size) {
    auto* rt = MakeRect(parent, name, pos, size);
    rt->gameObject()->AddComponent<ui::Image>();
    return rt->gameObject()->AddComponent<ui::Button>();
  }
  Vec2 Centre() const { return Vec2(960, 540); }
  void Tap(Vec2 at) {
    ui->PointerDown(0, at);
    ui->PointerUp(0, at);
    Frames(1);
  }
};

}  // namespace ty::test
