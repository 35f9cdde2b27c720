#pragma once
// Sound clips: decoded 16-bit PCM, loaded once per process and shared by every source that plays them.
//
//   auto jump = AudioClip::Load("@sounds/jump.wav");   // content-relative; "@" optional
//
// Files longer than kStreamFromSeconds (the background music) stream: only their first second is
// decoded, when it is first asked for (a run without a sound device never does), and a ClipReader
// decodes the rest while they play, so a scene starts without decoding half a minute of music.
// Effects are short and decoded whole at load.
//
// A file that cannot be read logs an error and gives a silent clip of length 0: a missing sound must
// never take the game down. Failed loads are cached too, so each bad file is reported once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/reflect.h"

namespace ty {

class AudioClip {
 public:
  static constexpr double kStreamFromSeconds = 10;
  static constexpr double kStreamHeadSeconds = 1;

  // WAV or OGG (anything libsndfile reads); mono or stereo (more channels are mixed down to mono).
  // `path` is relative to the content folder unless absolute.
  static std::shared_ptr<AudioClip> Load(std::string_view path);
  // A clip made in code from interleaved samples.
  static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<int16_t> samples, int channels,
                                                int sampleRate);
  // Forgets every cached clip; clips still held by someone stay valid.
  static void ClearCache();
  // The file a content path names: "@sounds/a.wav" -> "<content>/sounds/a.wav".
  static std::string ResolvePath(std::string_view path);

  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

  const std::string& Name() const { return name_; }  // the file's stem: "jump"
  // Content-relative path as the level content writes it (absolute outside the content folder);
  // empty for clips made in code.
  const std::string& Path() const { return path_; }
  float Length() const { return rate_ > 0 ? float(double(frames_) / rate_) : 0.f; }
  int Channels() const { return channels_; }
  int SampleRate() const { return rate_; }
  int64_t Frames() const { return frames_; }
  bool Empty() const { return frames_ == 0; }
  // Interleaved; for a streamed clip only its first part (HeadFrames() of Frames()).
  const std::vector<int16_t>& Samples() const {
    if (streamed_) std::call_once(headOnce_, [this] { DecodeHead(); });
    return samples_;
  }
  bool Streamed() const { return streamed_; }
  int64_t HeadFrames() const { return int64_t(Samples().size()) / channels_; }
  // Why the file could not be read; empty when it loaded.
  const std::string& LoadError() const { return error_; }
  // Unique for the process lifetime (addresses are reused, serials are not).
  uint64_t Serial() const { return serial_; }

 private:
  friend class ClipReader;
  struct Decoder;
  AudioClip();
  void DecodeHead() const;  // a streamed clip's, once
  std::string name_, path_, error_;
  std::string file_;                      // the resolved file a streamed clip reads on from
  mutable std::vector<int16_t> samples_;  // interleaved
  mutable std::once_flag headOnce_;
  int channels_ = 1;
  int rate_ = 44100;
  int64_t frames_ = 0;
  uint64_t serial_ = 0;
  bool streamed_ = false;
  // A streamed clip's load leaves its decoder at the start, and decoding the head leaves it just
  // past the head: the first reader to go on from there takes it instead of opening the file again.
  mutable std::shared_ptr<Decoder> spare_;
};

// Reads a clip's frames in order from any frame on: the decoded part from memory, the rest from the
// file. Each playing stream has its own (its own place in the file). Seeking past the head decodes
// from the start up to there, as compressed files seek inexactly.
class ClipReader {
 public:
  explicit ClipReader(std::shared_ptr<const AudioClip> clip);
  ~ClipReader();
  ClipReader(const ClipReader&) = delete;
  ClipReader& operator=(const ClipReader&) = delete;

  const std::shared_ptr<const AudioClip>& Clip() const { return clip_; }
  void Seek(int64_t frame);
  int64_t Tell() const { return pos_; }
  // Up to `frames` frames of the clip's channels into `out`; fewer at the clip's end, 0 past it or
  // when the file cannot be read on.
  int64_t Read(int16_t* out, int64_t frames);

 private:
  bool DecoderAt(int64_t frame);
  std::shared_ptr<const AudioClip> clip_;
  std::shared_ptr<AudioClip::Decoder> decoder_;
  std::vector<float> scratch_;
  int64_t pos_ = 0;
  bool failed_ = false;  // reported once
};

// A clip field in level content: "@sounds/jump.wav", "sounds/jump.wav", {"asset": "sounds/jump.wav"}
// or null.
template <>
struct Serde<std::shared_ptr<AudioClip>> {
  static void Read(std::shared_ptr<AudioClip>& v, const json& j, LoadContext& ctx);
  static json Write(const std::shared_ptr<AudioClip>& v, SaveContext& ctx);
  static void Copy(std::shared_ptr<AudioClip>& d, const std::shared_ptr<AudioClip>& s, CloneContext&) { d = s; }
};

}  // namespace ty
