#pragma once
// Key codes in level content: a name ("H", "Space", "Mouse0", "Alpha1") or the number (323).
#include "platform/core/input.h"
#include "platform/core/reflect.h"

namespace ty {

template <>
struct Serde<KeyCode> {
  static void Read(KeyCode& v, const json& j, LoadContext& ctx) {
    if (j.is_number_integer()) {
      int n = j.get<int>();
      if (n >= 0 && n < kMaxKeyCode) v = KeyCode(n);
      else ctx.Error("key code out of range");
      return;
    }
    if (j.is_string()) {
      if (auto k = ParseKeyCode(j.get<std::string>())) v = *k;
      else ctx.Error("unknown key \"" + j.get<std::string>() + "\"");
      return;
    }
    ctx.Error("expected a key name or number");
  }
  static json Write(const KeyCode& v, SaveContext&) { return KeyCodeName(v); }
  static void Copy(KeyCode& d, const KeyCode& s, CloneContext&) { d = s; }
};

}  // namespace ty
