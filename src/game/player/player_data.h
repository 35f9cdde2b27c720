/*
 * Plain data without logic: setting the state only stores it, and nothing here checks or moves the
 * body.
 */
#pragma once
// The player's standing/ragdoll state and the per-mode ragdoll steering settings (shared assets).
#include "platform/core/asset.h"

namespace ty {

enum class PlayerState : int { Standing = 0, Ragdoll = 1 };

class PlayerStateData : public DataAsset {
  TY_OBJECT(PlayerStateData)
 public:
  PlayerState playerState = PlayerState::Standing;
  PlayerState GetPlayerState() const { return playerState; }
  void SetPlayerState(PlayerState s) { playerState = s; }
};

class RagdollSettings : public DataAsset {
  TY_OBJECT(RagdollSettings)
 public:
  // The limp body's steering multiplies the stick by this until a landing marks it as lying down,
  // and by the ground value from then on.
  float inAirControlSensitivity = 4;
  float onGroundControlSensitivity = 3.5f;
  float InAirControlSensitivity() const { return inAirControlSensitivity; }
  float OnGroundControlSensitivity() const { return onGroundControlSensitivity; }
};

}  // namespace ty

TY_ENUM(ty::PlayerState, Standing, Ragdoll)
