// Reading content JSON: a size cap, a nesting limit checked before anything is built, and every fault
// (bad syntax, a number beyond range, invalid UTF-8) as one error naming the file, line and column.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
