/*
 * Runs the calls that level content attaches to an event: each names a target, an operation and
 * perhaps an argument. Reading fills the list and defers the check of the operation until the
 * target can be looked up; copying passes the references through the clone's map.
 * ContentEvent::Invoke runs these calls first, then raises its runtime event.
 */
#include "platform/core/events.h"

#include "platform/core/assert.h"
#include "platform/core/gameobject.h"
#include "platform/core/log.h"

namespace ty {

// Returns the flag's address, so a caller can look at it again later without another cast. It is
// good only while the component's memory lives; an owner of another type gives null.
const bool* detail::DestroyedFlagOf(Object* owner) {
  Component* c = Cast<Component>(owner);
  return c ? &c->InternalState().destroyed : nullptr;
}

void detail::ListenerWithoutOwner() { TY_ASSERT_FAILED("A listener needs an owner and an operation"); }

TY_REGISTER(PersistentCall) {
  t.Field("target", &PersistentCall::target);
  t.Field("method", &PersistentCall::method);
  t.Field("argument", &PersistentCall::argument);
}

void InvokePersistentCalls(const std::vector<PersistentCall>& calls, const Arg& dynamic) {
  // A copy, because a called operation may change the event's list or destroy the object that
  // holds it.
  auto snapshot = calls;
  for (auto& c : snapshot) {
    Object* target = c.target.Get();
    if (!target) continue;
    // If the object's own type lacks the operation, the first component that has it gets the call;
    // a second one with the same operation is not called.
    if (auto* go = Cast<GameObject>(target); go && !go->Type().FindMethod(c.method)) {
      target = nullptr;
      for (auto& comp : go->Components())
        if (comp->Type().FindMethod(c.method)) {
          target = comp.get();
          break;
        }
      if (!target) {
        Log::Error("No component of \"{}\" has the operation \"{}\"", go->Path(), c.method);
        continue;
      }
    }
    Arg a = dynamic;
    // What the content gives wins over the raised value: an event raised with 0.5 whose call has
    // the argument 2 passes 2.
    if (c.objectArgument) a.value = c.objectArgument;
    else if (!c.argument.is_null()) a = Arg::FromJson(c.argument, nullptr);
    InvokeByName(target, c.method, a);
  }
}

void ContentEvent::Invoke() {
  InvokePersistentCalls(calls);
  runtime.Raise();
}

void Serde<ContentEvent>::Read(ContentEvent& v, const json& j, LoadContext& ctx) {
  v.calls.clear();
  if (j.is_null()) return;
  if (!j.is_array()) {
    ctx.Error("an event is a list of calls {\"target\": \"#id\", \"method\": \"Name\", \"argument\": value}");
    return;
  }
  // Sized once, before the loop: the deferred checks keep references to the entries, which a
  // growing vector would move.
  v.calls.resize(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    const json& e = j[i];
    if (!e.is_object() || !e.contains("target") || !e.contains("method") || !e["method"].is_string()) {
      ctx.Error("an event call needs \"target\" and \"method\"");
      // The entry stays in the list without a target, and InvokePersistentCalls passes over it.
      continue;
    }
    PersistentCall& pc = v.calls[i];
    Serde<Ref<Object>>::Read(pc.target, e["target"], ctx);
    pc.method = e["method"].get<std::string>();
    if (e.contains("argument")) {
      pc.argument = e["argument"];
      const json& a = pc.argument;
      // "#door" is read as a reference, "door" stays plain text. The argument keeps its written
      // form in both cases, and Write puts that back.
      bool isRef = (a.is_string() && !a.get<std::string>().empty() &&
                    (a.get<std::string>()[0] == '#' || a.get<std::string>()[0] == '@')) ||
                   (a.is_object() && (a.contains("ref") || a.contains("asset") || a.contains("template")));
      if (isRef) Serde<Ref<Object>>::Read(pc.objectArgument, a, ctx);
    }
    // The operation's existence is checked once the target is known.
    ctx.Defer([&pc, &ctx] {
      Object* t = pc.target.Get();
      if (!t) return;
      if (t->Type().FindMethod(pc.method)) return;
      if (auto* go = Cast<GameObject>(t)) {
        for (auto& comp : go->Components())
          if (comp->Type().FindMethod(pc.method)) return;
      }
      ctx.Error("the target has no operation \"" + pc.method + "\"");
    });
  }
}

json Serde<ContentEvent>::Write(const ContentEvent& v, SaveContext& ctx) {
  json a = json::array();
  for (auto& c : v.calls) {
    json e;
    e["target"] = Serde<Ref<Object>>::Write(c.target, ctx);
    e["method"] = c.method;
    if (!c.argument.is_null()) e["argument"] = c.argument;
    a.push_back(e);
  }
  return a;
}

void Serde<ContentEvent>::Copy(ContentEvent& d, const ContentEvent& s, CloneContext& ctx) {
  d.calls.clear();
  for (auto& c : s.calls) {
    PersistentCall pc;
    pc.target = Ref<Object>(ctx.Map(c.target.Get()));
    pc.method = c.method;
    pc.argument = c.argument;
    pc.objectArgument = Ref<Object>(ctx.Map(c.objectArgument.Get()));
    d.calls.push_back(std::move(pc));
  }
}

}  // namespace ty
