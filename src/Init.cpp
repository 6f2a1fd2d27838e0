// Window set-up, the room file parser, the image decoders and the texture
// upload: everything main needs done once before the first frame.
#include "Init.h"

#include "camera.h"

#include <GL/glu.h>
#include <SDL/SDL.h>
#include <jpeglib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

// ---- Window and rendering setup -------------------------------------------

namespace {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kBitsPerPixel = 16;
constexpr int kDepthBits = 16;
constexpr double kFieldOfViewDegrees = 40.0;
constexpr double kNearPlane = 0.5;
constexpr double kFarPlane = 500.0;

// The numbers the failure lines carry, one per call site.
constexpr int kSdlInitSite = 7;
constexpr int kVideoModeSite = 32;

const char* app_name = "OpenGL/SDL Demo";
Uint32 flags = 0;
SDL_Surface* screen = nullptr;

[[noreturn]] void sdl_failure(int site) {
  fprintf(stderr, "SDL ERROR =:'%s' at line %d\n", SDL_GetError(), site);
  exit(1);
}

}  // namespace

void init_SDL() {
  if (SDL_Init(SDL_INIT_VIDEO) == -1) sdl_failure(kSdlInitSite);
  // Without a display, SDL on top of SDL2 falls back to a driver that draws
  // into memory: the program would run on unseen, and nothing could end it.
  char driver[32] = "";
  if (SDL_VideoDriverName(driver, sizeof driver) != nullptr && strcmp(driver, "offscreen") == 0) {
    SDL_Quit();
    SDL_SetError("No available video device");
    sdl_failure(kSdlInitSite);
  }
  atexit(SDL_Quit);
}

void init_SDL_Screen() {
  flags = SDL_OPENGL;
  flags |= SDL_HWPALETTE;
  flags |= SDL_RESIZABLE;

  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, kDepthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, 0);

  screen = SDL_SetVideoMode(kWindowWidth, kWindowHeight, kBitsPerPixel, flags);
  if (screen == nullptr) sdl_failure(kVideoModeSite);
  SDL_WM_SetCaption(app_name, nullptr);
}

void init_Grab_Inputs() {
  // SDL on top of SDL2 grabs only the pointer unless asked for the keyboard too.
  setenv("SDL_GRAB_KEYBOARD", "1", 1);
  SDL_WM_GrabInput(SDL_GRAB_ON);
  SDL_ShowCursor(SDL_DISABLE);
  // The loop drops motion events and the mouse look reads the pointer itself,
  // which SDL keeps up to date without them. Queued, the motion of a fast
  // hand would fill SDL's queue of 127 events, and a button release or the
  // Escape behind it would be lost.
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
  // The first frame must find the pointer at the centre, or it turns the start
  // view by wherever the pointer happened to be. The grab itself moves the
  // pointer into the window, and its pointer events, still unread, would undo
  // a warp made before them, so they are read first.
  SDL_PumpEvents();
  SDL_WarpMouse(kPointerCentreX, kPointerCentreY);
}

