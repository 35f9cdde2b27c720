#pragma once
// Base of everything the level content can name: scene objects, components, data assets.
// Ref<T> is the one handle type for references that must read as none once the target is destroyed.
#include <memory>
#include <string>

namespace ty {

struct TypeInfo;

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  static const TypeInfo& StaticType();
  virtual const TypeInfo& Type() const = 0;
  const std::string& Name() const { return name_; }
  virtual void SetName(std::string n) { name_ = std::move(n); }

  // Alive until destroyed; a destroyed object's references read as none.
  bool Alive() const { return life_->ptr != nullptr; }

  struct Life {
    Object* ptr;
  };
  const std::shared_ptr<Life>& LifeBlock() const { return life_; }

 protected:
  void MarkDead() { life_->ptr = nullptr; }
  std::string name_;

 private:
  std::shared_ptr<Life> life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) {
    if (p) life_ = static_cast<const Object*>(p)->LifeBlock();
  }
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& o) : life_(o.RawLife()) {}

  T* Get() const { return life_ && life_->ptr ? static_cast<T*>(life_->ptr) : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  void Reset() { life_.reset(); }
  const std::shared_ptr<Object::Life>& RawLife() const { return life_; }
  static Ref FromLife(std::shared_ptr<Object::Life> l) {
    Ref r;
    r.life_ = std::move(l);
    return r;
  }

 private:
  std::shared_ptr<Object::Life> life_;
};

// Checked downcast through the reflection registry (no RTTI needed).
template <class T>
T* Cast(Object* o);
template <class T>
const T* Cast(const Object* o);

}  // namespace ty
