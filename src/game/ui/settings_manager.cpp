/*
 * Carries the player's settings between the saves, the on-screen controls and the systems they
 * steer. Start loads each stored value into its control, reads back what the control accepted and
 * passes it to the same handler a later change by the player reaches, so loading and changing
 * share one path: apply, then store. SettingsPanel stands apart from that path: it trades places
 * with the panel it was opened over and looks after the banner.
 */
#include "game/ui/settings_manager.h"

#include "game/data/data_manager.h"
#include "game/services/ads_manager.h"
#include "platform/audio/audio_system.h"
#include "platform/character/third_person_camera.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/render/render_system.h"

namespace ty {

// cameraData has no entry here because Awake fetches it from the camera.
TY_REGISTER(SettingsManager) {
  t.Base<Component>();
  t.Field("graphicsDropdown", &SettingsManager::graphicsDropdown);
  t.Field("fpsCapDropdown", &SettingsManager::fpsCapDropdown);
  t.Field("volumeSlider", &SettingsManager::volumeSlider);
  t.Field("musicSlider", &SettingsManager::musicSlider);
  t.Field("viewDistanceSlider", &SettingsManager::viewDistanceSlider);
  t.Field("effectsToggle", &SettingsManager::effectsToggle);
  t.Field("antiAliasingToggle", &SettingsManager::antiAliasingToggle);
  t.Field("cameraShakeToggle", &SettingsManager::cameraShakeToggle);
  t.Field("camera", &SettingsManager::camera);
  t.Field("uiElement", &SettingsManager::uiElement);
  t.Field("musicSource", &SettingsManager::musicSource);
  t.Field("musicDefaultVolume", &SettingsManager::musicDefaultVolume);
  t.Field("baseDrawDistance", &SettingsManager::baseDrawDistance);
  t.Method("SetGraphics", &SettingsManager::SetGraphics);
  t.Method("SetFpsCap", &SettingsManager::SetFpsCap);
  t.Method("ViewDistanceChanged", &SettingsManager::ViewDistanceChanged);
  t.Method("VolumeChanged", &SettingsManager::VolumeChanged);
  t.Method("MusicVolumeChanged", &SettingsManager::MusicVolumeChanged);
  t.Method("ToggleEffects", &SettingsManager::ToggleEffects);
  t.Method("ToggleAntiAliasing", &SettingsManager::ToggleAntiAliasing);
  t.Method("ToggleCameraShake", &SettingsManager::ToggleCameraShake);
  t.Method("CheckGraphicsSettings", &SettingsManager::CheckGraphicsSettings);
  t.Method("SetTimeScale", &SettingsManager::SetTimeScale);
}
TY_REGISTER(SettingsPanel) {
  t.Base<Panel>();
  t.Method("ShowPanelOver", &SettingsPanel::ShowPanelOver);
}

namespace {
RenderSystem& Graphics() { return RenderSystem::Of(Engine::Get()); }
}  // namespace

int SettingsManager::FrameRateFor(int index) {
  switch (index) {
    case 0: return 30;
    case 2: return 90;
    default: return 60;
  }
}

// Can be null. The change handlers test the result separately from applying the value, so without
// saves a change still takes effect and is just not stored.
DataManager* SettingsManager::Data() { return Services::Get<DataManager>(this); }

void SettingsManager::Awake() {
  // Must be in hand before Start, which already writes through it when it applies the effects and
  // anti-aliasing toggles.
  if (Camera* cam = camera.Get()) cameraData = Ref<CameraData>(cam->GetComponent<CameraData>());
  // "settings" in the run report: what the renderer and the sound system run with now.
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    RenderSystem& rs = Graphics();
    nlohmann::json s = {{"quality", rs.QualityLevel()},
                        {"frameRate", rs.TargetFrameRate()},
                        {"volume", AudioSystem::Of(Engine::Get()).ListenerVolume()}};
    // From here on an entry is written only if its object is found, so a missing key means "no
    // such object", not a value of false or 0.
    if (Camera* cam = camera.Get()) s["farClip"] = cam->farClipPlane;
    // The source's own volume, which is the music setting already multiplied by
    // musicDefaultVolume, not the slider's value.
    if (AudioSource* music = musicSource.Get()) s["musicVolume"] = music->volume;
    if (CameraData* d = cameraData.Get()) {
      s["effects"] = d->renderPostProcessing;
      s["antiAliasing"] = d->antialiasing != AntialiasingMode::None;
    }
    if (ui::Toggle* aa = antiAliasingToggle.Get()) s["antiAliasingInteractable"] = aa->interactable;
    if (UIElement* el = uiElement.Get()) s["open"] = !el->IsHidden();
    // The stored switch, not the state of the camera itself.
    if (DataManager* dm = Services::Find<DataManager>()) s["cameraShake"] = dm->CameraShakeEnabled();
    r["settings"] = s;
  });
}

