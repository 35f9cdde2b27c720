/*
 * Turns the engine's input state into move, sprint and jump requests on the controller beside it,
 * and look movement into camera rotation. The camera is looked up through Services at each use, so
 * a replaced one is picked up without rewiring. It claims the camera as its target at start, on
 * re-enabling and whenever the camera has no target.
 */
#include "platform/character/third_person_input.h"

#include "platform/character/third_person_camera.h"
#include "platform/character/third_person_controller.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/services.h"

namespace ty {

void Serde<CharacterKey>::Read(CharacterKey& v, const json& j, LoadContext& ctx) {
  if (j.is_number_integer()) {
    int n = j.get<int>();
    // The range is checked before the cast to KeyCode; on an error the key keeps the value it had.
    if (n >= 0 && n < kMaxKeyCode) v.code = KeyCode(n);
    else ctx.Error("no key has the code " + std::to_string(n));
    return;
  }
  if (j.is_string()) {
    if (auto k = ParseKeyCode(j.get<std::string>())) v.code = *k;
    else ctx.Error("unknown key \"" + j.get<std::string>() + "\"");
    return;
  }
  ctx.Error("expected a key name");
}

ThirdPersonCamera* ThirdPersonInput::Camera() const { return Services::Find<ThirdPersonCamera>(); }

void ThirdPersonInput::Awake() {
  cc_ = Ref<ThirdPersonController>(GetComponent<ThirdPersonController>());
  if (!cc_) Log::Error("{}: the controller input has no character controller beside it", gameObject()->Path());
}

void ThirdPersonInput::Start() {
  started_ = true;
  TakeCamera();
}

void ThirdPersonInput::OnEnable() {
  // An enable before Start does nothing, as Start takes the camera itself; later ones take it
  // back.
  if (started_) TakeCamera();
}

void ThirdPersonInput::TakeCamera() {
  if (!setCameraTarget) return;
  if (ThirdPersonCamera* cam = Camera()) cam->SetMainTarget(transform());
}

void ThirdPersonInput::OnDisable() {
  if (ThirdPersonController* cc = cc_.Get()) {
    // The controller keeps its last input, so without this the character would walk on after the
    // component is disabled.
    cc->SetMoveInput(Vec3(0));
    cc->SetSprinting(false);
  }
}

void ThirdPersonInput::Update() {
  ThirdPersonController* cc = cc_.Get();
  Engine* e = Engine::Current();
  if (!cc || !e) return;
  const InputState& in = e->input;
  ThirdPersonCamera* cam = Camera();
  if (cam && setCameraTarget && !cam->MainTarget()) cam->SetMainTarget(transform());
  // Zeros are sent each frame, and the early return also holds back jumping and looking.
  if (lockInput) {
    cc->SetMoveInput(Vec3(0));
    cc->SetSprinting(false);
    return;
  }
  cc->SetMoveInput(Vec3(in.GetAxis(horizontalInput), 0, in.GetAxis(verticalInput)));
  cc->SetSprinting(in.GetKey(sprintInput));
  if (in.GetKeyDown(jumpInput) && Time::TimeScale() > 0) cc->Jump();  // no hop stored up under a pause
  // Only the character being followed turns the camera, so several inputs in a scene do not add
  // up.
  if (cam && cam->MainTarget() == transform())
    cam->RotateCamera(in.lookDelta.x * lookScale, in.lookDelta.y * lookScale);
}

void ThirdPersonInput::ChangeCameraState(std::string_view name) {
  if (ThirdPersonCamera* cam = Camera()) cam->ChangeState(name, true);
  else Log::Error("There is no third-person camera to change to the state \"{}\"", name);
}

void ThirdPersonInput::ResetCameraState() {
  if (ThirdPersonCamera* cam = Camera()) cam->ResetState();
}

TY_REGISTER(ThirdPersonInput) {
  t.Base<Component>();
  t.Field("horizontalInput", &ThirdPersonInput::horizontalInput);
  t.Field("verticalInput", &ThirdPersonInput::verticalInput);
  t.Field("jumpInput", &ThirdPersonInput::jumpInput);
  t.Field("sprintInput", &ThirdPersonInput::sprintInput);
  t.Field("lookScale", &ThirdPersonInput::lookScale);
  t.Field("setCameraTarget", &ThirdPersonInput::setCameraTarget);
  t.Field("lockInput", &ThirdPersonInput::lockInput);
  // The method is overloaded, so the cast picks the version that takes a std::string.
  t.Method("ChangeCameraState",
           static_cast<void (ThirdPersonInput::*)(const std::string&)>(&ThirdPersonInput::ChangeCameraState));
  t.Method("ResetCameraState", &ThirdPersonInput::ResetCameraState);
}

}  // namespace ty
