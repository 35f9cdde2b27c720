// Prints a scene as the game builds it: every object in build order with its transform, components
// and field values (references as the path of what they name). Two content layouts that build the
// same scene print the same text.
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/layers.h"
#include "platform/scene/content.h"

using namespace ty;

static std::string PathOf(const Object* o) {
  if (auto* go = dynamic_cast<const GameObject*>(o)) return (go->IsTemplate() ? "template:" : "") + go->Path();
  if (auto* c = dynamic_cast<const Component*>(o)) {
    const GameObject* go = c->gameObject();
    int n = 0;
    for (auto& other : go->Components()) {
      if (other.get() == c) break;
      if (&other->Type() == &c->Type()) ++n;
    }
    return PathOf(go) + ":" + c->Type().name + "#" + std::to_string(n);
  }
  if (auto* a = dynamic_cast<const DataAsset*>(o)) return "@" + a->AssetPath();
  return "?";
}

// The field values a freshly added component starts with, one line per component type.
static void PrintDefaults() {
  SaveContext save;
  for (const TypeInfo* t : Registry::Get().All()) {
    if (!t->isComponent || !t->create || t->name == "Transform") continue;
    GameObject holder("Defaults");
    Component* c = holder.AddComponent(*t);
    if (!c) continue;
    json f = json::object();
    for (const TypeInfo* ti = t; ti; ti = ti->base)
      for (auto& fi : ti->fields) f[fi.name] = fi.write(c, save);
    std::printf("%s %s\n", t->name.c_str(), f.dump().c_str());
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dumpscene scenes/yard.json [content root] | dumpscene --defaults\n");
    return 2;
  }
  Log::SetQuiet(true);
  Engine engine;
  if (std::string(argv[1]) == "--defaults") {
    PrintDefaults();
    return 0;
  }
  if (argc > 2) SetContentRoot(argv[2]);
  std::vector<std::string> errors;
  auto scene = LoadSceneFile(argv[1], -1, &errors);
  for (auto& e : errors) std::printf("error: %s\n", e.c_str());
  if (!scene) return 1;
  SaveContext save;
  save.refOf = [](const Object* o) -> std::optional<json> { return json(PathOf(o)); };
  size_t i = 0;
  for (auto& go : scene->Objects()) {
    Transform* t = go->transform();
    json j;
    j["tag"] = go->Tag();
    j["layer"] = Layers::Write(go->Layer());
    j["active"] = go->ActiveSelf();
    j["parent"] = t->Parent() ? t->Parent()->gameObject()->Path() : "";
    Vec3 p = t->LocalPosition(), s = t->LocalScale();
    Quat q = t->LocalRotation();
    j["pos"] = {p.x, p.y, p.z};
    j["rot"] = {q.w, q.x, q.y, q.z};
    j["scale"] = {s.x, s.y, s.z};
    std::printf("%zu %s %s\n", i++, go->Path().c_str(), j.dump().c_str());
    for (auto& c : go->Components()) {
      json f = json::object();
      for (const TypeInfo* ti = &c->Type(); ti; ti = ti->base)
        for (auto& fi : ti->fields) f[fi.name] = fi.write(c.get(), save);
      std::printf("   %s enabled=%d %s\n", c->Type().name.c_str(), int(c->Enabled()), f.dump().c_str());
    }
  }
  return 0;
}
