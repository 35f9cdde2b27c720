/*
 * Seats a limp player on a mount, lets the mount itself fall and rise, and takes the ride apart
 * again. MountPlayer makes the rider limp, starts three concurrent moves and records itself on the
 * player; each move ends by jointing its body part to a rest point. UnmountPlayer undoes this at
 * any stage, including while parts are still moving, and then destroys the mount. Two game events
 * announce the start and end of the ride, and the dismount button shows and hides itself by them.
 * MountRagdoll works separately on the mount's own skeleton, swapping control between the main
 * body and the bones.
 */
#include "game/player/mount.h"

#include <algorithm>

#include "game/player/player.h"
#include "game/shared/game_events.h"
#include "game/ui/ui_button.h"
#include "platform/character/animator.h"
#include "platform/character/humanoid.h"
#include "platform/character/third_person_controller.h"
#include "platform/character/third_person_input.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty {

TY_REGISTER(MountRagdoll) {
  t.Base<Component>();
  t.Field("rootBone", &MountRagdoll::rootBone);
  t.Method("ActivateRagdoll", &MountRagdoll::ActivateRagdoll);
  t.Method("StandUp", &MountRagdoll::StandUp);
  t.Method("SetRagdollState", &MountRagdoll::SetRagdollState);
}

TY_REGISTER(Mount) {
  t.Base<Component>();
  t.Field("sitPoint", &Mount::sitPoint);
  t.Field("leftFootPoint", &Mount::leftFootPoint);
  t.Field("rightFootPoint", &Mount::rightFootPoint);
  t.Field("mountMountedEvent", &Mount::mountMountedEvent);
  t.Field("mountUnmountedEvent", &Mount::mountUnmountedEvent);
  t.Method("MountPlayer", &Mount::MountPlayer);
  t.Method("UnmountPlayer", &Mount::UnmountPlayer);
  t.Method("ActivateRagdoll", &Mount::ActivateRagdoll);
  t.Method("StandUp", &Mount::StandUp);
}

TY_REGISTER(UnmountButton) {
  t.Base<Component>();
  t.Field("player", &UnmountButton::player);
  t.Field("mountMountedEvent", &UnmountButton::mountMountedEvent);
  t.Field("mountUnmountedEvent", &UnmountButton::mountUnmountedEvent);
  t.Field("button", &UnmountButton::button);
  t.Method("Unmount", &UnmountButton::Unmount);
}

// ---- MountRagdoll -----------------------------------------------------------------------------

void MountRagdoll::Collect() {
  // The lists must be taken while the skeleton still hangs below the mount. ActivateRagdoll
  // detaches it, so a later search through the children would miss the bones.
  if (collected_) return;
  collected_ = true;
  collider = Ref<CapsuleCollider>(GetComponent<CapsuleCollider>());
  rigidbody = Ref<Rigidbody>(GetComponent<Rigidbody>());
  animator = Ref<Animator>(GetComponent<Animator>());
  ragdollRigidbodies.clear();
  ragdollColliders.clear();
  for (Rigidbody* rb : GetComponentsInChildren<Rigidbody>(true))
    if (rb != rigidbody.Get()) ragdollRigidbodies.emplace_back(rb);
  for (CapsuleCollider* c : GetComponentsInChildren<CapsuleCollider>(true))
    if (c != collider.Get()) ragdollColliders.emplace_back(c);
}

void MountRagdoll::Start() { Collect(); }

void MountRagdoll::SetRagdollState(bool state) {
  Collect();
  for (auto& c : ragdollColliders)
    if (Collider* col = c.Get()) col->SetEnabled(state);
  for (auto& r : ragdollRigidbodies)
    if (Rigidbody* rb = r.Get()) rb->SetIsKinematic(!state);
  if (CapsuleCollider* c = collider.Get()) c->SetEnabled(!state);
  if (Rigidbody* rb = rigidbody.Get()) {
    // The main body's speed is cleared while it is still dynamic, before the next line makes it
    // kinematic, so it does not resume its old motion on standing up.
    if (state && !rb->IsKinematic()) rb->SetVelocity(Vec3(0));
    rb->SetIsKinematic(state);
  }
  // The animator is off while the bones are simulated, so the two do not compete for the same
  // pose.
  if (Animator* a = animator.Get()) a->SetEnabled(!state);
}

