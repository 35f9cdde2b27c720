// Rewrites content JSON files in the house layout: two-space indents, anything that fits in a line of
// 110 characters on one line, lists of numbers (vectors, colours) always on one line, a flat list item
// (a placed rock: template, position, rotation, scale) on one line up to 200 characters, keys in their
// written order, and every fractional number in the shortest form that loads as the same float.
//
//   formatcontent FILE...           rewrite the files in place
//   formatcontent --check FILE...   list the files that are not in the house layout (exit code 1)
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

constexpr size_t kWidth = 110;
constexpr size_t kFlatItemWidth = 200;

// Content numbers load as float; the shortest text that gives the same float back is the one to keep.
std::string Fraction(double d) {
  float f = float(d);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  std::string s(buf, res.ptr);
  for (int digits = 6; float(std::strtod(s.c_str(), nullptr)) != f && digits <= 12; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, double(f));
    s = buf;
  }
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // stays a fraction, as written
  return s;
}

std::string Scalar(const Json& v) {
  if (v.is_number_float()) return Fraction(v.get<double>());
  return v.dump();
}

bool IsNumberList(const Json& v) {
  if (!v.is_array() || v.empty()) return false;
  for (auto& e : v)
    if (!e.is_number()) return false;
  return true;
}

// Only numbers, strings, booleans and lists of numbers inside.
bool IsFlat(const Json& v) {
  if (!v.is_object()) return false;
  for (auto& [k, e] : v.items())
    if (e.is_structured() && !IsNumberList(e)) return false;
  return true;
}

std::string OneLine(const Json& v) {
  if (v.is_object()) {
    if (v.empty()) return "{}";
    std::string s = "{";
    bool first = true;
    for (auto& [k, e] : v.items()) {
      s += first ? "" : ", ";
      first = false;
      s += Json(k).dump() + ": " + OneLine(e);
    }
    return s + "}";
  }
  if (v.is_array()) {
    if (v.empty()) return "[]";
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + OneLine(v[i]);
    return s + "]";
  }
  return Scalar(v);
}

// `column` is where the value starts, `tail` the characters that follow it on its line (a comma).
void Emit(const Json& v, size_t indent, size_t column, size_t tail, bool listItem, std::string& out) {
  std::string line = OneLine(v);
  size_t width = listItem && IsFlat(v) ? kFlatItemWidth : kWidth;
  if (!v.is_structured() || IsNumberList(v) || column + line.size() + tail <= width || v.empty()) {
    out += line;
    return;
  }
  std::string pad(indent + 2, ' ');
  if (v.is_object()) {
    out += "{\n";
    size_t i = 0;
    for (auto& [k, e] : v.items()) {
      std::string key = Json(k).dump() + ": ";
      out += pad + key;
      bool last = ++i == v.size();
      Emit(e, indent + 2, pad.size() + key.size(), last ? 0 : 1, false, out);
      out += last ? "\n" : ",\n";
    }
    out += std::string(indent, ' ') + "}";
  } else {
    out += "[\n";
    for (size_t i = 0; i < v.size(); ++i) {
      out += pad;
      bool last = i + 1 == v.size();
      Emit(v[i], indent + 2, pad.size(), last ? 0 : 1, true, out);
      out += last ? "\n" : ",\n";
    }
    out += std::string(indent, ' ') + "]";
  }
}

}  // namespace

std::string FormatContent(const Json& doc) {
  std::string out;
  Emit(doc, 0, 0, 0, false, out);
  return out + "\n";
}

int main(int argc, char** argv) {
  bool check = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--check") check = true;
    else files.push_back(a);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: formatcontent [--check] FILE...\n");
    return 2;
  }
  int bad = 0;
  for (auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be opened\n", path.c_str());
      ++bad;
      continue;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
      std::fprintf(stderr, "%s: not valid JSON\n", path.c_str());
      ++bad;
      continue;
    }
    std::string formatted = FormatContent(doc);
    if (formatted == text) continue;
    if (check) {
      std::printf("%s: not in the content layout (run formatcontent on it)\n", path.c_str());
      ++bad;
      continue;
    }
    std::ofstream(path, std::ios::binary) << formatted;
  }
  return bad ? 1 : 0;
}
