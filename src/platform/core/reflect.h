#pragma once
// Reflection registry: type names, bases, serialised fields and operations callable by name.
// Scene loading, template cloning, delayed calls, content-bound events and the overlay all use it.
//
// Declaring a type:            class Cannon : public ActiveProp { TY_OBJECT(Cannon) ... };
// Registering it (in a .cpp):  TY_REGISTER(Cannon) { t.Base<ActiveProp>(); t.Field("fireForce", &Cannon::fireForce);
//                                                    t.Method("Fire", &Cannon::Fire); }
// Plain data structs use TY_STRUCT(T) inside the struct and TY_REGISTER(T) the same way.
// Enumerations: TY_ENUM(ForceMode, Force, Acceleration, Impulse, VelocityChange) after the enum, at namespace scope.
//
// Index of this file (sections are marked "// ---- name ----"):
//   contexts              what loading, saving and cloning carry (errors, ids, deferred references)
//   type info             fields, operations, the hooks a type overrides, the registry
//   value serialisation   Serde for numbers, strings, vectors, colours, enums, lists, references, structs
//   builder               TypeBuilder: Field, FieldWith, Property, CountField, CheckedField, Method
//   (end)                 TY_OBJECT, TY_STRUCT, TY_REGISTER, TY_ENUM
#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace ty {

using json = nlohmann::json;
class GameObject;
class Component;

// ---- contexts -------------------------------------------------------------------------------

// Collects faults with their place (file, object, field) and resolves references after all objects
// of a file exist.
class LoadContext {
 public:
  std::string file;
  std::string objectPath;  // e.g. "Yard/Cannon (1)"
  std::string field;       // the field being read
  std::vector<std::string> errors;

  void Error(const std::string& what);
  // References by id within the file ("#id" or {"ref": "id"}), to assets ("@path" or {"asset": path})
  // and templates ({"template": path}). Resolution runs after the whole file is built.
  void Defer(std::function<void()> fn) { deferred_.push_back({std::move(fn), file, objectPath, field}); }
  void RunDeferred();
  // Looks up the object a reference names; nullptr with an error when it cannot be found.
  Object* Resolve(const json& j, const TypeInfo& expected);
  void RegisterId(const std::string& id, Object* o) { ids_[id] = o; }
  // Set by the asset database: resolves "@path" references to assets and templates.
  static std::function<Object*(const std::string& path, const TypeInfo& expected, LoadContext& ctx)> assetResolver;
  Object* FindId(const std::string& id) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second;
  }
  const std::unordered_map<std::string, Object*>& Ids() const { return ids_; }

 private:
  struct Pending {
    std::function<void()> fn;
    std::string file, objectPath, field;  // a scene's pieces are files of their own
  };
  std::vector<Pending> deferred_;
  std::unordered_map<std::string, Object*> ids_;
};

class SaveContext {
 public:
  // Gives the id an object is written under; objects outside the saved set are written as none.
  std::function<std::optional<json>(const Object*)> refOf;
};

class CloneContext {
 public:
  std::unordered_map<const Object*, Object*> map;
  Object* Map(Object* o) const {
    if (!o) return nullptr;
    auto it = map.find(o);
    return it == map.end() ? o : it->second;
  }
};

// ---- type info ------------------------------------------------------------------------------

struct FieldInfo {
  std::string name;
  std::string typeName;  // for tools and errors
  std::function<void(void* self, const json&, LoadContext&)> read;
  std::function<json(const void* self, SaveContext&)> write;
  std::function<void(void* dst, const void* src, CloneContext&)> copy;
};

// A constant argument of an operation called by name.
struct Arg {
  std::variant<std::monostate, bool, int, float, std::string, Ref<Object>> value;
  bool IsNone() const { return value.index() == 0; }
  static Arg FromJson(const json& j, LoadContext* ctx);
};

struct MethodInfo {
  std::string name;
  int arity = 0;
  std::function<void(Object* self, const Arg& arg)> invoke;
};

