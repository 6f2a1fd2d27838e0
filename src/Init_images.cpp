// The image decoders: BMP through SDL's own decoder, JPEG through libjpeg,
// both into tightly packed RGB (or grey) rows. Nothing here touches GL, so
// everything is tested without a display.
#include "Init_images.h"

#include <cstdio>  // before jpeglib.h, which uses FILE and size_t

#include <SDL/SDL.h>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// No texture past this size can be used (OpenGL implementations stop at 16384
// a side or less), and a header that announces more would have the decoders
// fill gigabytes: such an image is refused before any pixel buffer is made.
constexpr long long kMaxImageSide = 16384;
constexpr long long kMaxImageBytes = 512LL << 20;  // width x height x channels, decoded
constexpr int kBitmapChannels = 3;

void report_load_failure(const char* path, const char* reason) {
  fprintf(stderr, "Couldn't load %s  : %s\n", path, reason);
}

// True, after the message, when the decoded image would pass the limits.
bool refused_for_size(const char* path, long long width, long long height, int channels) {
  if (width <= kMaxImageSide && height <= kMaxImageSide && width * height * channels <= kMaxImageBytes) {
    return false;
  }
  char reason[128];
  snprintf(reason, sizeof reason, "image of %lld x %lld pixels is too large", width, height);
  report_load_failure(path, reason);
  return true;
}

// The fields of a bitmap's headers that the decoder sizes its surface and
// reads its palette by.
struct BitmapHeader {
  long long width;
  long long height;  // rows, whichever way they are stored
  uint32_t info_size;
  int bits_per_pixel;
};

// The header sizes whose palette SDL 1.2's decoder finds: it reads every
// header but the smallest as if it were 40 bytes long, and takes the palette
// from the bytes after those 40, which in the newer headers are the header's
// own colour fields.
constexpr uint32_t kCoreInfoSize = 12;
constexpr uint32_t kInfoSize = 40;