void SettingsManager::Start() {
  // Does not depend on the dropdown, so a scene without one still gets the stored quality level.
  CheckGraphicsSettings();
  if (UIElement* el = uiElement.Get()) {
    // Tied to the element, so time stops whichever code shows the screen, and connected before the
    // check for saves, so it works without them. Hiding sets the scale to 1, whatever it was
    // before.
    el->OnShow.AddListener(this, [] { Time::SetTimeScale(0); });
    el->OnHide.AddListener(this, [] { Time::SetTimeScale(1); });
  }
  DataManager* dm = Data();
  if (!dm) return;  // nothing stored to apply; Get has said so
  // Each control is set from the saves before its value is applied, so its own range and options bound
  // what is stored (a volume of 100 on a slider ending at 1 applies and stores 1).
  if (ui::Dropdown* d = graphicsDropdown.Get()) {
    d->onValueChanged.AddListener(this, [this](int v) { SetGraphics(v); });
    d->SetValue(dm->Graphics());
    // The direct call applies the stored value even if the dropdown already held it and had no
    // change to report. Should SetValue notify as well, the handler just runs twice with the same
    // value. The blocks for the other dropdown and the sliders rely on the same pattern.
    SetGraphics(d->Value());
  }
  if (ui::Dropdown* d = fpsCapDropdown.Get()) {
    d->onValueChanged.AddListener(this, [this](int v) { SetFpsCap(v); });
    d->SetValue(dm->FpsCapIndex());
    SetFpsCap(d->Value());
  }
  if (ui::Slider* s = viewDistanceSlider.Get()) {
    s->onValueChanged.AddListener(this, [this](float v) { ViewDistanceChanged(v); });
    s->SetValue(dm->DrawDistanceOffset());
    ViewDistanceChanged(s->Value());
  }
  if (ui::Slider* s = volumeSlider.Get()) {
    s->onValueChanged.AddListener(this, [this](float v) { VolumeChanged(v); });
    s->SetValue(dm->Volume());
    VolumeChanged(s->Value());
  }
  if (ui::Slider* s = musicSlider.Get()) {
    s->onValueChanged.AddListener(this, [this](float v) { MusicVolumeChanged(v); });
    s->SetValue(dm->MusicVolume());
    MusicVolumeChanged(s->Value());
  }
  if (ui::Toggle* t = effectsToggle.Get()) {
    // Toggles are set before their listener is connected, so loading reaches the handler through
    // the direct call alone.
    t->SetIsOn(dm->EffectsEnabled());
    t->onValueChanged.AddListener(this, [this](bool on) { ToggleEffects(on); });
    // Also locks or unlocks the anti-aliasing toggle. That toggle is loaded afterwards, but its
    // own handler leaves interactable alone, so the lock set here holds.
    ToggleEffects(t->isOn);
  }
  if (ui::Toggle* t = antiAliasingToggle.Get()) {
    t->SetIsOn(dm->AntiAliasingEnabled());
    t->onValueChanged.AddListener(this, [this](bool on) { ToggleAntiAliasing(on); });
    ToggleAntiAliasing(t->isOn);
  }
  if (ui::Toggle* t = cameraShakeToggle.Get()) {
    t->SetIsOn(dm->CameraShakeEnabled());
    t->onValueChanged.AddListener(this, [this](bool on) { ToggleCameraShake(on); });
    ToggleCameraShake(t->isOn);
  } else if (ThirdPersonCamera* cam = Services::Find<ThirdPersonCamera>()) {
    cam->SetShakeEnabled(dm->CameraShakeEnabled());  // a scene without the switch still honours it
  }
}

// Only reads the saves: unlike SetGraphics it stores nothing and leaves the dropdown as it is.
void SettingsManager::CheckGraphicsSettings() {
  if (DataManager* dm = Data()) Graphics().SetQualityLevel(dm->Graphics());
}

