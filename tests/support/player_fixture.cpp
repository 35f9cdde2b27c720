/*
 * Registers the two test components with their bases, Component and Mount.
 */
#include "player_fixture.h"

namespace ty::test {

TY_REGISTER(PlayerTestProbe) { t.Base<Component>(); }
TY_REGISTER(RecordingMount) { t.Base<Mount>(); }

}  // namespace ty::test
