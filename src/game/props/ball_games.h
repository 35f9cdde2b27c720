#pragma once
// The football game: a ball that sounds when the player hits it, a goal trigger that counts every
// entry of a ball, the counter it counts on, and the HUD text that shows the count near the pitch.
#include <memory>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/core/gameobject.h"
#include "platform/physics/physics.h"

namespace ty {

class GameEvent;
namespace ui {
class Text;
}

// Plays its hit sound on the ball game's shared source when the player's own object (tagged
// "Player": the standing character) hits it, at most once a second.
class Ball : public Component {
  TY_OBJECT(Ball)
 public:
  std::shared_ptr<AudioClip> hitClip;
  bool audioDisabled = false;  // true for 1 s after a hit sound

  void EnableAudio() { audioDisabled = false; }
  void OnCollisionEnter(const Collision& c) override;
};

// Counts the goals of the pitch.
class Soccer : public Component {
  TY_OBJECT(Soccer)
 public:
  int goals = 0;

  void Goal() { ++goals; }
  void Awake() override;
};

// A trigger inside the goal: every entry of a collider tagged "Ball" is a goal.
class GoalTrigger : public Component {
  TY_OBJECT(GoalTrigger)
 public:
  Ref<Soccer> soccer;
  Ref<GameEvent> soccerGoalEvent;
  Ref<GameObject> ball;  // the last ball that scored

  void OnTriggerEnter(Collider& other) override;
};

// The goal count on the HUD: shown while the player is within showDistance of the pitch's counter,
// written after `label`.
class GoalCounter : public Component {
  TY_OBJECT(GoalCounter)
 public:
  Ref<Soccer> soccer;
  Ref<ui::Text> text;
  Ref<GameObject> panel;  // what is shown and hidden; none: the text's own object
  std::string label = "GOALS ";
  float showDistance = 45;

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void Show(bool show);
  int shownGoals_ = -1;
};

}  // namespace ty
