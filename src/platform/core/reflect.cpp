/*
 * Reads, writes, copies and invokes the members of registered types by name, using the TypeInfo
 * entries kept in one registry. Lookups go from a type up through its bases, so the base links
 * have to be in place first. Loading collects problems in the LoadContext and carries on, each
 * message naming where it arose. References in JSON are resolved by id or by asset path, then
 * matched to the type the field expects.
 */
#include "platform/core/reflect.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/gameobject.h"
#include "platform/core/log.h"

namespace ty {

TY_REGISTER(Object) {}

// The static is built on the first call, so code that registers types during static initialisation
// gets a constructed registry whatever the order of the source files.
Registry& Registry::Get() {
  static Registry r;
  return r;
}

namespace detail {
void DuplicateTypeName(const char* name) {
  std::fprintf(stderr, "tumbleyard: two types are registered as \"%s\"\n", name);
  std::abort();
}
}  // namespace detail

// Asking for the same name again returns the same entry. Each TypeInfo is allocated on its own, so
// its address holds while the map grows and pointers to it, such as base, stay good.
TypeInfo& Registry::Add(const std::string& name) {
  auto& slot = types_[name];
  if (!slot) {
    slot = std::make_unique<TypeInfo>();
    slot->name = name;
  }
  return *slot;
}

const TypeInfo* Registry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> Registry::All() const {
  std::vector<const TypeInfo*> out;
  for (auto& [n, t] : types_) out.push_back(t.get());
  return out;
}

// The nearest type wins: a field declared in a derived type hides one of the same name in its
// base.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& m : t->methods)
      if (m.name == n) return &m;
  return nullptr;
}

namespace detail {
// Needs t.base to be set already, since the flags come from the names along that chain. Adjust
// relies on isComponent to decide whether to search a GameObject for a component.
void FinishTypeInfo(TypeInfo& t) {
  for (const TypeInfo* b = t.base; b; b = b->base) {
    if (b->name == "Component") t.isComponent = true;
    if (b->name == "DataAsset") t.isAsset = true;
  }
  if (t.name == "Component") t.isComponent = true;
  if (t.name == "DataAsset") t.isAsset = true;
}

void ReadFloats(float* out, int n, const json& j, LoadContext& ctx) {
  float one = 0;
  if (j.is_number() && n >= 1) {  // a single number fills every component
    if (!NumberAs(j, one)) return ctx.Error(j.dump() + " is out of range for a real number");
    for (int i = 0; i < n; ++i) out[i] = one;
    return;
  }
  if (!j.is_array() || int(j.size()) != n) {
    ctx.Error(fmt::format("expected a list of {} numbers", n));
    return;
  }
  // Elements go to a scratch array first, so a bad one leaves out as it was: [1, 2, "x"] changes
  // nothing.
  float values[4] = {};
  for (int i = 0; i < n && i < 4; ++i) {
    if (!j[i].is_number()) {
      ctx.Error(fmt::format("expected a list of {} numbers", n));
      return;
    }
    if (!NumberAs(j[i], values[i])) {
      ctx.Error(fmt::format("{} is out of range for a real number", j[i].dump()));
      return;
    }
  }
  for (int i = 0; i < n && i < 4; ++i) out[i] = values[i];
}
}  // namespace detail

void Serde<Quat>::Read(Quat& q, const json& j, LoadContext& ctx) {
  // The list is in x, y, z, w order, while the Quat constructor takes w first. Normalizing lets
  // hand-written values be slightly off unit length.
  if (j.is_array() && j.size() == 4) {
    Vec4 v;
    detail::ReadFloats(&v.x, 4, j, ctx);
    q = glm::normalize(Quat(v.w, v.x, v.y, v.z));
    return;
  }
  // A single number also arrives here and fills all three angles, so 90 means [90, 90, 90].
  Vec3 e(0);
  detail::ReadFloats(&e.x, 3, j, ctx);
  q = Euler(e);
}

// Saved as three angles, the form that Read passes through Euler.
json Serde<Quat>::Write(const Quat& q, SaveContext&) {
  Vec3 e = EulerAngles(q);
  return json::array({e.x, e.y, e.z});
}

