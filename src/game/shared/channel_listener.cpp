/*
 * Forwards each value raised on the channel to the bound content calls, but only while the
 * component is enabled.
 */
#include "game/shared/channel_listener.h"

namespace ty {

TY_REGISTER(BoolEventListener) {
  t.Base<Component>();
  t.Field("channel", &BoolEventListener::channel);
  t.Field("response", &BoolEventListener::response);
}

void BoolEventListener::OnEnable() {
  if (GpdrConsentChangedEvent* c = channel.Get()) c->Event().AddListener(this, &BoolEventListener::Heard);
}

void BoolEventListener::OnDisable() {
  if (GpdrConsentChangedEvent* c = channel.Get()) c->Event().RemoveListener(this, &BoolEventListener::Heard);
}

void BoolEventListener::Heard(bool value) {
  // Bound calls run first and can take the value; the runtime listeners after them get none.
  InvokePersistentCalls(response.calls, Arg{value});
  response.runtime.Raise();
}

}  // namespace ty