struct TypeInfo {
  std::string name;
  const std::type_info* cppType = nullptr;  // the C++ type registered under this name
  const TypeInfo* base = nullptr;
  bool isObject = false;                     // derives from Object
  bool isComponent = false;                  // derives from Component
  bool isAsset = false;                      // derives from DataAsset
  std::function<Object*()> create;           // objects only; null for abstract types
  std::function<void*(Object*)> fromObject;  // adjusts an Object* to this type's address
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  // Which per-step, per-frame and physics report hooks the type overrides; others are never called
  // for it.
  enum : unsigned {
    kFixedUpdate = 1,
    kUpdate = 2,
    kLateUpdate = 4,
    kCollisionEnter = 8,
    kCollisionStay = 16,
    kCollisionExit = 32,
    kTriggerEnter = 64,
    kTriggerStay = 128,
    kTriggerExit = 256,
    kContactHooks = 504,
  };
  unsigned hooks = 0;
  // What the type is to the systems that sort components by kind every frame or step (the UI's
  // layout, the physics' change scan): set where the type registers (TypeBuilder::Role and
  // Interface), inherited by every type registered on it, so that they ask a bit instead of casting.
  enum : uint32_t {
    kRoleRectTransform = 1u << 0,
    kRoleCanvas = 1u << 1,
    kRoleCanvasGroup = 1u << 2,
    kRoleRectMask = 1u << 3,
    kRoleGridLayout = 1u << 4,
    kRoleGraphic = 1u << 5,
    kRoleSelectable = 1u << 6,
    kRolePointerHandler = 1u << 7,  // an interface beside the class's base
    kRoleRigidbody = 1u << 8,
    kRoleCollider = 1u << 9,
  };
  uint32_t roles = 0;
  struct Interface {
    uint32_t role;
    void* (*from)(Object*);  // the object's address as that interface
  };
  std::vector<Interface> interfaces;
  bool Has(uint32_t role) const { return (roles & role) != 0; }
  // `o` (of this type) as the interface registered under `role`, or nullptr.
  void* AsInterface(uint32_t role, Object* o) const {
    if (!(roles & role)) return nullptr;
    for (const Interface& i : interfaces)
      if (i.role == role) return i.from(o);
    return nullptr;
  }

  bool IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == &other) return true;
    return false;
  }
  const FieldInfo* FindField(std::string_view n) const;  // searches the bases too
  const MethodInfo* FindMethod(std::string_view n) const;
};

class Registry {
 public:
  static Registry& Get();
  TypeInfo& Add(const std::string& name);
  const TypeInfo* Find(std::string_view name) const;
  std::vector<const TypeInfo*> All() const;

 private:
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types_;
};

// Reads every serialised field found in `fields` into an object of type `t` (fields it does not know
// are errors). Walks bases first.
void ReadFields(Object* obj, const TypeInfo& t, const json& fields, LoadContext& ctx);
void ReadStructFields(void* self, const TypeInfo& t, const json& fields, LoadContext& ctx);
json WriteFields(const Object* obj, const TypeInfo& t, SaveContext& ctx);
json WriteStructFields(const void* self, const TypeInfo& t, SaveContext& ctx);
void CopyFields(Object* dst, const Object* src, const TypeInfo& t, CloneContext& ctx);

// Calls an operation by name on an object; false (and an error line) when it has none.
bool InvokeByName(Object* obj, std::string_view method, const Arg& arg = {});

// ---- value serialisation --------------------------------------------------------------------

template <class T, class Enable = void>
struct Serde;  // static void Read(T&, const json&, LoadContext&); static json Write(const T&, SaveContext&);
               // static void Copy(T& dst, const T& src, CloneContext&)

template <class T>
struct EnumNames;  // specialised by TY_ENUM

template <class T>
struct StructType;  // specialised by TY_STRUCT via a static member

template <class T>
concept HasStaticType = requires {
  { T::StaticType() } -> std::same_as<const TypeInfo&>;
};

