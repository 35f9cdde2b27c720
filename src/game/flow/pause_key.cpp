#include "game/flow/pause_key.h"

#include "game/ui/ui_system_manager.h"
#include "platform/core/engine.h"
#include "platform/replay/replay_player.h"

namespace ty {

TY_REGISTER(PauseKey) {
  t.Base<Component>();
  t.Field("gameManager", &PauseKey::gameManager);
  t.Field("key", &PauseKey::key);
}

void PauseKey::Update() {
  GameManager* gm = gameManager.Get();
  if (!gm || !Input().GetKeyDown(key)) return;
  // A replay on screen takes the key for itself (it closes the replay).
  if (auto* replay = Engine::Get().GetSystem<ReplayPlayer>(); replay && replay->OnScreenThisFrame()) return;
  const UIElement* element = gm->pausePanel ? gm->pausePanel->GetComponent<UIElement>() : nullptr;
  if (element && !element->IsHidden()) gm->ContinueGame();
  // Time standing still without the pause panel is another screen's (missions, mounts, looks, the
  // boost's offer, the settings): pausing over it would let CONTINUE run the game under that screen.
  else if (Time::TimeScale() > 0) gm->PauseGame();
}

}  // namespace ty