void MountRagdoll::ActivateRagdoll() {
  SetRagdollState(true);
  // Detached with its world pose kept. Update moves the mount to the root bone; if the bone were
  // still a child, each such move would carry it along and the pair would drift away.
  if (Transform* root = rootBone.Get()) root->SetParent(nullptr, true);
  isRagdolled = true;
}

void MountRagdoll::StandUp() {
  SetRagdollState(false);
  if (Transform* root = rootBone.Get()) root->SetParent(transform(), true);
  isRagdolled = false;
}

void MountRagdoll::Update() {
  if (!isRagdolled) return;
  if (Transform* root = rootBone.Get()) transform()->SetPosition(root->Position());
}

void MountRagdoll::OnDestroy() {
  // A skeleton still below the mount is destroyed together with it, so just a detached one needs
  // its own Destroy.
  if (Transform* root = rootBone.Get(); root && !root->IsChildOf(transform())) Destroy(root->gameObject());
}

// ---- Mount ------------------------------------------------------------------------------------

void Mount::Awake() {
  // The run report shows the ridden mount (or none, which the selection reports).
  Engine::Get().AddReport(this, [m = this](nlohmann::json& r) {
    MountRagdoll* rd = m->ragdoll.Get();
    Vec3 p = m->transform()->Position();
    r["mount"] = {{"name", m->gameObject()->Name()},
                  {"isMounted", m->isMounted},
                  {"isRagdolled", rd && rd->isRagdolled},
                  {"position", {p.x, p.y, p.z}}};
  });
}

void Mount::Lookup() {
  controller = Ref<ThirdPersonController>(GetComponent<ThirdPersonController>());
  ragdoll = Ref<MountRagdoll>(GetComponent<MountRagdoll>());
  input = Ref<ThirdPersonInput>(GetComponent<ThirdPersonInput>());
}

void Mount::MountPlayer(Player* player) {
  Lookup();
  if (!player) {
    Log::Error("{}: MountPlayer without a player", gameObject()->Path());
    return;
  }
  // The prop is left first, so that its GetOut has run before the character goes limp and the
  // seating moves take hold of its parts.
  player->LeaveCurrentProp();
  // The player has no mount yet, so only the rider goes limp.
  player->ActivateRagdoll(false);
  if (ThirdPersonInput* in = input.Get()) in->ChangeCameraState(std::string_view("Mounted"));

  Animator* anim = player->GetAnimator();
  // Yields null if the animator, the bone or its rigid body is missing; the move started with that
  // null logs an error and ends.
  auto body = [anim](HumanBodyBones b) -> Rigidbody* {
    Transform* t = anim ? anim->GetBoneTransform(b) : nullptr;
    return t ? t->gameObject()->GetComponent<Rigidbody>() : nullptr;
  };
  leftLegRigidbody = Ref<Rigidbody>(body(HumanBodyBones::LeftLowerLeg));
  rightLegRigidbody = Ref<Rigidbody>(body(HumanBodyBones::RightLowerLeg));
  hipsRigidbody = Ref<Rigidbody>(body(HumanBodyBones::Hips));

  // The three moves start together and end in the same frame.
  StartSequence(MoveRagdollPartSequence(hipsRigidbody.Get(), sitPoint.Get(), kSeatingTime, 0));
  StartSequence(MoveRagdollPartSequence(leftLegRigidbody.Get(), leftFootPoint.Get(), kSeatingTime, 0));
  StartSequence(MoveRagdollPartSequence(rightLegRigidbody.Get(), rightFootPoint.Get(), kSeatingTime, 0));

  // The ride counts as begun while the parts are still moving. The event comes last, so its
  // listeners already find this mount on the player, and the dismount button can end the ride
  // during seating.
  isMounted = true;
  if (ThirdPersonInput* own = player->Input()) own->SetEnabled(false);
  player->SetMount(this);
  if (GameEvent* e = mountMountedEvent.Get()) e->InvokeEvent();
}

