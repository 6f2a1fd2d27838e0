// Hostile image files: files that break their formats, handed to the texture
// upload in this process with the program's window and context. Each case
// states the texture and the message it gives; the JPEGs that libjpeg refuses
// end the process, so those are death tests.
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Init.h"
#include "capture.h"
#include "garbage.h"
#include "gl_window.h"
#include "image_files.h"
#include "process.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_UNDER_ASAN 1
#endif
#endif
#ifndef HOSTILE_UNDER_ASAN
#define HOSTILE_UNDER_ASAN 0
#endif

namespace {

using namespace std::string_literals;
using testing_support::BitmapFields;
using testing_support::bound_texture;
using testing_support::capture_streams;
using testing_support::describe;
using testing_support::encode_jpeg;
using testing_support::garbage_lines;
using testing_support::near_colour;
using testing_support::no_sanitizer_report;
using testing_support::read_texture;
using testing_support::Rgb;
using testing_support::Streams;
using testing_support::TempDir;
using testing_support::TextureLevel;

// ---- Image files --------------------------------------------------------------

std::string solid_jpeg(int width, int height, Rgb colour) {
  return encode_jpeg(width, height, 3, JCS_RGB, testing_support::solid_rgb(width, height, colour.r, colour.g, colour.b));
}

std::string uniform_jpeg(int width, int height, int components, J_COLOR_SPACE space) {
  return encode_jpeg(width, height, components, space,
                     std::vector<uint8_t>(static_cast<size_t>(width) * height * components, 120));
}

// The same JPEG with the frame header claiming another size; its coded data
// stays that of the small picture.
std::string with_frame_size(std::string jpeg, int width, int height) {
  size_t frame = jpeg.find("\xFF\xC0");
  if (frame == std::string::npos) frame = jpeg.find("\xFF\xC2");
  if (frame == std::string::npos) {
    ADD_FAILURE() << "no frame header";
    return jpeg;
  }
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xFF);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xFF);
  return jpeg;
}

size_t scan_start(const std::string& jpeg) {
  const size_t scan = jpeg.find("\xFF\xDA");
  if (scan == std::string::npos) ADD_FAILURE() << "no scan header";
  return scan;
}

// A Windows bitmap with an info header, whatever its fields claim, followed
// by pixels.
std::string bitmap(const BitmapFields& fields, const std::string& pixels) {
  return testing_support::bitmap_headers(fields, pixels.size()) + pixels;
}

// One 24-bit row of width pixels of one colour, padded to 4 bytes.
std::string bitmap_row_of(int width, Rgb colour) {
  std::string row;
  for (int x = 0; x < width; ++x) row += {static_cast<char>(colour.b), static_cast<char>(colour.g), static_cast<char>(colour.r)};
  row.resize((row.size() + 3) / 4 * 4, '\0');
  return row;
}

// 24-bit rows of one colour each, in file order, blue, green, red per pixel,
// each row 4 pixels and so 12 bytes, needing no padding.
std::string bitmap_rows(const std::vector<Rgb>& row_colours) {
  std::string pixels;
  for (const Rgb& colour : row_colours) pixels += bitmap_row_of(4, colour);
  return pixels;
}

const Rgb kRed{230, 20, 20};
const Rgb kGreen{30, 160, 90};
const Rgb kDeepBlue{20, 20, 230};

// What the upload of an image file leaves in its slot.
enum class Upload {
  kNoImage,        // a name, bound, with its filters, and no image
  kAnyImage,       // an image, whatever its texels
  kTopRowColour,   // an image whose row at t = 0 is `colour`
  kGreyHalves,     // a grey image, dark on the left and light on the right
};

// What the upload writes on standard error.
enum class Message {
  kNone,
  kText,         // exactly `text`, with <path> for the file's path
  kSdlRefusal,   // "Couldn't load <path>  : <SDL's text>", SDL's text holding `text`
};

