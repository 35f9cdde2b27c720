/*
 * Drives a SettingsManager through real dropdowns, sliders and toggles and checks the result on
 * the render system, the audio listener, the camera and the saved values. Build lays out data,
 * camera, music and controls, wires them to the manager, then runs one frame so that stored values
 * reach both the controls and the engine. A test that needs particular saves therefore writes them
 * with Prefs() before Build. Reload repeats the construction in a new scene over the same saves,
 * which separates what was stored from what was merely set on live objects.
 */
#include "game/ui/settings_manager.h"

#include <gtest/gtest.h>

#include "game/data/data_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/render/render_system.h"
#include "platform/store/store_system.h"
#include "ui_fixture.h"

namespace ty {
namespace {

// One scene's settings screen with every control, over the engine's (in-memory) saves.
struct SettingsTest : test::GameUIFixture {
  // Both event objects belong to the fixture, not to a scene, so the DataManager of a second Build
  // is handed the same two as the first.
  AmountChangeEvent coins;
  GpdrConsentChangedEvent consent;
  // Plain pointers into the scene that Build filled. After Reload, read the Screen it returns,
  // since an earlier one refers to the replaced scene. cameraData stays null after Build(false).
  struct Screen {
    DataManager* data = nullptr;
    SettingsManager* manager = nullptr;
    SettingsPanel* panel = nullptr;
    Camera* camera = nullptr;
    CameraData* cameraData = nullptr;
    AudioSource* music = nullptr;
    ui::Dropdown *graphics = nullptr, *fps = nullptr;
    ui::Slider *volume = nullptr, *musicVolume = nullptr, *viewDistance = nullptr;
    ui::Toggle *effects = nullptr, *antiAliasing = nullptr;
  };

  // The object name matters: the click test finds its toggles by it.
  template <class T>
  T* Control(const char* name, Transform* parent) {
    GameObject* go = scene->CreateObject(name, parent);
    go->AddComponent<ui::RectTransform>()->sizeDelta = Vec2(200, 60);
    go->AddComponent<ui::Image>();
    return go->AddComponent<T>();
  }

  // Builds the screen in the current scene and runs its first frame.
  Screen Build(bool withCameraData = true) {
    Screen s;
    s.data = scene->CreateObject("Data")->AddComponent<DataManager>();
    s.data->coinsAmountChangeEvent = Ref<AmountChangeEvent>(&coins);
    s.data->gpdrConsentChangedEvent = Ref<GpdrConsentChangedEvent>(&consent);
    GameObject* cam = scene->CreateObject("Main Camera");
    s.camera = cam->AddComponent<Camera>();
    if (withCameraData) s.cameraData = cam->AddComponent<CameraData>();
    GameObject* music = scene->CreateObject("Music");
    // Inactive until loop and playOnAwake are set, so that activation already sees the final
    // values.
    music->SetActive(false);
    s.music = music->AddComponent<AudioSource>();
    s.music->loop = true;
    s.music->playOnAwake = false;
    music->SetActive(true);

    s.panel = MakePanel<SettingsPanel>("SettingsPanel");
    Transform* p = s.panel->transform();
    s.graphics = Control<ui::Dropdown>("GraphicsDropdown", p);
    s.graphics->options = {"Low", "Medium", "High", "Ultra"};
    s.fps = Control<ui::Dropdown>("FpsCapDropdown", p);
    s.fps->options = {"30", "60", "90"};
    s.volume = Control<ui::Slider>("VolumeSlider", p);
    s.musicVolume = Control<ui::Slider>("MusicSlider", p);
    s.viewDistance = Control<ui::Slider>("ViewDistanceSlider", p);
    // The slider holds an offset from a far plane of 880, not a distance: 120 gives 1000, and by
    // the same sum -480 gives 400.
    s.viewDistance->minValue = -480;
    s.viewDistance->maxValue = 120;
    s.effects = Control<ui::Toggle>("EffectsToggle", p);
    s.antiAliasing = Control<ui::Toggle>("AntiAliasingToggle", p);

    GameObject* go = scene->CreateObject("Settings");
    // The manager stays inactive until its references are assigned, so its start-up code finds the
    // controls it has to fill from the saves.
    go->SetActive(false);
    s.manager = go->AddComponent<SettingsManager>();
    s.manager->graphicsDropdown = Ref<ui::Dropdown>(s.graphics);
    s.manager->fpsCapDropdown = Ref<ui::Dropdown>(s.fps);
    s.manager->volumeSlider = Ref<ui::Slider>(s.volume);
    s.manager->musicSlider = Ref<ui::Slider>(s.musicVolume);
    s.manager->viewDistanceSlider = Ref<ui::Slider>(s.viewDistance);
    s.manager->effectsToggle = Ref<ui::Toggle>(s.effects);
    s.manager->antiAliasingToggle = Ref<ui::Toggle>(s.antiAliasing);
    s.manager->camera = Ref<Camera>(s.camera);
    s.manager->uiElement = Ref<UIElement>(s.panel->GetComponent<UIElement>());
    s.manager->musicSource = Ref<AudioSource>(s.music);
    go->SetActive(true);
    Frames(1);
    return s;
  }

