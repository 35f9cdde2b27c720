#pragma once
// Events with listeners.
//
// Signal<Args...>: an ordered list of listeners, each bound to an owner. Raising calls the listeners
// present when the raise began, in the order they were added, before returning (nested raises complete
// in place); one added or removed during a raise takes effect from the next raise. A listener whose
// owner has been destroyed is skipped and dropped, and so is one whose owner is a component already
// past its OnDestroy: a scene being torn down never calls back into its own dying components, and a
// list that outlives its scene (a channel asset) never calls into the previous scene.
//
// ContentEvent: the kind the level content binds (a button's click, a trigger's event): persistent
// calls (target object + operation name + constant argument) read from content, then runtime
// listeners.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/reflect.h"

namespace ty {

namespace detail {
// The flag that turns on when a component owner has run its OnDestroy; none for other owners.
const bool* DestroyedFlagOf(Object* owner);
void ListenerWithoutOwner();
}  // namespace detail

template <class... Args>
class Signal {
 public:
  using Fn = std::function<void(Args...)>;

  // Appends any callable bound to `owner` (null: an owner that never goes away). The id removes it.
  int AddListener(Object* owner, Fn fn) {
    int id = ++nextId_;
    Writable().push_back(MakeEntry(owner, OpKey{}, id, std::move(fn)));
    return id;
  }
  int AddListener(Fn fn) { return AddListener(nullptr, std::move(fn)); }
  // Appends `owner`'s operation `op` (an operation of its class or of a base). Adding the same pair
  // twice calls it twice.
  template <class C, class M>
  requires std::is_base_of_v<M, C>
  void AddListener(C* owner, void (M::*op)(Args...)) {
    static_assert(std::is_base_of_v<Object, C>, "a listener belongs to a component or an asset");
    if (!owner || !op) {
      detail::ListenerWithoutOwner();
      return;
    }
    Writable().push_back(MakeEntry(owner, KeyOf(op), 0, [owner, op](Args... a) { (owner->*op)(a...); }));
  }

  void RemoveListener(int id) {
    if (id <= 0) return;
    EraseIf([id](const Entry& e) { return e.id == id; });
  }
  // Takes out every listener that is `owner`'s operation `op`; nothing happens if there is none.
  template <class C, class M>
  requires std::is_base_of_v<M, C>
  void RemoveListener(C* owner, void (M::*op)(Args...)) {
    if (!owner) return;
    OpKey k = KeyOf(op);
    const Object* o = owner;
    EraseIf([&](const Entry& e) { return e.hasOwner && e.owner.Get() == o && e.key == k; });
  }
  void RemoveListenersOf(const Object* owner) {
    EraseIf([owner](const Entry& e) { return e.hasOwner && e.owner.Get() == owner; });
  }
  void RemoveAllListeners() {
    if (entries_ && !entries_->empty()) Writable().clear();
  }
  size_t ListenerCount() const { return entries_ ? entries_->size() : 0; }

  void Raise(Args... args) {
    // The raise holds the list it began with; a change made meanwhile copies the list first
    // (Writable), so a raise allocates only when its listeners change under it.
    std::shared_ptr<const List> held = entries_;
    if (!held) return;
    bool dead = false;
    for (const Entry& e : *held) {
      if (e.Dead()) {
        dead = true;
        continue;
      }
      e.fn(args...);
    }
    held.reset();
    if (dead) EraseIf([](const Entry& e) { return e.Dead(); });
  }
  void operator()(Args... args) { Raise(args...); }

 private:
  // Identity of an operation: its member pointer's bytes, tagged by the pointer's type.
  struct OpKey {
    const void* kind = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> bytes{};
    bool operator==(const OpKey&) const = default;
  };
  template <class M>
  static OpKey KeyOf(M op) {
    static_assert(sizeof(M) <= sizeof(OpKey::bytes));
    static const char kind = 0;
    OpKey k;
    k.kind = &kind;
    std::memcpy(k.bytes.data(), &op, sizeof(M));
    return k;
  }
  struct Entry {
    Ref<Object> owner;
    bool hasOwner;
    const bool* destroyed;  // the owner's OnDestroy flag when it is a component (read while it lives)
    OpKey key;              // empty for callables added by id
    int id;                 // 0 for operations
    Fn fn;
    bool Dead() const { return hasOwner && (!owner || (destroyed && *destroyed)); }
  };
  static Entry MakeEntry(Object* owner, OpKey key, int id, Fn fn) {
    return {Ref<Object>(owner), owner != nullptr, owner ? detail::DestroyedFlagOf(owner) : nullptr, key, id,
            std::move(fn)};
  }
  using List = std::vector<Entry>;
  // The list to change: a raise still walking the current one keeps it, and this list gets a copy.
  List& Writable() {
    if (!entries_) entries_ = std::make_shared<List>();
    else if (entries_.use_count() > 1) entries_ = std::make_shared<List>(*entries_);
    return *entries_;
  }
  template <class Pred>
  void EraseIf(Pred pred) {
    if (entries_ && std::any_of(entries_->begin(), entries_->end(), pred)) std::erase_if(Writable(), pred);
  }
  std::shared_ptr<List> entries_;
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
