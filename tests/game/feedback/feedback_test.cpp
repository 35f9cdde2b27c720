// What play answers with: knocks by surface (their sound louder and deeper the harder they strike),
// the camera's shake (trauma that drains, capped, smooth, off with the setting), explosions with their
// pooled pieces, the one place a recorder hears every event, and callouts that stack and keep off the
// controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/feedback/callouts.h"
#include "game/feedback/feedback.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/character/third_person_camera.h"
#include "platform/render/components.h"
#include "platform/render/particle_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/widgets.h"
#include "test_util.h"

namespace ty {
namespace {

// A tenth of a second of constant signal: 4410 mono samples at 44100 per second. The name is what
// PlayCount is asked for later.
std::shared_ptr<AudioClip> Clip(const char* name) {
  return AudioClip::FromSamples(name, std::vector<int16_t>(4410, 1000), 1, 44100);
}

// Each surface gets a single clip with its own name, so the clip counted as played tells which
// surface Feedback chose. Events reaching the played listener are copied into heard in the order
// they arrive.
struct FeedbackTest : test::EngineFixture {
  Feedback* fx = nullptr;
  std::vector<FeedbackEvent> heard;

  void SetUp() override {
    EngineFixture::SetUp();
    AudioSystem::Of(engine);
    GameObject* go = scene->CreateObject("Feedback");
    fx = go->AddComponent<Feedback>();
    fx->grassClips = {Clip("grass")};
    fx->woodClips = {Clip("wood")};
    fx->stoneClips = {Clip("stone")};
    fx->metalClips = {Clip("metal")};
    fx->played.AddListener(nullptr, [this](const FeedbackEvent& e) { heard.push_back(e); });
    Frames(1);
  }
  int Played(const char* clip) { return AudioSystem::Of(engine).PlayCount(clip); }
  // The knock voice that played last: the one with the most recent clip, by elimination.
  std::vector<AudioSource*> Voices() {
    // Gathers the audio sources on the direct children of the Feedback object, whether or not they
    // are playing; the caller filters them.
    std::vector<AudioSource*> out;
    for (Transform* c : fx->transform()->Children())
      if (auto* s = c->gameObject()->GetComponent<AudioSource>()) out.push_back(s);
    return out;
  }
};

TEST_F(FeedbackTest, AKnockSoundsAndBurstsByTheSurfaceStruckLouderAndDeeperTheHarderItStrikes) {
  GameObject* crate = scene->CreateObject("Crate");
  crate->AddComponent<SurfaceMaterial>()->surface = Surface::Wood;
  GameObject* plank = scene->CreateObject("Plank", crate->transform());  // struck on a part: its parent's wood
  GameObject* wall = scene->CreateObject("Wall");
  wall->AddComponent<SurfaceMaterial>()->surface = Surface::Stone;
  GameObject* car = scene->CreateObject("Car");
  car->AddComponent<SurfaceMaterial>()->surface = Surface::Metal;
  GameObject* field = scene->CreateObject("Field");  // nothing said: the ground's grass
  struct Case {
    GameObject* struck;
    const char* clip;
  };
  for (Case c : {Case{plank, "wood"}, Case{wall, "stone"}, Case{car, "metal"}, Case{field, "grass"}}) {
    // Counts are cumulative per clip, so each case compares with the count just before its own
    // knock.
    int before = Played(c.clip);
    fx->Play(FeedbackEvent::Impact({1, 0, 0}, vec3::up, 12, SurfaceMaterial::Of(c.struck)));
    EXPECT_EQ(Played(c.clip) - before, 1) << c.clip;
  }
  // No frame runs between the four knocks, so their bursts have had no time to die out.
  EXPECT_GE(fx->Active().bursts, 2);

  // Too soft: nothing at all, not even for a recorder.
  size_t events = heard.size();
  // At nine tenths of hardKnock the event is dropped before the played listeners are called, which
  // is why the recorded count must not move.
  fx->Play(FeedbackEvent::Impact({1, 0, 0}, vec3::up, fx->hardKnock * 0.9f, Surface::Grass));
  EXPECT_EQ(heard.size(), events);

  // Stopping every voice first leaves the new knock's voice as the one playing, so its volume and
  // pitch can be read. If none plays, the result is a pair of zeros.
  auto knock = [&](float speed) {
    for (AudioSource* v : Voices()) v->Stop();
    fx->Play(FeedbackEvent::Impact({1, 0, 0}, vec3::up, speed, Surface::Stone));
    for (AudioSource* v : Voices())
      if (v->IsPlaying()) return std::pair<float, float>(v->volume, v->pitch);
    return std::pair<float, float>(0, 0);
  };
  // Compares a knock just over the threshold with one at fullKnock, the two ends of the range.
  auto [softVolume, softPitch] = knock(fx->hardKnock + 1);
  auto [hardVolume, hardPitch] = knock(fx->fullKnock);
  // A volume above zero also rules out the pair of zeros that knock returns when nothing sounded.
  EXPECT_GT(softVolume, 0);
  EXPECT_GT(hardVolume, softVolume + 0.3f);
  EXPECT_LT(hardPitch, softPitch - 0.15f);
}

TEST_F(FeedbackTest, ShakeGrowsWithTheKnockIsCappedDrainsAwayAndStaysOffWhenSwitchedOff) {
  GameObject* target = scene->CreateObject("Target");
  GameObject* camGo = scene->CreateObject("Camera");
  camGo->AddComponent<Camera>();
  auto* cam = camGo->AddComponent<ThirdPersonCamera>();
  cam->SetMainTarget(target->transform());
  Frames(2);
  // Events are played at the camera's own position, so distance takes nothing off the shake.
  Vec3 at = cam->transform()->Position();

  fx->Play(FeedbackEvent::Impact(at, vec3::up, fx->hardKnock + 2, Surface::Grass));
  float soft = cam->Trauma();
  // Trauma adds up from event to event; without this reset the hard knock would be measured on top
  // of the soft one.
  cam->SetTrauma(0);
  // Twice the full speed must still give no more than knockTrauma: beyond fullKnock a single knock
  // stops growing.
  fx->Play(FeedbackEvent::Impact(at, vec3::up, fx->fullKnock * 2, Surface::Grass));
  float hard = cam->Trauma();
  EXPECT_GT(soft, 0);
  EXPECT_GT(hard, soft * 2);
  EXPECT_LE(hard, fx->knockTrauma + 1e-4f);
  // Six blasts with no frame between them, so nothing drains and the sum runs into the ceiling of
  // 1.
  for (int i = 0; i < 6; ++i) fx->Play(FeedbackEvent::Explosion(at, 1));
  EXPECT_FLOAT_EQ(cam->Trauma(), 1.f) << "capped";
  EXPECT_FLOAT_EQ(fx->Shake(), 1.f);

  // The view turns by smooth noise, never beyond the most at full trauma; then it drains away.
  Quat base = Euler(cam->MouseY(), cam->MouseX(), 0);
  float most = 0, biggestStep = 0, last = 0;
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    float off = Angle(base, cam->transform()->Rotation());
    most = std::max(most, off);
    // The first frame is left out because last still holds its starting 0, not the offset of a
    // real earlier frame.
    if (i > 0) biggestStep = std::max(biggestStep, std::abs(off - last));
    last = off;
  }
  // The lower bound proves that the view did move; without it a camera that never shook would
  // satisfy the two upper bounds below.
  EXPECT_GT(most, 0.3f);
  EXPECT_LE(most, cam->maxShakeAngle * 1.25f);
  EXPECT_LT(biggestStep, cam->maxShakeAngle * 0.5f) << "smooth, not a jitter";
  RunFor(1.5);
  EXPECT_FLOAT_EQ(cam->Trauma(), 0.f);
  // The shake must leave no lasting turn behind: once trauma is zero the view is back at the look
  // angles.
  EXPECT_LT(Angle(base, cam->transform()->Rotation()), 1e-3f);

