#pragma once
// Level content on disk: scenes, templates and data assets as JSON read through the reflection
// registry, and the build list of scenes.
//
//   scene file     {"scene": "Yard", "objects": [object, ...]}
//   template file  {"object": object}
//   asset file     {"type": "GameModeData", "fields": {...}}
//   object         {"id": "cannon", "name": "Cannon", "tag": "Untagged", "layer": "Default", "active": true,
//                   "position": [x,y,z], "rotation": [ex,ey,ez], "scale": [x,y,z],
//                   "components": [{"type": "Cannon", "enabled": true, "id": "...", "fields": {...}}],
//                   "children": [object, ...],
//                   "template": "templates/cannon.json",   // an instance: the template's tree, then
//                                                           // these components' fields merged in by type
//                   "overrides": {"Box/Text": object}}     // the same for objects inside the instance
//   include        {"include": "scenes/yard/hoops.json"}   // in place of an object: a piece's objects
//   piece file     {"piece": "Hoops", "objects": [object, ...]}   // part of a scene, sharing its ids
// References: "#id" to an object or component of the same file (an instance's inner ids are
// "instanceId/innerId"), "@path" to an asset or template under content/.
// A "layer" (and a layer mask or pair) names layers of platform/physics/layers.h, never numbers them.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/gameobject.h"
#include "platform/core/scene.h"

namespace ty {

// The folder content paths are relative to. Defaults to the source tree's content/; TY_CONTENT
// in the environment or SetContentRoot overrides it.
const std::string& ContentRoot();
void SetContentRoot(std::string root);
std::string ContentPath(const std::string& relative);

// What content may ask for. Breaking a limit is an error naming the file and the place, and the piece at
// fault is skipped before anything of it is built.
constexpr int kMaxJsonDepth = 100;                      // lists and objects nested in one file
constexpr int kMaxObjectDepth = 50;                     // objects under one scene root, templates included
constexpr int kMaxTemplateNesting = 16;                 // templates placed inside templates
constexpr long long kMaxContentFileBytes = 16ll << 20;  // one content file

// Reads a JSON file of at most kMaxContentFileBytes; a missing, oversized, unreadable or malformed file
// (syntax, a number beyond range, invalid UTF-8, nesting deeper than kMaxJsonDepth) is an error naming the
// file, line and column.
bool ReadJsonFile(const std::string& path, json& out, std::string* error);
bool ParseJsonText(std::string_view text, const std::string& name, json& out, std::string* error);

// A path that content names (templates, assets, scenes of the build list, sounds) stays inside the content
// folder: relative, no "..", not empty. False with the reason otherwise.
bool CheckContentPath(std::string_view path, std::string* error);

// Reads the regular file at `path` (opened without waiting: a pipe or a device is refused) if it holds at
// most kMaxContentFileBytes; false with the reason ("is not a regular file", ...) otherwise.
bool ReadCappedFile(const std::string& path, std::string& bytes, std::string* why);

// Every other file content names (a sound, a sprite image, a texture) passes the checks of the content
// files themselves: its path as CheckContentPath, a file under the content folder once links are
// followed, a regular file of at most kMaxContentFileBytes. `full` gets the path to open; false with
// the reason otherwise.
bool CheckContentFile(std::string_view path, std::string* full, std::string* error);
// Reads such a file whole (the open file checked again).
bool ReadContentFile(std::string_view path, std::string& bytes, std::string* error);

class AssetDatabase {
 public:
  static AssetDatabase& Get();
  // A data asset by content path, loaded on first use and kept for the process.
  DataAsset* LoadAsset(const std::string& path, std::vector<std::string>* errors = nullptr);
  template <class T>
  T* Load(const std::string& path) {
    return Cast<T>(LoadAsset(path));
  }
  // A template's root object (belongs to no scene; clone it with Instantiate).
  GameObject* LoadTemplate(const std::string& path, std::vector<std::string>* errors = nullptr);
  // Registers an asset made in code (tests) under a path.
  void AddAsset(const std::string& path, std::unique_ptr<DataAsset> a);
  void Clear();  // tests only: forget everything loaded
  ~AssetDatabase();

 private:
  // The same, from the file's contents when the caller has read them already (nullptr: read it).
  DataAsset* LoadAsset(const std::string& path, json* read, std::vector<std::string>* errors);
  GameObject* LoadTemplate(const std::string& path, json* read, std::vector<std::string>* errors);

  std::unordered_map<std::string, std::unique_ptr<DataAsset>> assets_;
  std::unordered_map<std::string, GameObject*> templates_;
  std::vector<std::string> loading_;  // guards against templates that contain themselves
};

// Builds a scene from a scene file into a scene that is not running yet. Faults are collected in
// `errors` (file, object, field) and the rest of the scene still loads.
class SceneBuilder {
 public:
  SceneBuilder(const std::string& path, int buildIndex);
  // Parses the file. False if it cannot be read at all.
  bool Begin();
  // Builds up to `maxRoots` more root objects; true when all are built and references resolved.
  bool Step(size_t maxRoots);
  float Progress() const;  // 0..1 of the objects built
  std::unique_ptr<Scene> Take() { return std::move(scene_); }
  const std::vector<std::string>& Errors() const { return ctx_.errors; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int buildIndex_;
  json doc_;
  size_t next_ = 0, total_ = 0;
  bool resolved_ = false;
  LoadContext ctx_;
  std::unique_ptr<Scene> scene_;
};

// Builds one object desc (and its children) under `parent`. Used for scenes and templates.
GameObject* BuildObject(const json& desc, Scene* scene, Transform* parent, LoadContext& ctx,
                        const std::string& idPrefix);

// The whole scene in one go; nullptr (with errors logged) if the file cannot be read.
std::unique_ptr<Scene> LoadSceneFile(const std::string& path, int buildIndex,
                                     std::vector<std::string>* errors = nullptr);

// The scenes of the build, index 0 the main menu.
class BuildList {
 public:
  static BuildList& Get();
  bool Load(std::vector<std::string>* errors = nullptr);  // content/build.json
  int Count() const { return int(scenes_.size()); }
  const std::string& PathOf(int index) const { return scenes_.at(size_t(index)); }
  void Set(std::vector<std::string> scenes) { scenes_ = std::move(scenes); }

 private:
  std::vector<std::string> scenes_;
};

}  // namespace ty
