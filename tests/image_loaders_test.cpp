// The two image decoders without a display: Windows bitmaps built byte by
// byte, JPEGs encoded by the test, and the loaders' messages read back from
// the standard streams. libjpeg's fatal errors end the process, so those
// cases are death tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <SDL/SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Init_images.h"
#include "image_files.h"
#include "capture.h"
#include "process.h"

using testing_support::capture_streams;
using testing_support::read_file;
using testing_support::Streams;
using testing_support::WorkingDirectory;
using testing_support::TempDir;
using testing_support::bitmap_file;
using testing_support::bitmap_headers;
using testing_support::core_bitmap_file;
using testing_support::core_bitmap_headers;
using testing_support::core_palette;
using testing_support::encode_jpeg;
using testing_support::Rgb;
using testing_support::write_jpeg;

namespace {

// The caller owns a loaded image; free_image releases its pixels and then the
// record, so every test that gets an image goes through it.
struct ImageDeleter {
  void operator()(image_data* image) const {
    if (image != nullptr) free_image(image);
  }
};
using ImagePtr = std::unique_ptr<image_data, ImageDeleter>;


// ---- Bitmaps ------------------------------------------------------------------

// What the SDL in use says when its own decoder refuses the file, or "" when
// it decodes it. The classic library and SDL on top of SDL2 word their
// refusals differently; the loader passes on whichever text it gets.
std::string sdl_refusal(const std::string& path) {
  SDL_ClearError();
  SDL_Surface* surface = SDL_LoadBMP(path.c_str());
  if (surface == nullptr) return SDL_GetError();
  SDL_FreeSurface(surface);
  return "";
}

struct BitmapCase {
  // Shown by SCOPED_TRACE when a check fails, so it has to tell one case from another on its own.
  const char* name;
  int width;
  int height;
  int bits;
  // Empty for 16, 24 and 32 bits, where the pixel values carry the colour themselves. For 1 and 8
  // bits the entries of values are positions in this list.
  std::vector<Rgb> palette;
  // One entry per pixel, without row padding. Up to 8 bits it is a palette index. At 24 bits it is
  // the packed colour, so 0x102030 means red 0x10, green 0x20, blue 0x30. At 16 bits each channel
  // has five bits, so 0x7C00 is full red.
  std::vector<uint32_t> values;  // top row first
  std::vector<Rgb> expected;     // top row first
};

// The expected colours are written out by hand rather than computed from values and palette, so a
// mistake in that lookup cannot cancel itself out. In the 8-bit case the first value is 2, and
// palette entry 2 is {50, 60, 230}, the first expected pixel. In the 16-bit case a full five-bit
// channel, 31, has to come out as 255, not as 248.
std::vector<BitmapCase> bitmap_cases() {
  return {
      {"24-bit 3x2, rows padded from 9 to 12 bytes",
       3,
       2,
       24,
       {},
       {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x0B1621},
       {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90},
        {0xA0, 0xB0, 0xC0}, {0xD0, 0xE0, 0xF0}, {0x0B, 0x16, 0x21}}},
      {"24-bit 5x3, rows padded from 15 to 16 bytes",
       5,
       3,
       24,
       {},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x010203, 0xFEFDFC,
        0x111111, 0x222222, 0x333333, 0x444444, 0x555555,
        0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0x7F7F7F},
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 2, 3}, {254, 253, 252},
        {0x11, 0x11, 0x11}, {0x22, 0x22, 0x22}, {0x33, 0x33, 0x33}, {0x44, 0x44, 0x44}, {0x55, 0x55, 0x55},
        {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {128, 128, 128}, {127, 127, 127}}},
      {"8-bit palettised 3x2",
       3,
       2,
       8,
       {{250, 10, 20}, {30, 240, 40}, {50, 60, 230}, {7, 8, 9}},
       {2, 0, 1, 3, 3, 0},
       {{50, 60, 230}, {250, 10, 20}, {30, 240, 40}, {7, 8, 9}, {7, 8, 9}, {250, 10, 20}}},
      {"1-bit palettised 10x2",
       10,
       2,
       1,
       {{12, 34, 56}, {200, 180, 160}},
       {1, 0, 0, 1, 1, 1, 0, 1, 0, 0,
        0, 1, 1, 0, 0, 0, 1, 0, 1, 1},
       {{200, 180, 160}, {12, 34, 56}, {12, 34, 56}, {200, 180, 160}, {200, 180, 160},
        {200, 180, 160}, {12, 34, 56}, {200, 180, 160}, {12, 34, 56}, {12, 34, 56},
        {12, 34, 56}, {200, 180, 160}, {200, 180, 160}, {12, 34, 56}, {12, 34, 56},
        {12, 34, 56}, {200, 180, 160}, {12, 34, 56}, {200, 180, 160}, {200, 180, 160}}},
      {"16-bit 5-5-5 3x1",
       3,
       1,
       16,
       {},
       {0x7C00, 0x03E0, 0x001F},
       {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},
      {"32-bit 2x2, fourth byte dropped",
       2,
       2,
       32,
       {},
       {0xFF102030, 0x80405060, 0x01708090, 0x7FA0B0C0},
       {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}, {0xA0, 0xB0, 0xC0}}},
  };
}

