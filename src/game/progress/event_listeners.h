#pragma once
// The listener lists the game's channels carry: MissionEvent (the raised GameEvent), AmountChange
// (old and new amount) and BoolEvent (the new value).
//
// A listener is an operation of the object that added it. Raising calls the listeners present when the
// raise began, in the order they were added; one added or removed during a raise takes effect from the
// next raise. Channels outlive scenes and most listeners are never removed, so a listener whose owner has
// been destroyed is skipped (and dropped): a reloaded scene never calls into the previous scene's
// components, not even from another component's OnDestroy while the old scene is being torn down.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "platform/core/gameobject.h"
#include "platform/core/log.h"
#include "platform/core/object.h"

namespace ty {

class GameEvent;

template <class... Args>
class ListenerList {
 public:
  using Fn = std::function<void(Args...)>;

  ListenerList() = default;
  ListenerList(const ListenerList&) = delete;  // a channel's list is never replaced or shared
  ListenerList& operator=(const ListenerList&) = delete;

  // Appends `owner`'s operation `op` (an operation of its class or of a base). Adding the same pair twice
  // calls it twice.
  template <class C, class M>
  requires std::is_base_of_v<M, C>
  void AddListener(C* owner, void (M::*op)(Args...)) {
    static_assert(std::is_base_of_v<Object, C>, "a listener belongs to a component or an asset");
    if (!owner || !op) {
      Log::Error("A channel listener needs an owner and an operation");
      return;
    }
    entries_.push_back(MakeEntry(owner, KeyOf(op), 0, [owner, op](Args... a) { (owner->*op)(a...); }));
  }
  // Takes out every listener that is `owner`'s operation `op`; nothing happens if there is none.
  template <class C, class M>
  requires std::is_base_of_v<M, C>
  void RemoveListener(C* owner, void (M::*op)(Args...)) {
    if (!owner) return;
    OpKey k = KeyOf(op);
    const Object* o = owner;
    std::erase_if(entries_, [&](const Entry& e) { return e.hasOwner && e.owner.Get() == o && e.key == k; });
  }

  // Appends any callable bound to `owner` (null: an owner that never goes away). The id removes it.
  int AddListener(Object* owner, Fn fn) {
    int id = ++nextId_;
    entries_.push_back(MakeEntry(owner, OpKey{}, id, std::move(fn)));
    return id;
  }
  void RemoveListener(int id) {
    if (id <= 0) return;
    std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
  }

  size_t ListenerCount() const { return entries_.size(); }

  // Calls every listener present now, in order, before returning. Nested raises complete in place.
  void Raise(Args... args) {
    auto snapshot = entries_;
    bool dead = false;
    for (auto& e : snapshot) {
      if (e.Dead()) {
        dead = true;
        continue;
      }
      e.fn(args...);
    }
    if (dead) std::erase_if(entries_, [](const Entry& e) { return e.Dead(); });
  }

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
    Component* component;  // the owner when it is a component (valid while `owner` reads as alive)
    OpKey key;             // empty for callables added by id
    int id;                // 0 for operations
    Fn fn;
    // A component counts as destroyed from its OnDestroy on, before its memory goes.
    bool Dead() const { return hasOwner && (!owner || (component && component->InternalState().destroyed)); }
  };
  static Entry MakeEntry(Object* owner, OpKey key, int id, Fn fn) {
    return {Ref<Object>(owner), owner != nullptr, Cast<Component>(owner), key, id, std::move(fn)};
  }
  std::vector<Entry> entries_;
  int nextId_ = 0;
};

// Listeners of a GameEvent: called with the channel that was raised.
class MissionEvent : public ListenerList<GameEvent*> {};
// Listeners of an AmountChangeEvent: called with (old amount, new amount).
class AmountChange : public ListenerList<int32_t, int32_t> {};
// Listeners of a GpdrConsentChangedEvent: called with the new value.
class BoolEvent : public ListenerList<bool> {};

}  // namespace ty
