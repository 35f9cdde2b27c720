#include "platform/net/picture.h"

#include <png.h>
#include <zlib.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <cstdio>

#include <chrono>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace ty::net {

namespace {

using Clock = std::chrono::steady_clock;

// What every decoding checks between pieces of work: cancelled, or out of time. Null while it may go on.
struct Budget {
  const PictureLimits& limits;
  const std::atomic<bool>* cancel;
  Clock::time_point deadline;
  Budget(const PictureLimits& l, const std::atomic<bool>* c)
      : limits(l),
        cancel(c),
        deadline(Clock::now() +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(l.maxSeconds))) {}
  const char* Exceeded() const {
    if (cancel && cancel->load(std::memory_order_relaxed)) return "cancelled";
    if (Clock::now() >= deadline) return "too slow to decode";
    return nullptr;
  }
};

std::string SizeText(uint32_t w, uint32_t h) { return std::to_string(w) + " x " + std::to_string(h) + " pixels"; }

bool SideFits(uint32_t w, uint32_t h, const PictureLimits& limits, std::string& why) {
  if (w == 0 || h == 0) {
    why = "without pixels";
    return false;
  }
  if (w > uint32_t(limits.maxSide) || h > uint32_t(limits.maxSide)) {
    why = "of " + SizeText(w, h) + " is too large";
    return false;
  }
  return true;
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// ---- PNG ----

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// What the image data of a PNG inflates to when it holds exactly its declared pixels: each row of
// each interlace pass is a filter byte and its packed samples.
uint64_t PngNeededBytes(uint32_t w, uint32_t h, int depth, int channels, bool interlaced) {
  auto rows = [&](uint64_t pw, uint64_t ph) {
    return pw && ph ? ph * (1 + (pw * uint64_t(depth * channels) + 7) / 8) : 0;
  };
  if (!interlaced) return rows(w, h);
  static const int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};  // x0, y0, dx, dy
  uint64_t sum = 0;
  for (const auto& p : kPass) {
    uint64_t pw = w > uint32_t(p[0]) ? (w - p[0] + p[2] - 1) / p[2] : 0;
    uint64_t ph = h > uint32_t(p[1]) ? (h - p[1] + p[3] - 1) / p[3] : 0;
    sum += rows(pw, ph);
  }
  return sum;
}

// Inflates the image data once before decoding, only as far as the declared pixels need: a stream
// that goes on past them is refused there (a decompression bomb declares a few pixels and inflates
// to gigabytes; libpng would swallow all of it after the last row). So the work and the memory of
// a PNG are bounded by its declared size, which must fit first.
bool CheckPngImageData(const uint8_t* data, size_t size, const Budget& budget, std::string& why) {
  if (size < 8 + 8 + 13 + 4 || std::memcmp(data + 12, "IHDR", 4) != 0 || Be32(data + 8) != 13) {
    why = "not a PNG image";
    return false;
  }
  const uint8_t* ihdr = data + 16;
  uint32_t w = Be32(ihdr), h = Be32(ihdr + 4);
  if (!SideFits(w, h, budget.limits, why)) return false;
  int depth = ihdr[8], type = ihdr[9];
  int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : type == 6 ? 4 : 0;
  if (channels == 0 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)) {
    why = "a PNG of an unknown pixel format";
    return false;
  }
  const uint64_t needed = PngNeededBytes(w, h, depth, channels, ihdr[12] != 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    why = "cannot be decoded";
    return false;
  }
  uint8_t scratch[8192];
  uint64_t inflated = 0;
  bool ok = true, ended = false;
  for (size_t at = 8; ok && !ended && at + 12 <= size;) {
    uint32_t length = Be32(data + at);
    if (length > size - at - 12) break;  // cut off: libpng refuses it with its own reason
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
    if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
      z.next_in = const_cast<Bytef*>(data + at + 8);
      z.avail_in = length;
      for (;;) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        int r = inflate(&z, Z_NO_FLUSH);
        inflated += sizeof scratch - z.avail_out;
        if (inflated > needed) {
          why = "with more image data than its " + SizeText(w, h) + " need";
          ok = false;
        } else if (const char* stop = budget.Exceeded()) {
          why = stop;
          ok = false;
        }
        ended = r == Z_STREAM_END;
        // Damage is left to libpng to name; a chunk used up goes on with the next.
        if (!ok || ended || (r != Z_OK && r != Z_BUF_ERROR) || (z.avail_in == 0 && z.avail_out != 0)) break;
      }
    }
    at += 12 + size_t(length);
  }
  inflateEnd(&z);
  return ok;
}

struct PngJob {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  const Budget* budget;
  Image* out;
  std::string why;     // a bound the picture is past
  std::string damage;  // what libpng found wrong
};

void PngRead(png_structp png, png_bytep to, size_t n) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (n > job->size - job->at) png_error(png, "truncated");
  std::memcpy(to, job->data + job->at, n);
  job->at += n;
}

void PngFail(png_structp png, png_const_charp message) {
  auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
  job->damage = message ? message : "cannot be decoded";
  png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}  // damage comes as errors (benign ones included)

// Decodes with every libpng call inside one setjmp frame that holds nothing to destroy.
bool RunPng(PngJob& job, png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &job, PngRead);
  png_set_benign_errors(png, 0);
  png_set_user_limits(png, uint32_t(job.budget->limits.maxSide), uint32_t(job.budget->limits.maxSide));
  // Only the pixels are drawn: every chunk but the header, the palette, transparency and the image
  // data (texts, colour profiles and the like, some of them compressed) is skipped unread.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row size");
  job.out->width = int(w);
  job.out->height = int(h);
  job.out->rgba.resize(size_t(w) * h * 4);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < h; ++y) {
      if (const char* stop = job.budget->Exceeded()) {
        job.why = stop;
        return false;
      }
      png_read_row(png, job.out->rgba.data() + size_t(y) * w * 4, nullptr);
    }
  // The end of the file is not read: trailing chunks cannot change the pixels.
  return true;
}

