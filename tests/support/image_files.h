// The image files that the tests hand to the decoders and the upload: Windows
// bitmaps built byte by byte, whatever their headers claim, and pictures
// encoded into real JPEGs with libjpeg.
#pragma once

#include <cstdio>  // before jpeglib.h, which uses FILE and size_t

#include <jpeglib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rgb.h"

namespace testing_support {

// ---- Bitmaps ----------------------------------------------------------------

// Little-endian fields, as the bitmap headers hold them.
void put_u16(std::string& bytes, uint32_t value);
void put_u32(std::string& bytes, uint32_t value);

// The fields of a bitmap's file and info headers that the tests choose.
struct BitmapFields {
  int32_t width = 4;
  int32_t height = 2;  // negative: rows stored top row first
  uint16_t bits = 24;
  uint32_t pixel_offset = 54;
  uint32_t colours = 0;  // the palette's size
  const char* magic = "BM";
  uint32_t info_size = 40;  // 108 and 124 for the newer headers, whose added fields stay zero
};

// The file header and an info header of at least 40 bytes, uncompressed, for
// pixel_bytes of pixels at the pixel offset.
std::string bitmap_headers(const BitmapFields& fields, size_t pixel_bytes);

// A row's bytes: width pixels of bits each, padded to 4 bytes.
size_t bitmap_row_bytes(int width, int bits);

// height rows bottom-up, each padded to 4 bytes. values holds height rows of
// width pixel values, top row first: palette indices for 1 to 8 bits, 0x7RGB
// 5-5-5 words for 16 bits, 0xRRGGBB for 24 bits and 0xXXRRGGBB for 32 bits.
std::string bitmap_pixels(int width, int height, int bits, const std::vector<uint32_t>& values);

// A whole uncompressed bitmap: headers, palette (4 bytes a colour) and pixels.
std::string bitmap_file(int width, int height, int bits, const std::vector<Rgb>& palette,
                        const std::vector<uint32_t>& values, uint32_t info_size = 40);

// The file header and the 12-byte core header of OS/2 1.x, whose width and
// height are 16-bit fields, for a palette of palette_size 3-byte entries.
std::string core_bitmap_headers(int width, int height, int bits, size_t palette_size, size_t pixel_bytes);

// A core header's palette: blue, green, red, three bytes a colour.
std::string core_palette(const std::vector<Rgb>& palette);

// A palettised bitmap with the core header; its palette must hold as many
// colours as the depth allows.
std::string core_bitmap_file(int width, int height, int bits, const std::vector<Rgb>& palette,
                             const std::vector<uint32_t>& values);

// ---- JPEGs ------------------------------------------------------------------

// pixels: height rows of width pixels, top row first, components bytes each,
// in the given colour space; libjpeg's default quality.
std::string encode_jpeg(int width, int height, int components, J_COLOR_SPACE space,
                        const std::vector<uint8_t>& pixels, bool progressive = false);

// The same into a file, with 1 component grey, 3 red-green-blue, 4 CMYK.
// quality 0 to 100.
void write_jpeg(const std::string& path, int width, int height, int components,
                const std::vector<uint8_t>& pixels, int quality = 95);

// A picture of one colour, as RGB bytes.
std::vector<uint8_t> solid_rgb(int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace testing_support
