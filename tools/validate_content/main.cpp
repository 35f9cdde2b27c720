// Loads every scene, template and data asset of the content folder and prints each fault with its
// file, object and field. Exit code 0 when the content is clean, 1 when it is not.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/scene/content.h"

using namespace ty;
namespace fs = std::filesystem;

static std::vector<std::string> JsonFilesUnder(const std::string& sub) {
  std::vector<std::string> out;
  fs::path dir = fs::path(ContentRoot()) / sub;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".json")
      out.push_back(fs::relative(e.path(), ContentRoot()).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

static void CollectIncludes(const json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    if (auto it = j.find("include"); it != j.end() && it->is_string()) out.insert(it->get<std::string>());
    for (auto& [k, v] : j.items()) CollectIncludes(v, out);
  } else if (j.is_array()) {
    for (auto& v : j) CollectIncludes(v, out);
  }
}

int main(int argc, char** argv) {
  if (argc > 1) SetContentRoot(argv[1]);
  Log::SetQuiet(true);
  Engine engine;  // scene components may reach the engine while they are built
  std::vector<std::string> errors;
  int files = 0;

  BuildList::Get().Load(&errors);
  for (int i = 0; i < BuildList::Get().Count(); ++i) {
    const std::string& p = BuildList::Get().PathOf(i);
    if (!fs::exists(ContentPath(p)))
      errors.push_back("build.json: scene " + std::to_string(i) + " \"" + p + "\" does not exist");
  }
  for (auto& p : JsonFilesUnder("assets")) {
    ++files;
    AssetDatabase::Get().LoadAsset(p, &errors);
  }
  for (auto& p : JsonFilesUnder("templates")) {
    ++files;
    AssetDatabase::Get().LoadTemplate(p, &errors);
  }
  // A piece is checked inside the scene that includes it (its references reach the scene's ids); one
  // that nothing includes would never be checked nor played.
  std::set<std::string> pieces, included;
  for (auto& p : JsonFilesUnder("scenes")) {
    ++files;
    json doc;
    if (ReadJsonFile(ContentPath(p), doc, nullptr)) CollectIncludes(doc, included);
    if (doc.is_object() && doc.contains("piece")) {
      pieces.insert(p);
      continue;
    }
    auto s = LoadSceneFile(p, -1, &errors);
  }
  for (auto& p : pieces)
    if (!included.count(p)) errors.push_back(p + ": a piece that no scene includes");
  std::sort(errors.begin(), errors.end());
  errors.erase(std::unique(errors.begin(), errors.end()), errors.end());
  for (auto& e : errors) std::printf("%s\n", e.c_str());
  std::printf("%d files checked, %zu faults\n", files, errors.size());
  AssetDatabase::Get().Clear();
  return errors.empty() ? 0 : 1;
}
