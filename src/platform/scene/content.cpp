// Index of this file (sections are marked "// ---- name ----"):
//   (top)       the content root and the checks of paths and files content names
//   objects     an object's desc: transform, components, overrides, templates, pieces and includes
//   assets      data assets and templates, loaded once
//   scenes      building a scene in steps, the build list

#include "platform/scene/content.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/physics/layers.h"

namespace ty {

namespace {
// The environment is read once, at the first call. An unset or empty TY_CONTENT falls back to the
// folder built into the program.
std::string& Root() {
  static std::string root = [] {
    const char* env = std::getenv("TY_CONTENT");
    return std::string(env && *env ? env : TY_CONTENT_DIR);
  }();
  return root;
}
}  // namespace

const std::string& ContentRoot() { return Root(); }
// Only paths made from now on use the new root. What AssetDatabase has already loaded stays cached
// under its relative path until Clear().
void SetContentRoot(std::string root) { Root() = std::move(root); }
// Joins a relative path to the root and returns an absolute one unchanged. It checks nothing;
// CheckContentPath is the separate step that refuses absolute paths and "..".
std::string ContentPath(const std::string& relative) {
  if (!relative.empty() && relative[0] == '/') return relative;
  return Root() + "/" + relative;
}

// Judges the text alone and never touches the disk, so a path may pass and still name no file.
// Only a whole part equal to ".." is refused: "a/../b" fails, while "a..b/c" passes.
bool CheckContentPath(std::string_view path, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = fmt::format("the path \"{}\" {}", path, why);
    return false;
  };
  if (path.empty()) return fail("is empty");
  if (path.front() == '/') return fail("is absolute; content paths are relative to the content folder");
  if (path.find('\0') != std::string_view::npos) return fail("holds a NUL byte");
  // `at` may equal the size, as after the last slash of "a/"; the part is then empty and the loop
  // ends at the break.
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    std::string_view part = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (part == "..") return fail("leaves the content folder");
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return true;
}

// Adds the checks that need the disk: where the path really leads, and that it names a regular
// file of acceptable size. `full` is written only on success.
bool CheckContentFile(std::string_view path, std::string* full, std::string* error) {
  if (!CheckContentPath(path, error)) return false;
  namespace fs = std::filesystem;
  const std::string file = ContentPath(std::string(path));
  auto fail = [&](const std::string& why) {
    if (error) *error = fmt::format("the file \"{}\" {}", path, why);
    return false;
  };
  std::error_code ec, rootEc;
  // Resolving both sides follows symbolic links, so a link inside the content folder that points
  // elsewhere is noticed. The weak form accepts parts that do not exist, which lets stat() below
  // report a missing file in its own words.
  const fs::path real = fs::weakly_canonical(file, ec), root = fs::weakly_canonical(Root(), rootEc);
  if (ec || rootEc) return fail("cannot be looked at: " + (ec ? ec : rootEc).message());
  // The paths are compared part by part, not as text: with the root /data/content, the file
  // /data/content2/x differs at the second part, though its text starts the same. The file lies
  // under the root only if all of the root's parts were matched.
  auto [rootEnd, at] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end()) return fail("leads out of the content folder");
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return fail(errno == ENOENT ? "does not exist" : std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail("is not a regular file");
  if (st.st_size > kMaxContentFileBytes)
    return fail(fmt::format("is {} bytes, more than the {} a content file may have", st.st_size, kMaxContentFileBytes));
  if (full) *full = file;
  return true;
}

// Two stages can fail. CheckContentFile writes its own complete message to `error`, while the
// reason from ReadCappedFile is put behind the path here.
bool ReadContentFile(std::string_view path, std::string& bytes, std::string* error) {
  std::string file, why;
  if (!CheckContentFile(path, &file, error)) return false;
  if (ReadCappedFile(file, bytes, &why)) return true;
  if (error) *error = fmt::format("the file \"{}\" {}", path, why);
  return false;
}

