/*
 * Turns key presses into calls of the Player and keeps the on-screen action buttons in step with
 * what the character can do. PlayerInput finds the Player in Start and does nothing in Update
 * without it. A jump or an explosion hides its button and starts a timed sequence that brings it
 * back through SetReady, which also takes a holding prop into account; the landing event uses the
 * same path. Beside it stand a panel that passes its visibility on to the Player's controls, a
 * helper for a control and its icon, and a component that rewrites its local rotation each frame.
 */
#include "game/player/player_input.h"

#include "game/player/active_prop.h"
#include "game/player/player.h"
#include "game/player/ragdoll.h"
#include "game/shared/game_events.h"
#include "platform/core/engine.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(PlayerInput) {
  t.Base<Component>();
  t.Field("standButton", &PlayerInput::standButton);
  t.Field("explodeButton", &PlayerInput::explodeButton);
  t.Field("jumpButton", &PlayerInput::jumpButton);
  t.Field("getInButton", &PlayerInput::getInButton);
  t.Field("getOutButton", &PlayerInput::getOutButton);
  t.Field("letGoButton", &PlayerInput::letGoButton);
  t.Field("hopButton", &PlayerInput::hopButton);
  t.Field("groundHitEvent", &PlayerInput::groundHitEvent);
  t.Method("DisableStanding", &PlayerInput::DisableStanding);
  t.Method("SetGetInButtonState", &PlayerInput::SetGetInButtonState);
}

TY_REGISTER(ControlsPanel) { t.Base<Panel>(); }

TY_REGISTER(InputData) {
  t.Field("inputObject", &InputData::inputObject);
  t.Field("inputIconImage", &InputData::inputIconImage);
}

TY_REGISTER(FixedTransform) {
  t.Base<Component>();
  t.Field("fixedRotation", &FixedTransform::fixedRotation);
}

TY_REGISTER(RagdollEnabler) { t.Base<Component>(); }

// ---- PlayerInput ------------------------------------------------------------------------------

void PlayerInput::Show(const Ref<GameObject>& button, bool shown) {
  if (GameObject* b = button.Get()) b->SetActive(shown);
}

void PlayerInput::DisableStanding() { Show(standButton, false); }

void PlayerInput::SetGetInButtonState(bool state) { Show(getInButton, state); }

void PlayerInput::SetGetOutButtonState(bool state) { Show(getOutButton, state); }

void PlayerInput::SetLetGoButtonState(bool state) { Show(letGoButton, state); }

// The flag records readiness even while a prop holds the player, but the button shows only when
// both conditions allow it. That way a cooldown can end unseen inside a prop and still count
// afterwards.
void PlayerInput::SetReady(const Ref<GameObject>& button, bool& ready, bool value) {
  ready = value;
  Show(button, ready && !heldByProp_);
}

// The flag is held by reference across the wait, so it must be a field of this component and not a
// caller's local variable.
Sequence PlayerInput::ReadyAfter(Ref<GameObject> button, bool& ready, float delay) {
  co_await WaitSeconds{delay};
  SetReady(button, ready, true);
}

// The new state is stored first because SetReady reads it; passing each flag back as its own value
// only redraws the button. For a jump at second 0 and a prop that holds on from 4 to 7, the button
// stays hidden until 10. If the prop lets go at 12 instead, the flag turns true at 10 and the
// button appears at 12.
void PlayerInput::SetHeldByProp(bool held) {
  if (held == heldByProp_) return;
  heldByProp_ = held;
  SetReady(jumpButton, jumpReady_, jumpReady_);
  SetReady(explodeButton, explodeReady_, explodeReady_);
}

