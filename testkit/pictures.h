#pragma once
// Pictures a promotion server could send, made on the spot for the tests, the benchmarks and the
// fuzzer's seeds instead of kept in the repository. Ordinary ones through libpng and libjpeg in each
// pixel format a server might choose; hostile ones written byte by byte: a progressive JPEG of very
// many scans, a PNG whose image data inflates far beyond its declared size, and a JPEG whose Huffman
// table counts more codes than a table holds.
#include <png.h>
#include <zlib.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace ty::test {

// A picture of w x h pixels in four flat quarters of the given colours (top left, top right, bottom
// left, bottom right), quarter edges on 16-pixel blocks so that a JPEG keeps them nearly exact.
inline Image Quarters(int w, int h, std::array<std::array<uint8_t, 4>, 4> colours) {
  Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto& c = colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      std::copy(c.begin(), c.end(), img.Pixel(x, y));
    }
  return img;
}

// `img` as a PNG of that colour type (PNG_COLOR_TYPE_*) and bit depth: grey takes the red channel
// (scaled down to the depth), a palette is made of the picture's colours (alpha in tRNS), 16-bit
// samples repeat the byte.
inline std::string EncodePng(const Image& img, int colorType, int depth, bool interlaced = false) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(d), n);
      },
      nullptr);
  png_set_IHDR(png, info, uint32_t(img.width), uint32_t(img.height), depth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::map<uint32_t, int> index;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
      uint32_t key = uint32_t(img.rgba[i]) << 24 | uint32_t(img.rgba[i + 1]) << 16 | uint32_t(img.rgba[i + 2]) << 8 |
                     img.rgba[i + 3];
      if (index.emplace(key, int(palette.size())).second) {
        palette.push_back({img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]});
        alpha.push_back(img.rgba[i + 3]);
      }
    }
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
  }
  png_write_info(png, info);
  if (depth < 8) png_set_packing(png);
  const int channels = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_PALETTE ? 1
                       : colorType == PNG_COLOR_TYPE_GRAY_ALPHA                                ? 2
                       : colorType == PNG_COLOR_TYPE_RGB                                       ? 3
                                                                                               : 4;
  const int bytes = depth == 16 ? 2 : 1;
  std::vector<std::vector<png_byte>> rows(size_t(img.height),
                                          std::vector<png_byte>(size_t(img.width) * channels * bytes));
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      uint8_t samples[4];
      switch (colorType) {
        case PNG_COLOR_TYPE_GRAY: samples[0] = depth < 8 ? uint8_t(p[0] >> (8 - depth)) : p[0]; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: samples[0] = p[0], samples[1] = p[3]; break;
        case PNG_COLOR_TYPE_PALETTE:
          samples[0] = uint8_t(index[uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]]);
          break;
        default: std::copy(p, p + 4, samples);
      }
      for (int c = 0; c < channels; ++c)
        for (int b = 0; b < bytes; ++b) rows[size_t(y)][(size_t(x) * channels + c) * bytes + b] = samples[c];
    }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

enum class JpegColours { Colour, Grey, Cmyk };