// Gathers a pixel's or a header field's bytes with the lowest address least
// significant, whatever the host's byte order.
Uint32 little_endian(const Uint8* bytes, int count) {
  Uint32 value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// Reads the headers and goes back to where the file began, for the decoder.
// False when they can't be read or aren't a bitmap's: the decoder says why.
bool peek_bitmap_header(SDL_RWops* source, BitmapHeader* header) {
  const int start = SDL_RWtell(source);
  Uint8 bytes[30];
  const int read = SDL_RWread(source, bytes, 1, sizeof bytes);
  SDL_RWseek(source, start, RW_SEEK_SET);
  if (read < 18 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  header->info_size = little_endian(bytes + 14, 4);
  // The core header's fields end 26 bytes in: a file of headers alone is
  // judged by its size like any other.
  if (read < (header->info_size == kCoreInfoSize ? 26 : 30)) return false;
  if (header->info_size == kCoreInfoSize) {
    header->width = little_endian(bytes + 18, 2);
    header->height = little_endian(bytes + 20, 2);
    header->bits_per_pixel = static_cast<int>(little_endian(bytes + 24, 2));
  } else {
    header->width = static_cast<int32_t>(little_endian(bytes + 18, 4));
    header->height = std::llabs(static_cast<int32_t>(little_endian(bytes + 22, 4)));
    header->bits_per_pixel = static_cast<int>(little_endian(bytes + 28, 2));
  }
  return true;
}

// A bitmap the decoder would misread or that is too large, refused with its
// message; SDL_LoadBMP_RW then never sees it.
bool refused_bitmap(const char* path, const BitmapHeader& header) {
  const bool palettised = header.bits_per_pixel >= 1 && header.bits_per_pixel <= 8;
  if (palettised && header.info_size != kCoreInfoSize && header.info_size != kInfoSize) {
    char reason[128];
    snprintf(reason, sizeof reason, "palettised bitmap with a %u-byte header is not supported",
             static_cast<unsigned>(header.info_size));
    report_load_failure(path, reason);
    return true;
  }
  return refused_for_size(path, header.width, header.height, kBitmapChannels);
}

// A record with room for width x height x channels bytes, or null when that
// size overflows or can't be had.
image_data* new_image(int channels, int width, int height) {
  size_t size = 0;
  if (channels <= 0 || width < 0 || height < 0 ||
      __builtin_mul_overflow(static_cast<size_t>(width), static_cast<size_t>(height), &size) ||
      __builtin_mul_overflow(size, static_cast<size_t>(channels), &size)) {
    return nullptr;
  }
  auto* image = static_cast<image_data*>(malloc(sizeof(image_data)));
  if (image == nullptr) return nullptr;
  image->data = static_cast<unsigned char*>(malloc(size > 0 ? size : 1));
  if (image->data == nullptr) {
    free(image);
    return nullptr;
  }
  image->channels = channels;
  image->width = width;
  image->height = height;
  return image;
}

// SDL's decoder hands back some malformed files as surfaces whose rows are
// shorter than their pixels or whose pixel size makes no sense; walking such
// a surface would read past its pixels.
bool readable_surface(const SDL_Surface* surface) {
  const int bytes_per_pixel = surface->format->BytesPerPixel;
  return bytes_per_pixel >= 1 && bytes_per_pixel <= 4 && surface->w >= 0 && surface->h >= 0 &&
         static_cast<long>(surface->w) * bytes_per_pixel <= surface->pitch;
}

// Every pixel through SDL_GetRGB, with the pixel size known to the compiler
// so that the gather is a fixed handful of shifts.
template <int kBytesPerPixel>
void convert_pixels(const SDL_Surface* surface, unsigned char* out) {
  for (int y = 0; y < surface->h; ++y) {
    const Uint8* in = static_cast<const Uint8*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    for (int x = 0; x < surface->w; ++x, in += kBytesPerPixel, out += 3) {
      SDL_GetRGB(little_endian(in, kBytesPerPixel), surface->format, &out[0], &out[1], &out[2]);
    }
  }
}

}  // namespace

void free_image(image_data* image) {
  if (image == nullptr) return;
  free(image->data);
  free(image);
}

image_data* loadBMP(const char* path) {
  SDL_RWops* source = SDL_RWFromFile(path, "rb");
  BitmapHeader header;
  if (source != nullptr && peek_bitmap_header(source, &header) && refused_bitmap(path, header)) {
    SDL_RWclose(source);
    return nullptr;
  }
  // Handed no source, SDL on top of SDL2 replaces the open's error text with
  // one about its argument; the message must tell why the file didn't open.
  SDL_Surface* surface = source != nullptr ? SDL_LoadBMP_RW(source, 1) : nullptr;
  if (surface != nullptr && !readable_surface(surface)) {
    SDL_FreeSurface(surface);
    surface = nullptr;
    SDL_SetError("Unsupported pixel layout");
  }
  if (surface == nullptr) {
    report_load_failure(path, SDL_GetError());
    return nullptr;
  }
  image_data* image = new_image(kBitmapChannels, surface->w, surface->h);
  if (image != nullptr) {
    // readable_surface has made sure that a pixel is 1 to 4 bytes.
    switch (surface->format->BytesPerPixel) {
      case 1: convert_pixels<1>(surface, image->data); break;
      case 2: convert_pixels<2>(surface, image->data); break;
      case 3: convert_pixels<3>(surface, image->data); break;
      default: convert_pixels<4>(surface, image->data); break;
    }
  }
  SDL_FreeSurface(surface);
  return image;
}

image_data* loadJPG(const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    printf("Unable to load JPG file\n");
    return nullptr;
  }
  // libjpeg's standard error manager ends the process on a fatal error.
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Checked before decompression starts: for a progressive file, libjpeg
  // itself makes a buffer of the whole picture's coefficients there.
  if (refused_for_size(path, info.image_width, info.image_height, info.num_components)) {
    jpeg_destroy_decompress(&info);
    fclose(file);
    return nullptr;
  }
  jpeg_start_decompress(&info);

  image_data* image = new_image(info.num_components, static_cast<int>(info.image_width),
                                static_cast<int>(info.image_height));
  const size_t row_length = image ? static_cast<size_t>(image->width) * image->channels : 0;
  // libjpeg refuses an image without rows, so the table is never empty.
  auto* rows = image ? static_cast<JSAMPROW*>(malloc(sizeof(JSAMPROW) * image->height)) : nullptr;
  if (rows != nullptr) {
    for (int i = 0; i < image->height; ++i) rows[i] = image->data + i * row_length;
    JDIMENSION rows_read = 0;
    while (info.output_scanline < info.output_height) {
      rows_read += jpeg_read_scanlines(&info, rows + rows_read, info.output_height - rows_read);
    }
    free(rows);
    jpeg_finish_decompress(&info);
  } else {
    // Without a buffer nothing is decoded; finishing would demand every row.
    free_image(image);
    image = nullptr;
  }
  jpeg_destroy_decompress(&info);
  fclose(file);
  return image;
}


image_data* load_image_file(const char* path) {
  // Two independent tests: a name holding both texts ends with the bitmap.
  image_data* image = nullptr;
  if (strstr(path, ".jpg") != nullptr) image = loadJPG(path);
  if (strstr(path, ".bmp") != nullptr) {
    free_image(image);
    image = loadBMP(path);
  }
  return image;
}