void SettingsManager::SetGraphics(int graphicsIndex) {
  Graphics().SetQualityLevel(graphicsIndex);
  if (DataManager* dm = Data()) dm->SetGraphics(graphicsIndex);
  // Keeps the dropdown in step when the call did not come from it. A notifying setter could lead
  // back into this method through the listener added in Start.
  if (ui::Dropdown* d = graphicsDropdown.Get()) d->SetValueWithoutNotify(graphicsIndex);
}

// The index is stored, not the rate: index 2 applies 90 and saves 2, which Start can put straight
// back into the dropdown.
void SettingsManager::SetFpsCap(int index) {
  Graphics().SetTargetFrameRate(FrameRateFor(index));
  if (DataManager* dm = Data()) dm->SetFpsCapIndex(index);
  if (ui::Dropdown* d = fpsCapDropdown.Get()) d->SetValueWithoutNotify(index);
}

// The saves keep the offset, not the sum. With a baseDrawDistance of 880, an offset of -200 clips
// at 680 and stores -200, so another base still combines correctly with the same saved choice.
void SettingsManager::ViewDistanceChanged(float value) {
  if (Camera* cam = camera.Get()) cam->farClipPlane = baseDrawDistance + value;
  if (DataManager* dm = Data()) dm->SetDrawDistanceOffset(value);
}

void SettingsManager::VolumeChanged(float value) {
  AudioSystem::Of(Engine::Get()).SetListenerVolume(value);
  if (DataManager* dm = Data()) dm->SetVolume(value);
}

void SettingsManager::MusicVolumeChanged(float value) {
  if (AudioSource* music = musicSource.Get()) music->SetVolume(musicDefaultVolume * value);
  if (DataManager* dm = Data()) dm->SetMusicVolume(value);
}

void SettingsManager::ToggleEffects(bool state) {
  if (CameraData* d = cameraData.Get()) d->renderPostProcessing = state;
  if (DataManager* dm = Data()) dm->SetEffectsEnabled(state);
  // Only the toggle is locked. The anti-aliasing mode on the camera and its stored choice stay as
  // they were, ready for when effects come back on.
  if (ui::Toggle* aa = antiAliasingToggle.Get()) aa->interactable = state;
}

void SettingsManager::ToggleAntiAliasing(bool state) {
  if (CameraData* d = cameraData.Get())
    d->antialiasing = state ? AntialiasingMode::FastApproximate : AntialiasingMode::None;
  if (DataManager* dm = Data()) dm->SetAntiAliasingEnabled(state);
}

void SettingsManager::ToggleCameraShake(bool state) {
  if (ThirdPersonCamera* cam = Services::Find<ThirdPersonCamera>()) cam->SetShakeEnabled(state);
  if (DataManager* dm = Data()) dm->SetCameraShakeEnabled(state);
}

void SettingsManager::SetTimeScale(float value) { Time::SetTimeScale(value); }

// ---- panel ----

void SettingsPanel::ShowPanel() {
  Panel::ShowPanel();
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->ShowBanner(kBottomBanner);
}

// The banner is hidden before the earlier panel is shown again; the other way round, this would
// take down the banner that panel had just put up.
void SettingsPanel::HidePanel() {
  Panel::HidePanel();
  if (AdsManager* ads = Services::Find<AdsManager>()) ads->HideBanner();
  // Back where the settings were opened from, as that panel shows itself (the pause panel stops
  // time again and puts up its banner).
  if (Panel* back = returnTo_.Get()) {
    // Cleared before the show, so one close returns once: if that show led to another hide of the
    // settings, the nested call would find nothing to go back to.
    returnTo_.Reset();
    back->ShowPanel();
  }
}

void SettingsPanel::ShowPanelOver(GameObject* opener) {
  Panel* under = opener ? opener->GetComponent<Panel>() : nullptr;
  if (!under) Log::Error("{}: the settings were opened over no panel", gameObject()->Path());
  // Hidden before the settings appear, because a pause panel's hide starts time again and would
  // otherwise undo the settings screen's stop.
  if (under) under->HidePanel();
  ShowPanel();
  // Empty when the opener is null or has no panel. The settings still open then, and closing them
  // leads back to nothing.
  returnTo_ = Ref<Panel>(under);
}

}  // namespace ty
