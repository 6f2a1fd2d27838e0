// The one place stb's image decoder and resampler are compiled, and the tool's
// use of the decoder, which needs stb's own parts.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "picture_decode.h"

namespace room_tool {

namespace {

// stb keeps one failure reason, the last that any step set, and the format
// tests that turned the bytes down set theirs too: a truncated JPEG would be
// "bad png sig". The reason is taken again from the decoder of the first
// format whose test takes the bytes, run alone, as stb's own order runs them.
struct Format {
  const char* name;
  int (*test)(stbi__context*);
  void* (*load)(stbi__context*, int*, int*, int*, int, stbi__result_info*);
};

const Format kFormats[] = {
    {"PNG", stbi__png_test, stbi__png_load},
    {"BMP", stbi__bmp_test, stbi__bmp_load},
    {"GIF", stbi__gif_test, stbi__gif_load},
    {"PSD", stbi__psd_test,
     [](stbi__context* s, int* x, int* y, int* comp, int req, stbi__result_info* ri) {
       return stbi__psd_load(s, x, y, comp, req, ri, 8);
     }},
    {"PIC", stbi__pic_test, stbi__pic_load},
    {"JPEG", stbi__jpeg_test, stbi__jpeg_load},
    {"PNM", stbi__pnm_test, stbi__pnm_load},
    {"HDR", stbi__hdr_test,
     [](stbi__context* s, int* x, int* y, int* comp, int req, stbi__result_info* ri) {
       return static_cast<void*>(stbi__hdr_load(s, x, y, comp, req, ri));
     }},
    {"TGA", stbi__tga_test, stbi__tga_load},
};

std::string decoder_failure(const unsigned char* bytes, int size) {
  for (const Format& format : kFormats) {
    stbi__context context;
    stbi__start_mem(&context, bytes, size);
    if (!format.test(&context)) continue;
    stbi__g_failure_reason = nullptr;
    int width, height, channels;
    stbi__result_info info{};
    info.bits_per_channel = 8;
    STBI_FREE(format.load(&context, &width, &height, &channels, 3, &info));
    return stbi__g_failure_reason != nullptr ? stbi__g_failure_reason : std::string("damaged ") + format.name;
  }
  return "unknown image type";
}

uint32_t big_endian(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// stb looks up a palette PNG's indices without checking them against its
// palette, and what lies past the palette is uninitialised: a palette of
// fewer than 256 colours is made whole with copies of its last colour, so
// that an index past it gives that colour. stb checks no chunk's CRC.
std::string with_whole_palette(const unsigned char* bytes, size_t size) {
  const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0) return "";
  for (size_t at = 8; size - at >= 12;) {
    const uint32_t length = big_endian(bytes + at);
    if (length > size - at - 12) return "";
    if (std::memcmp(bytes + at + 4, "PLTE", 4) == 0) {
      if (length < 3 || length >= 768 || length % 3 != 0) return "";
      std::string whole(reinterpret_cast<const char*>(bytes), at + 8 + length);
      whole[at] = 0, whole[at + 1] = 0, whole[at + 2] = 768 >> 8, whole[at + 3] = 768 & 0xff;
      for (size_t entry = length; entry < 768; entry += 3) whole.append(whole, at + 8 + length - 3, 3);
      whole.append(reinterpret_cast<const char*>(bytes) + at + 8 + length, size - at - 8 - length);
      return whole;
    }
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) return "";
    at += 12 + size_t{length};
  }
  return "";
}

}  // namespace

unsigned char* decode_picture(const unsigned char* bytes, size_t size, int& width, int& height,
                              std::string& reason) {
  if (size > INT_MAX) {
    reason = "too large";
    return nullptr;
  }
  const std::string whole = with_whole_palette(bytes, size);
  if (!whole.empty()) {
    bytes = reinterpret_cast<const unsigned char*>(whole.data());
    size = whole.size();
  }
  int channels = 0;
  unsigned char* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &channels, 3);
  if (pixels == nullptr) reason = decoder_failure(bytes, static_cast<int>(size));
  return pixels;
}

void free_picture(unsigned char* pixels) { stbi_image_free(pixels); }

}  // namespace room_tool