// Each case overwrites the same picture.bmp, loads it and compares the image pixel by pixel with
// the expected list. A successful load must also leave both standard streams empty.
TEST(LoadBMP, DecodesEachPixelFormatIntoTightRgbRows) {
  TempDir dir;
  for (const BitmapCase& bitmap : bitmap_cases()) {
    SCOPED_TRACE(bitmap.name);
    const std::string path = dir.file("picture.bmp");
    dir.write("picture.bmp", bitmap_file(bitmap.width, bitmap.height, bitmap.bits, bitmap.palette, bitmap.values));
    ImagePtr image;
    const Streams streams = capture_streams([&] { image.reset(loadBMP(path.c_str())); });
    // The assertion ends the whole test, so later cases do not run after a null image. The
    // captured error text is added to the failure because it holds the loader's reason.
    ASSERT_NE(image, nullptr) << streams.err;
    EXPECT_EQ(streams.out, "");
    EXPECT_EQ(streams.err, "");
    EXPECT_EQ(image->channels, 3);
    EXPECT_EQ(image->width, bitmap.width);
    EXPECT_EQ(image->height, bitmap.height);
    // The EXPECT lines above report both sizes. These assertions then stop the test, since the
    // loops below index the buffer with the case's size and would read outside a smaller image.
    ASSERT_EQ(image->width, bitmap.width);
    ASSERT_EQ(image->height, bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x) {
        // Rows follow each other without gaps, so the pixel number is y * width + x and its bytes
        // start at three times that. In the 3x2 case pixel (1, 1) is number 4 and occupies bytes
        // 12 to 14.
        const size_t index = static_cast<size_t>(y) * bitmap.width + x;
        const Rgb got{image->data[3 * index], image->data[3 * index + 1], image->data[3 * index + 2]};
        EXPECT_EQ(got, bitmap.expected[index]) << "pixel (" << x << ", " << y << ")";
      }
    }
  }
}

// Compares the buffer as one run of bytes instead of by computed pixel positions. If the loader
// kept the file's padding of 9-byte rows to 12, the second row would start at byte 12 and the
// comparison would fail.
TEST(LoadBMP, ThreeByTwoRowsAreNineBytesApart) {
  TempDir dir;
  // Copied because bitmap_cases() returns a temporary vector that is gone after this statement. A
  // reference to its element would dangle.
  const BitmapCase bitmap = bitmap_cases()[0];
  dir.write("three-by-two.bmp", bitmap_file(3, 2, 24, {}, bitmap.values));
  ImagePtr image(loadBMP(dir.file("three-by-two.bmp").c_str()));
  ASSERT_NE(image, nullptr);
  // 3 x 2 pixels of 3 channels are 18 bytes. This must hold before the next statement copies 18
  // bytes from the raw pointer.
  ASSERT_EQ(image->width * image->height * image->channels, 18);
  const std::vector<uint8_t> bytes(image->data, image->data + 18);
  const std::vector<uint8_t> expected{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90,
                                      0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x0B, 0x16, 0x21};
  EXPECT_EQ(bytes, expected);
  // The tenth byte is the red of the first pixel of the second row.
  EXPECT_EQ(image->data[9], 0xA0);
}

// The loader has to return null and print one line on standard error: the path, two spaces, a
// colon, and the text SDL left behind. The last two files exist and can be opened, so they fail on
// their content and not on the name.
TEST(LoadBMP, FileThatCannotBeLoadedIsReportedWithSdlsText) {
  TempDir dir;
  dir.write("notes.bmp", "these are notes, not a picture\n");
  write_jpeg(dir.file("photo.bmp"), 8, 8, 3, testing_support::solid_rgb(8, 8, 10, 20, 30));
  struct FailureCase {
    const char* name;
    std::string path;
    const char* sdl_text;  // what SDL's error text holds
  };
  const FailureCase cases[] = {
      {"missing file", dir.file("missing.bmp"), "Couldn't open"},
      {"missing directory", dir.file("no-such-dir/picture.bmp"), "Couldn't open"},
      {"text", dir.file("notes.bmp"), "not a Windows BMP"},
      {"a JPEG", dir.file("photo.bmp"), "not a Windows BMP"},
  };
  for (const FailureCase& failure : cases) {
    SCOPED_TRACE(failure.name);
    // SDL keeps its last error text until it is replaced or cleared. Without this, a message from
    // an earlier case could satisfy the search below.
    SDL_ClearError();
    // A plain pointer is enough because null is expected. The free_image call at the end of the
    // loop only matters when the expectation fails and an image does come back.
    image_data* image = nullptr;
    const Streams streams = capture_streams([&] { image = loadBMP(failure.path.c_str()); });
    EXPECT_EQ(image, nullptr);
    // Copied into a string because SDL_GetError returns a pointer into storage that SDL reuses for
    // its next error.
    const std::string sdl_error = SDL_GetError();
    EXPECT_NE(sdl_error.find(failure.sdl_text), std::string::npos) << sdl_error;
    EXPECT_EQ(streams.err, "Couldn't load " + failure.path + "  : " + sdl_error + "\n");
    EXPECT_EQ(streams.out, "");
    if (image != nullptr) free_image(image);
  }
}

