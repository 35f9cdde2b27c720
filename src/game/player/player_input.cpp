#include "game/player/player_input.h"

#include "game/player/player.h"
#include "game/shared/game_events.h"
#include "platform/core/engine.h"

namespace ty {

TY_REGISTER(PlayerInput) {
  t.Base<Component>();
  t.Field("standButton", &PlayerInput::standButton);
  t.Field("explodeButton", &PlayerInput::explodeButton);
  t.Field("jumpButton", &PlayerInput::jumpButton);
  t.Field("getInButton", &PlayerInput::getInButton);
  t.Field("groundHitEvent", &PlayerInput::groundHitEvent);
  t.Method("DisableStanding", &PlayerInput::DisableStanding);
  t.Method("SetGetInButtonState", &PlayerInput::SetGetInButtonState);
}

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

Sequence PlayerInput::ShowAfter(Ref<GameObject> button, float delay) {
  co_await WaitSeconds{delay};
  Show(button, true);
}

void PlayerInput::Start() {
  player = Ref<Player>(GetComponent<Player>());
  // The run report shows which action buttons a player would see.
  Engine::Get().AddReport(this, [in = this](nlohmann::json& r) {
    auto shown = [](const Ref<GameObject>& b) { return b && b->ActiveInHierarchy(); };
    r["buttons"] = {{"stand", shown(in->standButton)},
                    {"jump", shown(in->jumpButton)},
                    {"explode", shown(in->explodeButton)},
                    {"getIn", shown(in->getInButton)}};
  });
  if (GameEvent* landed = groundHitEvent.Get()) {
    landed->Event().AddListener(this, [this](GameEvent*) { Show(standButton, true); });
    landed->Event().AddListener(this, [this](GameEvent*) { Show(jumpButton, true); });
  }
  Show(standButton, false);
}

void PlayerInput::Update() {
  Player* p = player.Get();
  if (!p) return;
  InputState& in = ::ty::Input();
  if (in.GetKeyDown(KeyCode::Y)) {
    vRagdoll* r = p->Ragdoll();
    if (r && r->isLyingDown) {
      p->StandUp();
      Show(standButton, false);
    }
  }
  if (in.GetKeyDown(KeyCode::H)) {
    p->Jump();
    Show(jumpButton, false);
    StartSequence(ShowAfter(jumpButton, kJumpSeconds));
  }
  if (in.GetKeyDown(KeyCode::P)) {
    p->Explode();
    Show(explodeButton, false);
    StartSequence(ShowAfter(explodeButton, kExplodeSeconds));
  }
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
  if (stored_) transform()->SetLocalEulerAngles(fixedRotation);
}

}  // namespace ty