namespace {
// A string member of a description, or `def`; a value of another type is an error.
std::string StringMember(const json& desc, const char* key, const std::string& def, LoadContext& ctx) {
  auto it = desc.find(key);
  if (it == desc.end()) return def;
  if (it->is_string()) return it->get<std::string>();
  ctx.Error(fmt::format("\"{}\" must be a string, not {}", key, it->type_name()));
  return def;
}

// Counts the transform itself and all its parents: null gives 0, a root 1, its child 2.
// BuildObject can therefore pass a missing parent as it is.
int DepthOf(const Transform* t) {
  int d = 0;
  for (; t; t = t->Parent()) ++d;
  return d;
}

// The levels of a tree, counting its root: 1 for an object without children. Added to
// DepthOf(parent), it gives the depth of the deepest object once the tree hangs there.
int HeightOf(GameObject* go) {
  int h = 0;
  for (auto* c : go->transform()->Children()) h = std::max(h, HeightOf(c->gameObject()));
  return h + 1;
}
}  // namespace

// ---- objects --------------------------------------------------------------------------------

static void ReadTransform(const json& desc, Transform* t, LoadContext& ctx) {
  // The field name tells error messages which member was being read; the caller's name is put back
  // at the end. A member the desc leaves out is not set at all, so a template's clone keeps its
  // own position, rotation or scale.
  std::string saved = ctx.field;
  if (auto it = desc.find("position"); it != desc.end()) {
    ctx.field = "position";
    Vec3 p(0);
    Serde<Vec3>::Read(p, *it, ctx);
    t->SetLocalPosition(p);
  }
  if (auto it = desc.find("rotation"); it != desc.end()) {
    ctx.field = "rotation";
    Quat q(1, 0, 0, 0);
    Serde<Quat>::Read(q, *it, ctx);
    t->SetLocalRotation(q);
  }
  if (auto it = desc.find("scale"); it != desc.end()) {
    ctx.field = "scale";
    Vec3 s(1);
    Serde<Vec3>::Read(s, *it, ctx);
    t->SetLocalScale(s);
  }
  ctx.field = saved;
}

// Ids are one set per file, and a scene's pieces share the scene's: a second use would silently take
// the references meant for the first.
static void RegisterContentId(LoadContext& ctx, const std::string& id, Object* o) {
  if (ctx.FindId(id)) ctx.Error("id \"" + id + "\" is used twice (a scene and its pieces share one set of ids)");
  ctx.RegisterId(id, o);
}

static void ReadComponents(const json& desc, GameObject* go, LoadContext& ctx, const std::string& idPrefix,
                           bool mergeByType) {
  auto it = desc.find("components");
  if (it == desc.end()) return;
  if (!it->is_array()) {
    ctx.Error("\"components\" must be a list");
    return;
  }
  for (const json& cs : *it) {
    // The last component's fields may have left a name behind, which would make the errors below
    // point at the wrong field.
    ctx.field.clear();
    if (!cs.is_object() || !cs.contains("type") || !cs["type"].is_string()) {
      ctx.Error("a component needs a \"type\"");
      continue;
    }
    std::string typeName = cs["type"].get<std::string>();
    const TypeInfo* type = Registry::Get().Find(typeName);
    if (!type || !type->isComponent) {
      ctx.Error("unknown component type \"" + typeName + "\"");
      continue;
    }
    Component* c = nullptr;
    // An object already has its Transform, so an entry for it changes that one and never adds a
    // second, whatever mergeByType says.
    if (type->name == "Transform") c = go->transform();
    else if (mergeByType) c = go->GetComponentByType(*type);
    if (!c) {
      if (!type->create) {
        ctx.Error("component type \"" + typeName + "\" cannot be created");
        continue;
      }
      c = go->AddComponent(*type);
      if (!c) continue;
    }
    if (auto e = cs.find("enabled"); e != cs.end() && e->is_boolean()) c->SetEnabled(e->get<bool>());
    if (auto id = cs.find("id"); id != cs.end()) {
      if (id->is_string()) {
        // The context knows the id with its prefix, while the component keeps the id as written,
        // because BuildObject builds an instance's longer ids from that bare form.
        RegisterContentId(ctx, idPrefix + id->get<std::string>(), c);
        c->contentId = id->get<std::string>();
      } else {
        ctx.Error(fmt::format("a component's \"id\" must be a string, not {}", id->type_name()));
      }
    }
    if (auto f = cs.find("fields"); f != cs.end()) ReadFields(c, c->Type(), *f, ctx);
  }
  ctx.field.clear();
}

