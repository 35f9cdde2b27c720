#pragma once
// Shared data assets: loaded once by path and kept for the whole process, across scene loads.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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
  // Faults of the loaded content that the fields alone cannot show (an empty list that must hold one
  // entry...), each reported with the asset's file by the loader and the content validator.
  virtual void CheckContent(std::vector<std::string>& faults) const {}

 private:
  std::string path_;
};

// Frees an object tree that belongs to no scene (a template).
void DeleteDetachedTree(GameObject* root);

}  // namespace ty
