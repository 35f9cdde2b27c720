#pragma once
// The settings screen: quality level, frame-rate cap, view distance, volumes, effects,
// anti-aliasing and camera shake. Each control is bound to its stored value; a change goes to the renderer or the sound
// system at once and into the saves, and every scene holding a settings manager applies the stored
// values again on its first frame. The screen stops time while it is shown.
#include <vector>

#include "game/ui/panel.h"
#include "game/ui/ui_system_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/gameobject.h"
#include "platform/render/components.h"
#include "platform/ui/widgets.h"

namespace ty {

class DataManager;

class SettingsManager : public Component {
  TY_OBJECT(SettingsManager)
 public:
  // Every control may be missing from a scene: a missing one is skipped.
  Ref<ui::Dropdown> graphicsDropdown;
  Ref<ui::Dropdown> fpsCapDropdown;
  Ref<ui::Slider> volumeSlider;
  Ref<ui::Slider> musicSlider;
  Ref<ui::Slider> viewDistanceSlider;
  Ref<ui::Toggle> effectsToggle;
  Ref<ui::Toggle> antiAliasingToggle;
  Ref<ui::Toggle> cameraShakeToggle;  // "Camera shake": knocks and blasts shake the view
  Ref<Camera> camera;
  Ref<UIElement> uiElement;  // the settings screen's element
  Ref<AudioSource> musicSource;
  float musicDefaultVolume = 0.166f;  // the music's volume at a music setting of 1
  float baseDrawDistance = 880;       // the far clipping distance at a view-distance offset of 0
  // The camera's render switches, taken when the manager wakes. Without them the effects and
  // anti-aliasing toggles only store their state.
  Ref<CameraData> cameraData;

  // Frame-rate cap by drop-down index: 0 -> 30, 1 -> 60, 2 -> 90, anything else 60.
  static int FrameRateFor(int index);

  void SetGraphics(int graphicsIndex);
  void SetFpsCap(int index);
  void ViewDistanceChanged(float value);
  void VolumeChanged(float value);
  void MusicVolumeChanged(float value);
  void ToggleEffects(bool state);
  void ToggleAntiAliasing(bool state);
  void ToggleCameraShake(bool state);
  void CheckGraphicsSettings();
  void SetTimeScale(float value);

  void Awake() override;
  void Start() override;

 private:
  DataManager* Data();
};

// The panel holding the settings controls: a bottom banner while it is open. Opened over another
// panel (the pause panel's SETTINGS), it takes that panel's place and closing brings it back.
class SettingsPanel : public Panel {
  TY_OBJECT(SettingsPanel)
 public:
  static constexpr int kBottomBanner = 8;
  void ShowPanel() override;
  void HidePanel() override;
  // Hides the panel on `opener` and shows the settings; their close shows that panel again.
  void ShowPanelOver(GameObject* opener);

 private:
  Ref<Panel> returnTo_;
};

}  // namespace ty