// `img` as a JPEG, alpha dropped: baseline or progressive; in colour, in grey (the red channel), or
// in four colours stored as Adobe's writers do (inverted, with their marker), the picture's red,
// green and blue as the inverted cyan, magenta and yellow and no black.
inline std::string EncodeJpeg(const Image& img, bool progressive, JpegColours colours = JpegColours::Colour,
                              int quality = 95) {
  const bool grey = colours == JpegColours::Grey;
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(img.width);
  c.image_height = JDIMENSION(img.height);
  c.input_components = grey ? 1 : 4;
  c.in_color_space = grey ? JCS_GRAYSCALE : colours == JpegColours::Cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(img.width) * 4);
  while (c.next_scanline < c.image_height) {
    const uint8_t* src = img.Pixel(0, int(c.next_scanline));
    for (int x = 0; x < img.width; ++x) {
      if (grey) row[size_t(x)] = src[x * 4];
      else std::copy(src + x * 4, src + x * 4 + 3, &row[size_t(x) * 4]), row[size_t(x) * 4 + 3] = 255;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

namespace hostile {

inline void Put16(std::string& s, unsigned v) {
  s += char((v >> 8) & 0xff);
  s += char(v & 0xff);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v >> 16);
  Put16(s, v & 0xffff);
}

// Entropy-coded JPEG data: bits from the top, 0xFF bytes stuffed with a zero, padded with ones.
class JpegBits {
 public:
  explicit JpegBits(std::string& out) : out_(out) {}
  void Put(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) {
      byte_ = uint8_t((byte_ << 1) | ((code >> i) & 1));
      if (++count_ == 8) Flush();
    }
  }
  void Finish() {
    while (count_ != 0) Put(1, 1);
  }

 private:
  void Flush() {
    out_ += char(byte_);
    if (byte_ == 0xff) out_ += '\0';
    byte_ = 0;
    count_ = 0;
  }
  std::string& out_;
  uint8_t byte_ = 0;
  int count_ = 0;
};

inline void PngChunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  Put32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace hostile

// A grey progressive JPEG of side x side pixels (side a multiple of 8) with `scans` scans: one DC
// scan, then the same scan of all AC coefficients over and over, each costing a decoder a pass
// over every block. Each scan is a few bytes: 230,000 of them at 2048 pixels make about 4 MB.
inline std::string ManyScanJpeg(int side, int scans) {
  using namespace hostile;
  std::string j = "\xff\xd8";
  j += "\xff\xdb";  // one quantisation table of ones
  Put16(j, 67);
  j += '\0';
  j += std::string(64, '\x01');
  j += "\xff\xc2";  // progressive, one component
  Put16(j, 11);
  j += '\x08';
  Put16(j, unsigned(side));
  Put16(j, unsigned(side));
  j += std::string("\x01\x01\x11\x00", 4);
  // DC: only category 0 (code "0"). AC: the fifteen end-of-band runs EOB0..EOB14, four bits each,
  // EOBn coded as n.
  j += "\xff\xc4";
  Put16(j, 2 + 18 + 32);
  j += std::string("\x00\x01", 2) + std::string(15, '\0') + std::string(1, '\0');
  j += '\x10';
  j += std::string(3, '\0') + '\x0f' + std::string(12, '\0');
  for (int n = 0; n < 15; ++n) j += char(n << 4);
  const int blocks = (side / 8) * (side / 8);
  auto scan = [&](int ss, int se) {
    j += "\xff\xda";
    Put16(j, 8);
    j += std::string("\x01\x01\x00", 3);
    j += char(ss);
    j += char(se);
    j += '\0';
  };
  scan(0, 0);
  {
    JpegBits bits(j);
    for (int b = 0; b < blocks; ++b) bits.Put(0, 1);
    bits.Finish();
  }
  for (int s = 1; s < scans; ++s) {
    scan(1, 63);
    JpegBits bits(j);
    for (int left = blocks; left > 0;) {
      int run = std::min(left, 32767), n = 0;
      while ((2 << n) <= run) ++n;
      bits.Put(uint32_t(n), 4);
      bits.Put(uint32_t(run - (1 << n)), n);
      left -= run;
    }
    bits.Finish();
  }
  j += "\xff\xd9";
  return j;
}

// A grey PNG that declares w x h pixels but whose image data inflates to `inflated` zero bytes (a
// megabyte of zeros deflates to about a kilobyte, so 2 GiB take some 2 MB). The deflate stream is
// one compressed megabyte repeated: after a full flush the compressor starts afresh, so each further
// megabyte compresses to the same bytes.
inline std::string PngBomb(int w, int h, uint64_t inflated) {
  using namespace hostile;
  const size_t mib = size_t(1) << 20;
  const std::string zeros(mib, '\0');
  z_stream z{};
  deflateInit(&z, 9);
  auto deflateSome = [&](const std::string& in, int flush) {
    std::string out(deflateBound(&z, uLong(in.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  const uint64_t megabytes = std::max<uint64_t>(2, inflated / mib);
  std::string stream = deflateSome(zeros, Z_FULL_FLUSH);
  const std::string again = deflateSome(zeros, Z_FULL_FLUSH);
  std::string tail = deflateSome(std::string(), Z_FINISH);
  deflateEnd(&z);
  tail.resize(tail.size() - 4);  // zlib's checksum covers two megabytes only
  stream.reserve(size_t(again.size() * megabytes + 64));
  for (uint64_t i = 1; i < megabytes; ++i) stream += again;
  stream += tail;
  // Adler-32 of n zero bytes: the sum stays 1, the sum of sums is n.
  Put32(stream, uint32_t(((megabytes * mib) % 65521) << 16 | 1));

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Put32(ihdr, uint32_t(w));
  Put32(ihdr, uint32_t(h));
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, not interlaced
  PngChunk(png, "IHDR", ihdr);
  for (size_t at = 0; at < stream.size(); at += mib) PngChunk(png, "IDAT", stream.substr(at, mib));
  PngChunk(png, "IEND", "");
  return png;
}

// A JPEG whose first Huffman table counts 17 codes of every length, 272 in all, though a table
// holds 256 symbols; the rest of the file would be a plain 8 x 8 grey picture.
inline std::string HuffmanOverflowJpeg() {
  using namespace hostile;
  std::string j = "\xff\xd8";
  j += "\xff\xc4";
  Put16(j, 2 + 17 + 16 * 17);
  j += '\0';
  j += std::string(16, '\x11');
  for (int i = 0; i < 16 * 17; ++i) j += char(i & 0xff);
  j += "\xff\xdb";
  Put16(j, 67);
  j += '\0';
  j += std::string(64, '\x01');
  j += "\xff\xc0";
  Put16(j, 11);
  j += '\x08';
  Put16(j, 8);
  Put16(j, 8);
  j += std::string("\x01\x01\x11\x00", 4);
  j += "\xff\xda";
  Put16(j, 8);
  j += std::string("\x01\x01\x00\x00\x3f\x00", 6);
  j += std::string("\x00\x00", 2);
  j += "\xff\xd9";
  return j;
}

}  // namespace ty::test