bool DecodePng(const uint8_t* data, size_t size, const Budget& budget, Image& out, std::string& why) {
  if (!CheckPngImageData(data, size, budget, why)) return false;
  PngJob job{data, size, 0, &budget, &out, {}, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngFail, PngWarn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info && RunPng(job, png, info);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!ok) why = !job.why.empty() ? job.why : "damaged (" + job.damage + ")";
  return ok;
}

// ---- JPEG ----

struct JpegJob {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  const Budget* budget;
  Image* out;
  std::vector<uint8_t> cmyk;  // a row of a four-colour JPEG
  std::string why;            // a bound the picture is past
  std::string tooManyScans;   // that reason, written before decoding
  std::string damage;         // what libjpeg found wrong
};

JpegJob& JobOf(j_common_ptr cinfo) { return *static_cast<JpegJob*>(cinfo->client_data); }

// No object with a destructor may be alive in a frame that a jump leaves.
[[noreturn]] void JpegStop(j_common_ptr cinfo, const char* why) {
  JobOf(cinfo).why = why;
  std::longjmp(JobOf(cinfo).jump, 1);
}

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, message);
  JobOf(cinfo).damage = message;
  std::longjmp(JobOf(cinfo).jump, 1);
}

void JpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0) JpegFail(cinfo);  // a warning means damaged data: the picture would not be whole
}

// Called between pieces of work (each row of blocks read, each batch of rows given out).
void JpegProgress(j_common_ptr cinfo) {
  JpegJob& job = JobOf(cinfo);
  if (const char* stop = job.budget->Exceeded()) JpegStop(cinfo, stop);
  if (job.cinfo.input_scan_number > job.budget->limits.maxScans) JpegStop(cinfo, job.tooManyScans.c_str());
}

bool RunJpeg(JpegJob& job, const uint8_t* data, size_t size) {
  jpeg_decompress_struct& c = job.cinfo;
  if (setjmp(job.jump)) return false;
  jpeg_create_decompress(&c);
  c.client_data = &job;
  c.progress = &job.progress;
  // A progressive picture keeps all its coefficients: at most 2048 x 2048 x 4 of them at 2 bytes.
  c.mem->max_memory_to_use = 64L << 20;
  jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
  jpeg_read_header(&c, TRUE);
  if (!SideFits(c.image_width, c.image_height, job.budget->limits, job.why)) return false;
  const bool fourColours = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
  if (!fourColours && c.jpeg_color_space != JCS_GRAYSCALE && c.jpeg_color_space != JCS_YCbCr &&
      c.jpeg_color_space != JCS_RGB) {
    job.why = "a JPEG of an unknown colour space";
    return false;
  }
  c.out_color_space = fourColours ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&c);  // a progressive picture reads all its scans here
  const uint32_t w = c.output_width, h = c.output_height;
  if (c.output_components != 4 || !SideFits(w, h, job.budget->limits, job.why)) return false;
  job.out->width = int(w);
  job.out->height = int(h);
  job.out->rgba.resize(size_t(w) * h * 4);
  if (fourColours) job.cmyk.resize(size_t(w) * 4);
  while (c.output_scanline < h) {
    uint8_t* row = job.out->rgba.data() + size_t(c.output_scanline) * w * 4;
    JSAMPROW rows[1] = {fourColours ? job.cmyk.data() : row};
    if (jpeg_read_scanlines(&c, rows, 1) != 1) {
      job.damage = "rows missing";
      return false;
    }
    if (!fourColours) continue;
    // Adobe's writers store the four colours inverted; others as they are.
    const bool inverted = c.saw_Adobe_marker;
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* s = &job.cmyk[x * 4];
      unsigned k = inverted ? s[3] : 255u - s[3];
      for (int i = 0; i < 3; ++i) row[x * 4 + i] = uint8_t((inverted ? s[i] : 255u - s[i]) * k / 255);
      row[x * 4 + 3] = 255;
    }
  }
  // The rest of the file is not read: nothing after the last row changes the pixels.
  return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, const Budget& budget, Image& out, std::string& why) {
  JpegJob job{};
  job.budget = &budget;
  job.out = &out;
  job.cinfo.err = jpeg_std_error(&job.err);
  job.err.error_exit = JpegFail;
  job.err.emit_message = JpegMessage;
  job.progress.progress_monitor = JpegProgress;
  job.tooManyScans = "of more than " + std::to_string(budget.limits.maxScans) + " scans";
  bool ok = RunJpeg(job, data, size);
  jpeg_destroy_decompress(&job.cinfo);
  if (!ok) why = !job.why.empty() ? job.why : "damaged (" + job.damage + ")";
  return ok;
}

}  // namespace

bool DecodePicture(const uint8_t* data, size_t size, const PictureLimits& limits, Image& out, std::string* error,
                   const std::atomic<bool>* cancel) {
  out = {};
  static const uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
  Budget budget(limits, cancel);
  std::string why;
  bool ok = false;
  if (data && size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0)
    ok = DecodePng(data, size, budget, out, why);
  else if (data && size >= sizeof kJpeg && std::memcmp(data, kJpeg, sizeof kJpeg) == 0)
    ok = DecodeJpeg(data, size, budget, out, why);
  else why = "not a PNG or JPEG image";
  if (!ok) {
    out = {};
    if (error) *error = why;
  }
  return ok;
}

}  // namespace ty::net
