/*
 * Names an object by type and name for deep-copy error messages.
 */
#include "game/data/object_extensions.h"

namespace ty {

std::string ObjectExtensions::Describe(const Object* o) {
  if (!o) return "none";
  return o->Type().name + " \"" + o->Name() + "\"";
}

}  // namespace ty
