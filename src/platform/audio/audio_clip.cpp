#include "platform/audio/audio_clip.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/core/log.h"
#include "platform/scene/content.h"

namespace ty {
namespace {

namespace fs = std::filesystem;

// Scenes may load on a worker thread, so the cache is locked.
std::mutex g_cacheMutex;
std::unordered_map<std::string, std::shared_ptr<AudioClip>>& Cache() {
  static std::unordered_map<std::string, std::shared_ptr<AudioClip>> cache;
  return cache;
}
std::atomic<uint64_t> g_serial{0};
// Hands a streamed clip's spare decoder to one reader; apart from the cache's lock, which a scene
// loading on a worker holds while it decodes.
std::mutex g_spareMutex;

// Guards against a corrupt header asking for an absurd allocation: about 12 minutes of 44.1 kHz stereo.
constexpr int64_t kMaxSamples = int64_t(1) << 26;
constexpr int kMaxRate = 384000;

constexpr sf_count_t kChunkFrames = 4096;

int16_t ToPcm(float v) {
  v = std::isfinite(v) ? std::clamp(v, -1.f, 1.f) : 0.f;  // louder than full scale clips, never wraps
  // Rounds half away from zero as std::lround does, for every float, without its library call:
  // every sample of every clip passes here.
  const float x = v * 32767.f;
  const int whole = int(x);
  const float rest = x - float(whole);  // exact
  return int16_t(whole + (rest >= 0.5f) - (rest <= -0.5f));
}

// Decoded floats to the clip's PCM: the same channels, or more than two mixed down to mono.
void ToPcm(const float* in, int inCh, int outCh, int64_t frames, int16_t* dst) {
  if (outCh == inCh) {
    for (size_t i = 0, n = size_t(frames) * size_t(inCh); i < n; ++i) dst[i] = ToPcm(in[i]);
    return;
  }
  for (int64_t i = 0; i < frames; ++i) {
    const float* frame = in + size_t(i) * size_t(inCh);
    float sum = 0;
    for (int c = 0; c < inCh; ++c) sum += frame[c];
    dst[i] = ToPcm(sum / float(inCh));
  }
}

std::string_view StripAt(std::string_view p) {
  if (!p.empty() && p.front() == '@') p.remove_prefix(1);
  return p;
}

std::string ContentRelative(const std::string& resolved) {
  std::string root = fs::path(ContentRoot()).lexically_normal().generic_string();
  if (!root.empty() && root.back() != '/') root += '/';
  if (resolved.compare(0, root.size(), root) == 0) return resolved.substr(root.size());
  return resolved;
}

}  // namespace

// An open file and the frame it reads next.
struct AudioClip::Decoder {
  SNDFILE* f = nullptr;
  int inCh = 1;
  int64_t pos = 0;
  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    if (f) sf_close(f);
  }
};

AudioClip::AudioClip() : serial_(++g_serial) {}