void Serde<Color>::Read(Color& c, const json& j, LoadContext& ctx) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9)) {
      // Each pair of hex digits is scaled to 0..1: "#ff8000" gives 1, 128/255 (about 0.502) and 0,
      // with alpha 1. When stoi finds no digit it throws, c keeps its old value, and control
      // reaches the error below.
      auto hex = [&](size_t i) { return float(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.f; };
      try {
        c = Color(hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.f);
        return;
      } catch (...) {
      }
    }
    ctx.Error("expected a colour \"#rrggbb\"");
    return;
  }
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    // Starting from ones gives a three-number list an alpha of 1.
    float v[4] = {1, 1, 1, 1};
    detail::ReadFloats(v, int(j.size()), j, ctx);
    c = Color(v[0], v[1], v[2], v[3]);
    return;
  }
  ctx.Error("expected a colour");
}

// Empty parts are left out, so a message may read "file: path: field: what" or just "file: what".
void LoadContext::Error(const std::string& what) {
  std::string where = file;
  if (!objectPath.empty()) where += ": " + objectPath;
  if (!field.empty()) where += ": " + field;
  errors.push_back(where + ": " + what);
}

void LoadContext::RunDeferred() {
  // The list is moved out before it is run, so a call that defers more work does not change the
  // list being walked. Such work waits for another RunDeferred.
  auto pending = std::move(deferred_);
  deferred_.clear();
  std::string savedFile = file, savedPath = objectPath, savedField = field;
  for (auto& p : pending) {
    // Puts back the place where the work was deferred, so an error raised now still names that
    // file, object and field.
    file = p.file;
    objectPath = p.objectPath;
    field = p.field;
    p.fn();
  }
  file = savedFile;
  objectPath = savedPath;
  field = savedField;
}

Arg Arg::FromJson(const json& j, LoadContext* ctx) {
  Arg a;
  int i = 0;
  float f = 0;
  // Integers are tried before floats, so 3 becomes an int and 3.5 a float. An integer that does
  // not fit an int falls through to the float case. Null and arrays leave the value at its
  // default.
  if (j.is_boolean()) a.value = j.get<bool>();
  else if (j.is_number_integer() && detail::NumberAs(j, i)) a.value = i;
  else if (j.is_number() && detail::NumberAs(j, f)) a.value = f;
  else if (j.is_number() && ctx) ctx->Error(j.dump() + " is out of range for an argument");
  else if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // Without a context, a string such as "#door" stays plain text; with one, it becomes an empty
    // Ref.
    if (ctx && !s.empty() && (s[0] == '#' || s[0] == '@')) a.value = Ref<Object>();  // resolved by caller
    else a.value = s;
  } else if (j.is_object() && ctx) {
    a.value = Ref<Object>();
  }
  return a;
}

void ReadStructFields(void* self, const TypeInfo& t, const json& fields, LoadContext& ctx) {
  std::string savedField = ctx.field;
  for (auto& [key, value] : fields.items()) {
    const FieldInfo* found = nullptr;
    for (const TypeInfo* ti = &t; ti && !found; ti = ti->base)
      for (auto& f : ti->fields)
        if (f.name == key) {
          found = &f;
          break;
        }
    // Nested structs build a dotted path: key "x" read inside field "offset" is reported as
    // "offset.x".
    ctx.field = savedField.empty() ? key : savedField + "." + key;
    if (!found) {
      ctx.Error("\"" + t.name + "\" has no field \"" + key + "\"");
      // An unknown key is reported and skipped, and the remaining keys are still read.
      continue;
    }
    // self is passed unchanged even for a field found in a base type, unlike ReadFields, which
    // converts the pointer.
    found->read(self, value, ctx);
  }
  ctx.field = savedField;
}

void ReadFields(Object* obj, const TypeInfo& t, const json& fields, LoadContext& ctx) {
  if (!fields.is_object()) {
    ctx.Error("fields must be an object");
    return;
  }
  std::string savedField = ctx.field;
  for (auto& [key, value] : fields.items()) {
    const FieldInfo* found = nullptr;
    const TypeInfo* owner = nullptr;
    for (const TypeInfo* ti = &t; ti && !found; ti = ti->base)
      for (auto& f : ti->fields)
        if (f.name == key) {
          found = &f;
          owner = ti;
          break;
        }
    ctx.field = key;
    if (!found) {
      ctx.Error("\"" + t.name + "\" has no field \"" + key + "\"");
      continue;
    }
    // The pointer is converted by the type that declares the field, not by t, because a field
    // found in a base must be read through that base's own pointer.
    found->read(owner->fromObject(obj), value, ctx);
  }
  ctx.field = savedField;
}

