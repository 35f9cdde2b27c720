#pragma once
// A creation on disk: the placed props (template name, position, rotation) as a small JSON document
// with a format tag and a version,
//
//   {"format": "tumbleyard-creation", "version": 1,
//    "props": [{"template": "Trampoline", "position": [x, y, z], "rotation": [x, y, z]}, ...]}
//
// written atomically (a temporary file beside it, flushed to the disk, then renamed over it), so a
// game killed while saving leaves the old file or the new one, never half of one.
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace ty {

struct CreationProp {
  std::string templateName;
  Vec3 position{0};
  Vec3 rotation{0};  // Euler angles, degrees
};

struct Creation {
  static constexpr const char* kFormat = "tumbleyard-creation";
  static constexpr int kVersion = 1;
  static constexpr size_t kMaxProps = 2000;
  static constexpr size_t kMaxBytes = 1 << 20;
  std::vector<CreationProp> props;
};

std::string CreationToJson(const Creation& c);
// False with the reason for anything but a whole creation of this format and version: broken JSON,
// another format, a newer version, a prop without a name or with a position that is not three finite
// numbers. Template names are only compared with the props the game knows, never used as paths.
bool ParseCreation(const std::string& text, Creation& out, std::string* why);

enum class CreationRead { Ok, Missing, Unreadable };
CreationRead ReadCreationFile(const std::string& path, Creation& out, std::string* why);

// Replaces `path` with `text` atomically; false with the reason when anything fails, leaving the
// file that was there as it was.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* why);

}  // namespace ty
