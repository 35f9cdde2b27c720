#include "game/build/build_creations.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "game/build/builder.h"
#include "game/ui/notifications.h"
#include "platform/app/runtime.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/services.h"
#include "platform/physics/piles.h"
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
    if (o->PendingDestroy() || o->transform()->Parent()) continue;
    if (PlaceableObject* p = o->GetComponent<PlaceableObject>(); p && p->IsPlaced()) out.push_back(p);
  }
  return out;
}

std::string Props(size_t n) { return n == 1 ? "1 prop" : fmt::format("{} props", n); }

struct Box {
  Vec3 min{0}, max{0};
};

// The box around a template's colliders in the template's own frame.
Box TemplateBounds(const GameObject* proto) {
  const Transform* root = proto->transform();
  const Quat toLocal = glm::inverse(root->Rotation());
  Box box{Vec3(-0.05f), Vec3(0.05f)};
  bool any = false;
  for (const Collider* c : proto->GetComponentsInChildren<Collider>(true)) {
    Bounds b = c->GetBounds();
    for (int corner = 0; corner < 8; ++corner) {
      Vec3 at = b.center + Vec3(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, corner & 4 ? 1 : -1) * b.extents;
      Vec3 local = toLocal * (at - root->Position());
      box.min = any ? glm::min(box.min, local) : local;
      box.max = any ? glm::max(box.max, local) : local;
      any = true;
    }
  }
  return box;
}

// Where a template's box stands for a prop at `position`, turned by `rotation`.
Box PlacedBounds(const Box& local, Vec3 position, Vec3 rotation) {
  const Quat turn = Euler(rotation);
  Box box{Vec3(std::numeric_limits<float>::max()), Vec3(std::numeric_limits<float>::lowest())};
  for (int corner = 0; corner < 8; ++corner) {
    Vec3 at(corner & 1 ? local.max.x : local.min.x, corner & 2 ? local.max.y : local.min.y,
            corner & 4 ? local.max.z : local.min.z);
    Vec3 placed = position + turn * at;
    box.min = glm::min(box.min, placed);
    box.max = glm::max(box.max, placed);
  }
  return box;
}
}  // namespace

void BuildCreations::Awake() {
  Services::Offer(this, Services::kLastToWake);
  Engine::Get().AddReport(this, [c = this](nlohmann::json& r) { r["build"]["message"] = c->lastMessage; });
}

std::string BuildCreations::FilePath() const {
  std::string dir = Launch().dataDir.empty() ? PrefStore::DefaultDataDir() : Launch().dataDir;
  return (std::filesystem::path(dir) / fileName).string();
}

size_t BuildCreations::PlacedCount(Scene* scene) { return PlacedProps(scene).size(); }

bool BuildCreations::RoomForAnotherProp() {
  if (PlacedCount(gameObject()->GetScene()) < Creation::kMaxProps) return true;
  Tell(fmt::format("The creation is full: it holds at most {} props", Creation::kMaxProps));
  return false;
}

void BuildCreations::Tell(const std::string& message) {
  // Stored first, so the report has the message even in a scene without a NotificationSystem.
  lastMessage = message;
  if (NotificationSystem* n = Services::Find<NotificationSystem>()) n->ShowNotification(message, kMessageSeconds, true);
}

Creation BuildCreations::Current() const {
  Creation c;
  for (PlaceableObject* p : PlacedProps(gameObject()->GetScene())) {
    Transform* t = p->transform();
    // The template name is the key LoadCreation uses to find the prop again in the inventory.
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
  if (c.props.size() > Creation::kMaxProps) {
    Tell(fmt::format("Too many props to save: {} (a creation holds at most {})", c.props.size(), Creation::kMaxProps));
    return;
  }
  std::string path = FilePath(), why;
  // What Load would refuse is not written: the creation kept stays whole and loadable.
  const std::string text = CreationToJson(c);
  if (Creation check; text.size() > Creation::kMaxBytes || !ParseCreation(text, check, &why)) {
    if (text.size() > Creation::kMaxBytes) why = fmt::format("{} bytes is too big for a creation", text.size());
    Log::Error("The creation cannot be saved to {}: {}", path, why);
    Tell("The creation could not be saved");
    return;
  }
  // The file is replaced by a rename, so a link or another name of the saves at its place is only
  // taken away; but the name itself must be a file of the data folder that is not the saves'.
  const std::string store = PrefStore::kFileName;
  if (fileName.empty() || std::filesystem::path(fileName).filename() != fileName || fileName == "." ||
      fileName == ".." || fileName.compare(0, store.size(), store) == 0) {
    Log::Error("The creation cannot be saved to {}: the file name \"{}\" is not a creation's own", path, fileName);
    Tell("The creation could not be saved");
    return;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (!WriteFileAtomically(path, text, &why)) {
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
  size_t placed = 0, piled = 0;
  std::vector<std::string> unknown;  // one error line for each name, however often it comes
  std::vector<std::pair<PropItem*, Box>> templates;
  // A pile of props on one spot is left out past its first few (PileFilter): a creation of a
  // thousand cannons in one place hung the game.
  PileFilter standing;
  for (const CreationProp& prop : c.props) {
    PropItem* item = inventory ? inventory->FindByTemplateName(prop.templateName) : nullptr;
    if (!item) {
      if (std::find(unknown.begin(), unknown.end(), prop.templateName) != unknown.end()) continue;
      unknown.push_back(prop.templateName);
      Log::Error("The creation {} names a prop this game does not have, \"{}\": skipped", path, prop.templateName);
      continue;
    }
    auto known = std::find_if(templates.begin(), templates.end(), [&](auto& t) { return t.first == item; });
    if (known == templates.end())
      known = templates.insert(templates.end(), {item, TemplateBounds(item->ObjectToPlace()->gameObject())});
    Box box = PlacedBounds(known->second, prop.position, prop.rotation);
    if (!standing.Admit(box.min, box.max)) {
      ++piled;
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
  if (piled) {
    Log::Error("The creation {} has {} standing mostly inside {} others or more: left out", path, Props(piled),
               PileFilter::kMostInside);
    Tell(fmt::format("Creation loaded: {} ({} left out: they stood inside others)", Props(placed), piled));
    return;
  }
  Tell("Creation loaded: " + Props(placed));
}

}  // namespace ty
