#pragma once
// A host for timed parts that must go on whatever the state of what started them (a panel that
// closes, a prop switched off): they run as sequences of the handler. A scene service (Services, the
// last to wake).
#include "platform/core/gameobject.h"

namespace ty {

class SequenceHandler : public Component {
  TY_OBJECT(SequenceHandler)
 public:
  void Awake() override;
};

}  // namespace ty