// Without a scene the object is made on its own, which is how template trees come about.
// AssetDatabase keeps their roots and deletes them in Clear().
static GameObject* NewObject(Scene* scene, const std::string& name, Transform* parent) {
  if (scene) return scene->CreateObject(name, parent);
  auto* go = new GameObject(name);
  if (parent) go->transform()->SetParent(parent, false);
  return go;
}

// Everything a desc says about an object that already exists: a new one, a template's clone, or an
// object inside a clone that the instance overrides.
static void ApplyDesc(const json& desc, GameObject* go, Scene* scene, LoadContext& ctx, const std::string& idPrefix,
                      bool mergeByType) {
  // Errors from here on name this object. BuildObject puts the former path back, so after each
  // child the path is this object's again.
  ctx.objectPath = go->Path();
  if (auto id = desc.find("id"); id != desc.end()) {
    if (id->is_string()) {
      RegisterContentId(ctx, idPrefix + id->get<std::string>(), go);
      go->contentId = id->get<std::string>();
    } else {
      ctx.Error("\"id\" must be a string");
    }
  }
  if (desc.contains("tag")) go->SetTag(StringMember(desc, "tag", go->Tag(), ctx));
  if (auto l = desc.find("layer"); l != desc.end()) {
    std::string why;
    // A negative number means the layer was not understood; the object then keeps the layer it
    // had.
    if (int layer = Layers::Parse(*l, &why); layer >= 0) go->SetLayer(layer);
    else ctx.Error("\"layer\": " + why);
  }
  ReadTransform(desc, go->transform(), ctx);
  ReadComponents(desc, go, ctx, idPrefix, mergeByType);
  if (auto ch = desc.find("children"); ch != desc.end()) {
    if (!ch->is_array()) ctx.Error("\"children\" must be a list");
    else
      for (const json& c : *ch) BuildObject(c, scene, go->transform(), ctx, idPrefix);
  }
}

// An instance's "overrides": {"Label": {...}, "Box/Text": {...}} change objects inside the clone the
// way an instance changes its root (components merged by type, children added).
static void ApplyOverrides(const json& desc, GameObject* root, Scene* scene, LoadContext& ctx,
                           const std::string& idPrefix) {
  auto ov = desc.find("overrides");
  if (ov == desc.end()) return;
  if (!ov->is_object()) {
    ctx.Error("\"overrides\" must map paths inside the template to changes");
    return;
  }
  for (auto& [path, change] : ov->items()) {
    ctx.objectPath = root->Path();
    // An empty path is not looked up and ends in the error below; the clone's root is changed by
    // the instance's own desc.
    Transform* found = path.empty() ? nullptr : root->transform()->Find(path);
    GameObject* target = found ? found->gameObject() : nullptr;
    if (!target) {
      ctx.Error("override: the template has no object \"" + path + "\"");
      continue;
    }
    if (!change.is_object()) {
      ctx.Error("override \"" + path + "\" must be an object");
      continue;
    }
    // Renamed before ApplyDesc, so the path that ApplyDesc stores for error messages has the new
    // name.
    if (auto n = change.find("name"); n != change.end() && n->is_string()) target->SetName(n->get<std::string>());
    // Merging is on, so a component entry changes the clone's own component where there is one.
    ApplyDesc(change, target, scene, ctx, idPrefix, true);
    if (auto a = change.find("active"); a != change.end() && a->is_boolean()) target->SetActive(a->get<bool>());
  }
}

