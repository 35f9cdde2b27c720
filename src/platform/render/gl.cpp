/*
 * Fills the shared GL pointers one by one and goes on past a missing one, so that `missing` keeps
 * the first failure's name.
 */
#include "platform/render/gl.h"

namespace ty::gl {

bool Load(void* (*getProc)(const char*), std::string* missing) {
  bool ok = true;
// # takes the argument before expansion, so getProc receives "glClear" although glClear is itself
// a macro here.
#define TY_GL_LOAD(type, name)                   \
  name = reinterpret_cast<type>(getProc(#name)); \
  if (!name && ok) {                             \
    ok = false;                                  \
    if (missing) *missing = #name;               \
  }
  TY_GL_FUNCTIONS(TY_GL_LOAD)
#undef TY_GL_LOAD
  return ok;
}

}  // namespace ty::gl