struct ImageCase {
  const char* name;
  const char* file_name;
  std::string bytes;
  Message message;
  std::string text;
  Upload upload;
  Rgb colour = {0, 0, 0};
  // SDL 1.2 on top of SDL2 decodes bitmaps with SDL2's decoder, which takes
  // this file: its outcome belongs to the library, not to the program.
  bool classic_sdl_only = false;
};

// SDL 1.2 on top of SDL2 calls itself 1.2.50 or later.
bool classic_sdl() { return SDL_Linked_Version()->patch < 50; }

constexpr uint8_t kDarkGrey = 50;
constexpr uint8_t kLightGrey = 200;
constexpr int kGreyWidth = 33;  // rows of 33 bytes: no multiple of 4
constexpr int kGreyHeight = 24;

std::string grey_halves_jpeg() {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kGreyHeight; ++y) {
    for (int x = 0; x < kGreyWidth; ++x) pixels.push_back(x < kGreyWidth / 2 ? kDarkGrey : kLightGrey);
  }
  return encode_jpeg(kGreyWidth, kGreyHeight, 1, JCS_GRAYSCALE, pixels);
}

std::string replace_path(std::string text, const std::string& path) {
  const size_t at = text.find("<path>");
  if (at != std::string::npos) text.replace(at, 6, path);
  return text;
}

