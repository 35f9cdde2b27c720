/*
 * Offers the handler as a scene service, so other components can run sequences on it.
 */
#include "game/shared/sequence_handler.h"

#include "platform/core/services.h"

namespace ty {

TY_REGISTER(SequenceHandler) { t.Base<Component>(); }

void SequenceHandler::Awake() { Services::Offer(this, Services::kLastToWake); }

}  // namespace ty
