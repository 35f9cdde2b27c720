#pragma once
// Keeps the open yard light: whole groups of scenery are switched off while far from the player and
// on again as the player comes near. WorldStream finds the player on the first frame and starts
// whatever streaming a subclass defines.
#include <vector>

#include "platform/core/gameobject.h"

namespace ty {

class WorldStream : public Component {
  TY_OBJECT(WorldStream)
 public:
  Ref<Transform> playerTransform;  // taken on the first frame

  // Called once on the first frame, after playerTransform is taken.
  virtual void InitializeStream() {}

  void Start() override;
};

class DistanceStream : public WorldStream {
  TY_OBJECT(DistanceStream)
 public:
  std::vector<Ref<Transform>> worldTransforms;  // roots of the scenery groups
  float viewDistance = 120;
  float checksPerSecond = 1;
  bool enabled = true;  // whether streaming starts at all (not the component's own switch)
  SequenceHandle streamSequence;

  void InitializeStream() override;

  // A group is far when the player is beyond viewDistance and sees it from below about 20.5 degrees
  // of elevation; seen from higher up (flying, a tall ramp) it stays on at any distance.
  static bool IsFar(Vec3 playerPosition, Vec3 groupPosition, float viewDistance);

 private:
  Sequence Stream();
  void CheckGroups();
};

}  // namespace ty
