// Fuzzes the content loader: the bytes are a file of the content folder, loaded as a scene, as a template
// and as a data asset. The real templates and assets sit beside it, so references to them resolve.
#include <cstdint>

#include "fuzz_support.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/scene/content.h"

namespace {
ty::fuzz::Scratch* g_root = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static ty::fuzz::Scratch root;
  g_root = &root;
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(TY_CONTENT_DIR))
    if (e.is_directory()) fs::create_directory_symlink(e.path(), root.Path() / e.path().filename());
  ty::SetContentRoot(root.Path().string());
  ty::Log::SetQuiet(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ty::Engine engine;
  engine.headless = true;
  g_root->Write("fuzz.json", data, size);
  ty::AssetDatabase& db = ty::AssetDatabase::Get();
  db.Clear();
  { auto scene = ty::LoadSceneFile("fuzz.json", 1); }
  db.LoadTemplate("fuzz.json");
  db.Clear();
  db.LoadAsset("fuzz.json");
  db.Clear();
  ty::Log::ClearErrors();
  return 0;
}
