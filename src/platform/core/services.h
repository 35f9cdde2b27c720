#pragma once
// The scene's service lookup: one current instance per kind of scene-wide service, found by type.
//
//   void AirScoreSystem::Awake() { Services::Offer(this, Services::kLastToWake); }
//   if (AirScoreSystem* a = Services::Get<AirScoreSystem>(this)) a->StartCalculation();
//
// Each scene owns its table, so a reload starts with none. A service type is offered under one rule:
//   kLastToWake  each one that wakes becomes the current one (every scene brings its own);
//   kFirstLive   the current one stays while it lives; another that wakes meanwhile is not taken.
// Under both rules a destroyed service reads as none: the lookup never falls back to an older one.
//
// Get writes one error line when there is none, naming the asker; Find answers quietly, for
// services a scene may go without. Both look in the running scene.
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/gameobject.h"

namespace ty {

class Services {
 public:
  enum Rule { kLastToWake, kFirstLive };

  // Offers `service` as the current T of its scene (usually from T's Awake).
  template <class T>
  static void Offer(T* service, Rule rule) {
    OfferAs<T>(service, rule);
  }
  // Offers `service` under a type it implements, for code in layers that may not name its class.
  // An interface names itself for the error line: static constexpr const char* kServiceName = "...".
  template <class As, class T>
  static void OfferAs(T* service, Rule rule) {
    static_assert(std::is_base_of_v<Component, T> && std::is_base_of_v<As, T>);
    if (!service) return;
    Put(&kKey<As>, service, static_cast<As*>(service), rule);
  }

  // The running scene's current T; none, with an error line naming `asker`, when there is none.
  template <class T>
  static T* Get(const Component* asker = nullptr) {
    if (T* t = Find<T>()) return t;
    Missing(Name<T>(), asker);
    return nullptr;
  }
  // The running scene's current T, or none without a word.
  template <class T>
  static T* Find() {
    const Services* s = Running();
    return s ? static_cast<T*>(s->Lookup(&kKey<T>)) : nullptr;
  }

  // The table of the running scene (none outside an engine or without a scene).
  static Services* Running();
  // Services offered and still alive.
  size_t Count() const;

 private:
  template <class T>
  static inline const char kKey = 0;  // one address per service type
  template <class T>
  static std::string_view Name() {
    if constexpr (HasStaticType<T>) return T::StaticType().name;
    else return T::kServiceName;
  }
  struct Entry {
    const void* key;
    Ref<Object> owner;
    void* as;  // the owner seen as the service type
  };
  static void Put(const void* key, Component* owner, void* as, Rule rule);
  static void Missing(std::string_view service, const Component* asker);
  void* Lookup(const void* key) const;
  std::vector<Entry> entries_;
};

}  // namespace ty
