#pragma once
// The real player character (templates/player.json) with the game's components, on a ground, with
// the camera and the scene services the player reaches, stepped headless at 0.02 s per frame.
#include <gtest/gtest.h>

#include <functional>

#include "game/audio/audio_managers.h"
#include "game/player/mount.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/ragdoll.h"
#include "game/progress/air_score_system.h"
#include "game/services/boost.h"
#include "game/shared/game_events.h"
#include "platform/character/animator.h"
#include "platform/character/third_person_camera.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/scene/content.h"
#include "test_util.h"

namespace ty::test {

// Runs its callbacks in Update and LateUpdate ahead of the character's own hooks (it is enabled first).
class PlayerTestProbe : public Component {
  TY_OBJECT(PlayerTestProbe)
 public:
  std::function<void()> onUpdate, onLate;
  void Update() override {
    if (onUpdate) onUpdate();
  }
  void LateUpdate() override {
    if (onLate) onLate();
  }
};

// A mount that only records what the player asks of it.
class RecordingMount : public Mount {
  TY_OBJECT(RecordingMount)
 public:
  int ragdolls = 0, standUps = 0;
  std::vector<std::pair<Vec3, ForceMode>> forces;
  void ActivateRagdoll() override { ++ragdolls; }
  void AddRagdollForce(Vec3 f, ForceMode m) override { forces.emplace_back(f, m); }
  void StandUp() override { ++standUps; }
};

struct PlayerFixture : EngineFixture {
  static constexpr double kDt = 0.02;
  PlayerStateData stateData;
  RagdollSettings settings;
  GameEvent fallEvent;
  PlayerTestProbe* probe = nullptr;
  ThirdPersonCamera* cam = nullptr;
  GameObject* ground = nullptr;
  GameObject* character = nullptr;
  Player* player = nullptr;
  vRagdoll* ragdoll = nullptr;
  PlayerInput* input = nullptr;
  GameObject *standButton = nullptr, *jumpButton = nullptr, *explodeButton = nullptr;

  void SetUp() override {
    EngineFixture::SetUp();
    PhysicsWorld::Of(engine);
    AnimatorSystem::Of(engine);
    Physics::SetGravity({0, -4.2f, 0});
    probe = scene->CreateObject("Probe")->AddComponent<PlayerTestProbe>();
    ground = scene->CreateObject("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
    GameObject* services = scene->CreateObject("Services");
    services->AddComponent<Boost>();
    services->AddComponent<AirScoreSystem>();
    services->AddComponent<AllAudioManager>();
    GameObject* camGo = scene->CreateObject("Main Camera");
    camGo->AddComponent<Camera>();
    cam = camGo->AddComponent<ThirdPersonCamera>();
    standButton = scene->CreateObject("StandButton");
    jumpButton = scene->CreateObject("JumpButton");
    explodeButton = scene->CreateObject("ExplodeButton");
  }
  void TearDown() override { engine.input.ClearSource(InputSource::Script); }

  // The character at `pos`, turned by `rot`; tags given here replace the template's before set-up.
  void SpawnCharacter(Vec3 pos = {0, 0, 0}, Quat rot = QuatIdentity(),
                      std::vector<std::pair<const char*, const char*>> boneTags = {}) {
    std::vector<std::string> errors;
    GameObject* proto = AssetDatabase::Get().LoadTemplate("templates/player.json", &errors);
    ASSERT_TRUE(proto) << (errors.empty() ? "" : errors.front());
    character = Instantiate(proto, pos, rot);
    for (auto& [bone, tag] : boneTags) character->transform()->FindDeep(bone)->gameObject()->SetTag(tag);
    // The ragdoll and the buttons first: the player finds them when it wakes.
    ragdoll = character->AddComponent<vRagdoll>();
    ragdoll->spine = Ref<Rigidbody>(BodyOf("Spine"));
    ragdoll->upperLegRight = Ref<Rigidbody>(BodyOf("RightUpperLeg"));
    ragdoll->upperLegLeft = Ref<Rigidbody>(BodyOf("LeftUpperLeg"));
    ragdoll->lowerSpine = Ref<Rigidbody>(BodyOf("Hips"));
    ragdoll->characterCamera = Ref<ThirdPersonCamera>(cam);
    ragdoll->ragdollFallEvent = Ref<GameEvent>(&fallEvent);
    input = character->AddComponent<PlayerInput>();
    input->standButton = Ref<GameObject>(standButton);
    input->jumpButton = Ref<GameObject>(jumpButton);
    input->explodeButton = Ref<GameObject>(explodeButton);
    input->groundHitEvent = Ref<GameEvent>(&fallEvent);
    player = character->AddComponent<Player>();
    player->playerStateData = Ref<PlayerStateData>(&stateData);
    player->SetRagdollSettings(&settings);
  }

  // A bone's body, wherever the hips hang (under the character, or its container while limp).
  Rigidbody* BodyOf(const char* bone) const {
    Transform* t = character->transform()->FindDeep(bone);
    if (!t && ragdoll && ragdoll->characterHips)
      t = ragdoll->characterHips->gameObject()->Name() == bone ? ragdoll->characterHips.Get()
                                                                  : ragdoll->characterHips->FindDeep(bone);
    return t ? t->gameObject()->GetComponent<Rigidbody>() : nullptr;
  }
  void Steps(int n) { Frames(n, kDt); }
  void Seconds(double s) { Steps(int(s / kDt + 0.5)); }
  void Tap(KeyCode k) {
    engine.input.SetKey(InputSource::Script, k, true);
    Steps(1);
    engine.input.SetKey(InputSource::Script, k, false);
    Steps(1);
  }
};

}  // namespace ty::test
