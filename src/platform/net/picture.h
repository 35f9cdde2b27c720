#pragma once
// Pictures from outside the game (a house ad's download): PNG through libpng, JPEG through
// libjpeg-turbo, to RGBA8 with rows top first. A picture may cost only so much: its declared size
// is checked from its header before anything is decoded, a PNG's image data may inflate only to what
// its declared size needs (found before decoding, inflating no further than that), a JPEG may have
// only so many scans, and decoding stops after a while. A picture past any bound is refused, with
// the reason; so is one that is damaged anywhere (a warning of either decoder counts as damage),
// since only a picture that decodes whole is drawn.
//
// Synchronous: it runs on the thread that calls it, which is the download's worker (HttpService's
// AfterTransfer), or the main thread where there are no threads, with the same bounds.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/render/image.h"

namespace ty::net {

struct PictureLimits {
  int maxSide = 2048;     // pixels a side
  int maxScans = 100;     // scans of a JPEG (encoders write about ten for a progressive one)
  double maxSeconds = 2;  // decoding time; a large picture takes well under a tenth of this
};

// Decodes the PNG or JPEG in data[0, size) into `out`, or gives false with the reason in `error`
// and `out` empty. `cancel`, when given, stops the decoding soon after it turns true.
bool DecodePicture(const uint8_t* data, size_t size, const PictureLimits& limits, Image& out,
                   std::string* error = nullptr, const std::atomic<bool>* cancel = nullptr);

}  // namespace ty::net