std::string AudioClip::ResolvePath(std::string_view path) {
  fs::path p(StripAt(path));
  if (p.is_relative()) p = fs::path(ContentRoot()) / p;
  return p.lexically_normal().generic_string();
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view path) {
  std::string file = ResolvePath(path);
  std::lock_guard lock(g_cacheMutex);
  if (auto it = Cache().find(file); it != Cache().end()) return it->second;

  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name_ = fs::path(file).stem().string();
  clip->path_ = ContentRelative(file);
  Cache()[file] = clip;

  auto fail = [&](std::string why) {
    // libsndfile's wording: "System error : No such file or directory."
    if (why.rfind("System error : ", 0) == 0) why.erase(0, 15);
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
    clip->error_ = why;
    clip->samples_.clear();
    clip->frames_ = 0;
    std::string named(StripAt(path));
    if (named == file) Log::Error("audio: cannot read sound \"{}\": {}; it plays silent", named, why);
    else Log::Error("audio: cannot read sound \"{}\" ({}): {}; it plays silent", named, file, why);
    return clip;
  };

  if (StripAt(path).empty()) return fail("no file named");
  std::error_code ec;
  if (fs::is_directory(file, ec)) return fail("it is a folder");

  auto decoder = std::make_shared<Decoder>();
  SF_INFO info{};
  decoder->f = sf_open(file.c_str(), SFM_READ, &info);
  if (!decoder->f) return fail(sf_strerror(nullptr));
  SNDFILE* f = decoder->f;

  if (info.channels <= 0 || info.channels > 64) return fail(fmt::format("{} channels", info.channels));
  if (info.samplerate <= 0 || info.samplerate > kMaxRate) return fail(fmt::format("sample rate {}", info.samplerate));

  // Read in chunks until the data runs out rather than trusting the header's frame count. Reading
  // floats gets every format onto one scale (integer reads of float files are not scaled). A long
  // file reads only its head here; should its data end within the head, it is a whole clip after all.
  const int inCh = info.channels;
  const int outCh = inCh <= 2 ? inCh : 1;
  decoder->inCh = inCh;
  const bool stream = info.frames > 0 && double(info.frames) > kStreamFromSeconds * info.samplerate;
  if (stream) {
    // The head waits until it is played; the header tells the rest.
    clip->channels_ = outCh;
    clip->rate_ = info.samplerate;
    clip->frames_ = info.frames;
    clip->streamed_ = true;
    clip->file_ = file;
    clip->spare_ = std::move(decoder);
    if (inCh > 2) Log::Warn("audio: sound \"{}\" has {} channels; mixed down to mono", clip->path_, inCh);
    return clip;
  }
  const int64_t maxFrames = kMaxSamples / outCh;
  std::vector<float> chunk(size_t(kChunkFrames) * size_t(inCh));
  std::vector<int16_t> out;
  // A hint only: a lying header must not reserve more than a few megabytes up front.
  if (info.frames > 0)
    out.reserve(size_t(std::min<int64_t>({info.frames, maxFrames, int64_t(1) << 21})) * size_t(outCh));
  int64_t frames = 0;
  bool truncated = false;
  while (frames < maxFrames) {
    sf_count_t got = sf_readf_float(f, chunk.data(), std::min<sf_count_t>(kChunkFrames, maxFrames - frames));
    if (got <= 0) break;
    const size_t at = out.size();
    out.resize(at + size_t(got) * size_t(outCh));
    ToPcm(chunk.data(), inCh, outCh, got, out.data() + at);
    frames += got;
  }
  if (frames == maxFrames && sf_readf_float(f, chunk.data(), 1) > 0) truncated = true;
  if (sf_error(f) != SF_ERR_NO_ERROR && frames == 0) return fail(sf_strerror(f));
  if (frames == 0) Log::Warn("audio: sound \"{}\" has no samples", clip->path_);
  if (truncated) Log::Warn("audio: sound \"{}\" is too long; cut after {} frames", clip->path_, frames);
  if (inCh > 2) Log::Warn("audio: sound \"{}\" has {} channels; mixed down to mono", clip->path_, inCh);

  clip->samples_ = std::move(out);
  clip->channels_ = outCh;
  clip->rate_ = info.samplerate;
  clip->frames_ = frames;
  return clip;
}

void AudioClip::DecodeHead() const {
  std::shared_ptr<Decoder> d;
  {
    std::lock_guard lock(g_spareMutex);
    if (spare_ && spare_->pos == 0) d = std::move(spare_);
  }
  SF_INFO info{};
  if (!d) {
    d = std::make_shared<Decoder>();
    d->f = sf_open(file_.c_str(), SFM_READ, &info);
    d->inCh = info.channels;
    if (!d->f || (info.channels <= 2 ? info.channels : 1) != channels_) {
      Log::Error("audio: cannot read sound \"{}\": {}; it plays silent", path_,
                 d->f ? "the file has changed" : sf_strerror(nullptr));
      return;
    }
  }
  const int64_t head = std::min<int64_t>(frames_, int64_t(kStreamHeadSeconds * rate_));
  std::vector<float> chunk(size_t(kChunkFrames) * size_t(d->inCh));
  samples_.reserve(size_t(head) * size_t(channels_));
  while (d->pos < head) {
    sf_count_t got = sf_readf_float(d->f, chunk.data(), std::min<sf_count_t>(kChunkFrames, head - d->pos));
    if (got <= 0) break;  // the data ends early: readers find the end where it is
    const size_t at = samples_.size();
    samples_.resize(at + size_t(got) * size_t(channels_));
    ToPcm(chunk.data(), d->inCh, channels_, got, samples_.data() + at);
    d->pos += got;
  }
  std::lock_guard lock(g_spareMutex);
  if (!spare_) spare_ = std::move(d);
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<int16_t> samples, int channels,
                                                  int sampleRate) {
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name_ = std::move(name);
  if (channels < 1 || channels > 2 || sampleRate <= 0 || sampleRate > kMaxRate) {
    clip->error_ = fmt::format("unusable format: {} channels at {} Hz", channels, sampleRate);
    Log::Error("audio: clip \"{}\": {}", clip->name_, clip->error_);
    return clip;
  }
  samples.resize(samples.size() - samples.size() % size_t(channels));  // whole frames only
  clip->channels_ = channels;
  clip->rate_ = sampleRate;
  clip->frames_ = int64_t(samples.size()) / channels;
  clip->samples_ = std::move(samples);
  return clip;
}