json WriteStructFields(const void* self, const TypeInfo& t, SaveContext& ctx) {
  json out = json::object();
  std::vector<const TypeInfo*> chain;
  // Bases go to the front, so a derived field is written after a base field of the same name and
  // replaces its value. That matches reading, which finds the derived one first.
  for (const TypeInfo* ti = &t; ti; ti = ti->base) chain.insert(chain.begin(), ti);
  for (auto* ti : chain)
    for (auto& f : ti->fields) out[f.name] = f.write(self, ctx);
  return out;
}

json WriteFields(const Object* obj, const TypeInfo& t, SaveContext& ctx) {
  json out = json::object();
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* ti = &t; ti; ti = ti->base) chain.insert(chain.begin(), ti);
  for (auto* ti : chain)
    for (auto& f : ti->fields) out[f.name] = f.write(ti->fromObject(const_cast<Object*>(obj)), ctx);
  return out;
}

// Both objects must be of type t or derived from it, since each level converts both pointers.
// Fields that share a name across levels are each copied.
void CopyFields(Object* dst, const Object* src, const TypeInfo& t, CloneContext& ctx) {
  for (const TypeInfo* ti = &t; ti; ti = ti->base)
    for (auto& f : ti->fields) f.copy(ti->fromObject(dst), ti->fromObject(const_cast<Object*>(src)), ctx);
}

// True means that the method was found and called, not that it succeeded. A null object returns
// false without a log line, while an unknown name is logged.
bool InvokeByName(Object* obj, std::string_view method, const Arg& arg) {
  if (!obj) return false;
  const MethodInfo* m = obj->Type().FindMethod(method);
  if (!m) {
    Log::Error("{} has no operation \"{}\"", obj->Type().name, method);
    return false;
  }
  m->invoke(obj, arg);
  return true;
}

}  // namespace ty

namespace ty {

std::function<Object*(const std::string&, const TypeInfo&, LoadContext&)> LoadContext::assetResolver;

// Gives the object of the expected kind: a component of a named object, or the object of a component.
static Object* Adjust(Object* found, const TypeInfo& expected, LoadContext& ctx, const std::string& what) {
  if (!found) return nullptr;
  // Tested first, so an object that already fits is returned as it is.
  if (found->Type().IsA(expected)) return found;
  if (auto* go = Cast<GameObject>(found); go && expected.isComponent) {
    if (Component* c = go->GetComponentByType(expected)) return c;
    ctx.Error(what + " has no " + expected.name);
    return nullptr;
  }
  // gameObject() may be the answer here only because the component itself failed the type test
  // above.
  if (auto* c = Cast<Component>(found); c && expected.name == "GameObject") return c->gameObject();
  ctx.Error(what + " is a " + found->Type().name + ", not a " + expected.name);
  return nullptr;
}

// The object forms match the string ones: {"ref": "door"} means "#door", and {"asset": ...} or
// {"template": ...} means "@" and the path. Null is returned after a failure.
Object* LoadContext::Resolve(const json& j, const TypeInfo& expected) {
  std::string id, path;
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (!s.empty() && s[0] == '#') id = s.substr(1);
    else if (!s.empty() && s[0] == '@') path = s.substr(1);
    else {
      Error("a reference is \"#id\" or \"@path\", not \"" + s + "\"");
      return nullptr;
    }
  } else if (j.is_object() && j.contains("ref") && j["ref"].is_string()) {
    id = j["ref"].get<std::string>();
  } else if (j.is_object() && j.contains("asset") && j["asset"].is_string()) {
    path = j["asset"].get<std::string>();
  } else if (j.is_object() && j.contains("template") && j["template"].is_string()) {
    path = j["template"].get<std::string>();
  } else {
    Error("not a reference");
    return nullptr;
  }
  if (!id.empty()) {
    Object* o = FindId(id);
    if (!o) {
      Error("no object with id \"" + id + "\"");
      return nullptr;
    }
    return Adjust(o, expected, *this, "#" + id);
  }
  // The resolver is static, shared by every context, and must be set before a path is resolved.
  // References by id work without it.
  if (!assetResolver) {
    Error("no asset database to load \"" + path + "\"");
    return nullptr;
  }
  Object* o = assetResolver(path, expected, *this);
  if (!o) return nullptr;  // the resolver reported why
  return Adjust(o, expected, *this, "@" + path);
}

}  // namespace ty
