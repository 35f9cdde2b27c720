/*
 * Looks the store system up in the engine on every call, caching nothing.
 */
#include "platform/store/store_system.h"

namespace ty {

PrefStore& Prefs() {
  Engine& e = Engine::Get();
  if (auto* s = e.GetSystem<StoreSystem>()) return s->store;
  return e.AddSystem<StoreSystem>()->store;
}

}  // namespace ty
