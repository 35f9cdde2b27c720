/*
 * Registers the two player data assets with the type system, tying each name string to the member
 * it stands for.
 */
#include "game/player/player_data.h"

namespace ty {

TY_REGISTER(PlayerStateData) {
  t.Base<DataAsset>();
  t.Field("playerState", &PlayerStateData::playerState);
}

TY_REGISTER(RagdollSettings) {
  t.Base<DataAsset>();
  t.Field("inAirControlSensitivity", &RagdollSettings::inAirControlSensitivity);
  t.Field("onGroundControlSensitivity", &RagdollSettings::onGroundControlSensitivity);
}

}  // namespace ty
