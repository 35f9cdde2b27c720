#pragma once
// The character controller's own input: reads the virtual-input state each frame and drives the
// controller on the same object (move axes, sprint, jump) and the third-person camera (look).
// Switched off, it leaves the controller standing still; switched on again, the camera follows this
// object once more (a mount's input takes the camera over while it is ridden).
#include <string>
#include <string_view>

#include "platform/core/gameobject.h"
#include "platform/core/input.h"
#include "platform/core/reflect.h"

namespace ty {

class ThirdPersonController;
class ThirdPersonCamera;

// A key code field of the level content: a key's name ("Space", "LeftShift", "H") or its number.
// Converts to and from KeyCode, so code reads and writes it like one.
struct CharacterKey {
  KeyCode code = KeyCode::None;
  CharacterKey() = default;
  CharacterKey(KeyCode k) : code(k) {}
  operator KeyCode() const { return code; }
  bool operator==(const CharacterKey&) const = default;
};

template <>
struct Serde<CharacterKey> {
  static void Read(CharacterKey& v, const json& j, LoadContext& ctx);
  static json Write(const CharacterKey& v, SaveContext&) { return KeyCodeName(v.code); }
  static void Copy(CharacterKey& d, const CharacterKey& s, CloneContext&) { d = s; }
};

class ThirdPersonInput : public Component {
  TY_OBJECT(ThirdPersonInput)
 public:
  std::string horizontalInput = "Horizontal";
  std::string verticalInput = "Vertical";
  CharacterKey jumpInput = KeyCode::Space;
  CharacterKey sprintInput = KeyCode::LeftShift;
  float lookScale = 0.1f;       // look delta (pixels) to degrees, before the camera's sensitivity
  bool setCameraTarget = true;  // the camera follows this object while the input is on
  bool lockInput = false;       // reads nothing (the controller stands still)

  ThirdPersonController* Controller() const { return cc_.Get(); }
  ThirdPersonCamera* Camera() const;

  void ChangeCameraState(std::string_view name);
  void ChangeCameraState(const std::string& name) { ChangeCameraState(std::string_view(name)); }
  void ResetCameraState();

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void TakeCamera();
  Ref<ThirdPersonController> cc_;
  bool started_ = false;
};

}  // namespace ty
