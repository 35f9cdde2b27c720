#include "game/props/prop_helpers.h"

#include "game/audio/audio_managers.h"
#include "game/player/player.h"
#include "platform/character/third_person_camera.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/tween/tween.h"

namespace ty {

namespace props {

void ShakeCamera() {
  Transform* cam = nullptr;
  if (ThirdPersonCamera* c = Services::Find<ThirdPersonCamera>()) cam = c->transform();
  else if (Player* p = Services::Find<Player>(); p && p->Camera()) cam = p->Camera()->transform();
  if (!cam) return;
  if (auto* tpc = cam->gameObject()->GetComponent<ThirdPersonCamera>(); tpc && !tpc->ShakeEnabled()) return;

  // One helper per camera: a new shake replaces a running one instead of stacking on it.
  Transform* helper = cam->Find("CameraShake");
  if (!helper) {
    Scene* scene = cam->gameObject()->GetScene();
    if (!scene) return;
    helper = scene->CreateObject("CameraShake")->transform();
    helper->SetParent(cam, false);
  }
  Tween::Kill(helper);
  helper->SetLocalRotation(QuatIdentity());

  // The rotation the camera chose, and the one laid over it last: when the camera's rotation is no
  // longer what was written, the camera has aimed itself again and that is the new base.
  struct State {
    Quat base{1, 0, 0, 0}, written{1, 0, 0, 0};
    bool laid = false;
  };
  auto st = std::make_shared<State>();
  auto same = [](Quat a, Quat b) { return std::abs(glm::dot(a, b)) > 1 - 1e-7f; };
  Ref<Transform> camRef(cam), helperRef(helper);
  Tween::ShakeRotation(helper, 0.35f, 0.6f, 10, 90, true)
      .OnUpdate([st, camRef, helperRef, same] {
        Transform* c = camRef.Get();
        Transform* h = helperRef.Get();
        if (!c || !h) return;
        Quat now = c->Rotation();
        if (!st->laid || !same(now, st->written)) st->base = now;
        st->laid = true;
        st->written = glm::normalize(st->base * h->LocalRotation());
        c->SetRotation(st->written);
      })
      .OnKill([st, camRef, same] {
        // Stopped early (a new shake): leave the camera where it aimed, without the offset.
        if (Transform* c = camRef.Get(); c && st->laid && same(c->Rotation(), st->written)) c->SetRotation(st->base);
      });
}

void PlayClip(const std::shared_ptr<AudioClip>& clip, float volume) {
  if (!clip) return;
  if (AllAudioManager* a = Services::Get<AllAudioManager>()) a->PlayClip(clip, volume);
}

void CountStatistic(AchievementType type) {
  if (Statistics* a = Services::Get<Statistics>()) a->AddAchievementScore(type, 0);
}

bool RootIsPlayer(const Collider& c) {
  Transform* root = c.transform()->Root();
  if (root->gameObject()->CompareTag("Player")) return true;
  Player* p = Services::Find<Player>();
  vRagdoll* rd = p ? p->Ragdoll() : nullptr;
  return rd && rd->_ragdollContainer && root == rd->_ragdollContainer->transform();
}

}  // namespace props

}  // namespace ty
