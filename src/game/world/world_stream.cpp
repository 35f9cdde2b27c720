/*
 * Switches scenery groups off and on by their distance from the player and by how far above them
 * the player is. Start takes the player's transform before it calls InitializeStream, where
 * DistanceStream starts an endless sequence that tests the groups, waits and tests again. A
 * group's own active flag is the only record of its state, and the run report reads that same
 * flag.
 */
#include "game/world/world_stream.h"

#include "game/player/player.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

TY_REGISTER(WorldStream) { t.Base<Component>(); }

TY_REGISTER(DistanceStream) {
  t.Base<WorldStream>();
  t.Field("worldTransforms", &DistanceStream::worldTransforms);
  t.Field("viewDistance", &DistanceStream::viewDistance);
  t.Field("checksPerSecond", &DistanceStream::checksPerSecond);
  t.Field("enabled", &DistanceStream::enabled);
}

void WorldStream::Start() {
  if (Player* p = Services::Get<Player>(this)) playerTransform = Ref<Transform>(p->transform());
  InitializeStream();
}

void DistanceStream::InitializeStream() {
  if (enabled) streamSequence = StartSequence(Stream());
  // The run report names the scenery groups switched off right now.
  Engine::Get().AddReport(this, [this](nlohmann::json& r) {
    nlohmann::json& off = r["streamedOff"];
    // The array is made only when absent, so several streams can add their groups to one list.
    if (!off.is_array()) off = nlohmann::json::array();
    for (const Ref<Transform>& group : worldTransforms)
      if (Transform* t = group.Get(); t && !t->gameObject()->ActiveSelf()) off.push_back(t->gameObject()->Name());
  });
}

bool DistanceStream::IsFar(Vec3 playerPosition, Vec3 groupPosition, float viewDistance) {
  Vec3 toPlayer = playerPosition - groupPosition;
  float distance = glm::length(toPlayer);
  // Written as a negation so that a NaN distance counts as not far and the group stays on.
  if (!(distance > viewDistance) || distance <= 0) return false;
  // The quotient is the sine of the player's elevation above the group: 200 away and 80 higher
  // gives 0.4, so the group stays on; 60 higher gives 0.3, so it is far.
  return toPlayer.y / distance < 0.35f;
}

void DistanceStream::CheckGroups() {
  Transform* player = playerTransform.Get();
  if (!player) return;  // the player is gone: leave the groups as they are
  Vec3 playerPosition = player->Position();
  for (const Ref<Transform>& group : worldTransforms) {
    Transform* t = group.Get();
    if (!t) continue;
    GameObject* go = t->gameObject();
    bool far = IsFar(playerPosition, t->Position(), viewDistance);
    if (far && go->ActiveSelf()) go->SetActive(false);
    else if (!far && !go->ActiveSelf()) go->SetActive(true);
  }
}

Sequence DistanceStream::Stream() {
  for (;;) {
    CheckGroups();
    co_await WaitSeconds{1.f / checksPerSecond};
  }
}

}  // namespace ty
