#pragma once
// Shared data assets: loaded once by path and kept for the whole process, across scene loads.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/core/gameobject.h"
#include "platform/core/reflect.h"

namespace ty {

class DataAsset : public Object {
  TY_OBJECT(DataAsset)
 public:
  const std::string& AssetPath() const { return path_; }
  void SetAssetPath(std::string p) { path_ = std::move(p); }
  // Called once after the asset's fields were read.
  virtual void OnLoaded() {}

 private:
  std::string path_;
};

// Frees an object tree that belongs to no scene (a template).
void DeleteDetachedTree(GameObject* root);

}  // namespace ty