namespace detail {
// A JSON number as T when T can hold it: integers only from whole numbers in range (a whole-valued real
// such as 3.0 too), reals from any number within T's range. False for anything else.
template <class T>
bool NumberAs(const json& j, T& out) {
  if (j.is_boolean()) return out = T(j.get<bool>()), true;
  if (!j.is_number()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // Files cannot hold NaN or infinity (their parser refuses them); an in-memory copy may, and keeps them.
    double d = j.get<double>();
    if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<T>::max())) return false;
    out = T(d);
    return true;
  } else {
    if (j.is_number_unsigned()) {
      auto u = j.get<uint64_t>();
      if (u > uint64_t(std::numeric_limits<T>::max())) return false;
      return out = T(u), true;
    }
    if (j.is_number_integer()) {
      auto i = j.get<int64_t>();
      if constexpr (std::is_signed_v<T>) {
        if (i < int64_t(std::numeric_limits<T>::min()) || i > int64_t(std::numeric_limits<T>::max())) return false;
      } else {
        if (i < 0 || uint64_t(i) > uint64_t(std::numeric_limits<T>::max())) return false;
      }
      return out = T(i), true;
    }
    double d = j.get<double>();
    if (!(d >= double(std::numeric_limits<T>::min()) && d <= double(std::numeric_limits<T>::max())) ||
        d != std::trunc(d))
      return false;
    return out = T(d), true;
  }
}
}  // namespace detail

template <class T>
struct Serde<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static void Read(T& v, const json& j, LoadContext& ctx) {
    if (detail::NumberAs(j, v)) return;
    if (j.is_number())
      ctx.Error(fmt::format("{} is out of range for {}", j.dump(),
                            std::is_floating_point_v<T> ? "a real number" : "a whole number"));
    else ctx.Error("expected a number");
  }
  static json Write(const T& v, SaveContext&) { return v; }
  static void Copy(T& d, const T& s, CloneContext&) { d = s; }
};

template <>
struct Serde<bool> {
  static void Read(bool& v, const json& j, LoadContext& ctx) {
    if (j.is_boolean()) v = j.get<bool>();
    else if (j.is_number()) v = j.get<double>() != 0;
    else ctx.Error("expected a boolean");
  }
  static json Write(const bool& v, SaveContext&) { return v; }
  static void Copy(bool& d, const bool& s, CloneContext&) { d = s; }
};

template <>
struct Serde<std::string> {
  static void Read(std::string& v, const json& j, LoadContext& ctx) {
    if (j.is_string()) v = j.get<std::string>();
    else ctx.Error("expected a string");
  }
  static json Write(const std::string& v, SaveContext&) { return v; }
  static void Copy(std::string& d, const std::string& s, CloneContext&) { d = s; }
};

namespace detail {
void ReadFloats(float* out, int n, const json& j, LoadContext& ctx);
}

template <>
struct Serde<Vec2> {
  static void Read(Vec2& v, const json& j, LoadContext& ctx) { detail::ReadFloats(&v.x, 2, j, ctx); }
  static json Write(const Vec2& v, SaveContext&) { return json::array({v.x, v.y}); }
  static void Copy(Vec2& d, const Vec2& s, CloneContext&) { d = s; }
};
template <>
struct Serde<Vec3> {
  static void Read(Vec3& v, const json& j, LoadContext& ctx) { detail::ReadFloats(&v.x, 3, j, ctx); }
  static json Write(const Vec3& v, SaveContext&) { return json::array({v.x, v.y, v.z}); }
  static void Copy(Vec3& d, const Vec3& s, CloneContext&) { d = s; }
};
template <>
struct Serde<Vec4> {
  static void Read(Vec4& v, const json& j, LoadContext& ctx) { detail::ReadFloats(&v.x, 4, j, ctx); }
  static json Write(const Vec4& v, SaveContext&) { return json::array({v.x, v.y, v.z, v.w}); }
  static void Copy(Vec4& d, const Vec4& s, CloneContext&) { d = s; }
};
// Rotations are written as Euler angles [x, y, z] (or a quaternion [x, y, z, w]).
template <>
struct Serde<Quat> {
  static void Read(Quat& q, const json& j, LoadContext& ctx);
  static json Write(const Quat& q, SaveContext&);
  static void Copy(Quat& d, const Quat& s, CloneContext&) { d = s; }
};
// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct Serde<Color> {
  static void Read(Color& c, const json& j, LoadContext& ctx);
  static json Write(const Color& c, SaveContext&) { return json::array({c.r, c.g, c.b, c.a}); }
  static void Copy(Color& d, const Color& s, CloneContext&) { d = s; }
};