// Files found by fuzzing, which SDL's decoder turns into surfaces whose rows
// are shorter than their pixels (a bit count of 2049 taken as 1) or whose
// pixels are 32 bytes each: the loader refuses them rather than read past
// the surface.
TEST(LoadBMP, SurfacesWithImpossibleLayoutsAreRefused) {
  const std::string dir = TEST_DATA_DIR "/../fuzz/regressions/";
  for (const char* name : {"bmp-bit-count-2049-rows-shorter-than-pixels.bmp",
                           "bmp-bit-count-256-wide-row-no-pixels.bmp"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + name;
    ASSERT_FALSE(read_file(path).empty());
    // The classic library hands such a file back as a surface, which the
    // loader refuses in its own words; SDL on top of SDL2 refuses it itself.
    const std::string refusal = sdl_refusal(path);
    const std::string reason = refusal.empty() ? "Unsupported pixel layout" : refusal;
    image_data* image = nullptr;
    const Streams streams = capture_streams([&] { image = loadBMP(path.c_str()); });
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(streams.err, "Couldn't load " + path + "  : " + reason + "\n");
    EXPECT_EQ(streams.out, "");
    if (image != nullptr) free_image(image);
  }
}

TEST(LoadBMP, MissingFileMessageNamesThePathAsGiven) {
  TempDir dir;
  image_data* image = nullptr;
  Streams streams;
  std::string open_error;  // the SDL in use's own words for the file it can't open
  {
    const WorkingDirectory inside(dir.path());
    SDL_ClearError();
    EXPECT_EQ(SDL_RWFromFile("Images/absent.bmp", "rb"), nullptr);
    open_error = SDL_GetError();
    SDL_ClearError();
    streams = capture_streams([&] { image = loadBMP("Images/absent.bmp"); });
  }
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(streams.err, "Couldn't load Images/absent.bmp  : " + open_error + "\n");
  EXPECT_EQ(streams.out, "");
  if (image != nullptr) free_image(image);
}

// ---- The size limit and the newer headers ----------------------------------------

// The loaders refuse a picture wider or higher than 16384 pixels, or whose
// decoded pixels would pass 512 MiB, before any pixel buffer is made.
std::string too_large(const std::string& path, long long width, long long height) {
  // The height is the number of rows, never the signed header field, so a header height of -16385
  // is reported as 16385.
  return "Couldn't load " + path + "  : image of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is too large\n";
}

// Files of headers alone: the decoder would need gigabytes for the pixels
// they announce, the loader refuses them at once.
TEST(LoadBMP, BitmapsPastTheSizeLimitAreRefusedWithTheirSize) {
  struct PastCase {
    const char* name;
    int width;
    int height;  // negative: stored top row first
    // The height without its sign, as the message must show it.
    long long rows;
  };
  // The first three cases break the limit on one side by a single pixel. In the fourth both sides
  // are allowed, but 16383 * 10924 * 3 is 536,903,676 bytes against a limit of 536,870,912. In the
  // last the byte count would not even fit a signed 64-bit integer, so the outcome must not depend
  // on that product.
  const PastCase cases[] = {
      {"16385 x 1", 16385, 1, 1},
      {"1 x 16385", 1, 16385, 16385},
      {"1 x 16385, stored top row first", 1, -16385, 16385},
      {"16383 x 10924, 3 bytes a pixel: past 512 MiB", 16383, 10924, 10924},
      {"2147483647 x 2147483647", INT_MAX, INT_MAX, INT_MAX},
  };
  TempDir dir;
  for (const PastCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("large.bmp");
    dir.write("large.bmp", bitmap_headers({c.width, c.height}, 0));
    image_data* image = nullptr;
    const Streams streams = capture_streams([&] { image = loadBMP(path.c_str()); });
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(streams.err, too_large(path, c.width, c.rows));
    EXPECT_EQ(streams.out, "");
    if (image != nullptr) free_image(image);
  }
}

TEST(LoadBMP, BitmapsUpToTheSizeLimitLoadAsBefore) {
  TempDir dir;
  struct AtCase {
    const char* name;
    int width;
    int height;
  };
  for (const AtCase& c : {AtCase{"16383 x 1", 16383, 1}, AtCase{"1 x 16384", 1, 16384}}) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> values(static_cast<size_t>(c.width) * c.height, 0x2080C0);
    const std::string path = dir.file("at-limit.bmp");
    dir.write("at-limit.bmp", bitmap_file(c.width, c.height, 24, {}, values));
    ImagePtr image;
    const Streams streams = capture_streams([&] { image.reset(loadBMP(path.c_str())); });
    ASSERT_NE(image, nullptr) << streams.err;
    EXPECT_EQ(streams.err, "");
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    const size_t last = 3 * (static_cast<size_t>(c.width) * c.height - 1);
    EXPECT_EQ((Rgb{image->data[last], image->data[last + 1], image->data[last + 2]}), (Rgb{0x20, 0x80, 0xC0}));
  }
  // Headers alone that pass the limit reach SDL's decoder, which says in its
  // own words why it gives no surface (the classic library: its own limit on
  // the width, or the missing pixels).
  struct DecoderCase {
    const char* name;
    int width;
    int height;
  };
  const DecoderCase decoder_cases[] = {
      {"16384 x 1, past the classic library's width limit", 16384, 1},
      {"16383 x 10923, 3 bytes a pixel: up to 512 MiB", 16383, 10923},
  };
  for (const DecoderCase& c : decoder_cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("headers.bmp");
    dir.write("headers.bmp", bitmap_headers({c.width, c.height}, 0));
    const std::string refusal = sdl_refusal(path);
    ASSERT_NE(refusal, "") << "SDL decodes headers without pixels";
    image_data* image = nullptr;
    const Streams streams = capture_streams([&] { image = loadBMP(path.c_str()); });
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(streams.err, "Couldn't load " + path + "  : " + refusal + "\n");
    if (image != nullptr) free_image(image);
  }
}

