/*
 * Turns a creation into JSON text and back, and reads and replaces its file. Reading goes from
 * checks on the file to ParseCreation, which accepts the whole document or refuses it with a
 * reason. Writing goes through a temporary file that takes the target's name only once its content
 * has been flushed. The functions share no state, and failures come back as a result with an
 * optional text instead of an exception.
 */
#include "game/build/creation_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/store/durable.h"

namespace ty {

namespace {
using json = nlohmann::json;

constexpr float kFarthest = 1e5f;  // no prop stands this far out; a bigger number is a broken file

// On failure out may already hold the earlier components, so callers must discard it, as
// ParseCreation does with its local prop.
bool ReadVector(const json& j, Vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (int i = 0; i < 3; ++i) {
    if (!j[size_t(i)].is_number()) return false;
    double v = j[size_t(i)].get<double>();
    // Checked as a double, before the narrowing to float.
    if (!std::isfinite(v) || std::abs(v) > kFarthest) return false;
    out[i] = float(v);
  }
  return true;
}

// Returns false so that a caller can report and leave in one statement; why may be null when no
// reason is wanted.
bool Fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

// Reads errno, so it must be called before anything else that could change it.
std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
}  // namespace

// One prop a line, so that a creation reads (and diffs) well.
std::string CreationToJson(const Creation& c) {
  using ordered = nlohmann::ordered_json;
  std::string out = std::string("{\n \"format\": \"") + Creation::kFormat +
                    "\",\n \"version\": " + std::to_string(Creation::kVersion) + ",\n \"props\": [";
  for (size_t i = 0; i < c.props.size(); ++i) {
    const CreationProp& p = c.props[i];
    // The ordered type keeps the template name first; the plain json type would sort the keys and
    // put position ahead of it. dump() also escapes quotes and backslashes in a name.
    ordered prop = {{"template", p.templateName},
                    {"position", {p.position.x, p.position.y, p.position.z}},
                    {"rotation", {p.rotation.x, p.rotation.y, p.rotation.z}}};
    out += (i ? ",\n  " : "\n  ") + prop.dump();
  }
  out += c.props.empty() ? "]\n}\n" : "\n ]\n}\n";
  return out;
}

bool ParseCreation(const std::string& text, Creation& out, std::string* why) {
  // The false turns exceptions off: broken text gives a discarded value, tested next.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return Fail(why, "not JSON");
  if (!doc.is_object() || doc.value("format", json()) != Creation::kFormat)
    return Fail(why, std::string("not a creation (no \"format\": \"") + Creation::kFormat + "\")");
  const json& version = doc.value("version", json());
  // A missing version reads as null and fails here, as does 1.0, which JSON holds as a float.
  if (!version.is_number_integer()) return Fail(why, "no version number");
  // Compared as the number it is: 4294967297 is no version 1 cut short.
  if (version != json(Creation::kVersion))
    return Fail(why, "version " + version.dump() + " (this game reads version " + std::to_string(Creation::kVersion) +
                         ")");
  auto props = doc.find("props");
  if (props == doc.end() || !props->is_array()) return Fail(why, "no list \"props\"");
  if (props->size() > Creation::kMaxProps)
    return Fail(why, std::to_string(props->size()) + " props (at most " + std::to_string(Creation::kMaxProps) + ")");
  // Filled on the side, so that a bad prop late in the list leaves out untouched.
  Creation c;
  for (size_t i = 0; i < props->size(); ++i) {
    const json& p = (*props)[i];
    CreationProp prop;
    std::string at = "props[" + std::to_string(i) + "]";
    if (!p.is_object() || !p.contains("template") || !p["template"].is_string() ||
        p["template"].get<std::string>().empty())
      return Fail(why, at + ": no template name");
    prop.templateName = p["template"].get<std::string>();
    if (!p.contains("position") || !ReadVector(p["position"], prop.position))
      return Fail(why, at + ": the position is not three numbers");
    // The rotation may be left out and is then zero, but one that is present and malformed refuses
    // the file.
    if (p.contains("rotation") && !ReadVector(p["rotation"], prop.rotation))
      return Fail(why, at + ": the rotation is not three numbers");
    c.props.push_back(std::move(prop));
  }
  out = std::move(c);
  return true;
}

CreationRead ReadCreationFile(const std::string& path, Creation& out, std::string* why) {
  std::error_code ec;
  // Missing carries no reason text: the result alone tells it from a file that is there but cannot
  // be used.
  if (!std::filesystem::exists(path, ec)) return CreationRead::Missing;
  if (!std::filesystem::is_regular_file(path, ec)) {
    Fail(why, "not a file");
    return CreationRead::Unreadable;
  }
  auto size = std::filesystem::file_size(path, ec);
  // The size is checked before any of the file is read into memory. Exactly 1048576 bytes still
  // passes.
  if (ec || size > Creation::kMaxBytes) {
    Fail(why, ec ? ec.message() : std::to_string(size) + " bytes is too big for a creation");
    return CreationRead::Unreadable;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Fail(why, Errno("cannot open it"));
    return CreationRead::Unreadable;
  }
  std::stringstream text;
  text << in.rdbuf();
  return ParseCreation(text.str(), out, why) ? CreationRead::Ok : CreationRead::Unreadable;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* why) {
  std::filesystem::path target(path);
  std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // Beside the target, because a rename cannot cross file systems.
  std::string temp = path + ".tmp";
  // Made anew, never opened through what stands at its name: a temporary file left by a killed save
  // is taken away first, and a link planted there is removed, not followed to the file it names.
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temp.c_str(), kCreate, 0644);
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0) fd = ::open(temp.c_str(), kCreate, 0644);
  if (fd < 0) return Fail(why, Errno(("cannot create " + temp).c_str()));
  auto abandon = [&](const std::string& what) {
    // The reason is built first, as close and unlink may overwrite errno.
    std::string reason = Errno(what.c_str());
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Fail(why, reason);
  };
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return abandon("cannot write " + temp);
    // A write may take only part of the text: if 600 of 1000 bytes went out, the next pass sends
    // the remaining 400 from there.
    p += n;
    left -= size_t(n);
  }
  // Must come before the rename, or a power cut could leave the new name on content that never
  // reached the disk.
  if (::fsync(fd) != 0) return abandon("cannot flush " + temp);
  int closed = ::close(fd);
  // Cleared before the result is looked at, so that abandon does not close the descriptor twice.
  fd = -1;
  if (closed != 0) return abandon("cannot close " + temp);
  if (::rename(temp.c_str(), path.c_str()) != 0) return abandon("cannot rename " + temp + " to " + path);
  // The rename itself reaches the disk with the folder's entry.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is not reported as a failure, since the new file is already in
  // place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  SavesChanged();
  return true;
}

}  // namespace ty
