// Slot pictures: which part of a texture a material's faces use, its mean
// colour, a picture of one colour, and the JPEG writer.
#include "slot_image.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace room_tool {

namespace {

// ---- Covered part -----------------------------------------------------------

constexpr double kWholeSpan = 0.95;  // of a unit, in s and in t
constexpr int kSwatchSide = 8;       // pixels
// Fine enough that a metre seen from a step away still shows its border as
// a line, not as a blur of a few magnified pixels; the ring a 32nd of the
// side, so the smaller copies the program makes for faces far away keep it.
constexpr int kGridSide = 128;       // pixels
constexpr int kGridRing = 4;         // pixels
constexpr int kJpegQuality = 90;

bool finite(const UvBox& face) {
  return std::isfinite(face.s0) && std::isfinite(face.t0) && std::isfinite(face.s1) && std::isfinite(face.t1);
}

bool uses_whole(const UvBox& face) {
  return std::fabs(face.s1 - face.s0) >= kWholeSpan && std::fabs(face.t1 - face.t0) >= kWholeSpan;
}

struct Span {
  int first = 0, last = 0;  // pixel indices, both included
};

// The pixels in [a, b] of a side n pixels long, where 0..1 is the whole side:
// those the interval touches, and at least the one it lies in.
Span pixels_of(double a, double b, int n) {
  const int first = std::clamp(static_cast<int>(std::floor(a * n)), 0, n - 1);
  const int last = std::clamp(static_cast<int>(std::ceil(b * n)) - 1, first, n - 1);
  return {first, last};
}

// An interval of texture coordinate wrapped into 0..1, as the tiling repeats
// it: one span of pixels, or two when it runs over the edge.
std::vector<Span> wrapped(double a, double b, int n) {
  if (a > b) std::swap(a, b);
  if (b - a >= 1) return {{0, n - 1}};
  const double start = a - std::floor(a);
  const double end = start + (b - a);
  if (end <= 1) return {pixels_of(start, end, n)};
  return {pixels_of(start, 1, n), pixels_of(0, end - 1, n)};
}

Colour mean_of(const RgbImage& image, const std::vector<bool>& covered) {
  double sum[3] = {0, 0, 0};
  size_t count = 0;
  for (size_t pixel = 0; pixel < covered.size(); ++pixel) {
    if (!covered[pixel]) continue;
    for (int c = 0; c < 3; ++c) sum[c] += image.pixels[3 * pixel + c];
    ++count;
  }
  if (count == 0) return {};
  return {sum[0] / count / 255, sum[1] / count / 255, sum[2] / count / 255};
}

bool is_image(const RgbImage& image) {
  return image.width > 0 && image.height > 0 &&
         image.pixels.size() == static_cast<size_t>(image.width) * image.height * 3;
}

// ---- JPEG -------------------------------------------------------------------

// libjpeg's own error exit ends the process; this one returns to the writer.
struct ErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void trap_error(j_common_ptr cinfo) {
  ErrorTrap* trap = reinterpret_cast<ErrorTrap*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, trap->message);
  std::longjmp(trap->back, 1);
}

// Kept apart from anything with a destructor, as longjmp skips them.
bool compress(FILE* out, const RgbImage& image, std::string& reason) {
  jpeg_compress_struct cinfo;
  ErrorTrap trap;
  cinfo.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = trap_error;
  if (setjmp(trap.back)) {
    jpeg_destroy_compress(&cinfo);
    reason = trap.message;
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kJpegQuality, TRUE);
  // Colour at full resolution: textures are small, and a face's colour edges
  // would blur into their neighbours at half of it.
  cinfo.comp_info[0].h_samp_factor = 1;
  cinfo.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(image.width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// The temporary file beside the path, with the mode a new file would get.
FILE* open_beside(const std::string& path, std::string& temporary) {
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);
  const int fd = mkstemp(name.data());
  if (fd < 0) return nullptr;
  temporary = name.data();
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* out = fdopen(fd, "wb");
  if (out == nullptr) close(fd);
  return out;
}

}  // namespace

