/*
 * Decodes image data into four bytes per pixel and writes such pixels back as PNG, both through
 * stb. LoadImageFile reads the whole file and hands its bytes to DecodeImage, so a file meets the
 * same limits as a buffer in memory. Both empty the output image on failure, and a reason is
 * written when the caller gave a string for it.
 */
#include "platform/render/image.h"

#include <fstream>
#include <iterator>

// Private copies of the stb implementations so that other parts of the game can include their own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO_FILE_OPEN_WARNING
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace ty {

bool DecodeImage(const uint8_t* data, size_t size, Image& out, std::string* error) {
  out = {};
  // stb takes the length as an int; the cap of 2^30 bytes keeps the conversion below from
  // overflowing.
  if (!data || size == 0 || size > size_t(1) << 30) {
    if (error) *error = "empty or oversized image data";
    return false;
  }
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the data holds, so a 2x3 RGB picture still
  // gives 24 bytes.
  stbi_uc* px = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
  if (!px) {
    if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "cannot decode image";
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return true;
}

bool LoadImageFile(const std::string& path, Image& out, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    out = {};
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::string why;
  if (!DecodeImage(bytes.data(), bytes.size(), out, &why)) {
    if (error) *error = path + ": " + why;
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const Image& img, std::string* error) {
  // A shorter buffer would be read past its end by the row stride passed below.
  if (img.Empty() || img.rgba.size() < size_t(img.width) * size_t(img.height) * 4) {
    if (error) *error = "no pixels to write";
    return false;
  }
  if (!stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace ty