std::vector<ImageCase> image_cases() {
  const std::string whole = solid_jpeg(64, 48, kGreen);
  const size_t scan = scan_start(whole);
  const std::string pixels_4x2 = bitmap_rows({kRed, kRed});
  return {
      // ---- JPEGs libjpeg decodes, with a warning or none ------------------------
      {"JPEG cut in the middle of its coded data", "cut.jpg", whole.substr(0, scan + (whole.size() - scan) / 2),
       Message::kText, "Premature end of JPEG file\n", Upload::kTopRowColour, kGreen},
      {"JPEG cut right after its scan header", "no-coded-data.jpg", whole.substr(0, scan + 14), Message::kText,
       "Premature end of JPEG file\n", Upload::kAnyImage},
      {"greyscale JPEG with rows of 33 bytes", "grey-33x24.jpg", grey_halves_jpeg(), Message::kNone, "",
       Upload::kGreyHalves},
      // ---- JPEGs the upload refuses by their channel count ---------------------------
      {"two-component JPEG", "two-components.jpg", uniform_jpeg(8, 8, 2, JCS_UNKNOWN), Message::kText,
       "Can't use <path>: 2 channels per pixel\n", Upload::kNoImage},
      {"four-component JPEG 5x3", "cmyk-5x3.jpg", uniform_jpeg(5, 3, 4, JCS_CMYK), Message::kText,
       "Can't use <path>: 4 channels per pixel\n", Upload::kNoImage},
      // ---- JPEGs past the size limit, refused before decoding --------------------------
      {"JPEG announcing 65500 x 65500", "huge.jpg", with_frame_size(uniform_jpeg(8, 8, 3, JCS_RGB), 65500, 65500),
       Message::kText, "Couldn't load <path>  : image of 65500 x 65500 pixels is too large\n", Upload::kNoImage},
      {"progressive JPEG announcing 65500 x 65500", "huge-progressive.jpg",
       with_frame_size(encode_jpeg(8, 8, 3, JCS_RGB, std::vector<uint8_t>(8 * 8 * 3, 120), true), 65500, 65500),
       Message::kText, "Couldn't load <path>  : image of 65500 x 65500 pixels is too large\n", Upload::kNoImage},
      {"JPEG announcing 16385 x 8", "wide.jpg", with_frame_size(uniform_jpeg(8, 8, 3, JCS_RGB), 16385, 8),
       Message::kText, "Couldn't load <path>  : image of 16385 x 8 pixels is too large\n", Upload::kNoImage},
      {"JPEG of 16384 x 8, at the limit", "at-limit.jpg", solid_jpeg(16384, 8, kGreen), Message::kNone, "",
       Upload::kTopRowColour, kGreen},
      // ---- Bitmaps SDL refuses ---------------------------------------------------------
      {"bitmap cut inside its pixels", "cut.bmp",
       bitmap({16, 16}, std::string(16 * 16 * 3, '\x40')).substr(0, 54 + 16 * 16 * 3 / 2), Message::kSdlRefusal,
       "Error reading from datastream", Upload::kNoImage},
      // SDL reads the missing header fields as whatever its read leaves
      // there; its words vary with them.
      {"bitmap cut inside its header", "cut-header.bmp", bitmap({}, pixels_4x2).substr(0, 30),
       Message::kSdlRefusal, "", Upload::kNoImage},
      {"bitmap with the magic MB", "bad-magic.bmp", bitmap({4, 2, 24, 54, 0, "MB"}, pixels_4x2),
       Message::kSdlRefusal, "not a Windows BMP", Upload::kNoImage},
      {"bitmap whose pixels lie past its end", "offset-past-end.bmp", bitmap({4, 2, 24, 100000}, pixels_4x2),
       Message::kSdlRefusal, "Error reading from datastream", Upload::kNoImage},
      {"bitmap whose pixels lie 4 GB in", "offset-4gb.bmp", bitmap({4, 2, 24, 0xFFFFFFFFu}, pixels_4x2),
       Message::kSdlRefusal, "Error seeking", Upload::kNoImage},
      // ---- Bitmaps the loader refuses by their headers --------------------------------
      {"bitmap 2147483647 pixels wide", "wide.bmp", bitmap({INT_MAX, 1}, pixels_4x2), Message::kText,
       "Couldn't load <path>  : image of 2147483647 x 1 pixels is too large\n", Upload::kNoImage},
      {"bitmap 100000 x 100000", "huge.bmp", bitmap({100000, 100000}, pixels_4x2), Message::kText,
       "Couldn't load <path>  : image of 100000 x 100000 pixels is too large\n", Upload::kNoImage},
      {"bitmap 16385 x 1", "wide-by-one.bmp", bitmap({16385, 1}, bitmap_row_of(16385, kRed)), Message::kText,
       "Couldn't load <path>  : image of 16385 x 1 pixels is too large\n", Upload::kNoImage},
      // Rows stored top row first, as a negative height says; the height
      // 2147483648 is past the limit whichever way it is read.
      {"bitmap of height -2147483648", "min-height.bmp", bitmap({4, INT_MIN}, pixels_4x2), Message::kText,
       "Couldn't load <path>  : image of 4 x 2147483648 pixels is too large\n", Upload::kNoImage},
      // SDL 1.2 would read the palette from the header's own colour fields.
      {"palettised bitmap with a 108-byte header", "palette-v4.bmp",
       bitmap({4, 2, 8, 14 + 108 + 8, 2, "BM", 108}, "\x20\x20\xE0\0\xE0\x20\x20\0"s + std::string(8, '\x01')),
       Message::kText, "Couldn't load <path>  : palettised bitmap with a 108-byte header is not supported\n",
       Upload::kNoImage},
      {"bitmap -4 pixels wide", "negative-width.bmp", bitmap({-4, 2}, pixels_4x2), Message::kSdlRefusal,
       "bad dimensions", Upload::kNoImage},
      {"bitmap 0 x 0", "empty.bmp", bitmap({0, 0}, ""), Message::kSdlRefusal, "bad dimensions", Upload::kNoImage},
      {"bitmap of 7 bits per pixel", "seven-bits.bmp", bitmap({4, 2, 7}, pixels_4x2), Message::kSdlRefusal,
       "not supported", Upload::kNoImage},
      {"bitmap of a million palette colours", "million-colours.bmp", bitmap({4, 2, 8, 54, 1000000}, pixels_4x2),
       Message::kSdlRefusal, "colors", Upload::kNoImage, {0, 0, 0}, true},
      // ---- Bitmaps SDL takes ---------------------------------------------------------
      // Rows stored top row first, as a negative height says.
      {"bitmap stored top down", "top-down.bmp", bitmap({4, -2}, bitmap_rows({kRed, kDeepBlue})), Message::kNone,
       "", Upload::kTopRowColour, kRed},
      // The pixels are read from the file's first byte: its header.
      {"bitmap whose pixels start at its first byte", "offset-0.bmp", bitmap({4, 2, 24, 0}, pixels_4x2),
       Message::kNone, "", Upload::kAnyImage},
      {"bitmap of 16383 x 2, within the limit", "wide-within.bmp",
       bitmap({16383, 2}, bitmap_row_of(16383, kRed) + bitmap_row_of(16383, kRed)), Message::kNone, "",
       Upload::kTopRowColour, kRed},
  };
}

