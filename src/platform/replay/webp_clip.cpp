/*
 * Writes animated WebP clips and reads them back whole into memory. A clip goes through Begin, any
 * number of Add calls and one Finish, all on the encoder state that Begin creates. Finish and a
 * failed Begin drop that state, after which Add and Finish return false until the next Begin.
 * Decoding is a separate function that shares nothing with the writer.
 */
#include "platform/replay/webp_clip.h"

#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace ty {

struct WebpClipWriter::Impl {
  WebPAnimEncoder* encoder = nullptr;
  WebPConfig config;
  WebPPicture picture;
  bool pictureReady = false;
  // Begin can fail halfway, so each part is freed only if it was made.
  ~Impl() {
    if (pictureReady) WebPPictureFree(&picture);
    if (encoder) WebPAnimEncoderDelete(encoder);
  }
};

WebpClipWriter::WebpClipWriter() = default;
// Defined here because unique_ptr needs the complete Impl to delete it.
WebpClipWriter::~WebpClipWriter() = default;

bool WebpClipWriter::Begin(int width, int height, float quality, int method, std::string* why) {
  impl_ = std::make_unique<Impl>();
  width_ = width;
  height_ = height;
  WebPAnimEncoderOptions options;
  if (width <= 0 || height <= 0 || !WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&impl_->config) ||
      !WebPPictureInit(&impl_->picture)) {
    if (why) *why = "libwebp could not start a clip";
    impl_.reset();
    return false;
  }
  options.anim_params.loop_count = 0;  // shown over and over, as clips are
  options.kmax = 30;                   // a key frame at least every second
  options.kmin = 16;
  impl_->config.quality = quality;
  impl_->config.method = method;
  impl_->encoder = WebPAnimEncoderNew(width, height, &options);
  impl_->picture.width = width;
  impl_->picture.height = height;
  // Must be set before WebPPictureAlloc, which chooses the kind of pixel buffer by it.
  impl_->picture.use_argb = 1;
  impl_->pictureReady = WebPPictureAlloc(&impl_->picture) != 0;
  // WebPValidateConfig turns away a quality or method out of range.
  if (!impl_->encoder || !impl_->pictureReady || !WebPValidateConfig(&impl_->config)) {
    if (why) *why = "libwebp could not start a clip of " + std::to_string(width) + "x" + std::to_string(height);
    impl_.reset();
    return false;
  }
  return true;
}

bool WebpClipWriter::Add(const uint8_t* rgba, int timestampMs, std::string* why) {
  if (!impl_) return false;
  // RGBX skips the fourth byte of each pixel, so the clip is opaque whatever alpha comes in.
  if (!WebPPictureImportRGBX(&impl_->picture, rgba, width_ * 4) ||
      !WebPAnimEncoderAdd(impl_->encoder, &impl_->picture, timestampMs, &impl_->config)) {
    if (why) *why = std::string("libwebp: ") + WebPAnimEncoderGetError(impl_->encoder);
    return false;
  }
  return true;
}

bool WebpClipWriter::Finish(int endMs, std::vector<uint8_t>& out, std::string* why) {
  if (!impl_) return false;
  WebPData data;
  WebPDataInit(&data);
  // A null picture marks the end of the input and gives the last frame its duration.
  bool ok = WebPAnimEncoderAdd(impl_->encoder, nullptr, endMs, nullptr) &&
            WebPAnimEncoderAssemble(impl_->encoder, &data);
  // The bytes are copied because WebPDataClear frees libwebp's buffer below.
  if (ok) out.assign(data.bytes, data.bytes + data.size);
  else if (why) *why = std::string("libwebp: ") + WebPAnimEncoderGetError(impl_->encoder);
  WebPDataClear(&data);
  impl_.reset();
  return ok;
}

bool DecodeWebpClip(const std::vector<uint8_t>& bytes, WebpClipFrames& out, std::string* why) {
  // Old contents go first. If a later frame fails, the frames decoded before it stay in `out`
  // although the result is false.
  out = {};
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return false;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
  if (!dec) {
    if (why) *why = "not an animated WebP";
    return false;
  }
  WebPAnimInfo info;
  bool ok = WebPAnimDecoderGetInfo(dec, &info);
  if (ok) {
    out.width = int(info.canvas_width);
    out.height = int(info.canvas_height);
    size_t frameBytes = size_t(out.width) * size_t(out.height) * 4;
    while (ok && WebPAnimDecoderHasMoreFrames(dec)) {
      uint8_t* pixels = nullptr;
      int timestamp = 0;
      ok = WebPAnimDecoderGetNext(dec, &pixels, &timestamp);
      if (ok) {
        // The decoder owns `pixels` and reuses the buffer for the next frame, so the whole canvas
        // is copied.
        out.frames.emplace_back(pixels, pixels + frameBytes);
        out.timestampsMs.push_back(timestamp);
      }
    }
  }
  if (!ok && why) *why = "a frame of the clip does not decode";
  WebPAnimDecoderDelete(dec);
  return ok;
}


}  // namespace ty