Sequence Mount::MoveRagdollPartSequence(Rigidbody* partBody, Transform* targetPoint, float duration, float delay) {
  if (delay > 0) co_await WaitSeconds{delay};
  Ref<Rigidbody> part(partBody);
  Ref<Transform> target(targetPoint);
  if (!part || !target) {
    Log::Error("{}: a rider's part or its rest point is missing", gameObject()->Path());
    co_return;
  }
  // Held kinematic so that gravity and the rest of the limp body do not pull against the move, and
  // listed so that UnmountPlayer can release it.
  part->SetIsKinematic(true);
  moving_.push_back(part);
  float elapsed = 0;
  while (elapsed < duration && part && target) {
    elapsed += Time::DeltaTime();
    // The blend starts from the current pose, not the first one, so the gap closes faster and
    // faster. With 0.07 s frames over 0.7 s, s is 0.1, 0.2, 0.3, leaving 90%, 72%, then about 50%
    // of the distance to a resting target. The last s may exceed 1; the exact placement after the
    // loop settles the pose.
    float s = elapsed / duration;
    part->SetPosition(Lerp(part->Position(), target->Position(), s));
    part->SetRotation(Slerp(part->transform()->Rotation(), target->Rotation(), s));
    co_await NextFrame{};
  }
  // Drops this part and any that have since gone; from here on UnmountPlayer no longer has to
  // release it.
  std::erase_if(moving_, [&](const Ref<Rigidbody>& r) { return r == part || !r; });
  if (!part || !target) co_return;
  // The part is put exactly on its rest point before it is jointed, so the joint does not start
  // from a leftover offset.
  part->transform()->SetPositionAndRotation(target->Position(), target->Rotation());
  part->SetIsKinematic(false);
  LockWithJoint(part->transform(), target->gameObject()->GetComponent<Rigidbody>());
  // Reached by each completed move, so the first one to finish already switches the mount's
  // controller on.
  if (ThirdPersonController* cc = controller.Get()) cc->SetEnabled(true);
}

void Mount::LockWithJoint(Transform* t, Rigidbody* connectedRigidbody) {
  if (!t) return;
  CharacterJoint* j = t->gameObject()->AddComponent<CharacterJoint>();
  activeJoints.emplace_back(j);
  j->SetConnectedBody(connectedRigidbody);
}

void Mount::UnmountPlayer(Player* player) {
  for (auto& j : activeJoints)
    if (Joint* joint = j.Get()) {
      joint->SetEnabled(false);  // lets go now, not at the end of the frame
      Destroy(joint);
    }
  activeJoints.clear();
  // Leaving mid-seating: the parts still being moved fall as they are.
  StopAllSequences();
  // A stopped move never reaches its own release, so this list is what tells which bodies are
  // still kinematic. It is read after the sequences stop, so none can take hold again.
  for (auto& r : moving_)
    if (Rigidbody* rb = r.Get()) rb->SetIsKinematic(false);
  moving_.clear();
  if (ThirdPersonInput* in = input.Get()) in->ResetCameraState();
  if (player) {
    if (ThirdPersonInput* own = player->Input()) own->SetEnabled(true);
    // Cleared only if the player still names this mount, so that one assigned in the meantime is
    // kept.
    if (player->GetMount() == this) player->SetMount(nullptr);
  }
  isMounted = false;
  // Raised before the mount is destroyed, with the player's reference to it already cleared.
  if (GameEvent* e = mountUnmountedEvent.Get()) e->InvokeEvent();
  Destroy(gameObject());
}

void Mount::ActivateRagdoll() {
  // The mount may be told to fall before MountPlayer has looked up its components.
  if (!ragdoll) Lookup();
  if (MountRagdoll* r = ragdoll.Get()) r->ActivateRagdoll();
}

void Mount::StandUp() {
  if (!ragdoll) Lookup();
  if (MountRagdoll* r = ragdoll.Get()) r->StandUp();
}

// ---- UnmountButton ----------------------------------------------------------------------------

void UnmountButton::Awake() {
  // Subscribed in Awake, before Start hides the object: the mounted event is what brings the
  // inactive button back.
  if (GameEvent* e = mountMountedEvent.Get())
    e->Event().AddListener(this, [this](GameEvent*) { gameObject()->SetActive(true); });
  if (GameEvent* e = mountUnmountedEvent.Get())
    e->Event().AddListener(this, [this](GameEvent*) { gameObject()->SetActive(false); });
  if (!button) button = Ref<UIButton>(GetComponent<UIButton>());
  if (UIButton* b = button.Get()) b->PostAnimationEvent().AddListener(this, [this] { Unmount(); });
  else Log::Error("{}: the dismount button has no UIButton", gameObject()->Path());
}

void UnmountButton::Start() { gameObject()->SetActive(false); }

void UnmountButton::Unmount() {
  if (Player* p = player.Get())
    if (Mount* m = p->GetMount()) m->UnmountPlayer(p);
  // Hides the button even when there is no player or mount, a case in which no unmounted event is
  // raised.
  gameObject()->SetActive(false);
}

}  // namespace ty