namespace {
// The pieces being built now, outermost first. It holds only the chain of open includes, so a
// piece may be included twice side by side, but not from within itself, even through another
// piece.
std::vector<std::string>& IncludeStack() {  // guards against pieces that include themselves
  static std::vector<std::string> stack;
  return stack;
}
}  // namespace

// {"include": "scenes/yard/hoops.json"} builds the objects of a scene piece in its place, as if they
// were written there: they share the scene's ids, so references cross between pieces freely.
static GameObject* BuildPiece(const json& desc, Scene* scene, Transform* parent, LoadContext& ctx,
                              const std::string& idPrefix) {
  const json& inc = desc["include"];
  // Any other member beside "include" is refused, since it would have no object to apply to: a
  // piece may hold many.
  if (!inc.is_string() || desc.size() != 1) {
    ctx.Error("an include holds only the path of a piece: {\"include\": \"scenes/...json\"}");
    return nullptr;
  }
  std::string path = inc.get<std::string>();
  for (auto& p : IncludeStack())
    if (p == path) {
      ctx.Error("piece \"" + path + "\" includes itself");
      return nullptr;
    }
  json doc;
  std::string err;
  if (!ReadJsonFile(ContentPath(path), doc, &err)) {
    ctx.Error(err);
    return nullptr;
  }
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    ctx.Error("piece \"" + path + "\" needs a list \"objects\"");
    return nullptr;
  }
  std::string savedFile = ctx.file, savedPath = ctx.objectPath;
  // Errors name the piece while its objects are built. The context stays the same one, and with it
  // the set of ids.
  ctx.file = path;
  // Every early return lies above this push, so it is always matched by the pop below.
  IncludeStack().push_back(path);
  GameObject* first = nullptr;
  for (const json& o : doc["objects"]) {
    GameObject* go = BuildObject(o, scene, parent, ctx, idPrefix);
    // The first object that could be built stands for the piece; entries that failed gave null and
    // are passed over.
    if (!first) first = go;
  }
  IncludeStack().pop_back();
  ctx.file = savedFile;
  ctx.objectPath = savedPath;
  return first;
}