void AudioClip::ClearCache() {
  std::lock_guard lock(g_cacheMutex);
  Cache().clear();
}

// ---- reading on ------------------------------------------------------------------------------

ClipReader::ClipReader(std::shared_ptr<const AudioClip> clip) : clip_(std::move(clip)) {}

ClipReader::~ClipReader() = default;

void ClipReader::Seek(int64_t frame) { pos_ = std::clamp<int64_t>(frame, 0, clip_ ? clip_->Frames() : 0); }

int64_t ClipReader::Read(int16_t* out, int64_t frames) {
  if (!clip_) return 0;
  const int ch = clip_->Channels();
  const int64_t head = clip_->HeadFrames();
  int64_t done = 0;
  frames = std::min(frames, clip_->Frames() - pos_);
  while (done < frames) {
    if (pos_ < head && !(decoder_ && decoder_->pos == pos_)) {
      const int64_t n = std::min(frames - done, head - pos_);
      std::copy_n(clip_->Samples().data() + size_t(pos_) * size_t(ch), size_t(n) * size_t(ch),
                  out + size_t(done) * size_t(ch));
      pos_ += n;
      done += n;
      continue;
    }
    if (!DecoderAt(pos_)) break;
    const sf_count_t want = std::min<sf_count_t>(kChunkFrames, frames - done);
    const sf_count_t got = sf_readf_float(decoder_->f, scratch_.data(), want);
    if (got <= 0) break;  // the data ends before the header said: that is the end
    ToPcm(scratch_.data(), decoder_->inCh, ch, got, out + size_t(done) * size_t(ch));
    decoder_->pos += got;
    pos_ += got;
    done += got;
  }
  return done;
}

bool ClipReader::DecoderAt(int64_t frame) {
  if (decoder_ && decoder_->pos == frame) return true;
  if (!decoder_ || decoder_->pos > frame) {
    decoder_.reset();
    {
      std::lock_guard lock(g_spareMutex);
      auto& spare = clip_->spare_;
      if (spare && spare->pos <= frame) decoder_ = std::move(spare);
    }
    if (!decoder_) {
      auto d = std::make_shared<AudioClip::Decoder>();
      SF_INFO info{};
      d->f = sf_open(clip_->file_.c_str(), SFM_READ, &info);
      const int outCh = info.channels <= 2 ? info.channels : 1;
      if (!d->f || outCh != clip_->Channels() || info.samplerate != clip_->SampleRate()) {
        if (!failed_) {
          Log::Error("audio: cannot read sound \"{}\" on: {}; it goes silent", clip_->Path(),
                     d->f ? "the file has changed" : sf_strerror(nullptr));
        }
        failed_ = true;
        return false;
      }
      d->inCh = info.channels;
      decoder_ = std::move(d);
    }
    scratch_.resize(size_t(kChunkFrames) * size_t(decoder_->inCh));
  }
  // Forward by decoding: a compressed file's seek may land a few hundred frames off.
  while (decoder_->pos < frame) {
    const sf_count_t got =
        sf_readf_float(decoder_->f, scratch_.data(), std::min<sf_count_t>(kChunkFrames, frame - decoder_->pos));
    if (got <= 0) return false;
    decoder_->pos += got;
  }
  return true;
}

// ---- level content ----------------------------------------------------------------------------

void Serde<std::shared_ptr<AudioClip>>::Read(std::shared_ptr<AudioClip>& v, const json& j, LoadContext& ctx) {
  v.reset();
  if (j.is_null()) return;
  const json* p = &j;
  if (j.is_object() && j.contains("asset")) p = &j["asset"];
  if (!p->is_string()) {
    ctx.Error("expected a sound path such as \"@sounds/jump.wav\"");
    return;
  }
  // A clip content names is a content file like any other: a path out of the content folder, a pipe
  // (which would block the start for ever) or an oversized file is refused before it is opened.
  const std::string named = p->get<std::string>();
  if (std::string why; !CheckContentFile(StripAt(named), nullptr, &why)) {
    ctx.Error("cannot read sound \"" + named + "\": " + why);
    return;
  }
  v = AudioClip::Load(named);
  if (!v->LoadError().empty()) ctx.Error("cannot read sound \"" + named + "\": " + v->LoadError());
}

json Serde<std::shared_ptr<AudioClip>>::Write(const std::shared_ptr<AudioClip>& v, SaveContext&) {
  if (!v || v->Path().empty()) return nullptr;  // clips made in code have no file to name
  return "@" + v->Path();
}

}  // namespace ty
