#pragma once
// Animated WebP clips through libwebp's animation encoder, the one place the game calls libwebp:
// frames of RGBA pixels in, the bytes of one file out. Not thread-safe; one writer per thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ty {

class WebpClipWriter {
 public:
  WebpClipWriter();
  ~WebpClipWriter();
  WebpClipWriter(const WebpClipWriter&) = delete;
  WebpClipWriter& operator=(const WebpClipWriter&) = delete;

  // Lossy frames at `quality` (0..100); `method` trades speed (0) for size (6).
  bool Begin(int width, int height, float quality, int method, std::string* why);
  // A frame of width * height * 4 bytes, the top row first, shown from `timestampMs` on.
  bool Add(const uint8_t* rgba, int timestampMs, std::string* why);
  // The clip's bytes; the last frame shows until `endMs`.
  bool Finish(int endMs, std::vector<uint8_t>& out, std::string* why);
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int width_ = 0, height_ = 0;
};

// What a clip holds, read back with libwebp's animation decoder: its size, its frames (RGBA, the top
// row first) and when each starts. False with the reason when the bytes are no animated WebP.
struct WebpClipFrames {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int> timestampsMs;  // when each frame ends
};
bool DecodeWebpClip(const std::vector<uint8_t>& bytes, WebpClipFrames& out, std::string* why);

}  // namespace ty
