// Reading content JSON: a size cap, a nesting limit checked before anything is built, and every fault
// (bad syntax, a number beyond range, invalid UTF-8) as one error naming the file, line and column.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/scene/content.h"

namespace ty {

namespace {

struct Place {
  size_t line = 1, column = 1;
};

Place PlaceOf(std::string_view text, size_t byte) {
  Place p;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 1;
    } else {
      ++p.column;
    }
  }
  return p;
}

// The first byte where lists and objects nest deeper than `limit`, outside strings; npos when none does.
size_t TooDeepAt(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

// Builds the document like nlohmann's own parser, but keeps the place of a fault, which its exceptions
// for numbers beyond range do not carry.
class DomBuilder : public nlohmann::json_sax<json> {
 public:
  explicit DomBuilder(json& root) : root_(root) {}
  std::string error;
  size_t errorAt = 0;

  bool null() override { return Put(nullptr); }
  bool boolean(bool v) override { return Put(v); }
  bool number_integer(number_integer_t v) override { return Put(v); }
  bool number_unsigned(number_unsigned_t v) override { return Put(v); }
  bool number_float(number_float_t v, const string_t&) override { return Put(v); }
  bool string(string_t& v) override { return Put(std::move(v)); }
  bool binary(binary_t& v) override { return Put(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(json::object()); }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    errorAt = position;
    error = e.what();
    // "[json.exception.parse_error.101] parse error at line 3, column 9: ..." -> the part after the tag
    if (size_t tag = error.find("] "); tag != std::string::npos) error = error.substr(tag + 2);
    return false;
  }

 private:
  json* Insert(json v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    json& top = *stack_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    json& slot = top[key_];
    slot = std::move(v);
    return &slot;
  }
  template <class V>
  bool Put(V&& v) {
    Insert(json(std::forward<V>(v)));
    return true;
  }
  bool Open(json v) {
    stack_.push_back(Insert(std::move(v)));
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }
  json& root_;
  std::vector<json*> stack_;
  std::string key_;
};

// The common case quickly: well-formed JSON whose strings are plain ASCII (with the one-letter
// escapes), its numbers read by from_chars, into the same document nlohmann's parser builds
// (integers signed when negative, else unsigned; the rest doubles, correctly rounded alike).
// Anything else (a fault of any kind, other characters, a \u escape) it leaves to that parser,
// which then says what is wrong, in its own words.
class FastParser {
 public:
  explicit FastParser(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
  bool Parse(json& out) {
    Space();
    if (!Value(out)) return false;
    Space();
    return p_ == end_;
  }

 private:
  void Space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool Literal(const char* word, size_t n) {
    if (size_t(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }
  bool String(std::string& out) {
    ++p_;  // the opening quote
    const char* start = p_;
    while (p_ < end_ && *p_ != '"' && *p_ != '\\' && uint8_t(*p_) >= 0x20 && uint8_t(*p_) < 0x80) ++p_;
    out.assign(start, size_t(p_ - start));
    while (p_ < end_) {
      char c = *p_++;
      if (c == '"') return true;
      if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x80) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;  // \u and faults
      }
    }
    return false;
  }
  bool Number(json& out) {
    const char* start = p_;
    bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    if (*p_ == '0' && p_ + 1 < end_ && p_[1] >= '0' && p_[1] <= '9') return false;  // no leading zeros
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    bool real = false;
    if (p_ < end_ && *p_ == '.') {
      real = true;
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      real = true;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (!real) {
      if (negative) {
        int64_t v = 0;
        if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) return out = v, true;
      } else {
        uint64_t v = 0;
        if (auto r = std::from_chars(start, p_, v); r.ec == std::errc() && r.ptr == p_) return out = v, true;
      }
      // Too long for an integer: a double, as nlohmann reads it.
    }
    double d = 0;
    if (Exact(start, p_, d)) return out = d, true;
    if (!ReadDouble(start, p_, d) || !std::isfinite(d)) return false;  // beyond range: its error
    out = d;
    return true;
  }
  // The whole of [p, end) as a double. The browser build's standard library (libc++ before 17) has
  // from_chars for integers only: strtod there, on a copy that ends where the number does (the
  // game keeps the C locale, so its decimal point is '.').
  static bool ReadDouble(const char* p, const char* end, double& out) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
    std::string text(p, end);
    char* stop = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &stop);
    return stop == text.c_str() + text.size() && errno != ERANGE;
#else
    auto r = std::from_chars(p, end, out);
    return r.ec == std::errc() && r.ptr == end;
#endif
  }
  // Most content numbers ("12.5", "-0.25", "1e3") have few digits: their digits as a whole number
  // times an exact power of ten is the correctly rounded value (both exact, one rounding), as
  // from_chars would give it.
  static bool Exact(const char* p, const char* end, double& out) {
    static constexpr double kTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = *p == '-';
    if (negative) ++p;
    uint64_t digits = 0;
    int count = 0, scale = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p, ++count) digits = digits * 10 + uint64_t(*p - '0');
    if (p < end && *p == '.')
      for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++count, --scale) digits = digits * 10 + uint64_t(*p - '0');
    if (count > 15) return false;  // beyond what a double holds exactly
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      bool down = p < end && *p == '-';
      if (p < end && (*p == '-' || *p == '+')) ++p;
      int e = 0;
      for (; p < end && *p >= '0' && *p <= '9'; ++p)
        if ((e = e * 10 + (*p - '0')) > 1000) return false;
      scale += down ? -e : e;
    }
    if (p != end || scale < -22 || scale > 22) return false;
    double v = double(digits);
    v = scale < 0 ? v / kTen[-scale] : v * kTen[scale];
    out = negative ? -v : v;
    return true;
  }
  bool Value(json& out) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': {
        ++p_;
        out = json::object();
        Space();
        if (p_ < end_ && *p_ == '}') return ++p_, true;
        for (;;) {
          Space();
          if (p_ == end_ || *p_ != '"' || !String(key_)) return false;
          Space();
          if (p_ == end_ || *p_++ != ':') return false;
          Space();
          std::string key = std::move(key_);
          if (!Value(out[key])) return false;
          Space();
          if (p_ == end_) return false;
          char c = *p_++;
          if (c == '}') return true;
          if (c != ',') return false;
        }
      }
      case '[': {
        ++p_;
        out = json::array();
        Space();
        if (p_ < end_ && *p_ == ']') return ++p_, true;
        for (;;) {
          Space();
          out.push_back(nullptr);
          if (!Value(out.back())) return false;
          Space();
          if (p_ == end_) return false;
          char c = *p_++;
          if (c == ']') return true;
          if (c != ',') return false;
        }
      }
      case '"': {
        std::string v;
        if (!String(v)) return false;
        out = std::move(v);
        return true;
      }
      case 't': return Literal("true", 4) && (out = true, true);
      case 'f': return Literal("false", 5) && (out = false, true);
      case 'n': return Literal("null", 4) && (out = nullptr, true);
      default: return Number(out);
    }
  }
  const char* p_;
  const char* end_;
  std::string key_;
};

}  // namespace

