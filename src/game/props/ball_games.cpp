/*
 * Counts balls entering a goal and shows the count to a player near the pitch. GoalTrigger adds to
 * its Soccer, then raises its channel and plays the feedback. GoalCounter is not told of goals:
 * each frame it compares the Soccer's count with the last one it wrote. Ball works apart from
 * these and only handles its own hit sound.
 */
#include "game/props/ball_games.h"

#include <fmt/format.h>

#include "game/audio/audio_managers.h"
#include "game/feedback/feedback.h"
#include "game/player/player.h"
#include "game/shared/game_events.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/ui/graphic.h"

namespace ty {

TY_REGISTER(Ball) {
  t.Base<Component>();
  t.Field("hitClip", &Ball::hitClip);
  t.Method("EnableAudio", &Ball::EnableAudio);
}

TY_REGISTER(Soccer) {
  t.Base<Component>();
  t.Method("Goal", &Soccer::Goal);
}

TY_REGISTER(GoalTrigger) {
  t.Base<Component>();
  t.Field("soccer", &GoalTrigger::soccer);
  t.Field("soccerGoalEvent", &GoalTrigger::soccerGoalEvent);
}

TY_REGISTER(GoalCounter) {
  t.Base<Component>();
  t.Field("soccer", &GoalCounter::soccer);
  t.Field("text", &GoalCounter::text);
  t.Field("panel", &GoalCounter::panel);
  t.Field("label", &GoalCounter::label);
  t.Field("showDistance", &GoalCounter::showDistance);
}

void Ball::OnCollisionEnter(const Collision& c) {
  if (audioDisabled) return;
  GameObject* other = c.collider ? c.collider->gameObject() : c.gameObject;
  if (!other || !other->CompareTag("Player")) return;
  AudioManager* audio = Services::Get<AudioManager>(this);
  AudioSource* source = audio ? audio->audioSource.Get() : nullptr;
  // Leaves before audioDisabled is set, so a hit that could not sound does not start the
  // one-second silence.
  if (!source) return;
  source->SetClip(hitClip);
  source->Play();
  // A hit that sounds at 10.0 s mutes further hits until EnableAudio runs at about 11.0 s.
  audioDisabled = true;
  After(1.f, &Ball::EnableAudio);
}

void Soccer::Awake() {
  Engine::Get().AddReport(this, [s = this](nlohmann::json& r) { r["goals"] = s->goals; });
}

void GoalTrigger::OnTriggerEnter(Collider& other) {
  if (!other.gameObject()->CompareTag("Ball")) return;
  if (Soccer* s = soccer.Get()) s->Goal();
  else Log::Error("{}: GoalTrigger has no Soccer to count on", gameObject()->Path());
  ball = Ref<GameObject>(other.gameObject());
  // Raised after the count has gone up, so listeners that read the Soccer see the new total.
  // Without a Soccer the goal is still announced, just not counted.
  if (GameEvent* e = soccerGoalEvent.Get()) e->InvokeEvent();
  Vec3 at = other.transform()->Position();
  feedback::Play(FeedbackEvent::Celebration(at));
  feedback::Play(FeedbackEvent::Callout(at + vec3::up * 1.5f, "GOAL!", CalloutTone::Big));
}

void GoalCounter::Awake() {
  Engine::Get().AddReport(this, [c = this](nlohmann::json& r) {
    GameObject* p = c->panel.Get();
    r["goalCounter"] = {{"shown", p && p->ActiveInHierarchy()}, {"text", c->text ? c->text->text : ""}};
  });
}

void GoalCounter::Start() {
  if (!panel && text) panel = Ref<GameObject>(text->gameObject());
  // Sets visibility and text at once instead of leaving them as the scene had them until the next
  // frame.
  Update();
}

void GoalCounter::Update() {
  Soccer* s = soccer.Get();
  Player* player = Services::Find<Player>();
  // A missing Soccer or player counts as far away and hides the panel. At the default 45, a
  // distance of exactly 45 still shows it.
  bool near = s && player && Distance(player->transform()->Position(), s->transform()->Position()) <= showDistance;
  Show(near);
  // Goals scored while the player is away are written on return, because shownGoals_ stays behind
  // until then. It starts at -1, so a count of 0 is written too.
  if (!near || !text || s->goals == shownGoals_) return;
  shownGoals_ = s->goals;
  text->SetText(fmt::format("{}{}", label, shownGoals_));
}

void GoalCounter::Show(bool show) {
  GameObject* p = panel.Get();
  // The counter's own object stays on: it is what looks for the player.
  if (p && p != gameObject() && p->ActiveSelf() != show) p->SetActive(show);
}

}  // namespace ty
