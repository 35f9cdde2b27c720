#include "game/progress/finish_panel.h"

namespace ty {
TY_REGISTER(FinishPanel) { t.Base<Panel>(); }
}  // namespace ty