  // Trauma has drained to zero by now, so any value above zero after the next blast could come
  // from that blast alone.
  cam->SetShakeEnabled(false);
  fx->Play(FeedbackEvent::Explosion(at, 1));
  EXPECT_EQ(cam->Trauma(), 0.f);
  // Far away, an explosion does not reach the camera.
  cam->SetShakeEnabled(true);
  // Shake is on again, so a zero here is due to distance: the blast lies 5 units beyond
  // blastShakeReach along x.
  fx->Play(FeedbackEvent::Explosion(at + Vec3(fx->blastShakeReach + 5, 0, 0), 1));
  EXPECT_EQ(cam->Trauma(), 0.f);
}

TEST_F(FeedbackTest, AnExplosionFlashesBurnsSmokesAndFlingsPooledDebrisThatLandsAndGoes) {
  fx->Play(FeedbackEvent::Explosion({0, 1, 0}, 1));
  Feedback::Live a = fx->Active();
  EXPECT_EQ(a.flashes, 1);
  EXPECT_GE(a.bursts, 2);  // the fireball and the ring of dust
  EXPECT_GT(a.smoke, 0);
  // A blast of strength 1 throws 16 pieces; the later pool check builds on this number.
  EXPECT_EQ(a.debris, 16);
  // The light is looked up while the flash is lit, and the pointer is kept to read its intensity
  // after the flash ends. Filtering by scene keeps lights of other scenes out.
  PointLight* flash = nullptr;
  for (PointLight* p : PointLight::AllEnabled())
    if (p->gameObject()->GetScene() == scene) flash = p;
  ASSERT_TRUE(flash);
  EXPECT_GT(flash->intensity, 1);

  RunFor(0.5);
  EXPECT_EQ(fx->Active().flashes, 0);
  EXPECT_EQ(flash->intensity, 0);
  RunFor(1.5);
  EXPECT_GT(fx->Active().smoke, 0) << "the smoke lingers";
  float lowest = 1e9f;
  for (Transform* c : fx->transform()->Children())
    if (c->gameObject()->Name() == "Debris" && c->gameObject()->ActiveSelf())
      lowest = std::min(lowest, c->Position().y);
  // The blast was at height 1, so a piece may end at most a quarter of a unit below its centre.
  EXPECT_GE(lowest, 0.75f) << "debris rests on the ground under the blast, not below it";

  // Pooled: blasts in a row share a fixed set of pieces and emitters.
  for (int i = 0; i < 4; ++i) fx->Play(FeedbackEvent::Explosion({float(i) * 3, 1, 0}, 1));
  EXPECT_LE(fx->Active().debris, fx->debrisCount);
  int emitters = 0, pieces = 0;
  // Inactive children are counted too, so this measures the whole pool. Equality shows that five
  // blasts neither added objects nor destroyed any.
  for (Transform* c : fx->transform()->Children()) {
    emitters += c->gameObject()->GetComponent<ParticleSystem>() != nullptr;
    pieces += c->gameObject()->Name() == "Debris";
  }
  EXPECT_EQ(emitters, fx->emitterCount);
  EXPECT_EQ(pieces, fx->debrisCount);
  RunFor(6);
  a = fx->Active();
  // The counts cannot be negative, so a sum of zero means that each of them is zero.
  EXPECT_EQ(a.debris + a.smoke + a.bursts + a.flashes, 0) << "all gone after some seconds";
}

TEST_F(FeedbackTest, EveryEventIsHeardWhereItIsPlayedWithItsParameters) {
  // The speed of 9 has to exceed hardKnock; a softer knock would go unheard and shift every index
  // checked below.
  fx->Play(FeedbackEvent::Impact({1, 2, 3}, vec3::up, 9, Surface::Metal));
  fx->Play(FeedbackEvent::Explosion({4, 0, 0}, 0.6f));
  fx->Play(FeedbackEvent::Celebration({0, 0, 5}));
  fx->Play(FeedbackEvent::Callout({0, 1, 0}, "GOAL!", CalloutTone::Big));
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].kind, FeedbackKind::Impact);
  EXPECT_EQ(heard[0].surface, Surface::Metal);
  EXPECT_EQ(heard[0].strength, 9);
  EXPECT_EQ(heard[1].kind, FeedbackKind::Explosion);
  EXPECT_EQ(heard[1].position, Vec3(4, 0, 0));
  EXPECT_EQ(heard[2].kind, FeedbackKind::Celebration);
  EXPECT_EQ(heard[3].text, "GOAL!");
}

