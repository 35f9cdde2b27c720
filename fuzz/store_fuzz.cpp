// Fuzzes the store's open path: the bytes are the save file found at start-up. Opening never crashes, the
// game's reads and writes work on whatever it ends up with, and the saves always print as valid JSON.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/core/log.h"
#include "platform/store/store.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ty::Log::SetQuiet(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ty::fuzz::Scratch dir;
  dir.Empty();
  std::string path = dir.Write("prefs.sqlite", data, size);
  {
    ty::PrefStore store;
    store.Open(path);
    nlohmann::json all = store.ToJson();
    for (const auto& [key, value] : all.items()) {
      store.GetInt(key);
      store.GetFloat(key);
      store.GetString(key);
    }
    store.SetInt("moneyKey", 7);
    store.SetString("name", store.GetString("name") + "x");
    store.Commit();
    std::string text = store.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!nlohmann::json::accept(text)) std::abort();
  }
  ty::Log::ClearErrors();
  return 0;
}