// SDL 1.2's decoder reads the palette right after the first 40 bytes of any
// info header but the 12-byte one; in the 108- and 124-byte headers those
// bytes are the header's own fields, and the colours would come out wrong
// without a word. The loader refuses such files by their header; bitmaps
// without a palette read as usual whatever their header.
TEST(LoadBMP, PalettisedBitmapsWithTheNewerHeadersAreRefused) {
  const std::vector<Rgb> palette = {{0x10, 0x20, 0x30}, {0xC0, 0xB0, 0xA0}};
  // Used by the palettised cases; pixel 0 has index 1 and so must come out as {0xC0, 0xB0, 0xA0}.
  // The two lists below serve the cases of 24 and 32 bits.
  const std::vector<uint32_t> indices = {1, 0, 0, 1};
  const std::vector<uint32_t> colours = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
  const std::vector<Rgb> expected = {{0x10, 0x20, 0x30}, {0x40, 0x50, 0x60}, {0x70, 0x80, 0x90}, {0xA0, 0xB0, 0xC0}};
  struct HeaderCase {
    const char* name;
    int bits;
    uint32_t info_size;
    bool refused;
  };
  // Refusal needs both conditions: at most 8 bits and a header size other than 40. The last three
  // rows change one of the two at a time and must load, so a check on the header size alone or on
  // the bit count alone would fail here.
  const HeaderCase cases[] = {
      {"8 bits, 108-byte header", 8, 108, true},  {"4 bits, 124-byte header", 4, 124, true},
      {"1 bit, 124-byte header", 1, 124, true},   {"8 bits, 64-byte header", 8, 64, true},
      {"8 bits, 40-byte header", 8, 40, false},   {"24 bits, 108-byte header", 24, 108, false},
      {"32 bits, 124-byte header", 32, 124, false},
  };
  TempDir dir;
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Chooses the input below and, for files that load, where the wanted colour comes from: the
    // palette through the index, or the expected list directly.
    const bool palettised = c.bits <= 8;
    const std::string path = dir.file("header.bmp");
    dir.write("header.bmp", bitmap_file(2, 2, c.bits, palettised ? palette : std::vector<Rgb>{},
                                        palettised ? indices : colours, c.info_size));
    ImagePtr image;
    const Streams streams = capture_streams([&] { image.reset(loadBMP(path.c_str())); });
    EXPECT_EQ(streams.out, "");
    if (c.refused) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(streams.err, "Couldn't load " + path + "  : palettised bitmap with a " +
                                 std::to_string(c.info_size) + "-byte header is not supported\n");
      // A refused case has no image to look at, so the pixel checks are skipped and the remaining
      // cases still run.
      continue;
    }
    ASSERT_NE(image, nullptr) << streams.err;
    EXPECT_EQ(streams.err, "");
    for (int i = 0; i < 4; ++i) {
      const Rgb want = palettised ? palette[indices[i]] : expected[i];
      EXPECT_EQ((Rgb{image->data[3 * i], image->data[3 * i + 1], image->data[3 * i + 2]}), want) << "pixel " << i;
    }
  }
}

// A palette of 2^bits distinct colours, as a core header's palette must be.
std::vector<Rgb> full_palette(int bits) {
  // Red falls by one per entry, which alone keeps the colours distinct for up to 8 bits. Green
  // wraps at 256 in the conversion to a byte. Entry 200 is {55, 120, 146}: 255 - 200, then 1400
  // modulo 256, then 200 ^ 0x5A.
  std::vector<Rgb> palette;
  for (int i = 0; i < (1 << bits); ++i) {
    palette.push_back({static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i ^ 0x5A)});
  }
  return palette;
}