// ---- callouts ----------------------------------------------------------------------------------

struct CalloutsTest : test::EngineFixture {
  Feedback* fx = nullptr;
  Callouts* callouts = nullptr;
  ui::UISystem* uis = nullptr;
  // The button's box on screen as x, y, width and height, read once after layout.
  Vec4 button{0};

  void SetUp() override {
    EngineFixture::SetUp();
    uis = engine.AddSystem<ui::UISystem>(engine);
    // The size has to be fixed before layout, since the boxes compared in the tests are in these
    // screen units.
    uis->screenSize = Vec2(1280, 720);
    GameObject* camGo = scene->CreateObject("Camera");
    camGo->AddComponent<Camera>();
    // A control in the middle of the screen, where the point called out lies.
    GameObject* hud = scene->CreateObject("HUD");
    hud->AddComponent<ui::RectTransform>()->Stretch();
    hud->AddComponent<ui::Canvas>();
    GameObject* b = scene->CreateObject("Button", hud->transform());
    b->AddComponent<ui::RectTransform>()->sizeDelta = Vec2(300, 160);
    b->AddComponent<ui::Image>();
    b->AddComponent<ui::Button>();
    GameObject* c = scene->CreateObject("Callouts");
    c->AddComponent<ui::RectTransform>()->Stretch();
    c->AddComponent<ui::Canvas>()->sortOrder = 5;
    callouts = c->AddComponent<Callouts>();
    fx = scene->CreateObject("Feedback")->AddComponent<Feedback>();
    // Layout has to run before ScreenRect gives the button's final place.
    Frames(2);
    button = b->GetComponent<ui::RectTransform>()->ScreenRect();
  }
  // The drawn boxes of the callouts' plates on screen now.
  std::vector<Vec4> Plates() {
    std::vector<Vec4> out;
    for (auto& owned : scene->Objects())
      if (GameObject* go = owned.get(); go->Name() == "CalloutPlate" && go->ActiveInHierarchy())
        if (auto* img = go->GetComponent<ui::Image>(); img && img->color.a > 0.05f)
          out.push_back(go->GetComponent<ui::RectTransform>()->ScreenRect());
    return out;
  }
  // Two boxes cross only when they overlap by more than one unit on both axes, so touching edges
  // and rounding pass. With a spanning x 0 to 100, b starting at 99.5 does not cross it, while b
  // starting at 98 does if the heights overlap too.
  static bool Cross(Vec4 a, Vec4 b) {
    return a.x + 1 < b.x + b.z && b.x + 1 < a.x + a.z && a.y + 1 < b.y + b.w && b.y + 1 < a.y + a.w;
  }
};

