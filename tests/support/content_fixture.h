#pragma once
// An engine whose content folder is a fresh temporary directory: tests write the level files they load.
#include <string>

#include "platform/scene/content.h"
#include "test_util.h"

namespace ty::test {

struct TempContentFixture : EngineFixture {
  TempDir dir;
  std::string savedRoot;
  void SetUp() override {
    EngineFixture::SetUp();
    savedRoot = ContentRoot();
    SetContentRoot(dir.path.string());
    AssetDatabase::Get().Clear();
  }
  void TearDown() override {
    AssetDatabase::Get().Clear();
    SetContentRoot(savedRoot);
  }
};

}  // namespace ty::test
