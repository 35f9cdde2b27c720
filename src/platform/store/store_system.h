#pragma once
// The preference store as the frame loop sees it: one per process, committed at the end of every frame.
#include "platform/core/engine.h"
#include "platform/store/store.h"

namespace ty {

class StoreSystem : public System {
 public:
  const char* Name() const override { return "Store"; }
  void FrameDone() override { store.Commit(); }
  PrefStore store;
};

// The store of the running engine (an in-memory one is made if the engine has none).
PrefStore& Prefs();

}  // namespace ty