// Builds one entry of an "objects" or "children" list, with everything below it. There are three
// ways: an include goes to BuildPiece, a template is cloned and then changed, and anything else
// starts as a new object. Null means that the entry was skipped with an error; the callers go on
// with the next one.
GameObject* BuildObject(const json& desc, Scene* scene, Transform* parent, LoadContext& ctx,
                        const std::string& idPrefix) {
  if (!desc.is_object()) {
    ctx.Error("an object must be a JSON object");
    return nullptr;
  }
  if (desc.contains("include")) return BuildPiece(desc, scene, parent, ctx, idPrefix);
  std::string savedPath = ctx.objectPath;
  std::string name = StringMember(desc, "name", std::string(), ctx);
  // Checked before anything is created, so a desc nested too deep leaves no half-built object and
  // the recursion stays bounded.
  if (DepthOf(parent) >= kMaxObjectDepth) {
    ctx.Error(
        fmt::format("objects nest deeper than {} levels; \"{}\" and its children are skipped", kMaxObjectDepth, name));
    return nullptr;
  }
  GameObject* go = nullptr;
  bool isInstance = false;

  if (auto tp = desc.find("template"); tp != desc.end()) {
    if (!tp->is_string()) {
      ctx.Error("\"template\" must be a path");
      return nullptr;
    }
    std::string tpath = tp->get<std::string>();
    // A leading '@' is accepted and dropped, so "@props/hoop.json" and "props/hoop.json" share one
    // cached template.
    if (!tpath.empty() && tpath[0] == '@') tpath = tpath.substr(1);
    std::string why;
    if (!CheckContentPath(tpath, &why)) {
      ctx.Error("template: " + why);
      return nullptr;
    }
    GameObject* proto = AssetDatabase::Get().LoadTemplate(tpath, &ctx.errors);
    if (!proto) {
      // No object exists yet that could give its path, so the place it would have had is put
      // together for this message.
      ctx.objectPath = savedPath.empty() ? name : savedPath + "/" + name;
      ctx.Error("template \"" + tpath + "\" could not be loaded");
      ctx.objectPath = savedPath;
      return nullptr;
    }
    // The whole template counts, not just its root: below a parent at depth 3, a template of 2
    // levels reaches depth 5.
    if (DepthOf(parent) + HeightOf(proto) > kMaxObjectDepth) {
      ctx.Error(
          fmt::format("template \"{}\" would nest objects deeper than {} levels; skipped", tpath, kMaxObjectDepth));
      return nullptr;
    }
    // The instance is a fresh clone; ids inside the template are reachable as "instanceId/innerId".
    go = CloneTree(proto, nullptr, nullptr);
    if (parent) go->transform()->SetParent(parent, false);
    if (scene) scene->Adopt(go);
    isInstance = true;
    // Without an id of its own the instance gives no name to put in front, and its inner ids are
    // not registered.
    std::string instId = desc.contains("id") && desc["id"].is_string() ? desc["id"].get<std::string>() : "";
    if (!instId.empty()) {
      // Walk the clone and the template side by side to register the inner ids.
      std::function<void(GameObject*, GameObject*)> walk = [&](GameObject* p, GameObject* c) {
        // Pairs are matched by index, so the clone must still have the template's order; this runs
        // before ApplyDesc can add components or children.
        for (size_t i = 0; i < p->Components().size() && i < c->Components().size(); ++i) {
          const std::string& n = p->Components()[i]->contentId;
          // For an instance "left" and an inner id "net" the registered id is "left/net", after
          // the prefix. Several instances of one template thus keep their inner ids apart.
          if (!n.empty()) ctx.RegisterId(idPrefix + instId + "/" + n, c->Components()[i].get());
        }
        auto& pc = p->transform()->Children();
        auto& cc = c->transform()->Children();
        for (size_t i = 0; i < pc.size() && i < cc.size(); ++i) {
          const std::string& tag = pc[i]->gameObject()->contentId;
          if (!tag.empty()) ctx.RegisterId(idPrefix + instId + "/" + tag, cc[i]->gameObject());
          walk(pc[i]->gameObject(), cc[i]->gameObject());
        }
      };
      // The walk registers the root's components and everything below it, but not the root's own
      // id, since ApplyDesc registers the instance's id for that object.
      walk(proto, go);
    }
    // Without a "name" the clone keeps the name it has from the template.
    if (!name.empty()) go->SetName(name);
  } else {
    go = NewObject(scene, name.empty() ? "GameObject" : name, parent);
    if (desc.contains("overrides")) {
      ctx.objectPath = go->Path();
      ctx.Error("\"overrides\" belong to a template instance");
    }
  }

  ApplyDesc(desc, go, scene, ctx, idPrefix, isInstance);
  // Comes after the instance's own desc.
  if (isInstance) ApplyOverrides(desc, go, scene, ctx, idPrefix);
  // Set last, when the components, children and overrides are already in place.
  if (auto a = desc.find("active"); a != desc.end() && a->is_boolean()) go->SetActive(a->get<bool>());
  ctx.objectPath = savedPath;
  return go;
}

// ---- assets ---------------------------------------------------------------------------------

