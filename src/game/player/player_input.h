#pragma once
// The player's action buttons: stand up (Y), jump (H) and explode (P) become calls of the Player, and
// each button hides when used and shows again once its action is available (jump after 10 s or at the
// next landing, explode after 15 s, stand up whenever the limp body lands). While a prop holds the
// player (a cannon, a swing pole) jump and explode do nothing and their buttons stay hidden; they come
// back, as far as their cooldowns allow, when the prop lets go. LET GO (Y) shows while the character
// hangs on the swing's rope, GET OUT (E) while it drives the hovering car or sits in a cannon, HOP
// (Space) while it stands on its own feet: a touch screen has no keys.
#include <string_view>

#include "game/ui/panel.h"
#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class GameEvent;
class Player;

class PlayerInput : public Component {
  TY_OBJECT(PlayerInput)
 public:
  Ref<GameObject> standButton, explodeButton, jumpButton, getInButton, getOutButton, letGoButton, hopButton;
  Ref<GameEvent> groundHitEvent;  // the ragdoll's fall event: the player has landed
  Ref<Player> player;

  static constexpr float kJumpSeconds = 10, kExplodeSeconds = 15;

  // A prop has taken the player over: no standing up from it.
  void DisableStanding();
  void SetGetInButtonState(bool state);
  void SetGetOutButtonState(bool state);
  void SetLetGoButtonState(bool state);
  // A prop holds the player (the Player says so when its prop in use changes).
  void SetHeldByProp(bool held);
  bool HeldByProp() const { return heldByProp_; }

  void Start() override;
  void Update() override;

 private:
  static void Show(const Ref<GameObject>& button, bool shown);
  // Jump and explode: whether their action is ready, and the button shown only while no prop holds on.
  void SetReady(const Ref<GameObject>& button, bool& ready, bool value);
  // Makes `button` ready again after `delay` seconds of game time.
  Sequence ReadyAfter(Ref<GameObject> button, bool& ready, float delay);
  bool heldByProp_ = false;
  bool jumpReady_ = true, explodeReady_ = true;
};

// The in-game controls (stick, look area, action buttons) as a panel: hiding it takes them off the
// screen and the player's hands off the character; showing it gives both back. Not a top panel: the
// screens that take over hide it by name (the run's result lists it among the panels it closes).
class ControlsPanel : public Panel {
  TY_OBJECT(ControlsPanel)
 public:
  ControlsPanel() { topPanel = false; }
  void Awake() override;
  void ShowPanel() override;
  void HidePanel() override;
  bool Shown() const { return shown_; }

 private:
  void SetPlayerControls(bool enabled);
  bool shown_ = true;
};

// An on-screen control object with its icon, held by the components that show and hide it.
struct InputData {
  TY_STRUCT(InputData)
  Ref<GameObject> inputObject;
  Ref<ui::Image> inputIconImage;

  GameObject* InputObject() const { return inputObject.Get(); }
  ui::Image* InputIconImage() const { return inputIconImage.Get(); }
  // Shows or hides the object; a sprite name, when given, becomes the icon.
  void SetActive(bool state, std::string_view sprite = {});
};

// Keeps an object from turning relative to its parent: the rotation it had on its first frame stays.
class FixedTransform : public Component {
  TY_OBJECT(FixedTransform)
 public:
  Vec3 fixedRotation{0};
  void Start() override;
  void Update() override;

 private:
  bool stored_ = false;
};

// Marks the character parts a ragdoll set-up looks for; it has no behaviour of its own.
class RagdollEnabler : public Component {
  TY_OBJECT(RagdollEnabler)
};

}  // namespace ty