bool ParseJsonText(std::string_view text, const std::string& name, json& out, std::string* error) {
  auto fail = [&](size_t at, const std::string& what) {
    Place p = PlaceOf(text, at);
    if (error) *error = fmt::format("{}: line {}, column {}: {}", name, p.line, p.column, what);
    out = json();
    return false;
  };
  if (size_t at = TooDeepAt(text, kMaxJsonDepth); at != std::string_view::npos)
    return fail(at, fmt::format("nested deeper than {} levels; the file is skipped", kMaxJsonDepth));
  try {
    if (FastParser(text).Parse(out)) return true;
  } catch (const std::exception&) {  // out of memory: the parser below says so
  }
  out = json();
  DomBuilder dom(out);
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &dom);
  } catch (const std::exception& e) {  // out of memory and the like: still no crash
    return fail(text.size(), std::string("cannot be read: ") + e.what());
  }
  if (!ok) {
    std::string what = dom.error.empty() ? "not valid JSON" : "not valid JSON: " + dom.error;
    // The syntax errors name their place themselves; the rest (numbers beyond range) get it here.
    if (what.find(" at line ") != std::string::npos) {
      if (error) *error = name + ": " + what;
      out = json();
      return false;
    }
    return fail(dom.errorAt, what);
  }
  return true;
}

bool ReadCappedFile(const std::string& path, std::string& text, std::string* why) {
  auto fail = [&](const std::string& what) {
    if (why) *why = what;
    return false;
  };
  // Not blocking: a pipe or a device at the path is refused below instead of waited on.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return fail(errno == ENOENT ? "cannot be opened" : fmt::format("cannot be opened: {}", std::strerror(errno)));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("is not a regular file");
  if (st.st_size > kMaxContentFileBytes)
    return fail(fmt::format("is {} bytes, more than the {} a content file may have", st.st_size, kMaxContentFileBytes));
  text.assign(size_t(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  text.resize(got);
  return true;
}

bool ReadJsonFile(const std::string& path, json& out, std::string* error) {
  std::string text, why;
  if (!ReadCappedFile(path, text, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return ParseJsonText(text, path, out, error);
}

}  // namespace ty
