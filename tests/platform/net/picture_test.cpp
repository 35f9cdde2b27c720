// Pictures from outside the game: every pixel format a server might send decodes to the picture it
// holds, and a hostile or damaged one is refused with its reason, within bounds on what it costs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/net/picture.h"
#include "testkit/pictures.h"

namespace ty {
namespace {

using Colours = std::array<std::array<uint8_t, 4>, 4>;
const Colours kColour = {{{200, 60, 40, 255}, {20, 120, 220, 255}, {250, 250, 250, 255}, {10, 10, 10, 255}}};
const Colours kTranslucent = {{{200, 60, 40, 255}, {20, 120, 220, 128}, {250, 250, 250, 0}, {10, 10, 10, 255}}};
const Colours kGrey = {{{0, 0, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}}};
const Colours kGreyAlpha = {{{0, 0, 0, 255}, {255, 255, 255, 90}, {255, 255, 255, 255}, {0, 0, 0, 0}}};

bool Decode(const std::string& bytes, Image& out, std::string* why, net::PictureLimits limits = {},
            const std::atomic<bool>* cancel = nullptr) {
  return net::DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), limits, out, why, cancel);
}

// The largest difference of one channel between two pictures of one size, away from the quarters'
// edges by `margin` pixels (a JPEG's colour is smoothed across them).
int Difference(const Image& a, const Image& b, int margin) {
  int worst = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (std::abs(x - a.width / 2) < margin || std::abs(y - a.height / 2) < margin) continue;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a.Pixel(x, y)[c] - b.Pixel(x, y)[c]));
    }
  return worst;
}