// The smallest header, OS/2's, is the one besides the 40-byte one whose
// palette SDL's decoder finds: such bitmaps load with their own colours.
TEST(LoadBMP, PalettisedBitmapsWithTheCoreHeaderLoadWithTheirPalette) {
  struct CoreCase {
    const char* name;
    int width;
    int height;
    int bits;
    std::vector<uint32_t> indices;  // top row first
  };
  // The widths leave rows that do not fill their 4-byte units: 3 bytes for the first case, two and
  // a half for the 4-bit one, nine bits for the last. The indices include the highest one of each
  // depth, 255, 15 and 1, so a palette read too short would show.
  const CoreCase cases[] = {
      {"8 bits, 3x2", 3, 2, 8, {200, 7, 0, 255, 128, 33}},
      {"4 bits, 5x1", 5, 1, 4, {15, 0, 9, 3, 12}},
      {"1 bit, 9x2", 9, 2, 1, {1, 0, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1}},
  };
  TempDir dir;
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Rgb> palette = full_palette(c.bits);
    const std::string path = dir.file("core.bmp");
    dir.write("core.bmp", core_bitmap_file(c.width, c.height, c.bits, palette, c.indices));
    // Holds the image for one pass of the loop and frees it before the next file is written.
    ImagePtr image;
    const Streams streams = capture_streams([&] { image.reset(loadBMP(path.c_str())); });
    ASSERT_NE(image, nullptr) << streams.err;
    EXPECT_EQ(streams.err, "");
    EXPECT_EQ(streams.out, "");
    EXPECT_EQ(image->channels, 3);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    for (size_t i = 0; i < c.indices.size(); ++i) {
      const unsigned char* pixel = image->data + 3 * i;
      EXPECT_EQ((Rgb{pixel[0], pixel[1], pixel[2]}), palette[c.indices[i]]) << "pixel " << i;
    }
  }
}

// The core header's width and height are 16-bit fields of their own, at
// other offsets than the 40-byte header's: the size limit reads them there.
TEST(LoadBMP, CoreHeaderBitmapsPastTheSizeLimitAreRefusedByTheirOwnFields) {
  struct LimitCase {
    const char* name;
    int width;
    int height;
    int bits;
    bool refused;
  };
  // The sides are 16-bit fields, and 65535 is their largest value; read as a signed number it
  // would be -1 and slip under the limit. The 16000 x 16000 case has both sides allowed and is
  // refused for its bytes alone: 768,000,000 against 536,870,912.
  const LimitCase cases[] = {
      {"8 bits, 2 x 16385", 2, 16385, 8, true},
      {"8 bits, 16385 x 1", 16385, 1, 8, true},
      {"8 bits, 65535 x 65535", 65535, 65535, 8, true},
      // 26 bytes of headers and nothing else, shorter than the 40-byte
      // header alone: 768 MB of pixels announced.
      {"24 bits, 16000 x 16000", 16000, 16000, 24, true},
      {"8 bits, 2 x 16384, at the limit", 2, 16384, 8, false},
  };
  const std::vector<Rgb> palette = full_palette(8);
  TempDir dir;
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("core-large.bmp");
    // The refused ones need no pixels: their headers alone are judged.
    if (c.refused) {
      // At 24 bits there is no palette, so the file consists of the headers alone.
      const std::vector<Rgb> colours = c.bits <= 8 ? palette : std::vector<Rgb>{};
      dir.write("core-large.bmp", core_bitmap_headers(c.width, c.height, c.bits, colours.size(), 0) +
                                      core_palette(colours));
    } else {
      // One index for the whole picture. Any entry would do as long as the last pixel is compared
      // with the same one below.
      const std::vector<uint32_t> indices(static_cast<size_t>(c.width) * c.height, 77);
      dir.write("core-large.bmp", core_bitmap_file(c.width, c.height, c.bits, palette, indices));
    }
    ImagePtr image;
    const Streams streams = capture_streams([&] { image.reset(loadBMP(path.c_str())); });
    EXPECT_EQ(streams.out, "");
    if (c.refused) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(streams.err, too_large(path, c.width, c.height));
      continue;
    }
    ASSERT_NE(image, nullptr) << streams.err;
    EXPECT_EQ(streams.err, "");
    EXPECT_EQ(image->height, c.height);
    // For 2 x 16384 this is 3 * 32767 = 98301, the start of the final pixel.
    const size_t last = 3 * (static_cast<size_t>(c.width) * c.height - 1);
    EXPECT_EQ((Rgb{image->data[last], image->data[last + 1], image->data[last + 2]}), palette[77]);
  }
}

// ---- JPEGs ----------------------------------------------------------------------

// A decoded pixel, read component by component.
using Pixel = std::array<uint8_t, 3>;

// The components of these four colours lie between 20 and 240. With kLossTolerance of 12 the
// accepted range stays within 8 to 252, so clamping at 0 or 255 cannot hide a larger error.
constexpr Pixel kRed{230, 20, 20};
constexpr Pixel kBlue{20, 20, 230};
constexpr Pixel kGreen{20, 200, 40};
constexpr Pixel kWhite{240, 240, 240};

// Four solid quadrants: red and blue above, green and white below.
Pixel quadrant_colour(int x, int y, int width, int height) {
  // The halves use integer division, so an odd size gives its middle column or row to the right or
  // lower part: at width 61 the left half is x = 0 to 29. The checks must call this same function,
  // or the borders would differ by one.
  const bool left = x < width / 2;
  const bool top = y < height / 2;
  if (top) return left ? kRed : kBlue;
  return left ? kGreen : kWhite;
}

// Builds the packed RGB input for write_jpeg, width * height * 3 bytes with the top row first.
std::vector<uint8_t> quadrant_picture(int width, int height) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Pixel colour = quadrant_colour(x, y, width, height);
      pixels.insert(pixels.end(), colour.begin(), colour.end());
    }
  }
  return pixels;
}

// Works on int so that the difference of two bytes can be negative before its absolute value is
// taken.
bool near(int got, int want, int tolerance) { return std::abs(got - want) <= tolerance; }

