#pragma once
// Shared by the fuzz targets: a scratch folder in memory-backed storage where a target writes the bytes it
// is given, so the code under test reads a real file as the game does.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ty::fuzz {

class Scratch {
 public:
  Scratch() {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/ty-fuzz-XXXXXX";
    path_ = mkdtemp(tmpl.data());
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::string Write(const std::string& name, const uint8_t* data, size_t size) const {
    std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return p.string();
  }
  // Removes everything but the entries named in keep.
  void Empty(std::initializer_list<const char*> keep = {}) const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(path_, ec)) {
      bool kept = false;
      for (const char* k : keep) kept = kept || e.path().filename() == k;
      if (!kept) std::filesystem::remove_all(e.path(), ec);
    }
  }

 private:
  std::filesystem::path path_;
};

}  // namespace ty::fuzz
