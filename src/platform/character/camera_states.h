#pragma once
// Named third-person camera states and the list that holds them (a shared data asset):
//
//   {"type": "CameraStateList", "fields": {"states": [{"name": "Default", "distance": 4, "height": 1.6,
//   ...}]}}
//
// Each game mode hands the camera its own list; a mount asks for "Mounted".
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"

namespace ty {

struct CameraState {
  TY_STRUCT(CameraState)
  std::string name = "Default";
  float distance = 4;        // from the pivot back to the camera
  float minDistance = 0.6f;  // the camera is never pulled in closer than this
  float maxDistance = 8;
  float height = 1.6f;    // pivot above the target
  float rightOffset = 0;  // pivot to the side, along the camera's right
  float fov = 60;
  float smoothFollow = 10;  // how fast the pivot catches up with the target (1/s); 0: at once
  float xMouseSensitivity = 3;
  float yMouseSensitivity = 3;
  float yMinLimit = -40;  // pitch range in degrees (negative looks up from below)
  float yMaxLimit = 80;
  float xMinLimit = -360;  // yaw range; the full circle leaves it free
  float xMaxLimit = 360;
  float cullingHeight = 0.2f;   // when pulled in, the camera rises by up to this much
  float cullingMinDist = 0.1f;  // distance kept from whatever blocks the view
  // The pitch the view takes when a list with this state is handed to the camera (a mode's start);
  // below -90: the view keeps its own.
  float startPitch = -100;
};

class CameraStateList : public DataAsset {
  TY_OBJECT(CameraStateList)
 public:
  std::vector<CameraState> states;

  // The state of that name, or nullptr.
  const CameraState* Find(std::string_view name) const;
  void OnLoaded() override;
};

}  // namespace ty