TEST_F(CalloutsTest, CalloutsStackWithoutOverlappingKeepOffTheControlsAndFadeOut) {
  // Straight ahead of the camera: the middle of the screen, under the button.
  const char* words[] = {"Hoop!", "Combo x2", "+250", "Bullseye!"};
  // All four name the same point and give no source, so nothing but the layout can keep them
  // apart.
  for (const char* w : words) fx->Play(FeedbackEvent::Callout({0, 0, 10}, w));
  Frames(3);
  std::vector<Vec4> plates = Plates();
  ASSERT_EQ(plates.size(), 4u);
  EXPECT_EQ(callouts->Shown(), 4);
  for (size_t i = 0; i < plates.size(); ++i) {
    EXPECT_FALSE(Cross(plates[i], button)) << "callout " << i << " covers the button";
    for (size_t j = i + 1; j < plates.size(); ++j) EXPECT_FALSE(Cross(plates[i], plates[j])) << i << " and " << j;
  }
  // The log keeps the words in the order played, and it holds them apart from what is drawn.
  ASSERT_EQ(callouts->LoggedCount(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(callouts->Logged(i), words[i]);

  RunFor(callouts->duration + 0.1);
  EXPECT_EQ(callouts->Shown(), 0);
  EXPECT_TRUE(Plates().empty());
}

TEST_F(CalloutsTest, OneCalloutPerSourceAtATimeAndNoneBehindTheCamera) {
  // The address of this variable serves as the identity of the source; its value plays no part.
  int source = 0;
  for (int limb = 0; limb < 10; ++limb) fx->Play(FeedbackEvent::Callout({0, 3, 10}, "Hoop!", {}, {}, &source));
  Frames(2);
  EXPECT_EQ(callouts->Shown(), 1);
  // The nine repeats are dropped before logging, not merely left undrawn.
  EXPECT_EQ(callouts->LoggedCount(), 1u);
  // Once the first callout has run out, the same source may call out again.
  RunFor(callouts->duration + 0.1);
  fx->Play(FeedbackEvent::Callout({0, 3, 10}, "Hoop!", {}, {}, &source));  // the next pass calls out again
  fx->Play(FeedbackEvent::Callout({0, 0, -10}, "Target!"));                // behind: not drawn
  Frames(2);
  EXPECT_EQ(callouts->Shown(), 1);
  // Two from the source plus the one behind the camera, which is logged although it is not shown.
  EXPECT_EQ(callouts->LoggedCount(), 3u);
}

}  // namespace
}  // namespace ty
