/*
 * Adds ReportCounter to the type registry, with Component as base.
 */
#include "physics_fixture.h"

namespace ty::test {
TY_REGISTER(ReportCounter) { t.Base<Component>(); }
}  // namespace ty::test