  // The next scene start: a fresh scene over the same saves.
  Screen Reload(bool withCameraData = true) {
    // Replaces the scene but keeps the engine, so render and audio settings carry over. The
    // fixture's scene, canvas, ui and panels must then be pointed at new objects before Build uses
    // them.
    engine.SetScene(std::make_unique<Scene>("again"));
    scene = engine.ActiveScene();
    canvas = scene->CreateObject("Canvas");
    canvas->AddComponent<ui::RectTransform>();
    canvas->AddComponent<ui::Canvas>();
    GameObject* managers = scene->CreateObject("UIManagers");
    ui = managers->AddComponent<UISystemManager>();
    panels = managers->AddComponent<PanelsManager>();
    return Build(withCameraData);
  }

  RenderSystem& Render() { return RenderSystem::Of(engine); }
  float ListenerVolume() { return AudioSystem::Of(engine).ListenerVolume(); }
};

TEST_F(SettingsTest, AFreshInstallationStartsAtTheDefaults) {
  Screen s = Build();
  EXPECT_EQ(Render().QualityLevel(), 1);
  EXPECT_EQ(Render().TargetFrameRate(), 60);
  EXPECT_FLOAT_EQ(s.camera->farClipPlane, 880);
  // 0.166 is the music source's level with the slider at full; the slider scales it, as the 0.083
  // in the next test shows.
  EXPECT_FLOAT_EQ(s.music->volume, 0.166f);
  // The stored volume of 100 is bounded by the slider's range, and the bounded value is kept.
  EXPECT_FLOAT_EQ(ListenerVolume(), 1);
  EXPECT_FLOAT_EQ(s.data->Volume(), 1);
  EXPECT_FALSE(s.cameraData->renderPostProcessing);
  EXPECT_EQ(s.cameraData->antialiasing, AntialiasingMode::None);
  // Index 1 is the second option in both dropdowns: "Medium" here and "60" below.
  EXPECT_EQ(s.graphics->Value(), 1);
  EXPECT_EQ(s.fps->Value(), 1);
  EXPECT_TRUE(Log::Errors().empty());
}

TEST_F(SettingsTest, EachControlActsAtOnceAndIsAppliedAgainOnTheNextSceneStart) {
  Screen s = Build();
  s.fps->SetValue(2);
  s.graphics->SetValue(3);
  s.viewDistance->SetValue(120);
  s.volume->SetValue(0.25f);
  s.musicVolume->SetValue(0.5f);
  s.effects->SetIsOn(true);
  s.antiAliasing->SetIsOn(true);
  EXPECT_EQ(Render().TargetFrameRate(), 90);
  EXPECT_EQ(s.data->FpsCapIndex(), 2);
  EXPECT_EQ(Render().QualityLevel(), 3);
  EXPECT_FLOAT_EQ(s.camera->farClipPlane, 1000);
  EXPECT_FLOAT_EQ(ListenerVolume(), 0.25f);
  // Half of the full level: 0.166 * 0.5 = 0.083. The source does not take the slider's value
  // directly.
  EXPECT_FLOAT_EQ(s.music->volume, 0.083f);
  EXPECT_TRUE(s.cameraData->renderPostProcessing);
  EXPECT_EQ(s.cameraData->antialiasing, AntialiasingMode::FastApproximate);

  // What another scene changed in the meantime is set right again.
  Render().SetTargetFrameRate(30);
  Render().SetQualityLevel(0);
  AudioSystem::Of(engine).SetListenerVolume(1);
  Screen again = Reload();
  EXPECT_EQ(again.fps->Value(), 2);
  EXPECT_EQ(Render().TargetFrameRate(), 90);
  EXPECT_EQ(again.graphics->Value(), 3);
  EXPECT_EQ(Render().QualityLevel(), 3);
  EXPECT_FLOAT_EQ(again.camera->farClipPlane, 1000);
  EXPECT_FLOAT_EQ(ListenerVolume(), 0.25f);
  EXPECT_FLOAT_EQ(again.music->volume, 0.083f);
  EXPECT_TRUE(again.cameraData->renderPostProcessing);
  EXPECT_EQ(again.cameraData->antialiasing, AntialiasingMode::FastApproximate);
}

TEST_F(SettingsTest, FrameRateTableAndStoredValuesBeyondTheControls) {
  struct Case {
    int index, fps;
  };
  // The dropdown has indices 0 to 2; anything outside, such as 3 or -1, falls back to 60.
  for (Case c : {Case{0, 30}, Case{1, 60}, Case{2, 90}, Case{3, 60}, Case{-1, 60}})
    EXPECT_EQ(SettingsManager::FrameRateFor(c.index), c.fps) << c.index;

  // Saves from elsewhere: the option counts and ranges bound them, and the bounded values are kept.
  Prefs().SetInt("GraphicsKey", 7);
  // Bounding comes before the frame rate lookup: -3 becomes index 0 and so 30 frames, not the 60
  // that FrameRateFor(-1) gives.
  Prefs().SetInt("FpsCapIndexKey", -3);
  // 5000 is cut to the slider's maximum of 120, so the far plane ends at 880 + 120 = 1000.
  Prefs().SetFloat("DrawDistanceKey", 5000);
  Screen s = Build();
  EXPECT_EQ(Render().QualityLevel(), 3);
  EXPECT_EQ(s.data->Graphics(), 3);
  EXPECT_EQ(Render().TargetFrameRate(), 30);
  EXPECT_EQ(s.data->FpsCapIndex(), 0);
  EXPECT_FLOAT_EQ(s.camera->farClipPlane, 1000);
  EXPECT_FLOAT_EQ(s.data->DrawDistanceOffset(), 120);
}

TEST_F(SettingsTest, AntiAliasingCannotBeOperatedWithEffectsOffButIsAppliedAtStart) {
  // The effects key is left unset, so effects start off while anti-aliasing is stored as on.
  Prefs().SetInt("antiAliasingKey", 1);
  Screen s = Build();
  EXPECT_FALSE(s.effects->isOn);
  EXPECT_FALSE(s.antiAliasing->interactable);
  EXPECT_EQ(s.cameraData->antialiasing, AntialiasingMode::FastApproximate);

  s.panel->ShowPanel();
  Frames(30);  // slid in and laid out
  auto& uiSystem = *engine.GetSystem<ui::UISystem>();
  // Click returns true although the toggle is not interactable, so success here means that the
  // object was hit, not that its value changed.
  ASSERT_TRUE(uiSystem.Click("AntiAliasingToggle"));
  Frames(2);
  EXPECT_TRUE(s.antiAliasing->isOn);  // the press did nothing
  EXPECT_TRUE(s.data->AntiAliasingEnabled());

  ASSERT_TRUE(uiSystem.Click("EffectsToggle"));
  Frames(2);
  EXPECT_TRUE(s.cameraData->renderPostProcessing);
  EXPECT_TRUE(s.antiAliasing->interactable);
  // The toggle has been on since the start, so its first effective click turns it off.
  ASSERT_TRUE(uiSystem.Click("AntiAliasingToggle"));
  Frames(2);
  EXPECT_EQ(s.cameraData->antialiasing, AntialiasingMode::None);
  EXPECT_FALSE(s.data->AntiAliasingEnabled());
}

TEST_F(SettingsTest, TheScreenStopsTimeAndClosingItSetsOne) {
  Screen s = Build();
  // Neither 0 nor 1, so the checks can tell setting the scale to 1 from restoring the earlier one.
  Time::SetTimeScale(0.65f);  // slow motion running when the screen opens
  s.panel->ShowPanel();
  EXPECT_EQ(Time::TimeScale(), 0.f);
  s.panel->HidePanel();
  EXPECT_EQ(Time::TimeScale(), 1.f);
}

TEST_F(SettingsTest, WithoutCameraDataTheTogglesOnlyStore) {
  Screen s = Build(false);
  // Build does not assign this reference; the manager finds the camera data itself, and here there
  // is none to find.
  ASSERT_FALSE(s.manager->cameraData);
  s.effects->SetIsOn(true);
  s.antiAliasing->SetIsOn(true);
  EXPECT_TRUE(s.data->EffectsEnabled());
  EXPECT_TRUE(s.data->AntiAliasingEnabled());

  // A manager with no controls at all applies the quality level alone.
  Prefs().SetInt("GraphicsKey", 0);
  // 45 is not in the frame rate table, so still reading 45 afterwards proves that no cap was
  // applied.
  Render().SetTargetFrameRate(45);
  scene->CreateObject("Bare")->AddComponent<SettingsManager>();
  Frames(1);
  EXPECT_EQ(Render().QualityLevel(), 0);
  EXPECT_EQ(Render().TargetFrameRate(), 45);
  EXPECT_TRUE(Log::Errors().empty());
}

}  // namespace
}  // namespace ty
