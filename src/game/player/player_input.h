#pragma once
// The player's action buttons: stand up (Y), jump (H) and explode (P) become calls of the Player, and
// each button hides when used and shows again once its action is available (jump after 10 s or at the
// next landing, explode after 15 s, stand up whenever the limp body lands).
#include <string_view>

#include "platform/core/gameobject.h"
#include "platform/ui/graphic.h"

namespace ty {

class GameEvent;
class Player;

class PlayerInput : public Component {
  TY_OBJECT(PlayerInput)
 public:
  Ref<GameObject> standButton, explodeButton, jumpButton, getInButton;
  Ref<GameEvent> groundHitEvent;  // the ragdoll's fall event: the player has landed
  Ref<Player> player;

  static constexpr float kJumpSeconds = 10, kExplodeSeconds = 15;

  // A prop has taken the player over: no standing up from it.
  void DisableStanding();
  void SetGetInButtonState(bool state);

  void Start() override;
  void Update() override;

 private:
  static void Show(const Ref<GameObject>& button, bool shown);
  // Shows `button` again after `delay` seconds of game time.
  Sequence ShowAfter(Ref<GameObject> button, float delay);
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