template <class T>
struct Serde<T, std::enable_if_t<std::is_enum_v<T>>> {
  static void Read(T& v, const json& j, LoadContext& ctx) {
    if (j.is_number_integer()) {
      int n = 0;
      if (detail::NumberAs(j, n)) v = T(n);
      else ctx.Error(j.dump() + " is out of range");
      return;
    }
    if (j.is_string()) {
      auto s = j.get<std::string>();
      for (auto& [name, val] : EnumNames<T>::List())
        if (name == s) {
          v = val;
          return;
        }
      ctx.Error("unknown value \"" + s + "\"");
      return;
    }
    ctx.Error("expected an enumeration name");
  }
  static json Write(const T& v, SaveContext&) { return std::string(EnumName(v)); }
  static void Copy(T& d, const T& s, CloneContext&) { d = s; }
  static std::string_view EnumName(T v) {
    for (auto& [name, val] : EnumNames<T>::List())
      if (val == v) return name;
    return "";
  }
};

template <class T>
std::string_view EnumName(T v) {
  return Serde<T>::EnumName(v);
}
template <class T>
std::optional<T> EnumParse(std::string_view s) {
  for (auto& [name, val] : EnumNames<T>::List())
    if (name == s) return val;
  return std::nullopt;
}

template <class T>
struct Serde<std::vector<T>> {
  static void Read(std::vector<T>& v, const json& j, LoadContext& ctx) {
    if (!j.is_array()) {
      ctx.Error("expected a list");
      return;
    }
    v.clear();
    v.resize(j.size());  // sized once so deferred reference fix-ups keep valid addresses
    for (size_t i = 0; i < j.size(); ++i) Serde<T>::Read(v[i], j[i], ctx);
  }
  static json Write(const std::vector<T>& v, SaveContext& ctx) {
    json a = json::array();
    for (auto& e : v) a.push_back(Serde<T>::Write(e, ctx));
    return a;
  }
  static void Copy(std::vector<T>& d, const std::vector<T>& s, CloneContext& ctx) {
    d.clear();
    d.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) Serde<T>::Copy(d[i], s[i], ctx);
  }
};

template <class T>
struct Serde<Ref<T>> {
  static void Read(Ref<T>& r, const json& j, LoadContext& ctx) {
    r.Reset();
    if (j.is_null()) return;
    ctx.Defer([&r, j, &ctx] {
      Object* o = ctx.Resolve(j, T::StaticType());
      r = Ref<T>(o ? static_cast<T*>(o) : nullptr);
    });
  }
  static json Write(const Ref<T>& r, SaveContext& ctx) {
    if (!r || !ctx.refOf) return nullptr;
    auto id = ctx.refOf(r.Get());
    return id ? *id : json(nullptr);
  }
  static void Copy(Ref<T>& d, const Ref<T>& s, CloneContext& ctx) { d = Ref<T>(static_cast<T*>(ctx.Map(s.Get()))); }
};

// Plain data structs registered with TY_STRUCT.
template <class T>
struct Serde<T, std::enable_if_t<HasStaticType<T> && !std::is_base_of_v<Object, T>>> {
  static void Read(T& v, const json& j, LoadContext& ctx) {
    if (!j.is_object()) {
      ctx.Error("expected an object");
      return;
    }
    ReadStructFields(&v, T::StaticType(), j, ctx);
  }
  static json Write(const T& v, SaveContext& ctx) { return WriteStructFields(&v, T::StaticType(), ctx); }
  static void Copy(T& d, const T& s, CloneContext& ctx) {
    for (const TypeInfo* t = &T::StaticType(); t; t = t->base)
      for (auto& f : t->fields) f.copy(&d, &s, ctx);
  }
};

// Nested json kept as is (free-form content).
template <>
struct Serde<json> {
  static void Read(json& v, const json& j, LoadContext&) { v = j; }
  static json Write(const json& v, SaveContext&) { return v; }
  static void Copy(json& d, const json& s, CloneContext&) { d = s; }
};

// ---- builder --------------------------------------------------------------------------------

namespace detail {
template <class X>
inline constexpr bool kIsRef = false;
template <class U>
inline constexpr bool kIsRef<Ref<U>> = true;
}  // namespace detail