AssetDatabase& AssetDatabase::Get() {
  static AssetDatabase db;
  // A second static, so the resolver is installed once. The lambda calls Get() only when a
  // reference is resolved, by which time `db` is complete.
  static bool hooked = [] {
    LoadContext::assetResolver = [](const std::string& path, const TypeInfo& expected, LoadContext& ctx) -> Object* {
      if (std::string why; !CheckContentPath(path, &why)) {
        ctx.Error(why);
        return nullptr;
      }
      // A reference to a component type also gets the template's root object back, not the
      // component.
      if (expected.isComponent || expected.name == "GameObject") return Get().LoadTemplate(path, &ctx.errors);
      if (expected.isAsset) return Get().LoadAsset(path, &ctx.errors);
      // Anything else: decide by what the file holds, reading it once.
      AssetDatabase& db = Get();
      // Both caches are asked before the file is opened, as a path loaded earlier needs no reading
      // to tell its kind.
      if (auto t = db.templates_.find(path); t != db.templates_.end()) return t->second;
      if (auto a = db.assets_.find(path); a != db.assets_.end()) return a->second.get();
      json doc;
      std::string err;
      if (!ReadJsonFile(ContentPath(path), doc, &err)) {
        ctx.Error(err);
        return nullptr;
      }
      // A file with an "object" is a template, any other an asset. The parsed document is passed
      // on, so the loader does not read the file again.
      if (doc.contains("object")) return db.LoadTemplate(path, &doc, &ctx.errors);
      return db.LoadAsset(path, &doc, &ctx.errors);
    };
    return true;
  }();
  (void)hooked;
  return db;
}

// References to assets resolve from the first load on, even before anyone asked for the database.
[[maybe_unused]] static AssetDatabase& g_installResolver = AssetDatabase::Get();

AssetDatabase::~AssetDatabase() { Clear(); }

// Templates belong to no scene and are held by plain pointers, so they are deleted by hand, and
// before the assets they may refer to. Pointers handed out by LoadAsset and LoadTemplate are
// invalid afterwards.
void AssetDatabase::Clear() {
  for (auto& [p, root] : templates_) DeleteDetachedTree(root);
  templates_.clear();
  assets_.clear();
}

// Takes ownership. An asset already stored under the path is destroyed, so pointers to it must be
// gone by then. OnLoaded and CheckContent are not called here, unlike in LoadAsset.
void AssetDatabase::AddAsset(const std::string& path, std::unique_ptr<DataAsset> a) {
  a->SetAssetPath(path);
  assets_[path] = std::move(a);
}

// Logs the errors from index `from` on and copies them to `sink`; with a null sink they are only
// logged.
static void Report(const std::vector<std::string>& errs, size_t from, std::vector<std::string>* sink) {
  for (size_t i = from; i < errs.size(); ++i) {
    Log::Error("{}", errs[i]);
    if (sink) sink->push_back(errs[i]);
  }
}

DataAsset* AssetDatabase::LoadAsset(const std::string& path, std::vector<std::string>* errors) {
  return LoadAsset(path, nullptr, errors);
}