bool covers_part_only(const std::vector<UvBox>& faces) {
  bool any = false;
  for (const UvBox& face : faces) {
    if (!finite(face)) continue;
    if (uses_whole(face)) return false;
    any = true;
  }
  return any;
}

Colour mean_colour(const RgbImage& image) {
  if (!is_image(image)) return {};
  return mean_of(image, std::vector<bool>(static_cast<size_t>(image.width) * image.height, true));
}

Colour mean_colour(const RgbImage& image, const std::vector<UvBox>& faces) {
  if (!is_image(image)) return {};
  std::vector<bool> covered(static_cast<size_t>(image.width) * image.height, false);
  bool any = false;
  for (const UvBox& face : faces) {
    if (!finite(face)) continue;
    any = true;
    // t counts up from the bottom row, the rows run down from the top.
    for (const Span& rows : wrapped(1 - face.t1, 1 - face.t0, image.height)) {
      for (const Span& columns : wrapped(face.s0, face.s1, image.width)) {
        for (int y = rows.first; y <= rows.last; ++y) {
          const size_t row = static_cast<size_t>(y) * image.width;
          std::fill(covered.begin() + row + columns.first, covered.begin() + row + columns.last + 1, true);
        }
      }
    }
  }
  return any ? mean_of(image, covered) : mean_colour(image);
}

namespace {

unsigned char byte(double v) {
  return static_cast<unsigned char>(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 255));
}

}  // namespace

RgbImage swatch(Colour colour) {
  RgbImage image;
  image.width = image.height = kSwatchSide;
  const unsigned char rgb[3] = {byte(colour.r), byte(colour.g), byte(colour.b)};
  for (int pixel = 0; pixel < kSwatchSide * kSwatchSide; ++pixel)
    image.pixels.insert(image.pixels.end(), rgb, rgb + 3);
  return image;
}

RgbImage grid(Colour colour) {
  RgbImage image;
  image.width = image.height = kGridSide;
  const unsigned char inside[3] = {byte(colour.r), byte(colour.g), byte(colour.b)};
  const unsigned char line[3] = {byte(colour.r * kGridLineShade), byte(colour.g * kGridLineShade),
                                 byte(colour.b * kGridLineShade)};
  for (int y = 0; y < kGridSide; ++y) {
    for (int x = 0; x < kGridSide; ++x) {
      const bool ring = std::min({x, y, kGridSide - 1 - x, kGridSide - 1 - y}) < kGridRing;
      const unsigned char* rgb = ring ? line : inside;
      image.pixels.insert(image.pixels.end(), rgb, rgb + 3);
    }
  }
  return image;
}

RgbImage shaded(const RgbImage& image, double factor) {
  RgbImage out = image;
  for (unsigned char& value : out.pixels) value = byte(value / 255.0 * factor);
  return out;
}

bool write_jpeg(const std::string& path, const RgbImage& image, std::string& reason) {
  if (!is_image(image)) {
    reason = "the image has no pixels, or fewer than its size needs";
    return false;
  }
  std::string temporary;
  FILE* out = open_beside(path, temporary);
  if (out == nullptr) {
    reason = "can't create a file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  bool written = compress(out, image, reason);
  if (written && (std::fflush(out) != 0 || std::ferror(out) || fsync(fileno(out)) != 0)) {
    reason = "can't write " + temporary + ": " + std::strerror(errno);
    written = false;
  }
  if (std::fclose(out) != 0 && written) {
    reason = "can't write " + temporary + ": " + std::strerror(errno);
    written = false;
  }
  if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
    reason = "can't rename " + temporary + " to " + path + ": " + std::strerror(errno);
    written = false;
  }
  if (!written) unlink(temporary.c_str());
  return written;
}

}  // namespace room_tool
