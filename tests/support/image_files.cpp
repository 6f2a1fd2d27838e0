/*
 * Builds bitmap and JPEG images in memory as byte strings, so a test can choose every size, depth
 * and palette. For bitmaps, the headers, palette and pixel rows are made by separate functions
 * that the whole-file functions join in file order; used alone, the header functions take the
 * sizes on trust, so headers and data can disagree. JPEG data all passes through one libjpeg
 * encoder, from which one caller returns the bytes and the other writes them to disk.
 */
#include "image_files.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace testing_support {

// Shifts fix the order as low byte first whatever the host: 0x1234 becomes 34 12. Bits above the
// low 16 are dropped.
void put_u16(std::string& bytes, uint32_t value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put_u32(std::string& bytes, uint32_t value) {
  put_u16(bytes, value & 0xFFFF);
  put_u16(bytes, value >> 16);
}

std::string bitmap_headers(const BitmapFields& h, size_t pixel_bytes) {
  std::string bytes = h.magic;
  put_u32(bytes, h.pixel_offset + static_cast<uint32_t>(pixel_bytes));
  put_u32(bytes, 0);
  put_u32(bytes, h.pixel_offset);
  put_u32(bytes, h.info_size);
  put_u32(bytes, static_cast<uint32_t>(h.width));
  put_u32(bytes, static_cast<uint32_t>(h.height));
  put_u16(bytes, 1);
  put_u16(bytes, h.bits);
  put_u32(bytes, 0);  // no compression
  put_u32(bytes, static_cast<uint32_t>(pixel_bytes));
  put_u32(bytes, 2835);
  put_u32(bytes, 2835);
  put_u32(bytes, h.colours);
  put_u32(bytes, 0);
  // The fields above fill 40 bytes of info header, so a larger info_size is zero-filled, 108
  // giving 122 bytes in all. A smaller one is still recorded in its field, but the header is not
  // cut short.
  bytes.resize(14 + std::max<uint32_t>(h.info_size, 40), '\0');
  return bytes;
}

// Rows are rounded up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
// words, so 12 bytes.
size_t bitmap_row_bytes(int width, int bits) { return (static_cast<size_t>(width) * bits + 31) / 32 * 4; }

// The values come top row first, one per pixel, and are written bottom row first, as a bitmap with
// positive height stores them.
std::string bitmap_pixels(int width, int height, int bits, const std::vector<uint32_t>& values) {
  const size_t row_bytes = bitmap_row_bytes(width, bits);
  std::string bytes;
  for (int y = height - 1; y >= 0; --y) {
    std::string row;
    uint32_t pending = 0;  // bits of a byte being filled, for depths below 8
    int pending_bits = 0;
    for (int x = 0; x < width; ++x) {
      const uint32_t value = values[static_cast<size_t>(y) * width + x];
      switch (bits) {
        case 1:
        case 4:
        case 8:
          // The leftmost pixel ends up in the highest bits: 4-bit values 0xA and 0xB make the byte
          // 0xAB. A value must fit in its depth, or it would spill into the pixels before it.
          pending = (pending << bits) | value;
          pending_bits += bits;
          if (pending_bits == 8) {
            row.push_back(static_cast<char>(pending));
            pending = 0;
            pending_bits = 0;
          }
          break;
        case 16:
          put_u16(row, value);
          break;
        case 24:
          row.push_back(static_cast<char>(value & 0xFF));
          row.push_back(static_cast<char>((value >> 8) & 0xFF));
          row.push_back(static_cast<char>((value >> 16) & 0xFF));
          break;
        case 32:
          put_u32(row, value);
          break;
      }
    }
    // A partly filled last byte is moved up to keep that order: 1-bit pixels 1, 0, 1 leave 101,
    // shifted by 5 to 0xA0.
    if (pending_bits > 0) row.push_back(static_cast<char>(pending << (8 - pending_bits)));
    row.resize(row_bytes, '\0');
    bytes += row;
  }
  return bytes;
}

std::string bitmap_file(int width, int height, int bits, const std::vector<Rgb>& palette,
                        const std::vector<uint32_t>& values, uint32_t info_size) {
  BitmapFields fields;
  fields.width = width;
  fields.height = height;
  fields.bits = static_cast<uint16_t>(bits);
  // Palette entries take four bytes here, so a 40-byte info header and two colours put the pixels
  // at 14 + 40 + 8 = 62. This holds for info_size of 40 or more, as bitmap_headers emits at least
  // that much.
  fields.pixel_offset = 14 + info_size + static_cast<uint32_t>(palette.size()) * 4;
  fields.colours = static_cast<uint32_t>(palette.size());
  fields.info_size = info_size;
  std::string bytes = bitmap_headers(fields, bitmap_row_bytes(width, bits) * height);
  for (const Rgb& colour : palette) {
    bytes += {static_cast<char>(colour.b), static_cast<char>(colour.g), static_cast<char>(colour.r), '\0'};
  }
  return bytes + bitmap_pixels(width, height, bits, values);
}

// This older layout has a 12-byte info header with 16-bit width and height and three-byte palette
// entries; two colours put the pixels at 14 + 12 + 6 = 32.
std::string core_bitmap_headers(int width, int height, int bits, size_t palette_size, size_t pixel_bytes) {
  const uint32_t header_bytes = 14 + 12 + static_cast<uint32_t>(palette_size) * 3;
  std::string bytes = "BM";
  put_u32(bytes, header_bytes + static_cast<uint32_t>(pixel_bytes));
  put_u32(bytes, 0);
  put_u32(bytes, header_bytes);
  put_u32(bytes, 12);
  put_u16(bytes, static_cast<uint32_t>(width));
  put_u16(bytes, static_cast<uint32_t>(height));
  put_u16(bytes, 1);
  put_u16(bytes, static_cast<uint32_t>(bits));
  return bytes;
}

std::string core_palette(const std::vector<Rgb>& palette) {
  std::string bytes;
  for (const Rgb& colour : palette) {
    bytes += {static_cast<char>(colour.b), static_cast<char>(colour.g), static_cast<char>(colour.r)};
  }
  return bytes;
}

std::string core_bitmap_file(int width, int height, int bits, const std::vector<Rgb>& palette,
                             const std::vector<uint32_t>& values) {
  const std::string pixels = bitmap_pixels(width, height, bits, values);
  return core_bitmap_headers(width, height, bits, palette.size(), pixels.size()) + core_palette(palette) + pixels;
}

namespace {

std::string encode(int width, int height, int components, J_COLOR_SPACE space, const std::vector<uint8_t>& pixels,
                   bool progressive, std::optional<int> quality) {
  // The row pointers below are computed without further checks, so a short vector has to be
  // refused here.
  if (pixels.size() != static_cast<size_t>(width) * height * components) {
    throw std::invalid_argument("pixel count does not match the size");
  }
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The standard handler ends the process on a fatal libjpeg error, so the calls that follow
  // either succeed or do not return.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &bytes, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  // Defaults depend on the input colour space set above and overwrite quality and scan settings,
  // so those two choices must come after.
  jpeg_set_defaults(&info);
  if (quality) jpeg_set_quality(&info, *quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // jpeg_finish_compress settles the final address and length, and destroying the compressor
  // leaves the buffer to the caller, so it is copied and then freed here.
  std::string jpeg(reinterpret_cast<char*>(bytes), size);
  free(bytes);
  return jpeg;
}

}  // namespace

std::string encode_jpeg(int width, int height, int components, J_COLOR_SPACE space,
                        const std::vector<uint8_t>& pixels, bool progressive) {
  return encode(width, height, components, space, pixels, progressive, std::nullopt);
}

void write_jpeg(const std::string& path, int width, int height, int components,
                const std::vector<uint8_t>& pixels, int quality) {
  const J_COLOR_SPACE space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  const std::string jpeg = encode(width, height, components, space, pixels, false, quality);
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  const bool written = fwrite(jpeg.data(), 1, jpeg.size(), file) == jpeg.size();
  // fclose runs first so that the file is closed even after a short write, and its result also
  // reveals buffered data that failed to reach the disk.
  if (fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> solid_rgb(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<size_t>(width) * height * 3);
  for (int i = 0; i < width * height; ++i) {
    pixels.push_back(r);
    pixels.push_back(g);
    pixels.push_back(b);
  }
  return pixels;
}

}  // namespace testing_support
