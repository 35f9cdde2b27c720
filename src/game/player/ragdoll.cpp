/*
 * Switches the character between its animated pose and a limp body driven by physics, and blends
 * it back when it stands up. ActivateRagdoll frees the bones' rigidbodies, turns the animator off
 * and moves the hips into a separate container; FixedUpdate then makes the root follow them.
 * StandUp reverses this, stores the lying pose and starts a get-up animation, into which
 * LateUpdate fades the bones. The state runs from animated to ragdolled to blendToAnim and back to
 * animated, and a new fall can free the bones only from animated. In between, the code steers the
 * limp body, frames it for the camera and reacts to impacts.
 */
#include "game/player/ragdoll.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "game/audio/audio_managers.h"
#include "game/feedback/feedback.h"
#include "game/player/active_prop.h"
#include "game/player/mount.h"
#include "game/player/player.h"
#include "game/services/boost.h"
#include "game/shared/game_events.h"
#include "game/shared/scoring.h"
#include "platform/audio/audio_source.h"
#include "platform/character/animator.h"
#include "platform/character/third_person_camera.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"
#include "platform/physics/layers.h"
#include "platform/render/particle_system.h"

namespace ty {

TY_REGISTER(vRagdoll) {
  t.Base<Component>();
  t.Field("removePhysicsAfterDie", &vRagdoll::removePhysicsAfterDie);
  t.Field("disableColliders", &vRagdoll::disableColliders);
  t.Field("collisionSource", &vRagdoll::collisionSource);
  t.Field("collisionClip", &vRagdoll::collisionClip);
  t.Field("assPlodeClip", &vRagdoll::assPlodeClip);
  t.Field("fartAudioClip", &vRagdoll::fartAudioClip);
  t.Field("jumpClip", &vRagdoll::jumpClip);
  t.Field("ignoreTags", &vRagdoll::ignoreTags);
  t.Field("spine", &vRagdoll::spine);
  t.Field("upperLegRight", &vRagdoll::upperLegRight);
  t.Field("upperLegLeft", &vRagdoll::upperLegLeft);
  t.Field("lowerSpine", &vRagdoll::lowerSpine);
  t.Field("assPlodeParticle", &vRagdoll::assPlodeParticle);
  t.Field("characterCamera", &vRagdoll::characterCamera);
  t.Field("inVehicle", &vRagdoll::inVehicle);
  t.Field("inGun", &vRagdoll::inGun);
  t.Field("ragdollFallEvent", &vRagdoll::ragdollFallEvent);
  t.Field("ragdollToAnimationBlendTime", &vRagdoll::ragdollToAnimationBlendTime);
  t.Field("animationToGetUpTransitionTime", &vRagdoll::animationToGetUpTransitionTime);
  // The cast picks the overload without arguments, since the method's name alone is ambiguous.
  t.Method("ActivateRagdoll", static_cast<void (vRagdoll::*)()>(&vRagdoll::ActivateRagdoll));
  t.Method("StandUp", &vRagdoll::StandUp);
  t.Method("ResetDamage", &vRagdoll::ResetDamage);
  t.Method("SetYVelocity", &vRagdoll::SetYVelocity);
  t.Method("ResetAngularVelocity", &vRagdoll::ResetAngularVelocity);
  t.Method("ResetVelocity", &vRagdoll::ResetVelocity);
  t.Method("TemporarilyDisableColliders", &vRagdoll::TemporarilyDisableColliders);
  t.Method("EnableColliders", &vRagdoll::EnableColliders);
  t.Method("DisableControlsForOneFrame", &vRagdoll::DisableControlsForOneFrame);
  t.Method("DisableAndEnableJump", &vRagdoll::DisableAndEnableJump);
  t.Method("Jump", &vRagdoll::Jump);
  t.Method("Explode", &vRagdoll::Explode);
}

namespace {

Vec3 Flat(Vec3 v) { return Vec3(v.x, 0, v.z); }

void PlayShared(const std::shared_ptr<AudioClip>& clip, float volume) {
  if (AllAudioManager* audio = Services::Get<AllAudioManager>()) audio->PlayClip(clip, volume);
}

}  // namespace

// ---- set-up -----------------------------------------------------------------------------------

Transform* vRagdoll::Bone(int humanBone) const {
  Animator* a = animator.Get();
  return a ? a->GetBoneTransform(HumanBodyBones(humanBone)) : nullptr;
}

bool vRagdoll::Ignored(const std::string& tag) const {
  return std::find(ignoreTags.begin(), ignoreTags.end(), tag) != ignoreTags.end();
}

// A character without a controller has no health to lose and counts as alive.
bool vRagdoll::Alive() const { return !iChar || iChar->currentHealth > 0; }

void vRagdoll::Start() {
  animator = Ref<Animator>(GetComponent<Animator>());
  iChar = Ref<ThirdPersonController>(GetComponent<ThirdPersonController>());
  player = Ref<Player>(GetComponent<Player>());
  // Any damage to the character may knock it limp (the damage says whether it does).
  if (iChar) iChar->onReceiveDamage.AddListener(this, [this](const Damage& d) { ActivateRagdoll(&d); });

  characterChest = Ref<Transform>(Bone(int(HumanBodyBones::Chest)));
  characterHips = Ref<Transform>(Bone(int(HumanBodyBones::Hips)));
  hipsParent = Ref<Transform>(characterHips ? characterHips->Parent() : nullptr);

  // Animated until something knocks it over.
  for (Rigidbody* rb : RagdollBodies()) rb->SetIsKinematic(true);
  for (Collider* c : RagdollColliders()) c->SetEnabled(false);

  // The container lies outside the character, because FixedUpdate moves the root to the hips: if
  // the hips were still its children, each such move would drag them along.
  if (Scene* s = gameObject()->GetScene())
    _ragdollContainer = Ref<GameObject>(s->CreateObject("RagdollContainer " + gameObject()->Name()));

  const std::string& ownTag = gameObject()->Tag();
  // The walk has to happen while the hips still hang under the root, or the bones would be missing
  // from bodyParts. An ignored object is left out itself, but its children are still visited.
  // Parts with a rigidbody take the character's tag, so a tag check on a bone gives the same
  // answer as one on the character.
  std::function<void(Transform*)> walk = [&](Transform* t) {
    if (!Ignored(t->gameObject()->Tag())) {
      bodyParts.push_back({Ref<Transform>(t), t->Position(), t->Rotation()});
      if (t->gameObject()->GetComponent<Rigidbody>()) t->gameObject()->SetTag(ownTag);
    }
    for (Transform* c : t->Children()) walk(c);
  };
  walk(transform());

  // The lists may already hold entries from the calls above, so only components not yet listed are
  // added.
  if (characterHips) {
    GameObject* hips = characterHips->gameObject();
    for (Collider* c : hips->GetComponentsInChildren<Collider>(true))
      if (std::find(ragdollColliders.begin(), ragdollColliders.end(), c) == ragdollColliders.end())
        ragdollColliders.emplace_back(c);
    for (Rigidbody* rb : hips->GetComponentsInChildren<Rigidbody>(true))
      if (std::find(ragdollRigidbodies.begin(), ragdollRigidbodies.end(), rb) == ragdollRigidbodies.end())
        ragdollRigidbodies.emplace_back(rb);
  }
}

void vRagdoll::OnDestroy() {
  // Give the hips back before the container goes, so nothing of the character is left behind.
  if (characterHips && hipsParent && characterHips->Parent() != hipsParent.Get())
    characterHips->SetParent(hipsParent.Get(), true);
  if (_ragdollContainer) Destroy(_ragdollContainer.Get());
}

// Each list is filled only when it has no entries at all. The search starts at the hips and
// includes inactive objects, so it finds the bones whether the hips hang under the character or in
// the container.
void vRagdoll::FillListsIfEmpty() {
  if (!characterHips) return;
  GameObject* hips = characterHips->gameObject();
  if (ragdollRigidbodies.empty())
    for (Rigidbody* rb : hips->GetComponentsInChildren<Rigidbody>(true)) ragdollRigidbodies.emplace_back(rb);
  if (ragdollColliders.empty())
    for (Collider* c : hips->GetComponentsInChildren<Collider>(true)) ragdollColliders.emplace_back(c);
}

std::vector<Rigidbody*> vRagdoll::RagdollBodies() {
  FillListsIfEmpty();
  std::vector<Rigidbody*> out;
  for (auto& r : ragdollRigidbodies)
    if (Rigidbody* rb = r.Get(); rb && !Ignored(rb->gameObject()->Tag())) out.push_back(rb);
  return out;
}

// Gives the same answer as searching the result of RagdollBodies, but without building a list.
bool vRagdoll::IsRagdollBody(const Rigidbody* rb) {
  if (!rb) return false;
  FillListsIfEmpty();
  for (auto& r : ragdollRigidbodies)
    if (r.Get() == rb) return !Ignored(rb->gameObject()->Tag());
  return false;
}

// Unlike RagdollBodies, this does not look at ignoreTags, so colliders on ignored objects are
// switched on and off with the rest.
std::vector<Collider*> vRagdoll::RagdollColliders() {
  FillListsIfEmpty();
  std::vector<Collider*> out;
  for (auto& r : ragdollColliders)
    if (Collider* c = r.Get()) out.push_back(c);
  return out;
}

// ---- transitions ------------------------------------------------------------------------------

void vRagdoll::ActivateRagdoll(const Damage* damage) {
  if (isActive) return;
  // A call without damage always goes on; with damage, the hit itself decides whether the
  // character falls.
  if (damage && !damage->activeRagdoll) return;
  // Blocks ApplyDamage for the first 0.2 seconds, so the blow that knocked the body over is not
  // followed at once by damage from its own limbs.
  inApplyDamage = true;
  isActive = true;
  // Nothing that moves may carry the limp body along (there are no static objects to hang on).
  if (transform()->Parent()) transform()->SetParent(nullptr, true);
  if (iChar) iChar->EnableRagdoll();
  inStabilize = true;
  SetRagdolled(true);
  // Started after SetRagdolled because the stabilizer keeps waiting only while the animator is
  // off.
  StartSequence(RagdollStabilizer(2));
  if (Alive() && characterHips && _ragdollContainer) characterHips->SetParent(_ragdollContainer->transform(), true);
  After(0.2f, &vRagdoll::ResetDamage);
}

void vRagdoll::SetRagdolled(bool value) {
  if (value) {
    if (state != RagdollState::animated) return;
    for (Rigidbody* rb : RagdollBodies()) rb->SetIsKinematic(false);
    for (Collider* c : RagdollColliders()) c->SetEnabled(true);
    if (animator) animator->SetEnabled(false);
    state = RagdollState::ragdolled;
    return;
  }

  // The hips return to their old parent and isActive drops before the state is checked. With
  // isActive still set, FixedUpdate would put the hips straight back into the container.
  if (characterHips && hipsParent) characterHips->SetParent(hipsParent.Get(), true);
  isActive = false;
  if (state != RagdollState::ragdolled) return;
  for (Rigidbody* rb : RagdollBodies()) rb->SetIsKinematic(true);
  for (Collider* c : RagdollColliders()) c->SetEnabled(false);
  ragdollingEndTime = Time::Now();
  if (animator) animator->SetEnabled(true);
  state = RagdollState::blendToAnim;
  // Stores the limp pose in world space before the get-up animation moves the bones; BlendUpdate
  // fades from these values. The feet, head and hip positions below serve PlaceRootUnderBody in
  // the same way.
  for (BodyPart& b : bodyParts)
    if (Transform* t = b.transform.Get()) {
      b.storedPosition = t->Position();
      b.storedRotation = t->Rotation();
    }
  Transform* leftToes = Bone(int(HumanBodyBones::LeftToes));
  Transform* rightToes = Bone(int(HumanBodyBones::RightToes));
  Transform* head = Bone(int(HumanBodyBones::Head));
  if (leftToes && rightToes) ragdolledFeetPosition = (leftToes->Position() + rightToes->Position()) * 0.5f;
  if (head) ragdolledHeadPosition = head->Position();
  if (characterHips) ragdolledHipPosition = characterHips->Position();
  if (animator && characterHips) animator->Play(GetUpStateFor(characterHips->Forward()));
}

const char* vRagdoll::GetUpStateFor(Vec3 hipsForward) {
  // Hips facing upwards mean the body lies on its back: a forward of (0, 0.8, 0.6) gives the back
  // animation, while a y of 0 or less gives the belly one.
  return hipsForward.y > 0 ? "StandUp@FromBack" : "StandUp@FromBelly";
}

// The bones start blending at once, while the controller is reset only after the given time.
// Clearing isLyingDown makes further presses of the stand key do nothing until the next landing.
void vRagdoll::StandUp(float time) {
  canJump = true;
  SetRagdolled(false);
  StartSequence(ResetControllerAfter(time));
  isLyingDown = false;
}

Sequence vRagdoll::ResetControllerAfter(float time) {
  co_await WaitSeconds{time};
  if (iChar) iChar->ResetRagdoll();
}

// Waits for the limp body to come to rest (and strips a dead one of its physics).
Sequence vRagdoll::RagdollStabilizer(float delay) {
  co_await WaitSeconds{delay};
  // Infinity makes the first test pass, so the speed is measured at least once if the animator is
  // off. The loop also ends when the animator comes back on, which happens when the character
  // stands up. A missing chest body counts as speed 0 and ends the wait. A dead body must come
  // much closer to rest, 0.0001 against 0.1, before its physics may be removed.
  float speed = std::numeric_limits<float>::infinity();
  const float threshold = Alive() ? 0.1f : 0.0001f;
  while (speed > threshold && animator && !animator->IsActiveAndEnabled()) {
    co_await EndOfFrame{};
    Rigidbody* chest = characterChest ? characterChest->gameObject()->GetComponent<Rigidbody>() : nullptr;
    speed = chest ? Magnitude(chest->Velocity()) : 0.f;
  }
  if (!Alive()) {
    co_await EndOfFrame{};
    if (removePhysicsAfterDie) StripPhysics();
  }
  inStabilize = false;
}

// Collects the bones first, then works through them in two passes. The first removes behaviours
// from every bone, ignored tags included, and spares transforms, physics and renderers so the body
// stays visible. The second leaves ignored bones their physics, and on the others removes joints
// before the rigidbodies they connect.
void vRagdoll::StripPhysics() {
  if (!characterHips) return;
  std::vector<Transform*> bones;
  std::function<void(Transform*)> walk = [&](Transform* t) {
    bones.push_back(t);
    for (Transform* c : t->Children()) walk(c);
  };
  walk(characterHips.Get());
  // First the behaviours riding on the bones (contact reporters and the like), then the physics.
  for (Transform* t : bones)
    for (auto& c : t->gameObject()->Components()) {
      Component* comp = c.get();
      if (dynamic_cast<Transform*>(comp) || dynamic_cast<Rigidbody*>(comp) || dynamic_cast<Collider*>(comp) ||
          dynamic_cast<Joint*>(comp) || comp->Type().name.find("Renderer") != std::string::npos)
        continue;
      Destroy(comp);
    }
  for (Transform* t : bones) {
    GameObject* go = t->gameObject();
    if (Ignored(go->Tag())) continue;
    for (Joint* j : go->GetComponents<CharacterJoint>()) Destroy(j);
    for (Rigidbody* rb : go->GetComponents<Rigidbody>()) Destroy(rb);
    for (Collider* c : go->GetComponents<Collider>()) Destroy(c);
  }
}

// ---- per step and per frame -------------------------------------------------------------------

void vRagdoll::FixedUpdate() {
  // Tells LateUpdate that a physics step has passed, and is set even when the body is not limp
  // because the blend needs it after isActive has dropped.
  updateBehaviour = true;
  if (!isActive || !Alive()) return;
  // Puts the hips back if something has moved them under another parent during the fall.
  if (characterHips && _ragdollContainer && characterHips->Parent() != _ragdollContainer->transform())
    characterHips->SetParent(_ragdollContainer->transform(), true);
  bool animatorOff = !animator || !animator->IsActiveAndEnabled();
  if (state != RagdollState::animated && (!inStabilize || animatorOff) && characterHips)
    transform()->SetPosition(characterHips->Position());
}

void vRagdoll::LateUpdate() {
  if (!animator) return;
  // An animator tied to physics gives a new pose only with a physics step. Blending again in a
  // frame without one would start from the already blended pose: two passes at 0.5 would leave the
  // bones 0.75 of the way to the stored pose instead of 0.5.
  if (!updateBehaviour && animator->updateMode == AnimatorUpdateMode::AnimatePhysics) return;
  updateBehaviour = false;
  BlendUpdate();
}

float vRagdoll::BlendAmountAt(float now) const {
  // The amount is the share of the stored limp pose. With a transition of 0.1 s and a blend time
  // of 0.5 s, it is clamped to 1 until 0.1 s after standing up, is 0.5 at 0.35 s and reaches 0 at
  // 0.6 s. With a blend time of 0, the division gives infinity or, exactly at the end of the
  // transition, 0/0, which the check below catches.
  float amount = 1 - (now - ragdollingEndTime - animationToGetUpTransitionTime) / ragdollToAnimationBlendTime;
  // A blend time of 0 in the content means no fade at all, not a broken pose.
  if (std::isnan(amount)) amount = 0;
  return Clamp01(amount);
}

void vRagdoll::BlendUpdate() {
  if (!Alive() || !iChar || !iChar->IsRagdolled() || state != RagdollState::blendToAnim) return;
  float now = Time::Now();
  // The root is moved before the bones are blended, because moving it carries them along; the
  // stored world positions then pull them back to where the body lay.
  if (now <= ragdollingEndTime + animationToGetUpTransitionTime) PlaceRootUnderBody();

  float amount = BlendAmountAt(now);
  for (BodyPart& b : bodyParts) {
    Transform* t = b.transform.Get();
    // The root is among the body parts but is skipped here, since its place comes from
    // PlaceRootUnderBody. Only the hips blend their position; the other bones blend rotation alone
    // and keep their distances to each other.
    if (!t || t == transform()) continue;
    if (t == characterHips.Get()) t->SetPosition(Lerp(t->Position(), b.storedPosition, amount));
    t->SetRotation(Slerp(t->Rotation(), b.storedRotation, amount));
  }
  // Ends the blend; until this is reached, SetRagdolled(true) returns without freeing the bones.
  if (amount == 0) state = RagdollState::animated;
}

// Moves and turns the root so that the get-up animation starts where and how the body lies.
void vRagdoll::PlaceRootUnderBody() {
  Transform* root = transform();
  if (characterHips) {
    // Shifting the root by the gap between the lying hips and the animated hips brings the two
    // together.
    Vec3 offset = ragdolledHipPosition - characterHips->Position();
    Vec3 newRoot = root->Position() + offset;
    // The ray starts one unit above the new root position and skips the character's own parts. The
    // root is only ever raised, to the highest hit: with a root at 0.3 and hits at 0.5 and 0, it
    // ends at 0.5.
    for (const RaycastHit& hit : Physics::RaycastAll(newRoot + vec3::up, vec3::down)) {
      Transform* ht = hit.transform ? hit.transform : (hit.collider ? hit.collider->transform() : nullptr);
      if (ht && (ht == root || ht->IsChildOf(root))) continue;
      newRoot.y = std::max(newRoot.y, hit.point.y);
    }
    root->SetPosition(newRoot);
  }
  Transform* head = Bone(int(HumanBodyBones::Head));
  Transform* leftFoot = Bone(int(HumanBodyBones::LeftFoot));
  Transform* rightFoot = Bone(int(HumanBodyBones::RightFoot));
  if (!head || !leftFoot || !rightFoot) return;
  // Both directions run from feet to head and are flattened, so the root turns to match how the
  // body lies without being tilted by its slope.
  Vec3 fallen = Flat(ragdolledHeadPosition - ragdolledFeetPosition);
  Vec3 animated = Flat(head->Position() - (leftFoot->Position() + rightFoot->Position()) * 0.5f);
  root->SetRotation(root->Rotation() * FromToRotation(Normalized(animated), Normalized(fallen)));
}

void vRagdoll::Update() {
  Steer();
  FrameForCamera();
}

// While it tumbles on its own (not seated on a mount, not held by a prop), the camera keeps the whole
// limp body in the picture.
void vRagdoll::FrameForCamera() {
  if (state != RagdollState::ragdolled) return;
  if (player && (player->GetMount() || player->PropInUse())) return;
  ThirdPersonCamera* cam = characterCamera ? characterCamera.Get() : Services::Find<ThirdPersonCamera>();
  if (!cam) return;
  Vec3 lo(0), hi(0);
  // The first body sets both corners of the box; starting from the zero vectors would stretch it
  // to the world's origin.
  bool any = false;
  for (const Ref<Rigidbody>& r : ragdollRigidbodies) {
    const Rigidbody* rb = r.Get();
    if (!rb || Ignored(rb->gameObject()->Tag())) continue;
    Vec3 p = rb->transform()->Position();
    lo = any ? glm::min(lo, p) : p;
    hi = any ? glm::max(hi, p) : p;
    any = true;
  }
  // The radius is half the diagonal of the box around the bodies: corners (0, 0, 0) and (2, 1, 2)
  // give a diagonal of 3, so a centre of (1, 0.5, 1) and a radius of 1.5.
  if (any) cam->FrameBody((lo + hi) * 0.5f, Magnitude(hi - lo) * 0.5f);
}

void vRagdoll::Steer() {
  if (!Ragdolled() || inVehicle || !inputEnabled || !spine) return;
  if (player && !player->ControlsEnabled()) return;
  float vertical = ::ty::Input().GetAxis("Vertical");
  float horizontal = ::ty::Input().GetAxis("Horizontal");
  if (vertical == 0 && horizontal == 0) return;
  ThirdPersonCamera* cam = characterCamera ? characterCamera.Get() : Services::Find<ThirdPersonCamera>();
  if (!cam) return;
  static const RagdollSettings kDefaults;  // a mode that handed over none steers as a fresh one would
  const RagdollSettings* settings = player && player->GetRagdollSettings() ? player->GetRagdollSettings() : &kDefaults;
  float sensitivity = isLyingDown ? settings->OnGroundControlSensitivity() : settings->InAirControlSensitivity();
  float dt = Time::DeltaTime();
  // Over the ground a push never drives the body past a run: it makes up only what the spine lacks of
  // a run's speed the way it pushes. In the air it pushes as it always has.
  bool grounded = isLyingDown && OverGround();
  float run = iChar ? iChar->runSpeed : 5.f;
  auto push = [&](Vec3 dv) {
    if (grounded) {
      Vec3 flat = Flat(dv);
      float len = Magnitude(flat);
      if (len > 1e-6f) {
        // Room is what the spine still lacks of run speed in the push direction. With a run of 5,
        // a spine already moving at 4.8 that way and a push of 0.6, room is 0.2 and the push
        // shrinks to a third. Moving against the push makes the room larger than the run speed, so
        // braking is not held back.
        float room = std::max(0.f, run - glm::dot(Flat(spine->Velocity()), flat / len));
        if (len > room) dv *= room / len;
      }
    }
    spine->AddForceAtPosition(dv, Vec3(0), ForceMode::VelocityChange);
  };
  if (vertical != 0) {
    directionVertical = Normalized(Flat(cam->Forward()));
    // Scaling by the frame time keeps the push per second the same at any frame rate; the factor
    // dt * 30 is 1 at 30 frames per second and 0.5 at 60.
    push(directionVertical * vertical * sensitivity * dt * 30.f);
  }
  if (horizontal != 0) push(cam->Right() * horizontal * sensitivity * dt * 30.f);
}

// The limp body lies on something (or just above it): its hips are within reach of what is under
// them. The characters' and mounts' own layers are not ground.
bool vRagdoll::OverGround() const {
  Transform* hips = characterHips.Get();
  // Without hips the body counts as grounded, which keeps the speed limit in Steer on.
  if (!hips) return true;
  // Starting 0.6 above the hips lets the ray hit ground they have sunk into slightly; its length
  // of 1.8 reaches 1.2 below them.
  return Physics::Raycast(hips->Position() + vec3::up * 0.6f, vec3::down, 1.8f, ~Layers::kCharacters);
}

void vRagdoll::OnRagdollImpact(const RagdollImpact& impact) {
  float force = impact.impactForce;
  // Written as a negation so that a force that is not a number is turned away as well.
  if (!(force > 1)) return;
  // A sound still playing is left to finish, so a tumbling body does not restart it with every
  // contact. Volume grows with the impact: a force of 10 plays at 0.5.
  if (AudioSource* src = collisionSource.Get(); src && !src->IsPlaying()) {
    src->SetClip(collisionClip);
    src->SetVolume(force * 0.05f);
    src->Play();
  }
  GameObject* other = impact.collision ? impact.collision->gameObject : nullptr;
  // Any hard enough contact may sound, but only objects on these two layers count as a landing,
  // which allows standing up, ends the air score and raises the fall event.
  if (!other || (other->Layer() != Layers::kDefault && other->Layer() != Layers::kBuildable)) return;
  isLyingDown = true;
  if (AirScore* score = Services::Get<AirScore>(this)) score->StopCalculation();
  if (ragdollFallEvent) ragdollFallEvent->InvokeEvent();
}

// ---- damage and the auxiliary operations --------------------------------------------------------

void vRagdoll::ApplyDamage(const Damage& damage) {
  // Passes a hit on the limp body on to the controller, at most once in 0.2 seconds, so one blow
  // that strikes several limbs counts once.
  if (!isActive || state == RagdollState::animated || inApplyDamage || !iChar) return;
  inApplyDamage = true;
  iChar->TakeDamage(damage);
  After(0.2f, &vRagdoll::ResetDamage);
}

void vRagdoll::SetYVelocity(float y) {
  for (Rigidbody* rb : RagdollBodies()) {
    Vec3 v = rb->Velocity();
    rb->SetVelocity(Vec3(v.x, y, v.z));
  }
}

void vRagdoll::ResetAngularVelocity() {
  for (Rigidbody* rb : RagdollBodies()) rb->SetAngularVelocity(Vec3(0));
}

void vRagdoll::ResetVelocity() {
  for (Rigidbody* rb : RagdollBodies()) rb->SetVelocity(Vec3(0));
}

void vRagdoll::TemporarilyDisableColliders(float time) {
  for (Collider* c : RagdollColliders()) c->SetEnabled(false);
  After(time, &vRagdoll::EnableColliders);
}

void vRagdoll::EnableColliders() {
  for (Collider* c : RagdollColliders()) c->SetEnabled(true);
}

void vRagdoll::DisableControlsForOneFrame() {
  // Despite the name, the pause lasts 0.1 seconds, about six frames at 60 per second, and stops
  // Steer alone; the other input does not read this flag.
  inputEnabled = false;
  StartSequence(EnableInputAfter(0.1f));
}

Sequence vRagdoll::EnableInputAfter(float time) {
  co_await WaitSeconds{time};
  inputEnabled = true;
}

void vRagdoll::DisableAndEnableJump(float delay) {
  // The flag switched here is canStand; canJump stays as it is.
  canStand = false;
  StartSequence(EnableStandAfter(delay));
}

Sequence vRagdoll::EnableStandAfter(float delay) {
  co_await WaitSeconds{delay};
  canStand = true;
}

void vRagdoll::ParentTo(GameObject* object) { transform()->SetParent(object ? object->transform() : nullptr, true); }

// ---- the game's limp behaviours ---------------------------------------------------------------

void vRagdoll::Jump() {
  // The body has to be limp first, because forces do not move kinematic rigidbodies.
  ActivateRagdoll();
  Rigidbody* hips = characterHips ? characterHips->gameObject()->GetComponent<Rigidbody>() : nullptr;
  // A force of this mode acts over one physics step, so its effect depends on the step length: at
  // 0.02 s, 30000 gives an impulse of 600 before the boost.
  if (hips) hips->AddForce(Vec3(0, 30000, 0) * Boost::Multiplier(), ForceMode::Force);
  PlayShared(jumpClip, 0.6f);
}

void vRagdoll::Explode() {
  // The kick goes into one upper leg rather than the hips, so it also sets the body spinning. This
  // method does not make the character limp itself, and the impulse has no effect while the leg is
  // kinematic.
  if (upperLegRight) upperLegRight->AddForce(transform()->Up() * 500.f, ForceMode::Impulse);
  PlayShared(assPlodeClip, 0.5f);
  PlayShared(fartAudioClip, 0.3f);
  if (GameObject* fx = assPlodeParticle.Get()) {
    // Already on from an earlier explosion: blast again rather than show nothing.
    if (fx->ActiveInHierarchy()) {
      if (auto* blast = fx->GetComponent<ExplosionEffect>()) blast->Play();
      if (auto* ps = fx->GetComponent<ParticleSystem>(); ps && !ps->IsPlaying()) ps->Play();
    }
    fx->SetActive(true);
  }
}

}  // namespace ty