// Lossy coding blurs the edges between areas; this far from them the
// decoded colour is the area's own.
constexpr int kEdgeMargin = 10;
// Largest accepted difference per component, for pixels outside the margin. The tests with solid
// colours use a tighter 6, since no edges disturb them.
constexpr int kLossTolerance = 12;

// Encodes the four quadrants, decodes them with loadJPG and checks the colours away from the
// borders. The quadrants differ left to right and top to bottom, so shifted, mirrored or flipped
// rows end up with the wrong colour.
TEST(LoadJPG, ColourRowsAreTightlyPackedWhateverTheWidth) {
  struct Size {
    const char* name;
    int width;
    int height;
  };
  // Each width times 3 is no multiple of 4, so padded rows would shift.
  const Size sizes[] = {{"250x40", 250, 40}, {"61x35", 61, 35}, {"125x64", 125, 64}};
  TempDir dir;
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    const std::string path = dir.file(std::string(size.name) + ".jpg");
    write_jpeg(path, size.width, size.height, 3, quadrant_picture(size.width, size.height));
    ImagePtr image;
    const Streams streams = capture_streams([&] { image.reset(loadJPG(path.c_str())); });
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(streams.out, "");
    EXPECT_EQ(streams.err, "");
    EXPECT_EQ(image->channels, 3);
    EXPECT_EQ(image->width, size.width);
    EXPECT_EQ(image->height, size.height);
    // Must hold before the loops, which index the raw buffer up to this many bytes.
    ASSERT_EQ(image->channels * image->width * image->height, 3 * size.width * size.height);
    int checked = 0;
    int wrong = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        // Leaves out a cross of 19 columns and 19 rows around the centre lines. At width 250 the
        // centre is 125, so x = 116 to 134 is skipped.
        if (std::abs(x - size.width / 2) < kEdgeMargin || std::abs(y - size.height / 2) < kEdgeMargin) continue;
        const Pixel want = quadrant_colour(x, y, size.width, size.height);
        // Row y starts at byte 3 * width * y. At width 61 row 1 starts at 183; rows padded to 4
        // bytes would put it at 184, and the shift would grow with each further row.
        const uint8_t* got = image->data + 3 * (static_cast<size_t>(y) * size.width + x);
        ++checked;
        if (!near(got[0], want[0], kLossTolerance) || !near(got[1], want[1], kLossTolerance) ||
            !near(got[2], want[2], kLossTolerance)) {
          // Counts each wrong pixel but describes only the first five, so that a shifted picture
          // does not flood the log.
          if (++wrong <= 5) {
            // The braces turn bytes into int, because a stream prints uint8_t as a character.
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int{got[0]} << "," << int{got[1]} << ","
                          << int{got[2]} << ", want " << int{want[0]} << "," << int{want[1]} << "," << int{want[2]};
          }
        }
      }
    }
    // Guards against a loop that skips nearly everything and so passes without testing. The
    // tightest size is 61x35: 42 columns by 16 rows make 672 checked pixels, against a quarter of
    // 533.
    EXPECT_GT(checked, size.width * size.height / 4);
    EXPECT_EQ(wrong, 0);
    // The very last pixel lies at 3 * W * H - 3: the buffer holds no row gaps.
    const uint8_t* last = image->data + 3 * (static_cast<size_t>(size.width) * size.height - 1);
    EXPECT_TRUE(near(last[0], kWhite[0], kLossTolerance) && near(last[1], kWhite[1], kLossTolerance) &&
                near(last[2], kWhite[2], kLossTolerance))
        << int{last[0]} << "," << int{last[1]} << "," << int{last[2]};
  }
}

TEST(LoadJPG, SmallOddSizesGiveEveryPixel) {
  struct Size {
    const char* name;
    int width;
    int height;
  };
  // None of these sides is a multiple of 8, the side of a JPEG block. The coder fills up the last
  // blocks, and the loader must return only the real pixels.
  const Size sizes[] = {{"13x5", 13, 5}, {"1x1", 1, 1}, {"7x3", 7, 3}, {"1x9", 1, 9}};
  const Pixel colour{200, 60, 30};
  TempDir dir;
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    const std::string path = dir.file(std::string(size.name) + ".jpg");
    write_jpeg(path, size.width, size.height, 3,
               testing_support::solid_rgb(size.width, size.height, colour[0], colour[1], colour[2]));
    ImagePtr image(loadJPG(path.c_str()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->channels, 3);
    ASSERT_EQ(image->width, size.width);
    ASSERT_EQ(image->height, size.height);
    // A single colour has no edges to blur, so each pixel is checked, without a margin and with
    // the tighter tolerance of 6.
    for (int i = 0; i < size.width * size.height; ++i) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(near(image->data[3 * i + c], colour[c], 6))
            << "pixel " << i << " component " << c << " is " << int{image->data[3 * i + c]};
      }
    }
  }
}