// With `read` the document is already parsed and the file is not opened. Null comes back only when
// the file cannot be read or names no usable type; faults in the fields are reported, and the
// asset is returned and stays cached. A failed load is not remembered, so the next call tries
// again.
DataAsset* AssetDatabase::LoadAsset(const std::string& path, json* read, std::vector<std::string>* errors) {
  if (auto it = assets_.find(path); it != assets_.end()) return it->second.get();
  LoadContext ctx;
  ctx.file = path;
  json file;
  std::string err;
  if (!read && !ReadJsonFile(ContentPath(path), file, &err)) {
    ctx.errors.push_back(err);
    Report(ctx.errors, 0, errors);
    return nullptr;
  }
  json& doc = read ? *read : file;
  if (!doc.is_object() || !doc.contains("type") || !doc["type"].is_string()) {
    ctx.Error("an asset file needs a \"type\"");
    Report(ctx.errors, 0, errors);
    return nullptr;
  }
  const TypeInfo* type = Registry::Get().Find(doc["type"].get<std::string>());
  if (!type || !type->isAsset || !type->create) {
    ctx.Error("unknown asset type \"" + doc["type"].get<std::string>() + "\"");
    Report(ctx.errors, 0, errors);
    return nullptr;
  }
  // The cast relies on the isAsset check above.
  std::unique_ptr<DataAsset> a(static_cast<DataAsset*>(type->create()));
  a->SetAssetPath(path);
  std::string base = path.substr(path.find_last_of('/') + 1);
  // The default name is the file's name up to its first dot: "items/ball.v2.json" gives "ball". A
  // "name" in the file replaces it below.
  a->SetName(base.substr(0, base.find('.')));
  DataAsset* raw = a.get();
  // An asset that refers back to this one while its fields are read therefore gets a pointer to an
  // object still being filled.
  assets_[path] = std::move(a);  // in place before its fields, so assets may refer to each other
  if (doc.contains("name") && doc["name"].is_string()) raw->SetName(doc["name"].get<std::string>());
  if (doc.contains("fields")) ReadFields(raw, *type, doc["fields"], ctx);
  // Deferred work runs before OnLoaded and CheckContent, so both see the finished asset.
  ctx.RunDeferred();
  raw->OnLoaded();
  std::vector<std::string> faults;
  raw->CheckContent(faults);
  // The faults concern the asset as a whole, so the place left over from reading the fields must
  // not appear in their messages.
  ctx.objectPath.clear();
  ctx.field.clear();
  for (auto& f : faults) ctx.Error(f);
  Report(ctx.errors, 0, errors);
  return raw;
}

GameObject* AssetDatabase::LoadTemplate(const std::string& path, std::vector<std::string>* errors) {
  return LoadTemplate(path, nullptr, errors);
}

// Builds the tree outside any scene and keeps it as the pattern that BuildObject clones. Unlike an
// asset, it enters the cache only when complete, so a template reached again during its own
// loading is an error.
GameObject* AssetDatabase::LoadTemplate(const std::string& path, json* read, std::vector<std::string>* errors) {
  if (auto it = templates_.find(path); it != templates_.end()) return it->second;
  // `loading_` holds the templates being built now, outermost first: if A places B and B places A,
  // the second A is found here instead of recursing forever.
  for (auto& l : loading_)
    if (l == path) {
      std::string e = path + ": the template contains itself";
      Report({e}, 0, errors);
      return nullptr;
    }
  if (loading_.size() >= size_t(kMaxTemplateNesting)) {
    Report({fmt::format("{}: templates are placed inside templates more than {} deep", path, kMaxTemplateNesting)}, 0,
           errors);
    return nullptr;
  }
  LoadContext ctx;
  ctx.file = path;
  json file;
  std::string err;
  if (!read && !ReadJsonFile(ContentPath(path), file, &err)) {
    Report({err}, 0, errors);
    return nullptr;
  }
  json& doc = read ? *read : file;
  if (!doc.is_object() || !doc.contains("object")) {
    ctx.Error("a template file needs an \"object\"");
    Report(ctx.errors, 0, errors);
    return nullptr;
  }
  loading_.push_back(path);
  // The context is new for each file, so ids in a template do not collide with those of the scene
  // that uses it.
  GameObject* root = BuildObject(doc["object"], nullptr, nullptr, ctx, "");
  ctx.RunDeferred();
  // Popped before the result is looked at, so a failed build does not leave the path marked as
  // loading.
  loading_.pop_back();
  Report(ctx.errors, 0, errors);
  if (!root) return nullptr;
  // Stored even when some parts reported errors; only a missing root keeps the template out of the
  // cache.
  templates_[path] = root;
  return root;
}

// ---- scenes ---------------------------------------------------------------------------------

SceneBuilder::SceneBuilder(const std::string& path, int buildIndex) : path_(path), buildIndex_(buildIndex) {
  ctx_.file = path;
}

