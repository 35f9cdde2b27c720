/*
 * Watches the air score to find each flight, keeps its recording, and plays it back on a screen of
 * its own with marks, callouts and clip export. Awake starts the recorder, and Update then works
 * in one of two modes: with the replay closed, FollowFlight notes the start and landing times;
 * with it open, the export, the player and the screen advance in that order. OpenReplay builds its
 * time range from those two times, and CloseReplay puts back the interface it hid. The recorder's
 * clock is shared by marks, flight times and the replay's range.
 */
#include "game/replay/replay_manager.h"

#include <cmath>
#include <ctime>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/progress/air_score_system.h"
#include "game/shared/game_events.h"
#include "game/ui/ui_system_manager.h"
#include "platform/app/runtime.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/store/store.h"

namespace ty {

TY_REGISTER(ReplayMarkChannel) {
  t.Field("channel", &ReplayMarkChannel::channel);
  t.Field("label", &ReplayMarkChannel::label);
}

TY_REGISTER(ReplayManager) {
  t.Base<Component>();
  t.Field("subject", &ReplayManager::subject);
  t.Field("markChannels", &ReplayManager::markChannels);
  t.Field("buttonElement", &ReplayManager::buttonElement);
  t.Field("pauseButton", &ReplayManager::pauseButton);
  t.Field("panelElement", &ReplayManager::panelElement);
  t.Field("hideWhilePlaying", &ReplayManager::hideWhilePlaying);
  t.Field("playLabel", &ReplayManager::playLabel);
  t.Field("speedLabel", &ReplayManager::speedLabel);
  t.Field("cameraLabel", &ReplayManager::cameraLabel);
  t.Field("timeText", &ReplayManager::timeText);
  t.Field("messageText", &ReplayManager::messageText);
  t.Field("scrubBar", &ReplayManager::scrubBar);
  t.Field("markRow", &ReplayManager::markRow);
  t.Field("markTemplate", &ReplayManager::markTemplate);
  t.CountField("markCount", &ReplayManager::markCount, 0, 64);
  t.Field("calloutTexts", &ReplayManager::calloutTexts);
  t.Field("shareBar", &ReplayManager::shareBar);
  t.Field("shareFill", &ReplayManager::shareFill);
  t.Field("key", &ReplayManager::key);
  t.Field("leadSeconds", &ReplayManager::leadSeconds);
  t.Field("trailSeconds", &ReplayManager::trailSeconds);
  t.Field("keepSeconds", &ReplayManager::keepSeconds);
  t.CountField("recordMegabytes", &ReplayManager::recordMegabytes, 1, 15);
  t.Field("calloutSeconds", &ReplayManager::calloutSeconds);
  t.Method("OpenReplay", &ReplayManager::OpenReplay);
  t.Method("CloseReplay", &ReplayManager::CloseReplay);
  t.Method("TogglePlay", &ReplayManager::TogglePlay);
  t.Method("CycleSpeed", &ReplayManager::CycleSpeed);
  t.Method("ToggleCamera", &ReplayManager::ToggleCamera);
  t.Method("Share", &ReplayManager::Share);
}

namespace {
// "0:03.2"
std::string ClockText(double seconds) {
  // Rounding to tenths comes before the split, so that a carry reaches the minutes: 59.96 becomes
  // 600 tenths and reads "1:00.0", not "0:60.0".
  seconds = std::max(seconds, 0.0);
  int tenths = int(seconds * 10 + 0.5);
  return fmt::format("{}:{:02}.{}", tenths / 600, tenths / 10 % 60, tenths % 10);
}

// clips/tumbleyard-20270105-142233.webp under the saves folder, not taken yet.
std::string NewClipPath() {
  namespace fs = std::filesystem;
  const std::string& dataDir = Launch().dataDir.empty() ? PrefStore::DefaultDataDir() : Launch().dataDir;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  fs::path dir = fs::path(dataDir) / "clips";
  fs::path path = dir / fmt::format("tumbleyard-{}.webp", stamp);
  std::error_code ec;
  // The stamp is only exact to the second, so a second clip within it gets "-2", the next "-3". If
  // the check itself fails, exists returns false and the loop ends with the current name.
  for (int n = 2; fs::exists(path, ec); ++n) path = dir / fmt::format("tumbleyard-{}-{}.webp", stamp, n);
  return path.string();
}
}  // namespace

void ReplayManager::Awake() {
  Services::Offer(this, Services::kLastToWake);
  Engine& e = Engine::Get();
  rec_ = &ReplayRecorder::Of(e);
  player_ = &ReplayPlayer::Of(e);
  ReplayRecorder::Settings s;
  // Shifting by 20 turns megabytes into bytes: 8 becomes 8388608. The cast comes first so that the
  // shift is done in size_t.
  s.ringBytes = size_t(recordMegabytes) << 20;
  s.keepSeconds = std::max(keepSeconds, 1.f);
  if (Scene* scene = gameObject()->GetScene()) rec_->Begin(*scene, s);
  rec_->SetSubject(subject.Get());
  // One time per channel, -1 meaning not marked yet. The listeners below index both this list and
  // markChannels, so neither may shrink while they are bound.
  markedAt_.assign(markChannels.size(), -1.0);
  for (size_t i = 0; i < markChannels.size(); ++i)
    if (GameEvent* ch = markChannels[i].channel.Get())
      ch->Event().AddListener(this, [this, i](GameEvent*) {
        // A hoop passed raises once for each part of the body going through: one mark.
        if (!rec_ || (markedAt_[i] >= 0 && rec_->Now() - markedAt_[i] < kMarkGap)) return;
        // Only an accepted mark moves this time. Events ignored within kMarkGap do not lengthen
        // the wait.
        markedAt_[i] = rec_->Now();
        rec_->Mark(markChannels[i].label);
      });
  e.AddReport(this, [this](nlohmann::json& r) { Report(r); });
}

void ReplayManager::Start() {
  // The marks of the timeline are made now, once: a replay opens without making anything.
  if (GameObject* tmpl = markTemplate.Get()) {
    // The template itself stays hidden; PlaceMarks switches on the copies it needs. Without a
    // markRow the copies go beside the template.
    tmpl->SetActive(false);
    Transform* row = markRow ? markRow->transform() : tmpl->transform()->Parent();
    for (int i = 0; i < markCount; ++i)
      if (GameObject* m = Instantiate(tmpl, row)) marks_.emplace_back(m);
  }
  if (ui::Slider* bar = scrubBar.Get())
    bar->onValueChanged.AddListener(this, [this](float v) {
      // The bar's value is a fraction of the replay: 0.25 of a 12 s replay seeks to 3 s.
      // scrubbing_ is true while RefreshScreen moves the bar, and such a move must not seek.
      if (!scrubbing_ && IsOpen()) player_->Seek(double(v) * player_->Length());
    });
  if (GameObject* bar = shareBar.Get()) bar->SetActive(false);
  for (const Ref<ui::Text>& t : calloutTexts)
    if (ui::Text* text = t.Get()) text->gameObject()->SetActive(false);
  SetAvailable(false);
}

void ReplayManager::OnDestroy() {
  // The export was given the player's view, so it goes before the player is closed. CloseReplay
  // keeps the same order.
  share_.reset();
  if (IsOpen()) player_->Close();
  if (rec_ && rec_->Begun()) rec_->End();
}

bool ReplayManager::IsOpen() const { return player_ && player_->IsOpen(); }

// ---- following the flights ----

void ReplayManager::Update() {
  InputState& in = Input();
  if (IsOpen()) {
    // Closing ends the frame's work here, since the calls below would otherwise run on a closed
    // player.
    if (in.GetKeyDown(key) || in.GetKeyDown(KeyCode::Escape)) {
      CloseReplay();
      return;
    }
    StepShare();
    // Unscaled time keeps the replay's pace independent of the game's time scale.
    player_->Update(Time::UnscaledDeltaTime());
    RefreshScreen();
    return;
  }
  // Runs only while the replay is closed, so lastCombo_ and wasScoring_ hold their values for as
  // long as it is open.
  FollowFlight();
  // Not under another screen: the key does what the HUD's button does.
  if (in.GetKeyDown(key) && available_ && Time::TimeScale() > 0) OpenReplay();
}

// Compares this frame's score with the last one's. A combo going from 0 to 1 starts a flight, 1 to
// 2 adds a "Combo" mark, and Scoring() turning from true to false is the landing. A falling combo
// does nothing but update lastCombo_.
void ReplayManager::FollowFlight() {
  AirScoreSystem* air = Services::Find<AirScoreSystem>();
  if (!air || !rec_) return;
  int combo = air->comboScore;
  bool scoring = air->Scoring();
  if (combo > lastCombo_) {
    if (!inFlight_) {
      // A new flight: the last one's replay goes, and its hold on the record with it.
      inFlight_ = true;
      flightStart_ = rec_->Now();
      SetAvailable(false);
      rec_->Release();
    } else {
      rec_->Mark("Combo");
    }
  }
  // inFlight_ is needed too: scoring that ends without the combo ever having risen offers no
  // replay.
  if (wasScoring_ && !scoring && inFlight_) {
    inFlight_ = false;
    landing_ = rec_->Now();
    landedAtFrame_ = Time::FrameCount();
    rec_->Mark("Landing");
    // With a start at 20 s, a landing at 26 s, a lead of 2 and a trail of 1.5, the highlight runs
    // from 18 to 27.5. Its end still lies in the future here, so OpenReplay limits it to what has
    // been recorded.
    double begin = flightStart_ - leadSeconds;
    rec_->Hold(begin);
    rec_->SetHighlight(begin, landing_ + trailSeconds);
    SetAvailable(true);
  }
  // Stored last, because both tests above need the previous frame's values.
  lastCombo_ = combo;
  wasScoring_ = scoring;
}

// Keeps the flag, the HUD button and the pause menu's button in step. The flag is set even when no
// UI manager is found, so the key still works.
void ReplayManager::SetAvailable(bool on) {
  available_ = on;
  if (UISystemManager* ui = Services::Find<UISystemManager>()) {
    if (on) ui->ShowUiElement(buttonElement);
    else ui->HideUiElement(buttonElement);
  }
  if (ui::Button* b = pauseButton.Get()) b->interactable = on;
}

// ---- the replay's screen ----

void ReplayManager::OpenReplay() {
  if (!available_ || IsOpen() || !player_) return;
  // Opened soon after the landing, the trail is not all recorded yet: landing at 26 s with a trail
  // of 2, opened at 27 s, the replay ends at 27.
  double end = std::min(landing_ + double(trailSeconds), rec_->Now());
  // Nothing has been changed up to here, so a refused opening leaves the game's screen as it was.
  if (!player_->Open(flightStart_ - leadSeconds, end)) return;
  kept_.clear();
  for (const Ref<ui::CanvasGroup>& g : hideWhilePlaying)
    if (ui::CanvasGroup* cg = g.Get()) {
      // The present state is kept rather than assumed, so that a group already faded or blocked
      // before the replay returns to just that.
      kept_.push_back({g, cg->alpha, cg->blocksRaycasts, cg->interactable});
      cg->alpha = 0;
      cg->blocksRaycasts = false;
      cg->interactable = false;
    }
  if (UISystemManager* ui = Services::Find<UISystemManager>()) ui->ShowUiElement(panelElement);
  // The index and the player's speed are set together, since SpeedText reads only the index.
  speedIndex_ = 0;
  player_->SetSpeed(kSpeeds[0]);
  SetMessage("");
  PlaceMarks();
  RefreshScreen();
}

void ReplayManager::CloseReplay() {
  if (!IsOpen()) return;
  // A clip still in the making is given up, with no message left behind.
  if (share_) EndShare("");
  player_->Close();
  for (Kept& k : kept_)
    if (ui::CanvasGroup* cg = k.group.Get()) {
      cg->alpha = k.alpha;
      cg->blocksRaycasts = k.blocks;
      cg->interactable = k.interactable;
    }
  kept_.clear();
  // ShowCallouts no longer runs once the replay is closed, so words still on screen must be hidden
  // here.
  for (const Ref<ui::Text>& t : calloutTexts)
    if (ui::Text* text = t.Get()) text->gameObject()->SetActive(false);
  if (UISystemManager* ui = Services::Find<UISystemManager>()) ui->HideUiElement(panelElement);
}

void ReplayManager::TogglePlay() {
  if (IsOpen()) player_->SetPlaying(!player_->Playing());
}

void ReplayManager::CycleSpeed() {
  if (!IsOpen()) return;
  // Runs 0, 1, 2 and back to 0, in step with the three names in SpeedText.
  speedIndex_ = (speedIndex_ + 1) % 3;
  player_->SetSpeed(kSpeeds[speedIndex_]);
}

void ReplayManager::ToggleCamera() {
  if (!IsOpen()) return;
  ReplayView& v = player_->View();
  if (v.camera == ReplayView::CameraMode::Player) {
    v.AlignOrbit();
    v.camera = ReplayView::CameraMode::Orbit;
  } else {
    v.camera = ReplayView::CameraMode::Player;
  }
}

std::string ReplayManager::SpeedText() const {
  static const char* const kNames[3] = {"1\u00d7", "0.5\u00d7", "0.25\u00d7"};
  return kNames[speedIndex_];
}

void ReplayManager::RefreshScreen() {
  if (ui::Text* t = playLabel.Get()) t->SetText(player_->Playing() ? "PAUSE" : "PLAY");
  if (ui::Text* t = speedLabel.Get()) t->SetText(SpeedText());
  if (ui::Text* t = cameraLabel.Get())
    t->SetText(player_->View().camera == ReplayView::CameraMode::Orbit ? "ORBIT" : "CAMERA");
  if (ui::Text* t = timeText.Get()) t->SetText(ClockText(player_->Time()) + " / " + ClockText(player_->Length()));
  if (ui::Slider* bar = scrubBar.Get()) {
    // Marks this move as the screen's own for the listener bound in Start. A replay of zero length
    // puts the bar at 0 instead of dividing by zero.
    scrubbing_ = true;
    bar->SetValueWithoutNotify(player_->Length() > 0 ? float(player_->Time() / player_->Length()) : 0.f);
    scrubbing_ = false;
  }
  ShowCallouts();
}

// The flight's moments along the scrub bar. Marks closer than a word's width give way to the one
// before them, except the landing, which always shows.
void ReplayManager::PlaceMarks() {
  const auto& marks = player_->Marks();
  // The floor keeps the division below valid for an empty replay.
  double length = std::max(player_->Length(), 1e-3);
  float rowWidth = 1420;  // canvas units, until the row has been laid out
  if (ui::RectTransform* row = markRow.Get(); row && row->Size().x > 1) rowWidth = row->Size().x;
  // The width as a fraction of the row, to compare with `at`: a mark 142 units wide on a row of
  // 1420 would need a gap of 0.1.
  const float gap = kMarkWidth / rowWidth;
  size_t used = 0;
  float last = -1;
  for (const auto& mark : marks) {
    float at = float(std::clamp(mark.time / length, 0.0, 1.0));
    bool landing = mark.text == "Landing";
    // Distance is measured from the last mark placed, not the last one skipped. With a gap of 0.1,
    // combos at 0.50 and 0.52 and a landing at 0.53 leave one mark: the second combo is skipped
    // and the landing takes over the first one's slot.
    if (used > 0 && at - last < gap) {
      if (!landing) continue;
      --used;  // the landing takes the place of the mark just before it
    }
    if (used >= marks_.size()) break;
    GameObject* m = marks_[used].Get();
    if (!m) continue;
    m->SetActive(true);
    if (auto* rt = m->GetComponent<ui::RectTransform>()) {
      // Both anchors get the same x, so the mark sits at that fraction of the row whatever its
      // width. The template's vertical placing is left alone.
      rt->anchorMin = Vec2(at, rt->anchorMin.y);
      rt->anchorMax = Vec2(at, rt->anchorMax.y);
      rt->SetAnchoredPosition(Vec2(0, rt->AnchoredPosition().y));
    }
    if (ui::Text* label = m->GetComponentInChildren<ui::Text>()) label->SetText(mark.text);
    last = at;
    ++used;
  }
  // Copies left over from an earlier replay with more marks would otherwise stay visible.
  for (size_t i = used; i < marks_.size(); ++i)
    if (GameObject* m = marks_[i].Get()) m->SetActive(false);
}

// The flight's words again, where and when they were said: those of the last moments, rising.
void ReplayManager::ShowCallouts() {
  // Everything is worked out afresh from the player's time, so scrubbing backwards brings words
  // back without any state to undo.
  const auto& callouts = player_->Callouts();
  double now = player_->Time();
  size_t used = 0;
  Vec3 camPos;
  Quat camRot;
  float fov = 60;
  bool camera = player_->View().Camera(camPos, camRot, fov);
  Vec2 screen = RenderSystem::Of(Engine::Get()).ScreenSize();
  RenderCamera cam = MakeRenderCamera(camPos, camRot, fov, screen.x / std::max(screen.y, 1.f), 0.3f, 1000.f);
  for (const auto& c : callouts) {
    double age = now - c.time;
    // A negative age means the word has not been said yet. With calloutSeconds at 2, a word said
    // at 3 s shows from 3 s to 5 s.
    if (age < 0 || age > calloutSeconds || used >= calloutTexts.size()) continue;
    ui::Text* text = calloutTexts[used].Get();
    if (!text) continue;
    auto* rt = text->GetComponent<ui::RectTransform>();
    auto* canvas = text->GetComponentInParent<ui::Canvas>();
    // Used when there is no position, camera or canvas to place the word by. Slots stack downwards
    // at 300, 210, 120, so that such words do not overlap.
    Vec2 at(0, 300.f - 90.f * float(used));
    if (c.hasPosition && camera && canvas) {
      Vec4 clip = cam.projection * cam.view * Vec4(c.position, 1);
      if (clip.w <= 0.01f) continue;  // behind the camera
      // Dividing by w gives -1 to 1 across the screen, and y is then flipped because pixels count
      // from the top: on 1920 by 1080, (0, 0) lands at (960, 540) and y = 1 at pixel row 0.
      Vec2 ndc = Vec2(clip) / clip.w;
      at = canvas->ScreenToCanvas({(ndc.x * 0.5f + 0.5f) * screen.x, (0.5f - ndc.y * 0.5f) * screen.y});
    }
    at.y += float(age) * 60.f;
    text->SetText(c.text);
    // Opaque for the first 60% of its life, then fading evenly to nothing. With calloutSeconds at
    // 2, the alpha is 1 at 1.2 s, 0.5 at 1.6 s and 0 at 2 s.
    text->color.a = float(std::clamp(1.0 - (age / calloutSeconds - 0.6) / 0.4, 0.0, 1.0));
    if (rt) rt->SetAnchoredPosition(at);
    text->gameObject()->SetActive(true);
    ++used;
  }
  for (size_t i = used; i < calloutTexts.size(); ++i)
    if (ui::Text* text = calloutTexts[i].Get()) text->gameObject()->SetActive(false);
}

void ReplayManager::SetMessage(const std::string& text) {
  // Kept apart from the label, so that Report can tell the message even when no messageText is
  // set.
  message_ = text;
  if (ui::Text* t = messageText.Get()) t->SetText(text);
}

// ---- sharing ----

void ReplayManager::Share() {
  // One export at a time: pressing again while a clip is being made does nothing.
  if (!IsOpen() || share_) return;
  ClipExport::Options o;
  o.speed = player_->Speed();
  o.worker = !Engine::Get().headless;  // a headless run's frames are fixed: the clip takes the same ones
  // Begin() turns the replay's own 0-based range back into recorder time.
  share_ = std::make_unique<ClipExport>(RenderSystem::Of(Engine::Get()), player_->View(), player_->Begin(),
                                        player_->Begin() + player_->Length(), o);
  if (GameObject* bar = shareBar.Get()) bar->SetActive(true);
  SetMessage("Making the clip...");
  StepShare();
}

// Called on each frame of an open replay, before the player moves on. An unfinished export only
// updates the bar; a finished one leads to EndShare on every path, so the next Share can start.
void ReplayManager::StepShare() {
  if (!share_) return;
  share_->Step();
  if (ui::Image* fill = shareFill.Get()) fill->fillAmount = share_->Progress();
  if (!share_->Done()) return;
  if (share_->Failed()) {
    // The error must be read before EndShare, which destroys the export. The same holds for the
    // bytes handed to SaveClip below.
    Log::Warn("replay: no clip made: {}", share_->Error());
    EndShare("The clip could not be made.");
    return;
  }
  std::string path = NewClipPath(), why;
  if (!SaveClip(path, share_->Bytes(), &why)) {
    Log::Warn("replay: {}", why);
    EndShare("The clip could not be saved.");
    return;
  }
  // Set only after a successful save, so a later failure leaves the last good path in the report.
  lastClip_ = path;
  EndShare(ClipsAreDownloaded() ? std::string("The clip was downloaded.") : "Clip saved: " + path);
}

void ReplayManager::EndShare(const std::string& message) {
  share_.reset();
  if (GameObject* bar = shareBar.Get()) bar->SetActive(false);
  SetMessage(message);
}

// ---- report ----

void ReplayManager::Report(nlohmann::json& r) const {
  // Values that depend on an open replay fall back to a fixed default or null when it is closed,
  // so the player is not asked then.
  nlohmann::json j;
  bool open = IsOpen();
  j["available"] = available_;
  j["landedAtFrame"] = landedAtFrame_ >= 0 ? nlohmann::json(landedAtFrame_) : nlohmann::json(nullptr);
  j["open"] = open;
  j["playing"] = open && player_->Playing();
  j["time"] = open ? player_->Time() : 0.0;
  j["length"] = open ? player_->Length() : 0.0;
  j["speed"] = open ? double(player_->Speed()) : 1.0;
  j["camera"] = open && player_->View().camera == ReplayView::CameraMode::Orbit ? "orbit" : "player";
  if (open) {
    const ReplayView& v = player_->View();
    j["orbit"] = {{"yaw", v.orbitYaw}, {"pitch", v.orbitPitch}, {"distance", v.orbitDistance}};
  }
  nlohmann::json marks = nlohmann::json::array();
  if (open)
    for (const auto& m : player_->Marks()) marks.push_back({{"time", m.time}, {"label", m.text}});
  j["marks"] = marks;
  nlohmann::json said = nlohmann::json::array();
  if (open)
    for (const auto& c : player_->Callouts()) {
      nlohmann::json one = {{"time", c.time}, {"text", c.text}, {"at", nullptr}};
      if (c.hasPosition) one["at"] = {c.position.x, c.position.y, c.position.z};
      said.push_back(one);
    }
  j["callouts"] = said;
  nlohmann::json saying = nlohmann::json::array();
  // Read from the labels themselves, so this lists the words actually showing, while "callouts"
  // lists those of the whole replay.
  for (const Ref<ui::Text>& t : calloutTexts)
    if (const ui::Text* text = t.Get(); open && text && text->gameObject()->ActiveInHierarchy()) saying.push_back(text->text);
  j["saying"] = saying;
  j["frame"] = nullptr;
  j["subject"] = nullptr;
  if (open) {
    ReplayView& v = player_->View();
    ReplayRecorder::Frame f = rec_->FrameAt(v.ShownFrame());
    j["frame"] = f.engineFrame;  // the frame of play shown (the view blends on towards the next)
    // Unlike "subject", which is null when unknown, this entry is left out altogether when the
    // frame holds no subject.
    if (f.hasSubject) j["frameSubject"] = {f.subjectPosition.x, f.subjectPosition.y, f.subjectPosition.z};
    if (Vec3 p; v.Subject(p)) j["subject"] = {p.x, p.y, p.z};
  }
  j["sharing"] = share_ ? nlohmann::json{{"progress", share_->Progress()}} : nlohmann::json(nullptr);
  j["clip"] = lastClip_.empty() ? nlohmann::json(nullptr) : nlohmann::json(lastClip_);
  j["message"] = message_;
  // The recorder is reported whether or not a replay is open. Its first frame's time is asked for
  // only when there is a frame, and an empty record counts as 0 seconds.
  j["recorder"] = {{"frames", rec_ ? rec_->FrameCount() : 0},
                   {"seconds", rec_ && rec_->FrameCount() ? rec_->Now() - rec_->FrameTime(0) : 0.0},
                   {"memoryBytes", rec_ ? rec_->MemoryBytes() : 0},
                   {"ringBytesUsed", rec_ ? rec_->RingBytesUsed() : 0}};
  r["replay"] = j;
}

}  // namespace ty