void PlayerInput::Start() {
  player = Ref<Player>(GetComponent<Player>());
  // The run report shows which action buttons a player would see.
  Engine::Get().AddReport(this, [in = this](nlohmann::json& r) {
    auto shown = [](const Ref<GameObject>& b) { return b && b->ActiveInHierarchy(); };
    r["buttons"] = {{"stand", shown(in->standButton)},
                    {"jump", shown(in->jumpButton)},
                    {"explode", shown(in->explodeButton)},
                    {"getIn", shown(in->getInButton)},
                    {"getOut", shown(in->getOutButton)},
                    {"letGo", shown(in->letGoButton)},
                    {"hop", shown(in->hopButton)}};
  });
  if (GameEvent* landed = groundHitEvent.Get()) {
    landed->Event().AddListener(this, [this](GameEvent*) { Show(standButton, true); });
    // Landing makes jump ready without waiting for its timer; explode has no such shortcut and
    // relies on its timer.
    landed->Event().AddListener(this, [this](GameEvent*) { SetReady(jumpButton, jumpReady_, true); });
  }
  Show(standButton, false);
}

void PlayerInput::Update() {
  Player* p = player.Get();
  if (!p) return;
  // A hop is for a character on its own feet: not limp, not held by a prop, not riding.
  const vRagdoll* ragdoll = p->Ragdoll();
  // This runs before the paused check below, so the hop button follows the player's state even
  // while time stands still.
  Show(hopButton, !p->PropInUse() && !p->GetMount() && p->ControlsEnabled() && !(ragdoll && ragdoll->Ragdolled()));
  // A screen holding the game still (the pause panel, the missions) keeps its keys from the character.
  if (Time::TimeScale() == 0) return;
  InputState& in = ::ty::Input();
  if (in.GetKeyDown(KeyCode::Y)) {
    vRagdoll* r = p->Ragdoll();
    // The press counts only after OnRagdollImpact has recorded a landing; a body still flying
    // ignores it.
    if (r && r->isLyingDown) {
      p->StandUp();
      Show(standButton, false);
    }
  }
  // A held character is parked inside its prop (or hangs from it): a jump or an explosion would
  // throw it out behind the prop's back.
  const bool held = p->PropInUse() != nullptr;
  if (!held && in.GetKeyDown(KeyCode::H)) {
    p->Jump();
    SetReady(jumpButton, jumpReady_, false);
    StartSequence(ReadyAfter(jumpButton, jumpReady_, kJumpSeconds));
  }
  if (!held && in.GetKeyDown(KeyCode::P)) {
    p->Explode();
    SetReady(explodeButton, explodeReady_, false);
    StartSequence(ReadyAfter(explodeButton, explodeReady_, kExplodeSeconds));
  }
}

// ---- ControlsPanel ----------------------------------------------------------------------------

void ControlsPanel::Awake() {
  Engine::Get().AddReport(this, [p = this](nlohmann::json& r) { r["controls"] = p->Shown(); });
}

void ControlsPanel::ShowPanel() {
  Panel::ShowPanel();
  SetPlayerControls(true);
}

void ControlsPanel::HidePanel() {
  Panel::HidePanel();
  SetPlayerControls(false);
}

// The flag is set even when the scene has no Player, so the report and Shown() still follow the
// panel.
void ControlsPanel::SetPlayerControls(bool enabled) {
  shown_ = enabled;
  if (Player* p = Services::Get<Player>(this)) p->SetControlsEnabled(enabled);
}

// ---- InputData --------------------------------------------------------------------------------

void InputData::SetActive(bool state, std::string_view sprite) {
  if (GameObject* o = inputObject.Get()) o->SetActive(state);
  if (!sprite.empty())
    if (ui::Image* icon = inputIconImage.Get()) icon->SetSprite(std::string(sprite));
}

// ---- FixedTransform ---------------------------------------------------------------------------

void FixedTransform::Start() {
  fixedRotation = transform()->LocalEulerAngles();
  stored_ = true;
}

void FixedTransform::Update() {
  // Until Start has stored the rotation, writing it would force whatever value the field held
  // before.
  if (stored_) transform()->SetLocalEulerAngles(fixedRotation);
}

}  // namespace ty