class HostileImage : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::open_program_window();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

void expect_upload(const ImageCase& c, unsigned int name) {
  ASSERT_NE(name, 0u);
  EXPECT_EQ(bound_texture(), static_cast<GLint>(name));
  GLint min_filter = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
  EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_NEAREST);
  const TextureLevel texture = read_texture(name);
  if (c.upload == Upload::kNoImage) {
    EXPECT_EQ(texture.width, 0) << "an image was uploaded";
    return;
  }
  ASSERT_GT(texture.width, 0) << "no image was uploaded";
  ASSERT_GT(texture.height, 0);
  if (c.upload == Upload::kTopRowColour) {
    int wrong = 0;
    for (int x = 0; x < texture.width; ++x) {
      if (!near_colour(texture.at(x, 0), c.colour, 12) && ++wrong <= 3) {
        ADD_FAILURE() << "texel (" << x << ", 0) is " << describe(texture.at(x, 0)) << ", want " << describe(c.colour);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  if (c.upload == Upload::kGreyHalves) {
    // Rows read at the wrong stride would slide the edge sideways from row
    // to row; a quarter of the width on either side of it stays clear.
    int wrong = 0;
    for (int y = 0; y < texture.height; ++y) {
      for (int x = 0; x < texture.width; ++x) {
        const double source_x = (x + 0.5) * kGreyWidth / texture.width;
        const Rgb texel = texture.at(x, y);
        std::optional<int> level;
        if (source_x < kGreyWidth * 0.3) level = kDarkGrey;
        if (source_x > kGreyWidth * 0.7) level = kLightGrey;
        const bool grey = texel.r == texel.g && texel.g == texel.b;
        const bool right_level = !level || std::abs(texel.r - *level) <= 10;
        if ((!grey || !right_level) && ++wrong <= 3) {
          ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << describe(texel);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(HostileImage, EachFileGivesItsDecidedTextureAndMessage) {
  TempDir dir;
  for (const ImageCase& c : image_cases()) {
    SCOPED_TRACE(c.name);
    if (c.classic_sdl_only && !classic_sdl()) continue;
    const std::string path = dir.file(c.file_name);
    dir.write(c.file_name, c.bytes);
    SDL_ClearError();
    unsigned int table[1] = {0};
    const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
    EXPECT_EQ(streams.out, "");
    EXPECT_TRUE(no_sanitizer_report(streams.err));
    switch (c.message) {
      case Message::kNone:
        EXPECT_EQ(streams.err, "");
        break;
      case Message::kText:
        EXPECT_EQ(streams.err, replace_path(c.text, path));
        break;
      case Message::kSdlRefusal: {
        const std::string sdl_text = SDL_GetError();
        // The words are the decoder's; SDL2's has its own.
        if (classic_sdl()) {
          EXPECT_NE(sdl_text.find(c.text), std::string::npos) << sdl_text;
        }
        EXPECT_EQ(streams.err, "Couldn't load " + path + "  : " + sdl_text + "\n");
        break;
      }
    }
    expect_upload(c, table[0]);
  }
}

// ---- JPEGs libjpeg refuses: the program ends --------------------------------------

// No window here: a child's exit would run SDL's shutdown over the window's X
// connection. The JPEG loader ends the program before any GL call.
TEST(HostileImageDeathTest, JpegLibjpegRefusesEndsTheProgramWithItsMessage) {
  TempDir dir;
  struct RefusedCase {
    const char* name;
    std::string bytes;
    const char* message;  // libjpeg's own words
  };
  const std::string small = uniform_jpeg(8, 8, 3, JCS_RGB);
  std::string garbage = garbage_lines(40, 3);
  garbage[0] = '\x5A';  // no JPEG's first byte
  const RefusedCase cases[] = {
      {"binary garbage", garbage, "Not a JPEG file: starts with 0x5a"},
      {"start-of-image marker alone", "\xFF\xD8", "JPEG datastream contains no image"},
      {"start and end of image, nothing between", "\xFF\xD8\xFF\xD9", "JPEG datastream contains no image"},
      {"tables and frame header without a scan", small.substr(0, scan_start(small)), "missing SOS marker"},
      {"frame 0 pixels wide", with_frame_size(small, 0, 8), "Empty JPEG image"},
      {"frame 65535 pixels wide", with_frame_size(small, 65535, 8),
       "Maximum supported image dimension is 65500 pixels"},
      {"a PNG's first bytes", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, "Not a JPEG file: starts with 0x89 0x50"},
  };
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(refused.name);
    const std::string path = dir.file("refused.jpg");
    dir.write("refused.jpg", refused.bytes);
    unsigned int table[1] = {0};
    EXPECT_EXIT(load_image_into_texture(path.c_str(), table, 0), ::testing::ExitedWithCode(EXIT_FAILURE),
                refused.message);
  }
}

// ---- JPEGs at the size limit, where memory runs out ------------------------------

// A frame header of 16384 x 10922 pixels over the coded data of 8 x 8: the
// largest colour picture the loaders take, whose decoded pixels would take
// 512 MiB at most. The case runs in a child whose memory is limited, so that
// an allocation that would succeed on this machine fails there, as it does on
// a smaller one: the address space, to its current size plus 256 MB; or under
// AddressSanitizer, whose shadow memory takes far more address space than any
// limit, the largest single allocation, to 256 MB.
constexpr int kLimitWidth = 16384;
constexpr int kLimitHeight = 10922;
constexpr long kChildHeadroomMegabytes = 256;
constexpr long kSanitizerLargestAllocationMegabytes = 256;

void limit_memory_in_child() {
#if !HOSTILE_UNDER_ASAN
  long pages = 0;
  if (FILE* statm = fopen("/proc/self/statm", "r")) {
    if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
    fclose(statm);
  }
  const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       (static_cast<rlim_t>(kChildHeadroomMegabytes) << 20);
  const rlimit limit{bytes, bytes};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
    fprintf(stderr, "could not limit the address space\n");
    _exit(3);
  }
#endif
}

// Sets the allocator's limit for the child processes started while it lives.
class SanitizerAllocatorLimit {
 public:
  SanitizerAllocatorLimit() {
#if HOSTILE_UNDER_ASAN
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options != nullptr) saved_ = options;
    const std::string limited = saved_.value_or("") + ":allocator_may_return_null=1:max_allocation_size_mb=" +
                                std::to_string(kSanitizerLargestAllocationMegabytes);
    setenv("ASAN_OPTIONS", limited.c_str(), 1);
#endif
  }
  ~SanitizerAllocatorLimit() {
#if HOSTILE_UNDER_ASAN
    if (saved_) {
      setenv("ASAN_OPTIONS", saved_->c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
#endif
  }
  SanitizerAllocatorLimit(const SanitizerAllocatorLimit&) = delete;
  SanitizerAllocatorLimit& operator=(const SanitizerAllocatorLimit&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The child starts afresh (gtest's threadsafe style runs the test again in a
// new process), so it makes its own directory; it ends without unwinding,
// and removes that directory on its way out.
std::string child_dir;
void remove_child_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(child_dir, ignored);
}

// AddressSanitizer says so when an allocation fails under its limit.
std::string without_allocator_warnings(const std::string& err) {
  std::string kept;
  size_t at = 0;
  while (at < err.size()) {
    const size_t end = std::min(err.find('\n', at), err.size() - 1);
    const std::string line = err.substr(at, end + 1 - at);
    if (line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos) kept += line;
    at = end + 1;
  }
  return kept;
}

// The baseline frame: the loader's buffer can't be had, so nothing is
// decoded, no image is uploaded and the slot keeps a name without an image.
// Only the allocator's own warning may stand on standard error.
void load_baseline_jpeg_at_the_limit_and_report(const std::string& path) {
  testing_support::open_program_window();
  limit_memory_in_child();
  unsigned int table[1] = {0};
  const Streams streams = capture_streams([&] { load_image_into_texture(path.c_str(), table, 0); });
  const std::string err = HOSTILE_UNDER_ASAN ? without_allocator_warnings(streams.err) : streams.err;
  const TextureLevel texture = read_texture(table[0]);
  const bool ok = table[0] != 0 && glIsTexture(table[0]) && texture.width == 0 && streams.out.empty() &&
                  err.empty() && glGetError() == GL_NO_ERROR;
  fprintf(stderr, "JPEG at the limit: name %u, level 0 width %d, stdout [%s], stderr [%s]\n%s\n", table[0], texture.width,
          streams.out.c_str(), streams.err.c_str(), ok ? "no image, the slot keeps a name" : "unexpected");
  remove_child_dir();
  _exit(ok ? 0 : 1);
}

TEST(HostileImageDeathTest, JpegAtTheSizeLimitGetsNoImageWhenItsBufferCantBeHad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  child_dir = dir.path();
  const std::string path = dir.file("at-limit.jpg");
  dir.write("at-limit.jpg", with_frame_size(uniform_jpeg(8, 8, 3, JCS_RGB), kLimitWidth, kLimitHeight));
  const SanitizerAllocatorLimit allocator_limit;
  EXPECT_EXIT(load_baseline_jpeg_at_the_limit_and_report(path), ::testing::ExitedWithCode(0),
              "no image, the slot keeps a name");
}

// The progressive frame: libjpeg itself needs a buffer of the whole picture's
// coefficients before the loader gets to allocate; when it can't be had,
// libjpeg's fatal error ends the program with its message.
void load_progressive_jpeg_at_the_limit(const std::string& path) {
  atexit(remove_child_dir);  // libjpeg's fatal error ends the child through exit
  limit_memory_in_child();
  unsigned int table[1] = {0};
  load_image_into_texture(path.c_str(), table, 0);
  fprintf(stderr, "the loader returned\n");
  remove_child_dir();
  _exit(0);
}

TEST(HostileImageDeathTest, ProgressiveJpegAtTheSizeLimitEndsInLibjpegsOutOfMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  child_dir = dir.path();
  const std::string path = dir.file("at-limit-progressive.jpg");
  const std::vector<uint8_t> grey(8 * 8 * 3, 120);
  dir.write("at-limit-progressive.jpg",
            with_frame_size(encode_jpeg(8, 8, 3, JCS_RGB, grey, true), kLimitWidth, kLimitHeight));
  const SanitizerAllocatorLimit allocator_limit;
  EXPECT_EXIT(load_progressive_jpeg_at_the_limit(path), ::testing::ExitedWithCode(EXIT_FAILURE), "Insufficient memory");
}

}  // namespace

