#pragma once
// The instant replay of the last flight. The recorder runs all through play; a flight starts with
// the first throw the air score hears of and ends when it is paid, and from that landing until the
// next throw the HUD offers REPLAY (key R, and the pause panel's REPLAY). The replay shows the flight
// from a few seconds before the throw to a little after the landing, over a world standing still,
// with the HUD's controls hidden: play and pause, 1x, 0.5x and 0.25x, a scrub bar marked with the
// flight's moments, the player's camera or one orbiting the character, and SHARE, which makes an
// animated WebP clip of it as it is being watched (saved under clips/ in the saves folder; the
// browser build downloads it). Closing gives play back exactly where it stood.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/gameobject.h"
#include "platform/input/keycode_serde.h"
#include "platform/replay/clip_export.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace ty {

class GameEvent;
class AirScoreSystem;

// A channel whose raises mark the replay's timeline, with the mark's word.
struct ReplayMarkChannel {
  TY_STRUCT(ReplayMarkChannel)
  Ref<GameEvent> channel;
  std::string label;
};

// A scene service (Services, the last to wake).
class ReplayManager : public Component {
  TY_OBJECT(ReplayManager)
 public:
  // ---- level content ----
  Ref<Transform> subject;                         // the character: the orbit's centre
  std::vector<ReplayMarkChannel> markChannels;    // what the scrub bar marks besides throws and landings
  std::string buttonElement = "ReplayButton";     // the HUD's REPLAY, shown while a replay is there
  Ref<ui::Button> pauseButton;                    // the pause panel's REPLAY, pressable while one is there
  std::string panelElement = "ReplayPanel";       // the replay's own screen
  std::vector<Ref<ui::CanvasGroup>> hideWhilePlaying;  // the HUD and the controls
  Ref<ui::Text> playLabel, speedLabel, cameraLabel, timeText, messageText;
  Ref<ui::Slider> scrubBar;
  Ref<ui::RectTransform> markRow;      // the marks lie along it, over the scrub bar
  Ref<GameObject> markTemplate;    // one mark (a tick and its word), copied for each
  int markCount = 16;
  std::vector<Ref<ui::Text>> calloutTexts;  // the words of the flight shown again
  Ref<GameObject> shareBar;        // shown while a clip is being made
  Ref<ui::Image> shareFill;
  KeyCode key = KeyCode::R;
  float leadSeconds = 3;    // before the flight's first throw
  float trailSeconds = 2;   // after its landing
  float keepSeconds = 20;
  int recordMegabytes = 12;
  float calloutSeconds = 1.5f;

  // ---- operations the content binds ----
  void OpenReplay();
  void CloseReplay();
  void TogglePlay();
  void CycleSpeed();
  void ToggleCamera();
  void Share();

  bool Available() const { return available_; }
  bool IsOpen() const;
  static constexpr float kSpeeds[3] = {1.f, 0.5f, 0.25f};

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void FollowFlight();
  void SetAvailable(bool on);
  void RefreshScreen();
  void PlaceMarks();
  void ShowCallouts();
  void StepShare();
  void EndShare(const std::string& message);
  void SetMessage(const std::string& text);
  std::string SpeedText() const;
  void Report(nlohmann::json& r) const;

  static constexpr double kMarkGap = 0.5;  // seconds: raises closer together make one mark
  static constexpr float kMarkWidth = 180;  // canvas units a mark's word takes on the bar
  ReplayRecorder* rec_ = nullptr;
  std::vector<double> markedAt_;  // per mark channel, when it last marked
  ReplayPlayer* player_ = nullptr;
  bool available_ = false, inFlight_ = false, wasScoring_ = false;
  int lastCombo_ = 0;
  double flightStart_ = 0, landing_ = 0;
  int landedAtFrame_ = -1;  // the engine's frame of the last landing
  int speedIndex_ = 0;
  struct Kept {
    Ref<ui::CanvasGroup> group;
    float alpha = 1;
    bool blocks = true, interactable = true;
  };
  std::vector<Kept> kept_;
  std::vector<Ref<GameObject>> marks_;
  std::unique_ptr<ClipExport> share_;
  std::string lastClip_, message_;
  bool scrubbing_ = false;  // the bar is being set by the replay, not by the player
};

}  // namespace ty
