/*
 * Forwards save-change notices to an external C hook under Emscripten; elsewhere does nothing.
 */
#include "platform/store/durable.h"

#ifdef __EMSCRIPTEN__
extern "C" void ty_web_saves_changed();
#endif

namespace ty {

void SavesChanged() {
#ifdef __EMSCRIPTEN__
  ty_web_saves_changed();
#endif
}

}  // namespace ty