// Reads the file and makes an empty scene; it must succeed before Step has anything to build. On
// failure there is no scene, and the reason is in the context's errors.
bool SceneBuilder::Begin() {
  std::string err;
  if (!ReadJsonFile(ContentPath(path_), doc_, &err)) {
    ctx_.errors.push_back(err);
    return false;
  }
  if (!doc_.is_object() || !doc_.contains("objects") || !doc_["objects"].is_array()) {
    ctx_.Error("a scene file needs a list \"objects\"");
    return false;
  }
  std::string name = StringMember(doc_, "scene", path_, ctx_);
  scene_ = std::make_unique<Scene>(name, buildIndex_);
  total_ = doc_["objects"].size();
  return true;
}

// Builds up to maxRoots root objects and returns true when the scene is finished. Ten roots with a
// limit of 4 take three calls, of 4, 4 and 2. The limit counts roots only, so one root with a
// large tree is still built in one go.
bool SceneBuilder::Step(size_t maxRoots) {
  // Without a scene there is nothing to wait for, so a loop that steps until true also ends after
  // a failed Begin.
  if (!scene_) return true;
  const json& objs = doc_["objects"];
  // At least one root is built even for a limit of 0, so such a loop always moves on.
  for (size_t n = 0; n < std::max<size_t>(1, maxRoots) && next_ < total_; ++n, ++next_)
    BuildObject(objs[next_], scene_.get(), nullptr, ctx_, "");
  if (next_ < total_) return false;
  if (!resolved_) {
    // Waits for the last root, so that every id in the scene is registered by then, and runs once
    // even if Step is called again.
    ctx_.RunDeferred();
    resolved_ = true;
  }
  return true;
}

// A scene without objects counts as complete, which also avoids 0 / 0.
float SceneBuilder::Progress() const { return total_ == 0 ? 1.f : float(next_) / float(total_); }

std::unique_ptr<Scene> LoadSceneFile(const std::string& path, int buildIndex, std::vector<std::string>* errors) {
  SceneBuilder b(path, buildIndex);
  bool ok = b.Begin();
  // The largest size_t as the limit builds all roots in a single step.
  if (ok) b.Step(size_t(-1));
  for (auto& e : b.Errors()) {
    Log::Error("{}", e);
    if (errors) errors->push_back(e);
  }
  // Errors in single objects do not stop the scene: it is returned without the parts that failed,
  // and the caller learns of them through `errors`. Null means that Begin failed.
  return ok ? b.Take() : nullptr;
}

BuildList& BuildList::Get() {
  static BuildList b;
  return b;
}

// Returns true even if single entries were bad; these are reported one by one. False means that
// the file could not be read or has no list.
bool BuildList::Load(std::vector<std::string>* errors) {
  json doc;
  std::string err;
  if (!ReadJsonFile(ContentPath("build.json"), doc, &err)) {
    Log::Error("{}", err);
    if (errors) errors->push_back(err);
    return false;
  }
  // Cleared only after the file was read, so an unreadable file leaves the former list in place,
  // while a file without "scenes" leaves it empty.
  scenes_.clear();
  if (!doc.contains("scenes") || !doc["scenes"].is_array()) {
    std::string e = "build.json: needs a list \"scenes\"";
    Log::Error("{}", e);
    if (errors) errors->push_back(e);
    return false;
  }
  for (auto& s : doc["scenes"]) {
    std::string why;
    if (!s.is_string()) why = "build.json: a scene is a path, not " + std::string(s.type_name());
    else if (!CheckContentPath(s.get<std::string>(), &why)) why = "build.json: " + why;
    if (!why.empty()) {
      // The entry keeps its index, so later scenes keep theirs; loading it fails with this error.
      Log::Error("{}", why);
      if (errors) errors->push_back(why);
      // For three entries with a bad second one the list is first, "", third, and the third keeps
      // index 2.
      scenes_.push_back("");
      continue;
    }
    scenes_.push_back(s.get<std::string>());
  }
  return true;
}

}  // namespace ty
