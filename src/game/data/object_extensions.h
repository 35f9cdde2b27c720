#pragma once
// In-memory deep copies through the reflection serialiser.
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/core/reflect.h"

namespace ty {

// The value could not be written, or could not be read back as the asked type.
class DeepCloneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ObjectExtensions {
 public:
  // Writes `obj` with the serialiser into memory and reads a new value of type R (T unless asked) back
  // from it: nested lists and structs are copied, nothing is shared. The whole value must be
  // serialisable: a reference to a live scene object or asset cannot be, and neither can a field R does
  // not have. Such failures throw DeepCloneError; `obj` is never changed.
  template <class R = void, class T>
  static std::conditional_t<std::is_void_v<R>, T, R> DeepClone(const T& obj) {
    using Out = std::conditional_t<std::is_void_v<R>, T, R>;
    static_assert(!std::is_base_of_v<Object, T> && !std::is_base_of_v<Object, Out>,
                  "scene objects and assets are not values: clone objects with Instantiate");
    SaveContext save;
    std::string unserialisable;
    save.refOf = [&unserialisable](const Object* o) -> std::optional<json> {
      if (unserialisable.empty()) unserialisable = Describe(o);
      return std::nullopt;
    };
    LoadContext load;
    load.file = "deep copy";
    Out out{};
    try {
      json stream = Serde<T>::Write(obj, save);
      if (!unserialisable.empty()) throw DeepCloneError("cannot deep-copy a reference to " + unserialisable);
      Serde<Out>::Read(out, stream, load);
      load.RunDeferred();
    } catch (const json::exception& e) {
      throw DeepCloneError(std::string("deep copy failed: ") + e.what());
    }
    if (!load.errors.empty()) throw DeepCloneError(load.errors.front());
    return out;
  }

 private:
  static std::string Describe(const Object* o);
};

}  // namespace ty