TEST(Pictures, EveryPixelFormatAServerMightSendDecodesToThePictureItHolds) {
  struct Case {
    const char* name;
    Image picture;
    std::string bytes;
    int tolerance;  // JPEG is lossy, and smooths its colour across the quarters' edges
  };
  // Odd sizes for the PNGs, so that the interlace passes and packed rows end part way.
  const Image colour = test::Quarters(37, 23, kColour), translucent = test::Quarters(37, 23, kTranslucent),
              grey = test::Quarters(37, 23, kGrey), greyAlpha = test::Quarters(37, 23, kGreyAlpha),
              jpeg = test::Quarters(64, 32, kColour), jpegGrey = test::Quarters(64, 32, kGrey);
  std::vector<Case> cases = {
      {"PNG RGB", colour, test::EncodePng(colour, PNG_COLOR_TYPE_RGB, 8), 0},
      {"PNG RGB 16-bit", colour, test::EncodePng(colour, PNG_COLOR_TYPE_RGB, 16), 0},
      {"PNG RGBA", translucent, test::EncodePng(translucent, PNG_COLOR_TYPE_RGBA, 8), 0},
      {"PNG RGBA 16-bit interlaced", translucent, test::EncodePng(translucent, PNG_COLOR_TYPE_RGBA, 16, true), 0},
      {"PNG palette with transparency", translucent, test::EncodePng(translucent, PNG_COLOR_TYPE_PALETTE, 8), 0},
      {"PNG palette interlaced", colour, test::EncodePng(colour, PNG_COLOR_TYPE_PALETTE, 8, true), 0},
      {"PNG grey 1-bit", grey, test::EncodePng(grey, PNG_COLOR_TYPE_GRAY, 1), 0},
      {"PNG grey 2-bit interlaced", grey, test::EncodePng(grey, PNG_COLOR_TYPE_GRAY, 2, true), 0},
      {"PNG grey 4-bit", grey, test::EncodePng(grey, PNG_COLOR_TYPE_GRAY, 4), 0},
      {"PNG grey 16-bit", grey, test::EncodePng(grey, PNG_COLOR_TYPE_GRAY, 16), 0},
      {"PNG grey and alpha", greyAlpha, test::EncodePng(greyAlpha, PNG_COLOR_TYPE_GRAY_ALPHA, 8), 0},
      {"JPEG baseline", jpeg, test::EncodeJpeg(jpeg, false), 6},
      {"JPEG progressive", jpeg, test::EncodeJpeg(jpeg, true), 6},
      {"JPEG grey", jpegGrey, test::EncodeJpeg(jpegGrey, false, test::JpegColours::Grey), 6},
      {"JPEG grey progressive", jpegGrey, test::EncodeJpeg(jpegGrey, true, test::JpegColours::Grey), 6},
      {"JPEG four colours", jpeg, test::EncodeJpeg(jpeg, false, test::JpegColours::Cmyk), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image out;
    std::string why;
    ASSERT_TRUE(Decode(c.bytes, out, &why)) << why;
    ASSERT_EQ(out.width, c.picture.width);
    ASSERT_EQ(out.height, c.picture.height);
    ASSERT_EQ(out.rgba.size(), c.picture.rgba.size());
    EXPECT_LE(Difference(out, c.picture, c.tolerance ? 8 : 0), c.tolerance);
  }
}

TEST(Pictures, AHostileOrDamagedPictureIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  const Image small = test::Quarters(32, 32, kColour);
  std::string png = test::EncodePng(small, PNG_COLOR_TYPE_RGB, 8);
  std::string jpeg = test::EncodeJpeg(small, true);
  std::string damaged = png;
  damaged[damaged.find("IDAT") + 6] ^= 0x55;  // a byte of the image data, its checksum unchanged
  std::vector<Case> cases = {
      // Each scan costs a pass over all 65,536 blocks: thousands of them would take the decoder seconds.
      {"progressive JPEG of 230,000 scans", test::ManyScanJpeg(2048, 230000), "of more than 100 scans"},
      {"PNG of 16 x 16 pixels inflating to 2 GiB", test::PngBomb(16, 16, uint64_t(2) << 30),
       "with more image data than its 16 x 16 pixels need"},
      // Its compressed size is ordinary for its pixels: inflating stops where they end.
      {"PNG of 1024 x 1024 pixels inflating to 256 MiB", test::PngBomb(1024, 1024, uint64_t(256) << 20),
       "with more image data than its 1024 x 1024 pixels need"},
      {"JPEG with a Huffman table of 272 codes", test::HuffmanOverflowJpeg(), "damaged"},
      {"PNG cut off", png.substr(0, png.size() - 30), "damaged"},
      {"PNG with damaged image data", damaged, "damaged"},
      {"JPEG cut off", jpeg.substr(0, jpeg.size() / 2), "damaged"},
      {"PNG too wide", test::EncodePng(test::Quarters(2049, 1, kColour), PNG_COLOR_TYPE_RGB, 8),
       "of 2049 x 1 pixels is too large"},
      {"JPEG too tall", test::EncodeJpeg(test::Quarters(16, 2064, kColour), false), "of 16 x 2064 pixels is too large"},
      {"a GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", "not a PNG or JPEG image"},
      {"a script", "#!/bin/sh\necho hi\n", "not a PNG or JPEG image"},
      {"nothing", "", "not a PNG or JPEG image"},
      {"a PNG signature only", png.substr(0, 8), "not a PNG image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image out;
    std::string why;
    EXPECT_FALSE(Decode(c.bytes, out, &why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_TRUE(out.Empty());
    EXPECT_TRUE(out.rgba.empty());
  }
}

TEST(Pictures, DecodingStopsPartWayWhenItsTimeIsUpOrItIsCancelled) {
  const Image big = test::Quarters(2048, 2048, kColour);
  for (const std::string& bytes : {test::EncodeJpeg(big, true), test::EncodePng(big, PNG_COLOR_TYPE_RGBA, 8, true)}) {
    Image out;
    std::string why;
    ASSERT_TRUE(Decode(bytes, out, &why)) << why;  // within the usual bounds
    net::PictureLimits quick;
    quick.maxSeconds = 0.002;  // far less than 4 million pixels take
    EXPECT_FALSE(Decode(bytes, out, &why, quick));
    EXPECT_EQ(why, "too slow to decode");
    std::atomic<bool> cancel{true};
    EXPECT_FALSE(Decode(bytes, out, &why, {}, &cancel));
    EXPECT_EQ(why, "cancelled");
    EXPECT_TRUE(out.Empty());
  }
  // Fewer scans allowed: the encoder's ten-scan progression is then too many.
  net::PictureLimits fewScans;
  fewScans.maxScans = 5;
  Image out;
  std::string why;
  EXPECT_FALSE(Decode(test::EncodeJpeg(test::Quarters(64, 64, kColour), true), out, &why, fewScans));
  EXPECT_EQ(why, "of more than 5 scans");
}

}  // namespace
}  // namespace ty
