#pragma once
// Events with listeners.
//
// Signal<Args...>: an ordered list of listeners, each bound to an owner. Raising calls the listeners
// present when the raise began, in order; a listener whose owner has been destroyed is skipped (and
// dropped). Adding or removing during a raise takes effect for the next raise.
//
// ContentEvent: the kind the level content binds (a button's click, a trigger's event): persistent
// calls (target object + operation name + constant argument) read from content, then runtime
// listeners.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ty {

template <class... Args>
class Signal {
 public:
  using Fn = std::function<void(Args...)>;
  // Returns an id for RemoveListener. Owner null: never skipped.
  int AddListener(Object* owner, Fn fn) {
    int id = ++nextId_;
    listeners_.push_back({id, Ref<Object>(owner), owner != nullptr, std::move(fn)});
    return id;
  }
  int AddListener(Fn fn) { return AddListener(nullptr, std::move(fn)); }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }
  void RemoveListenersOf(const Object* owner) {
    std::erase_if(listeners_, [owner](const Entry& e) { return e.hasOwner && e.owner.Get() == owner; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t ListenerCount() const { return listeners_.size(); }

  void Raise(Args... args) {
    auto snapshot = listeners_;
    bool dead = false;
    for (auto& e : snapshot) {
      if (e.hasOwner && !e.owner) {
        dead = true;
        continue;
      }
      e.fn(args...);
    }
    if (dead) std::erase_if(listeners_, [](const Entry& e) { return e.hasOwner && !e.owner; });
  }
  void operator()(Args... args) { Raise(args...); }

 private:
  struct Entry {
    int id;
    Ref<Object> owner;
    bool hasOwner;
    Fn fn;
  };
  std::vector<Entry> listeners_;
  int nextId_ = 0;
};

struct PersistentCall {
  TY_STRUCT(PersistentCall)
  Ref<Object> target;          // a component or object of the scene
  std::string method;          // operation registered on the target's type
  json argument;               // constant argument (none, bool, number, string, "#id" reference)
  Ref<Object> objectArgument;  // resolved when the argument names an object
};

// Calls each persistent call with its constant argument, or with `dynamic` when it has none. A call
// bound to a scene object reaches the first of its components that has the operation.
void InvokePersistentCalls(const std::vector<PersistentCall>& calls, const Arg& dynamic = {});

class ContentEvent {
 public:
  std::vector<PersistentCall> calls;
  Signal<> runtime;

  void AddListener(Object* owner, std::function<void()> fn) { runtime.AddListener(owner, std::move(fn)); }
  void AddListener(std::function<void()> fn) { runtime.AddListener(nullptr, std::move(fn)); }
  void RemoveAllListeners() { runtime.RemoveAllListeners(); }
  void Invoke();
  size_t PersistentCount() const { return calls.size(); }
};

template <>
struct Serde<ContentEvent> {
  static void Read(ContentEvent& v, const json& j, LoadContext& ctx);
  static json Write(const ContentEvent& v, SaveContext& ctx);
  static void Copy(ContentEvent& d, const ContentEvent& s, CloneContext& ctx);
};

}  // namespace ty