TEST(LoadJPG, GreyscaleGivesOneBytePerPixel) {
  // Bands of 8 rows fall on the coder's blocks, so every row decodes close
  // to its band's level.
  constexpr int kWidth = 13;
  // Three bands of 8 rows. The height must stay at 8 times the number of levels, because levels[y
  // / 8] is read for each row.
  constexpr int kHeight = 24;
  const uint8_t levels[] = {40, 210, 120};
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kHeight; ++y) pixels.insert(pixels.end(), kWidth, levels[y / 8]);
  TempDir dir;
  const std::string path = dir.file("grey-bands.jpg");
  write_jpeg(path, kWidth, kHeight, 1, pixels);
  ImagePtr image;
  const Streams streams = capture_streams([&] { image.reset(loadJPG(path.c_str())); });
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(streams.out, "");
  EXPECT_EQ(streams.err, "");
  // A greyscale file must not be widened to RGB: the 13 x 24 picture is 312 bytes, and pixel (x,
  // y) lies at y * 13 + x.
  EXPECT_EQ(image->channels, 1);
  EXPECT_EQ(image->width, kWidth);
  ASSERT_EQ(image->height, kHeight);
  ASSERT_EQ(image->channels * image->width * image->height, kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int got = image->data[static_cast<size_t>(y) * kWidth + x];
      EXPECT_TRUE(near(got, levels[y / 8], 8)) << "pixel (" << x << ", " << y << ") is " << got;
    }
  }
}

// The four components must come back as they were stored. A conversion to RGB would change the
// channel count, and an inversion would turn 10 into 245, far outside the tolerance of 6.
TEST(LoadJPG, FourComponentJpegGivesFourBytesPerPixel) {
  constexpr int kWidth = 11;
  constexpr int kHeight = 6;
  const uint8_t cmyk[4] = {10, 100, 200, 60};
  std::vector<uint8_t> pixels;
  for (int i = 0; i < kWidth * kHeight; ++i) pixels.insert(pixels.end(), cmyk, cmyk + 4);
  TempDir dir;
  const std::string path = dir.file("cmyk.jpg");
  write_jpeg(path, kWidth, kHeight, 4, pixels);
  ImagePtr image(loadJPG(path.c_str()));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->channels, 4);
  EXPECT_EQ(image->width, kWidth);
  ASSERT_EQ(image->height, kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(near(image->data[4 * i + c], cmyk[c], 6))
          << "pixel " << i << " component " << c << " is " << int{image->data[4 * i + c]};
    }
  }
}

// A JPEG of 8 x 8 pixels whose frame header announces width x height: the
// coded data runs out at once, and libjpeg fills the rest with grey.
std::string jpeg_announcing(const TempDir& dir, int width, int height, int components) {
  const std::string path = dir.file("announcing.jpg");
  write_jpeg(path, 8, 8, components, std::vector<uint8_t>(8 * 8 * components, 120));
  std::string bytes = read_file(path);
  // 0xFF 0xC0 starts the frame header of a baseline JPEG. After the marker come two bytes of
  // length and one of precision, which puts the height at offset 5 and the width at offset 7.
  const size_t frame = bytes.find("\xFF\xC0");
  if (frame == std::string::npos) {
    // A function that returns a value cannot use ASSERT, so the failure is recorded and the
    // unpatched path is returned.
    ADD_FAILURE() << "no frame header";
    return path;
  }
  // Both sizes are stored with the high byte first: 16385 is 0x4001 and becomes 0x40, 0x01.
  bytes[frame + 5] = static_cast<char>(height >> 8);
  bytes[frame + 6] = static_cast<char>(height & 0xFF);
  bytes[frame + 7] = static_cast<char>(width >> 8);
  bytes[frame + 8] = static_cast<char>(width & 0xFF);
  dir.write("announcing.jpg", bytes);
  return path;
}

TEST(LoadJPG, SizeLimitRefusesLargerPicturesAndLoadsThoseUpToIt) {
  struct SizeCase {
    const char* name;
    int width;
    int height;
    int components;
    bool refused;
  };
  // The limit is inclusive: 16384 * 8192 * 4 is exactly 536,870,912 bytes and loads, while one row
  // more is refused. With 3 components, 10923 rows make 536,887,296 bytes and are refused. 65500
  // is the largest side libjpeg accepts, and a larger one would end the process instead of
  // reaching the loader's message.
  const SizeCase cases[] = {
      {"16385 x 8", 16385, 8, 3, true},
      {"8 x 16385", 8, 16385, 3, true},
      {"16384 x 10923, 3 components: past 512 MiB", 16384, 10923, 3, true},
      {"16384 x 8193, 4 components: past 512 MiB", 16384, 8193, 4, true},
      {"65500 x 65500", 65500, 65500, 3, true},
      {"16384 x 8", 16384, 8, 3, false},
      {"8 x 16384", 8, 16384, 3, false},
      {"16384 x 8192, 4 components: 512 MiB", 16384, 8192, 4, false},
      {"16384 x 16384, greyscale: 256 MiB", 16384, 16384, 1, false},
  };
  TempDir dir;
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = jpeg_announcing(dir, c.width, c.height, c.components);
    // Declared inside the loop so that a picture of up to 512 MiB is released before the next case
    // allocates its own.
    ImagePtr image;
    const Streams streams = capture_streams([&] { image.reset(loadJPG(path.c_str())); });
    EXPECT_EQ(streams.out, "");
    if (c.refused) {
      EXPECT_EQ(image, nullptr);
      EXPECT_EQ(streams.err, too_large(path, c.width, c.height));
      continue;
    }
    // libjpeg's warnings about the missing data, and nothing of the limit.
    EXPECT_EQ(streams.err.find("too large"), std::string::npos) << streams.err;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    EXPECT_EQ(image->channels, c.components);
  }
}