void init_SDL_proj_mod() {
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glViewport(0, 0, kWindowWidth, kWindowHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The aspect is formed in single precision, as the window's ratio always was.
  const float aspect = static_cast<float>(kWindowWidth) / static_cast<float>(kWindowHeight);
  gluPerspective(kFieldOfViewDegrees, aspect, kNearPlane, kFarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// ---- Room file --------------------------------------------------------------
//
// Every number is followed by exactly one separator character that is skipped
// unread, so "8,3", "8;3" and "8 3" all read alike. The read position never
// passes the end of the line's text.

namespace {

using Field = RoomReadWatcher::Field;

// The program's own reading: every call to it compiles away.
struct NoWatcher {
  void line(const char*, size_t) {}
  void header(int, int) {}
  void field(Field, const char*, const char*) {}
  void line_end(const char*, const char*) {}
};

float c_library_number(const char* text, char** after, float) { return strtof(text, after); }
double c_library_number(const char* text, char** after, double) { return strtod(text, after); }

// std::from_chars reads the plain decimal numbers that room files hold
// several times faster than the C library, to the same value and end: a
// minus sign at most, then a digit or a point, read without error and not
// stopping at an x (the 0 of a hexadecimal number). True when it read one. A
// C++ library without floating-point from_chars (the web build's) reads none.
#if defined(__cpp_lib_to_chars)
template <class Number>
bool read_plain_decimal(const char* pos, const char* end, Number* value, const char** after) {
  const char* digits = pos < end && *pos == '-' ? pos + 1 : pos;
  if (digits >= end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
  const std::from_chars_result read = std::from_chars(pos, end, *value);
  if (read.ec != std::errc() || (read.ptr < end && (*read.ptr == 'x' || *read.ptr == 'X'))) return false;
  *after = read.ptr;
  return true;
}
#else
template <class Number>
bool read_plain_decimal(const char*, const char*, Number*, const char**) {
  return false;
}
#endif

// The number strtof or strtod (what atof computes) reads at pos, and where
// they stop. Everything on which from_chars' rules differ goes to the C
// library: white space in front, a plus sign, hexadecimal, inf and nan with
// their signs and payloads, numbers out of range, text that is no number. The
// NUL at end stops both.
template <class Number>
Number read_number(const char* pos, const char* end, const char** after) {
  Number value;
  if (read_plain_decimal(pos, end, &value, after)) return value;
  char* stop = nullptr;
  value = c_library_number(pos, &stop, Number{});
  *after = stop;
  return value;
}

// Where the parse stands within the line read.
template <class Watcher>
struct LineCursor {
  const char* pos;
  const char* end;
  Watcher& watcher;

  // Steps over the separator that follows a field.
  void skip_separator() {
    if (pos < end) ++pos;
  }

  float read_float(Field field) { return read<float>(field); }
  double read_double(Field field) { return read<double>(field); }

  template <class Number>
  Number read(Field field) {
    if (pos >= end) {
      watcher.field(field, end, end);
      return 0;
    }
    const char* after = nullptr;
    const Number value = read_number<Number>(pos, end, &after);
    watcher.field(field, pos, after);
    pos = after;
    skip_separator();
    return value;
  }

  void finish() { watcher.line_end(pos, end); }
};

// Truncation toward zero, saturated to the int range; NaN gives 0.
int truncate_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0) return INT_MAX;
  if (value <= -2147483649.0) return INT_MIN;
  return static_cast<int>(value);
}

// Every record starts as an empty room; a few bytes that can't be had end
// the program, since read_raw never returns null.
load_ret* empty_room() {
  auto* room = static_cast<load_ret*>(calloc(1, sizeof(load_ret)));
  if (room == nullptr) abort();
  return room;
}

// Sizes and zero-fills the arrays, so rows the file never supplies read as
// zeros. A count the data model can't hold leaves the room empty.
bool allocate_room(load_ret* room, int rows, int coords) {
  if (rows <= 0 || coords <= 0 || rows > INT_MAX / coords) return false;
  const size_t quads = static_cast<size_t>(rows / 4 + (rows % 4 != 0));
  room->vertices = static_cast<float*>(calloc(static_cast<size_t>(rows) * coords, sizeof(float)));
  room->texture_ids = static_cast<int*>(calloc(quads, sizeof(int)));
  room->texture_repeat = static_cast<int*>(calloc(quads, sizeof(int)));
  if (room->vertices && room->texture_ids && room->texture_repeat) {
    room->vertex_count = rows;
    room->coords_per_vertex = coords;
    return true;
  }
  free(room->vertices);
  free(room->texture_ids);
  free(room->texture_repeat);
  *room = load_ret{};
  return false;
}

template <class Watcher>
void parse_row(LineCursor<Watcher> line, load_ret* room, int row, bool first_of_quad) {
  const int coords = room->coords_per_vertex;
  float* numbers = room->vertices + static_cast<size_t>(row) * coords;
  for (int i = 0; i < coords; ++i) numbers[i] = line.read_float(Field::kNumber);
  if (first_of_quad) {
    room->texture_ids[row / 4] = truncate_to_int(line.read_float(Field::kSlot));
    room->texture_repeat[row / 4] = truncate_to_int(line.read_double(Field::kRepeat));
  }
  line.finish();
}

// A line of text longer than this ends the reading of the room, as the end of
// the file would: a named pipe, /dev/zero or a file of one endless line would
// otherwise grow the line buffer until memory runs out.
constexpr size_t kMaxLineBytes = size_t{64} << 20;
constexpr size_t kFirstLineCapacity = 256;

// The one buffer for the header and every row: grown by doubling as a line
// needs it, up to the longest line allowed, its line feed and a NUL.
class LineBuffer {
 public:
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { free(data_); }

  void clear() { length_ = 0; }
  size_t length() const { return length_; }

  // False when the buffer can't grow: the line is given up, as getline
  // gives up when its buffer can't be had.
  bool append(char c) {
    if (length_ == capacity_) {
      const size_t capacity = std::min(std::max(2 * capacity_, kFirstLineCapacity), kMaxLineBytes + 2);
      char* grown = static_cast<char*>(realloc(data_, capacity));
      if (grown == nullptr) return false;
      data_ = grown;
      capacity_ = capacity;
    }
    data_[length_++] = c;
    return true;
  }

  // The line's text, without the NUL that ends it, shown to the watcher.
  template <class Watcher>
  LineCursor<Watcher> cursor(Watcher& watcher) const {
    watcher.line(data_, length_ - 1);
    return LineCursor<Watcher>{data_, data_ + length_ - 1, watcher};
  }

 private:
  char* data_ = nullptr;
  size_t length_ = 0;  // bytes held, the NUL included once a line is read
  size_t capacity_ = 0;
};

enum class LineRead { kLine, kEnd, kTooLong };

// One line, its line feed included, as getline reads it (NUL bytes and all).
// A line cut short by the end of the file or a read error is still a line. A
// NUL follows the text, as getline leaves it, so that strtof stops there.
LineRead read_line(FILE* file, LineBuffer& line) {
  line.clear();
  int c;
  while ((c = getc_unlocked(file)) != EOF) {
    if (c != '\n' && line.length() == kMaxLineBytes) return LineRead::kTooLong;
    if (!line.append(static_cast<char>(c))) return LineRead::kEnd;
    if (c == '\n') break;
  }
  if (line.length() == 0 || !line.append('\0')) return LineRead::kEnd;
  return LineRead::kLine;
}

// Reads the next line; false at the end of the reading, with one line on
// standard error when a line too long ended it.
bool next_line(FILE* file, const char* name, long line_number, LineBuffer& line) {
  const LineRead read = read_line(file, line);
  if (read == LineRead::kTooLong) {
    fprintf(stderr, "Couldn't read %s  : line %ld is longer than %zu MiB\n", name, line_number,
            kMaxLineBytes >> 20);
  }
  return read == LineRead::kLine;
}

template <class Watcher>
load_ret* read_room(FILE* file, const char* name, Watcher& watcher) {
  load_ret* room = empty_room();
  LineBuffer line;
  flockfile(file);
  if (next_line(file, name, 1, line)) {
    LineCursor<Watcher> header = line.cursor(watcher);
    const int rows = truncate_to_int(header.read_float(Field::kRowCount));
    const int coords = truncate_to_int(header.read_double(Field::kNumbersPerRow));
    header.finish();
    watcher.header(rows, coords);
    if (allocate_room(room, rows, coords)) {
      for (int row = 0; row < rows; ++row) {
        // The end of the reading is final, so every later row keeps its
        // zeros. Every row before it was read, so the row's place in its
        // quad is simply row % 4. The header is line 1.
        if (!next_line(file, name, row + 2L, line)) break;
        parse_row(line.cursor(watcher), room, row, row % 4 == 0);
      }
    }
  }
  funlockfile(file);
  return room;
}

}  // namespace

load_ret* read_raw_stream(FILE* file, const char* name) {
  NoWatcher watcher;
  return read_room(file, name, watcher);
}

load_ret* read_raw_stream(FILE* file, const char* name, RoomReadWatcher& watcher) {
  return read_room(file, name, watcher);
}

void free_room(load_ret* room) {
  if (room == nullptr) return;
  free(room->vertices);
  free(room->texture_ids);
  free(room->texture_repeat);
  free(room);
}

load_ret* read_raw(const char* path) {
  FILE* file = fopen(path, "r");
  if (file == nullptr) return empty_room();
  load_ret* room = read_raw_stream(file, path);
  fclose(file);
  return room;
}

// ---- Image loaders ----------------------------------------------------------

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
  const bool read = SDL_RWread(source, bytes, 1, sizeof bytes) == static_cast<int>(sizeof bytes);
  SDL_RWseek(source, start, RW_SEEK_SET);
  if (!read || bytes[0] != 'B' || bytes[1] != 'M') return false;
  header->info_size = little_endian(bytes + 14, 4);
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

// ---- Textures ---------------------------------------------------------------

namespace {

constexpr GLint kTextureComponents = 3;

// The upload reads rows tightly packed; a greyscale image is spread to grey.
void upload_mipmaps(const image_data* image, const char* path) {
  GLenum format;
  if (image->channels == 3) {
    format = GL_RGB;
  } else if (image->channels == 1) {
    format = GL_LUMINANCE;
  } else {
    fprintf(stderr, "Can't use %s: %d channels per pixel\n", path, image->channels);
    return;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, kTextureComponents, image->width, image->height, format,
                    GL_UNSIGNED_BYTE, image->data);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}  // namespace

void load_image_into_texture(const char* path, unsigned int* table, int slot) {
  // Two independent tests: a name holding both texts ends with the bitmap.
  image_data* image = nullptr;
  if (strstr(path, ".jpg") != nullptr) image = loadJPG(path);
  if (strstr(path, ".bmp") != nullptr) {
    free_image(image);
    image = loadBMP(path);
  }
  glGenTextures(1, &table[slot]);
  glBindTexture(GL_TEXTURE_2D, table[slot]);
  if (image != nullptr) upload_mipmaps(image, path);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  free_image(image);
}
