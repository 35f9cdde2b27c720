// gencharacter: writes the character content: animation clips (content/animations/), the animator
// controllers (content/assets/humanoid_animator.json, content/assets/mounts/), the player character's
// template (content/templates/player.json), the mounts with their showcase models
// (content/templates/mounts/) and the character skins (content/templates/skins/).
//
//   gencharacter [content-dir]      (default: the source tree's content/)
//
// The output depends only on this code, so the committed files change only when it does.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "clips.h"
#include "mounts.h"
#include "skins.h"
#include "templates.h"

#ifndef TY_CONTENT_DIR
#define TY_CONTENT_DIR "content"
#endif

namespace {

bool Write(const std::filesystem::path& root, const std::string& rel, const ty::json& doc, bool compactKeys) {
  std::filesystem::path p = root / rel;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p);
  if (!out) {
    std::fprintf(stderr, "gencharacter: cannot write %s\n", p.string().c_str());
    return false;
  }
  if (!compactKeys) {
    out << doc.dump(1) << "\n";
    return bool(out);
  }
  // Clips: one curve per line, keys on it, so the files stay readable and small.
  const ty::json& f = doc["fields"];
  out << "{\"type\": \"AnimationClip\", \"fields\": {\"length\": " << f["length"].dump()
      << ", \"loop\": " << f["loop"].dump() << ", \"curves\": [\n";
  const ty::json& curves = f["curves"];
  for (size_t i = 0; i < curves.size(); ++i) out << "  " << curves[i].dump() << (i + 1 < curves.size() ? ",\n" : "\n");
  out << "]}}\n";
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root = argc > 1 ? argv[1] : TY_CONTENT_DIR;
  bool ok = true;
  for (const auto& c : gen::Clips()) ok = Write(root, c.path, c.doc, true) && ok;
  for (const auto& t : gen::Templates()) ok = Write(root, t.path, t.doc, false) && ok;
  for (const auto& t : gen::MountFiles()) ok = Write(root, t.path, t.doc, false) && ok;
  for (const auto& t : gen::SkinFiles()) ok = Write(root, t.path, t.doc, false) && ok;
  if (ok) std::printf("gencharacter: wrote the character content under %s\n", root.string().c_str());
  return ok ? 0 : 1;
}