template <class A>
bool ArgTo(const Arg& a, A& out);

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class B>
  TypeBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>, "a registered base is a C++ base");
    const TypeInfo& b = B::StaticType();
    info_.base = &b;
    // The base's interfaces adjust through the base's address, which holds for this type too.
    for (const TypeInfo::Interface& i : b.interfaces)
      if (!(info_.roles & i.role)) info_.interfaces.push_back(i);
    info_.roles |= b.roles;
    return *this;
  }
  // A role of this type and of every type registered on it (TypeInfo::kRole...).
  TypeBuilder& Role(uint32_t role) {
    info_.roles |= role;
    return *this;
  }
  // An interface the class implements beside its base, looked up by `role`.
  template <class I>
  TypeBuilder& Interface(uint32_t role) {
    static_assert(std::is_base_of_v<I, T>, "the class implements the interface");
    info_.roles |= role;
    std::erase_if(info_.interfaces, [role](const TypeInfo::Interface& i) { return i.role == role; });
    info_.interfaces.push_back({role, [](Object* o) -> void* { return static_cast<I*>(static_cast<T*>(o)); }});
    return *this;
  }

  template <class M>
  TypeBuilder& Field(const char* name, M T::*member) {
    FieldInfo f;
    f.name = name;
    f.read = [member](void* self, const json& j, LoadContext& ctx) {
      Serde<M>::Read(static_cast<T*>(self)->*member, j, ctx);
    };
    f.write = [member](const void* self, SaveContext& ctx) {
      return Serde<M>::Write(static_cast<const T*>(self)->*member, ctx);
    };
    f.copy = [member](void* dst, const void* src, CloneContext& ctx) {
      Serde<M>::Copy(static_cast<T*>(dst)->*member, static_cast<const T*>(src)->*member, ctx);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field content writes in a form of its own (a layer mask as names): `Codec` has Serde's Read,
  // Write and Copy for the member's type.
  template <class Codec, class M>
  TypeBuilder& FieldWith(const char* name, M T::*member) {
    FieldInfo f;
    f.name = name;
    f.read = [member](void* self, const json& j, LoadContext& ctx) {
      Codec::Read(static_cast<T*>(self)->*member, j, ctx);
    };
    f.write = [member](const void* self, SaveContext& ctx) {
      return Codec::Write(static_cast<const T*>(self)->*member, ctx);
    };
    f.copy = [member](void* dst, const void* src, CloneContext& ctx) {
      Codec::Copy(static_cast<T*>(dst)->*member, static_cast<const T*>(src)->*member, ctx);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field read and written through the class's own getter and setter, so that the class notices
  // every change (the physics components mark themselves for the next step).
  template <class G, class S>
  TypeBuilder& Property(const char* name, G get, S set) {
    using M = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
    FieldInfo f;
    f.name = name;
    f.read = [get, set](void* self, const json& j, LoadContext& ctx) {
      T& o = *static_cast<T*>(self);
      if constexpr (detail::kIsRef<M>) {
        // A reference resolves once the whole file is built: into a value kept for that step.
        (void)get;
        auto v = std::make_shared<M>();
        Serde<M>::Read(*v, j, ctx);
        std::invoke(set, o, *v);
        ctx.Defer([&o, v, set] { std::invoke(set, o, *v); });
      } else {
        M v = std::invoke(get, o);
        Serde<M>::Read(v, j, ctx);
        std::invoke(set, o, std::move(v));
      }
    };
    f.write = [get](const void* self, SaveContext& ctx) {
      return Serde<M>::Write(std::invoke(get, *static_cast<const T*>(self)), ctx);
    };
    f.copy = [get, set](void* dst, const void* src, CloneContext& ctx) {
      T& d = *static_cast<T*>(dst);
      M v = std::invoke(get, d);
      Serde<M>::Copy(v, std::invoke(get, *static_cast<const T*>(src)), ctx);
      std::invoke(set, d, std::move(v));
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A whole number that content sets and the game allocates by (pooled copies, sound sources, particles):
  // a value outside [lo, hi] is an error naming the bounds, and the field keeps its value.
  TypeBuilder& CountField(const char* name, int T::*member, int lo, int hi) {
    Field(name, member);
    info_.fields.back().read = [member, lo, hi](void* self, const json& j, LoadContext& ctx) {
      int v = static_cast<T*>(self)->*member;
      Serde<int>::Read(v, j, ctx);
      if (v < lo || v > hi) ctx.Error(fmt::format("{} is outside {}..{}", v, lo, hi));
      else static_cast<T*>(self)->*member = v;
    };
    return *this;
  }

  // A field whose value from content must pass `check` (a path to a file the content folder holds):
  // a value that fails is an error with check's reason, and the field keeps its value.
  template <class M>
  TypeBuilder& CheckedField(const char* name, M T::*member, bool (*check)(const M& value, std::string* why)) {
    Field(name, member);
    info_.fields.back().read = [member, check](void* self, const json& j, LoadContext& ctx) {
      M v = static_cast<T*>(self)->*member;
      Serde<M>::Read(v, j, ctx);
      if (std::string why; !check(v, &why)) ctx.Error(why);
      else static_cast<T*>(self)->*member = std::move(v);
    };
    return *this;
  }

  template <class R>
  TypeBuilder& Method(const char* name, R (T::*fn)()) {
    MethodInfo m{name, 0, [fn](Object* self, const Arg&) { (static_cast<T*>(self)->*fn)(); }};
    info_.methods.push_back(std::move(m));
    return *this;
  }
  template <class R, class A>
  TypeBuilder& Method(const char* name, R (T::*fn)(A)) {
    using Plain = std::remove_cvref_t<A>;
    MethodInfo m{name, 1, [fn, n = std::string(name)](Object* self, const Arg& a) {
                   Plain v{};
                   if (!ArgTo<Plain>(a, v)) return;
                   (static_cast<T*>(self)->*fn)(v);
                 }};
    info_.methods.push_back(std::move(m));
    return *this;
  }

  TypeInfo& Info() { return info_; }

 private:
  TypeInfo& info_;
};

template <class A>
bool ArgTo(const Arg& a, A& out) {
  if constexpr (std::is_same_v<A, bool>) {
    if (auto* b = std::get_if<bool>(&a.value)) return out = *b, true;
    if (auto* i = std::get_if<int>(&a.value)) return out = *i != 0, true;
  } else if constexpr (std::is_enum_v<A>) {
    if (auto* i = std::get_if<int>(&a.value)) return out = A(*i), true;
    if (auto* s = std::get_if<std::string>(&a.value)) {
      if (auto e = EnumParse<A>(*s)) return out = *e, true;
    }
  } else if constexpr (std::is_integral_v<A>) {
    if (auto* i = std::get_if<int>(&a.value)) return out = A(*i), true;
    if (auto* f = std::get_if<float>(&a.value)) return out = A(*f), true;
  } else if constexpr (std::is_floating_point_v<A>) {
    if (auto* f = std::get_if<float>(&a.value)) return out = A(*f), true;
    if (auto* i = std::get_if<int>(&a.value)) return out = A(*i), true;
  } else if constexpr (std::is_same_v<A, std::string>) {
    if (auto* s = std::get_if<std::string>(&a.value)) return out = *s, true;
  } else if constexpr (std::is_pointer_v<A>) {
    using P = std::remove_pointer_t<A>;
    if (auto* r = std::get_if<Ref<Object>>(&a.value)) {
      Object* o = r->Get();
      out = o ? dynamic_cast<A>(o) : nullptr;
      return true;
    }
    if (a.IsNone()) return out = nullptr, true;
    (void)sizeof(P);
  }
  return false;
}

namespace detail {
template <class M>
struct MemberClass;
template <class C, class R, class... A>
struct MemberClass<R (C::*)(A...)> {
  using type = C;
};
template <class T>
void FillHooks(TypeInfo& t) {
  if constexpr (requires { typename T::HookRoot; }) {
    using Root = typename T::HookRoot;
    if (!std::is_same_v<typename MemberClass<decltype(&T::FixedUpdate)>::type, Root>) t.hooks |= TypeInfo::kFixedUpdate;
    if (!std::is_same_v<typename MemberClass<decltype(&T::Update)>::type, Root>) t.hooks |= TypeInfo::kUpdate;
    if (!std::is_same_v<typename MemberClass<decltype(&T::LateUpdate)>::type, Root>) t.hooks |= TypeInfo::kLateUpdate;
    auto overrides = [&](auto member, unsigned bit) {
      if (!std::is_same_v<typename MemberClass<decltype(member)>::type, Root>) t.hooks |= bit;
    };
    overrides(&T::OnCollisionEnter, TypeInfo::kCollisionEnter);
    overrides(&T::OnCollisionStay, TypeInfo::kCollisionStay);
    overrides(&T::OnCollisionExit, TypeInfo::kCollisionExit);
    overrides(&T::OnTriggerEnter, TypeInfo::kTriggerEnter);
    overrides(&T::OnTriggerStay, TypeInfo::kTriggerStay);
    overrides(&T::OnTriggerExit, TypeInfo::kTriggerExit);
  }
}
[[noreturn]] void DuplicateTypeName(const char* name);
template <class T>
TypeInfo& MakeTypeInfo(const char* name) {
  TypeInfo& t = Registry::Get().Add(name);
  // Content names types by these names: two C++ types under one name would quietly build the
  // wrong one. A programming fault, caught at start-up.
  if (t.cppType && *t.cppType != typeid(T)) DuplicateTypeName(name);
  t.cppType = &typeid(T);
  if constexpr (std::is_base_of_v<Object, T>) {
    t.isObject = true;
    if constexpr (!std::is_same_v<T, Object>) t.base = &Object::StaticType();
    t.fromObject = [](Object* o) -> void* { return static_cast<T*>(o); };
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
      t.create = []() -> Object* { return new T(); };
    FillHooks<T>(t);
  }
  return t;
}
void FinishTypeInfo(TypeInfo& t);
}  // namespace detail

}  // namespace ty

#define TY_OBJECT(T)                                                   \
 public:                                                               \
  static const ::ty::TypeInfo& StaticType();                           \
  const ::ty::TypeInfo& Type() const override { return StaticType(); } \
                                                                       \
 private:

#define TY_STRUCT(T) \
 public:             \
  static const ::ty::TypeInfo& StaticType();

#define TY_REGISTER(T)                                                              \
  static void TyRegisterBody_##T(::ty::TypeBuilder<T>& t);                          \
  const ::ty::TypeInfo& T::StaticType() {                                           \
    static ::ty::TypeInfo* info = [] {                                              \
      ::ty::TypeInfo& i = ::ty::detail::MakeTypeInfo<T>(#T);                        \
      ::ty::TypeBuilder<T> b(i);                                                    \
      TyRegisterBody_##T(b);                                                        \
      ::ty::detail::FinishTypeInfo(i);                                              \
      return &i;                                                                    \
    }();                                                                            \
    return *info;                                                                   \
  }                                                                                 \
  [[maybe_unused]] static const ::ty::TypeInfo& TyRegistered_##T = T::StaticType(); \
  static void TyRegisterBody_##T([[maybe_unused]] ::ty::TypeBuilder<T>& t)

#define TY_ENUM(E, ...)                                                 \
  template <>                                                           \
  struct ty::EnumNames<E> {                                             \
    static const std::vector<std::pair<std::string_view, E>>& List() {  \
      static const std::vector<std::pair<std::string_view, E>> l = [] { \
        std::vector<std::pair<std::string_view, E>> out;                \
        ::ty::detail::SplitEnumNames<E>(#__VA_ARGS__, out);             \
        return out;                                                     \
      }();                                                              \
      return l;                                                         \
    }                                                                   \
  };

namespace ty::detail {
// Names in declaration order map to consecutive values from the enum's first value 0, unless
// written "Name=3".
template <class E>
void SplitEnumNames(std::string_view all, std::vector<std::pair<std::string_view, E>>& out) {
  int next = 0;
  while (!all.empty()) {
    size_t comma = all.find(',');
    std::string_view item = all.substr(0, comma);
    all = comma == std::string_view::npos ? std::string_view{} : all.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\n')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\n')) item.remove_suffix(1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq != std::string_view::npos) {
      std::string_view num = item.substr(eq + 1);
      while (!num.empty() && num.front() == ' ') num.remove_prefix(1);
      next = std::stoi(std::string(num));
      item = item.substr(0, eq);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    }
    out.emplace_back(item, E(next++));
  }
}
}  // namespace ty::detail
