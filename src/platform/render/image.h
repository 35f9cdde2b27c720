#pragma once
// Image files of the game's own content: PNG/JPEG decoding (stb_image) and PNG writing
// (stb_image_write). RGBA8, rows top first. Pictures from outside go through net/picture.h.
#include <cstdint>
#include <string>
#include <vector>

namespace ty {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4
  bool Empty() const { return width <= 0 || height <= 0; }
  uint8_t* Pixel(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  const uint8_t* Pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// False with a reason in `error` for a missing, truncated or undecodable file.
bool LoadImageFile(const std::string& path, Image& out, std::string* error = nullptr);
bool DecodeImage(const uint8_t* data, size_t size, Image& out, std::string* error = nullptr);
bool WritePng(const std::string& path, const Image& img, std::string* error = nullptr);

}  // namespace ty
