/*
 * Turns layer names in content into indices, bit masks and index pairs, and back again. Names are
 * looked up in the kNamed table: Parse resolves one entry, ReadNames gathers a list into bits, and
 * the field readers build on these. Problems go to the load context as errors, and a field is
 * assigned only once its whole value has parsed, so one bad entry leaves the previous value in
 * place.
 */
#include "platform/physics/layers.h"

#include <fmt/format.h>

#include <bit>

#include "platform/core/reflect.h"

namespace ty {

namespace Layers {

int IndexOf(std::string_view name) {
  for (const Named& l : kNamed)
    if (l.name == name) return l.index;
  return -1;
}

std::string_view NameOf(int layer) {
  for (const Named& l : kNamed)
    if (l.index == layer) return l.name;
  return {};
}

std::string AllNames() {
  std::string out;
  for (const Named& l : kNamed) out += (out.empty() ? "" : ", ") + std::string(l.name);
  return out;
}

int Parse(const json& j, std::string* why) {
  if (j.is_string()) {
    int i = IndexOf(j.get<std::string>());
    if (i < 0 && why) *why = fmt::format("{} names no layer (the layers are {})", j.dump(), AllNames());
    return i;
  }
  if (why) {
    if (j.is_number()) *why = fmt::format("{} is a number: layers are named ({})", j.dump(), AllNames());
    else *why = fmt::format("a layer is one of the names {}, not {}", AllNames(), j.type_name());
  }
  return -1;
}

json Write(int layer) {
  std::string_view n = NameOf(layer);
  return n.empty() ? json(layer) : json(std::string(n));
}

}  // namespace Layers

namespace {
constexpr const char* kAllBut = "allBut";

// The layers a list of names gives, as mask bits; false (with errors) if any entry names none.
bool ReadNames(const json& list, int& bits, LoadContext& ctx) {
  if (!list.is_array()) {
    ctx.Error(fmt::format("expected a list of layer names, not {}", list.type_name()));
    return false;
  }
  bits = 0;
  bool ok = true;
  // Goes on after a bad entry so that each one gets its own error. bits then holds just the good
  // ones, so callers use it only on true.
  for (const json& e : list) {
    std::string why;
    int i = Layers::Parse(e, &why);
    if (i < 0) {
      ctx.Error(why);
      ok = false;
    } else {
      bits |= Layers::Bit(i);
    }
  }
  return ok;
}

json WriteNames(unsigned bits) {
  json out = json::array();
  for (int i = 0; i < Layers::kCount; ++i)
    if (bits >> i & 1u) out.push_back(Layers::Write(i));
  return out;
}
}  // namespace

void LayerMaskField::Read(int& mask, const json& j, LoadContext& ctx) {
  int bits = 0;
  if (j.is_array()) {
    if (ReadNames(j, bits, ctx)) mask = bits;
    return;
  }
  if (j.is_object() && j.size() == 1 && j.contains(kAllBut)) {
    // The complement also covers layers the table does not name: {"allBut": ["Player"]} gives bits
    // 0x100, and the mask is every layer but 8.
    if (ReadNames(j[kAllBut], bits, ctx)) mask = ~bits;
    return;
  }
  const std::string form = "a list of layer names, or {\"allBut\": [names]}";
  if (j.is_number()) ctx.Error(fmt::format("{} is a number: a layer mask is {}", j.dump(), form));
  else ctx.Error(fmt::format("a layer mask is {}", form));
}

json LayerMaskField::Write(const int& mask, SaveContext&) {
  // std::popcount takes only unsigned types. A mask of ~0 has 32 bits set, more than 16, so it
  // becomes {"allBut": []}, which reads back as ~0; exactly 16 bits still give a plain list.
  const unsigned bits = unsigned(mask);
  // The shorter form: most masks leave a few layers out.
  if (std::popcount(bits) > Layers::kCount / 2) return json{{kAllBut, WriteNames(~bits)}};
  return WriteNames(bits);
}

void LayerPairsField::Read(std::vector<std::vector<int>>& pairs, const json& j, LoadContext& ctx) {
  if (!j.is_array()) {
    ctx.Error("expected a list of layer pairs [[\"A\", \"B\"], ...]");
    return;
  }
  std::vector<std::vector<int>> out;
  bool ok = true;
  for (const json& p : j) {
    if (!p.is_array() || p.size() != 2) {
      ctx.Error(fmt::format("a layer pair is [\"A\", \"B\"], not {}", p.dump()));
      ok = false;
      continue;
    }
    std::string why;
    // b is not parsed once a has failed, so `why` keeps the reason for the first bad name and a
    // pair reports one error.
    int a = Layers::Parse(p[0], &why), b = a < 0 ? -1 : Layers::Parse(p[1], &why);
    if (a < 0 || b < 0) {
      ctx.Error(why);
      ok = false;
      continue;
    }
    out.push_back({a, b});
  }
  // An empty list is valid and clears the pairs.
  if (ok) pairs = std::move(out);
}

json LayerPairsField::Write(const std::vector<std::vector<int>>& pairs, SaveContext&) {
  json out = json::array();
  for (auto& p : pairs) {
    json e = json::array();
    for (int l : p) e.push_back(Layers::Write(l));
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace ty