// Unlike loadBMP, loadJPG reports an unopened file on standard output, with a text that does not
// include the path. Both paths must therefore give the same line.
TEST(LoadJPG, MissingFilePrintsOneFixedLineOnStandardOutput) {
  TempDir dir;
  const std::string paths[] = {dir.file("missing.jpg"), dir.file("no-such-dir/picture.jpg")};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    image_data* image = nullptr;
    const Streams streams = capture_streams([&] { image = loadJPG(path.c_str()); });
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(streams.out, "Unable to load JPG file\n");
    EXPECT_EQ(streams.err, "");
    if (image != nullptr) free_image(image);
  }
}

TEST(LoadJPG, DataLibjpegRefusesEndsTheProcessWithItsMessage) {
  TempDir dir;
  dir.write("notes.jpg", "these are notes, not a picture\n");
  dir.write("picture.jpg", bitmap_file(3, 2, 24, {}, bitmap_cases()[0].values));
  dir.write("empty.jpg", "");
  // A real JPEG whose frame header claims 12 bytes where its three
  // components need 17.
  write_jpeg(dir.file("bad-frame.jpg"), 8, 8, 3, testing_support::solid_rgb(8, 8, 90, 90, 90));
  std::string bad_frame = read_file(dir.file("bad-frame.jpg"));
  // Finds the same marker as jpeg_announcing does; the two bytes after it are the length that is
  // damaged here.
  const size_t frame = bad_frame.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // The length is 8 bytes plus 3 per component, 17 or 0x0011 for three. The explicit count of 2 is
  // needed because the literal starts with a zero byte, and a string built without the count would
  // be empty.
  ASSERT_EQ(bad_frame.substr(frame + 2, 2), std::string("\x00\x11", 2));
  // Only the low byte changes, making the length 12. That leaves 4 bytes for the components where
  // three of them take 9, and libjpeg treats the mismatch as fatal.
  bad_frame[frame + 3] = '\x0C';
  dir.write("bad-frame.jpg", bad_frame);
  struct RefusedCase {
    const char* name;
    std::string path;
    const char* message;  // libjpeg's own words
  };
  const RefusedCase cases[] = {
      {"text", dir.file("notes.jpg"), "Not a JPEG file"},
      {"a bitmap", dir.file("picture.jpg"), "Not a JPEG file"},
      {"empty file", dir.file("empty.jpg"), "Empty input file"},
      {"damaged frame header", dir.file("bad-frame.jpg"), "Bogus marker length"},
  };
  // Accepts only a normal exit with a nonzero code. A child killed by a signal, such as a crash in
  // the decoder, does not count as the expected refusal.
  const auto failure_status = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; };
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(refused.name);
    // The load runs in a child process, so the exit leaves the test program running. The message
    // is a pattern that must be found in the child's standard error.
    EXPECT_EXIT(loadJPG(refused.path.c_str()), failure_status, refused.message);
  }
}

// Running out of data is a warning for libjpeg, not a fatal error. So loadJPG returns normally
// here, with an image of the size the header announces.
TEST(LoadJPG, TruncatedFileWarnsAndStillGivesTheFullSize) {
  constexpr int kWidth = 64;
  constexpr int kHeight = 48;
  const Pixel colour{30, 160, 90};
  TempDir dir;
  const std::string whole_path = dir.file("whole.jpg");
  write_jpeg(whole_path, kWidth, kHeight, 3, testing_support::solid_rgb(kWidth, kHeight, colour[0], colour[1], colour[2]));
  const std::string whole = read_file(whole_path);
  ASSERT_GT(whole.size(), 400u);
  // Keep the headers and the first part of the coded data.
  const size_t header_end = whole.find("\xFF\xDA");
  ASSERT_NE(header_end, std::string::npos);
  // Cuts halfway between the start-of-scan marker and the end of the file. With the marker at 600
  // in a file of 800 bytes the cut would be at 700, so the tables and the frame header stay whole.
  const size_t cut = header_end + (whole.size() - header_end) / 2;
  dir.write("truncated.jpg", whole.substr(0, cut));
  const std::string path = dir.file("truncated.jpg");
  ImagePtr image;
  const Streams streams = capture_streams([&] { image.reset(loadJPG(path.c_str())); });
  ASSERT_NE(image, nullptr);
  EXPECT_NE(streams.err.find("Premature end of JPEG file"), std::string::npos) << streams.err;
  EXPECT_EQ(streams.out, "");
  EXPECT_EQ(image->channels, 3);
  EXPECT_EQ(image->width, kWidth);
  ASSERT_EQ(image->height, kHeight);
  // The rows before the cut decode as usual.
  for (int x = 0; x < kWidth; ++x) {
    // Only the top row is compared, because the rows after the cut hold whatever the decoder
    // filled in.
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(near(image->data[3 * x + c], colour[c], 6)) << "top row pixel " << x;
  }
}

}  // namespace
