#include "game/build/build_creations.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "game/build/builder.h"
#include "game/ui/notifications.h"
#include "platform/app/runtime.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/store/store.h"

namespace ty {

TY_REGISTER(BuildCreations) {
  t.Base<Component>();
  t.Field("propsInventory", &BuildCreations::propsInventory);
  t.Field("fileName", &BuildCreations::fileName);
  t.Method("SaveCreation", &BuildCreations::SaveCreation);
  t.Method("LoadCreation", &BuildCreations::LoadCreation);
}

namespace {
// The placed props standing in the scene, in scene order.
std::vector<PlaceableObject*> PlacedProps(Scene* scene) {
  std::vector<PlaceableObject*> out;
  if (!scene) return out;
  for (auto& o : scene->Objects()) {
    if (o->pendingDestroy || o->transform()->Parent()) continue;
    if (PlaceableObject* p = o->GetComponent<PlaceableObject>(); p && p->IsPlaced()) out.push_back(p);
  }
  return out;
}

std::string Props(size_t n) { return n == 1 ? "1 prop" : fmt::format("{} props", n); }
}  // namespace

void BuildCreations::Awake() {
  Engine::Get().AddReport(this, [c = this](nlohmann::json& r) { r["build"]["message"] = c->lastMessage; });
}

std::string BuildCreations::FilePath() const {
  std::string dir = Launch().dataDir.empty() ? PrefStore::DefaultDataDir() : Launch().dataDir;
  return (std::filesystem::path(dir) / fileName).string();
}

void BuildCreations::Tell(const std::string& message) {
  lastMessage = message;
  if (NotificationSystem* n = Services::Find<NotificationSystem>()) n->ShowNotification(message, kMessageSeconds, true);
}

Creation BuildCreations::Current() const {
  Creation c;
  for (PlaceableObject* p : PlacedProps(gameObject()->GetScene())) {
    Transform* t = p->transform();
    c.props.push_back({p->templateName, t->Position(), t->EulerAnglesWorld()});
  }
  return c;
}

void BuildCreations::SaveCreation() {
  Creation c = Current();
  // An empty creation would overwrite the one kept: a press on a fresh yard must not lose it. Props
  // the player deleted are another matter: what is left is the creation now, even nothing.
  const Builder* builder = GetComponent<Builder>();
  if (c.props.empty() && !(builder && builder->DeletedAny())) {
    Tell("Nothing to save yet: place a prop first");
    return;
  }
  std::string path = FilePath(), why;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (!WriteFileAtomically(path, CreationToJson(c), &why)) {
    Log::Error("The creation could not be saved to {}: {}", path, why);
    Tell("The creation could not be saved");
    return;
  }
  Tell("Creation saved: " + Props(c.props.size()));
}

void BuildCreations::LoadCreation() {
  std::string path = FilePath(), why;
  Creation c;
  switch (ReadCreationFile(path, c, &why)) {
    case CreationRead::Missing: Tell("No saved creation yet"); return;
    case CreationRead::Unreadable:
      Log::Error("The creation {} cannot be read: {}", path, why);
      Tell("The saved creation cannot be read");
      return;
    case CreationRead::Ok: break;
  }
  PropInventory* inventory = propsInventory.Get();
  for (PlaceableObject* p : PlacedProps(gameObject()->GetScene())) Destroy(p->gameObject());
  size_t placed = 0;
  std::vector<std::string> unknown;  // one error line for each name, however often it comes
  for (const CreationProp& prop : c.props) {
    PropItem* item = inventory ? inventory->FindByTemplateName(prop.templateName) : nullptr;
    if (!item) {
      if (std::find(unknown.begin(), unknown.end(), prop.templateName) != unknown.end()) continue;
      unknown.push_back(prop.templateName);
      Log::Error("The creation {} names a prop this game does not have, \"{}\": skipped", path, prop.templateName);
      continue;
    }
    GameObject* copy = Instantiate(item->ObjectToPlace()->gameObject(), prop.position, Euler(prop.rotation));
    if (!copy) continue;
    if (PlaceableObject* p = copy->GetComponent<PlaceableObject>()) {
      p->templateName = prop.templateName;
      p->MarkPlaced();
    }
    ++placed;
  }
  Tell("Creation loaded: " + Props(placed));
}

}  // namespace ty
