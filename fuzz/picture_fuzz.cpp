// Fuzzes the decoder of downloaded pictures with the house ad's bounds: any bytes either decode to a
// whole picture within the bounds or are refused with a reason, and never leave pixels behind.
// With TY_FUZZ_SEEDS=DIR it writes its seeds there instead (pictures in every format and pixel
// layout the decoder reads, and small forms of the hostile ones) and exits.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/net/picture.h"
#include "testkit/pictures.h"

namespace {

void WriteSeeds(const std::filesystem::path& dir) {
  using namespace ty::test;
  std::filesystem::create_directories(dir);
  const ty::Image img =
      Quarters(24, 20, {{{200, 60, 40, 255}, {20, 120, 220, 128}, {250, 250, 250, 0}, {10, 10, 10, 255}}});
  const std::pair<const char*, std::string> seeds[] = {
      {"rgb.png", EncodePng(img, PNG_COLOR_TYPE_RGB, 8)},
      {"rgba16-interlaced.png", EncodePng(img, PNG_COLOR_TYPE_RGBA, 16, true)},
      {"palette.png", EncodePng(img, PNG_COLOR_TYPE_PALETTE, 8)},
      {"grey2.png", EncodePng(img, PNG_COLOR_TYPE_GRAY, 2)},
      {"grey-alpha.png", EncodePng(img, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true)},
      {"baseline.jpg", EncodeJpeg(img, false)},
      {"progressive.jpg", EncodeJpeg(img, true)},
      {"grey-progressive.jpg", EncodeJpeg(img, true, JpegColours::Grey)},
      {"cmyk.jpg", EncodeJpeg(img, false, JpegColours::Cmyk)},
      {"many-scans.jpg", ManyScanJpeg(16, 120)},
      {"bomb.png", PngBomb(4, 4, uint64_t(2) << 20)},
      {"huffman.jpg", HuffmanOverflowJpeg()},
  };
  for (const auto& [name, bytes] : seeds) std::ofstream(dir / name, std::ios::binary) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("TY_FUZZ_SEEDS"); dir && *dir) {
    WriteSeeds(dir);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ty::net::PictureLimits limits;
  ty::Image out;
  std::string why;
  if (ty::net::DecodePicture(data, size, limits, out, &why)) {
    if (out.width < 1 || out.height < 1 || out.width > limits.maxSide || out.height > limits.maxSide ||
        out.rgba.size() != size_t(out.width) * size_t(out.height) * 4)
      std::abort();
  } else if (why.empty() || !out.rgba.empty() || out.width != 0 || out.height != 0) {
    std::abort();
  }
  return 0;
}
