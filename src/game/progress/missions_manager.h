#pragma once
// Missions of a mode. Placeholder until the missions step: registering missions does nothing yet.
#include "platform/core/asset.h"
#include "platform/core/gameobject.h"

namespace ty {

class MissionsData : public DataAsset {
  TY_OBJECT(MissionsData)
};

class MissionsManager : public Component {
  TY_OBJECT(MissionsManager)
 public:
  void InitializeMissions(MissionsData* data) { initializedWith = Ref<MissionsData>(data); }
  Ref<MissionsData> initializedWith;
};

}  // namespace ty
