/*
 * Keeps a scene's table of services, one entry per type key: Put fills or replaces the entry in
 * the owner's scene, and Lookup reads it back for as long as the owner lives.
 */
#include "platform/core/services.h"

#include <algorithm>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace ty {

Services* Services::Running() {
  Engine* e = Engine::Current();
  Scene* s = e ? e->ActiveScene() : nullptr;
  return s ? &s->services : nullptr;
}

size_t Services::Count() const {
  return size_t(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return bool(e.owner); }));
}

void Services::Put(const void* key, Component* owner, void* as, Rule rule) {
  // A service joins the table of its own scene (the running one, for an object of no scene).
  Scene* scene = owner->gameObject() ? owner->gameObject()->GetScene() : nullptr;
  Services* table = scene ? &scene->services : Running();
  if (!table) return;
  for (Entry& e : table->entries_) {
    if (e.key != key) continue;
    // A destroyed owner reads as false, so even under kFirstLive the next one offered takes over
    // the entry.
    if (rule == kFirstLive && e.owner) return;
    e.owner = Ref<Object>(owner);
    e.as = as;
    return;
  }
  table->entries_.push_back({key, Ref<Object>(owner), as});
}

void* Services::Lookup(const void* key) const {
  for (const Entry& e : entries_)
    if (e.key == key) return e.owner ? e.as : nullptr;
  return nullptr;
}

void Services::Missing(std::string_view service, const Component* asker) {
  GameObject* go = asker ? asker->gameObject() : nullptr;
  if (go) Log::Error("{}: no {} in the scene", go->Path(), service);
  else Log::Error("No {} in the scene", service);
}

}  // namespace ty
