// The image loaders and the texture upload, each beside its floor: libjpeg's
// decode alone, SDL's bitmap decoder alone, and decode plus gluBuild2DMipmaps
// alone. The pictures are drawn once per run into a temporary directory. The
// upload benchmarks need a display (the program's own window set-up opens
// the window); without DISPLAY they are left out.
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Init.h"
#include "jpeg_floor.h"
#include "ratio_report.h"
#include "temp_dir.h"

namespace {

struct Size {
  int width;
  int height;
  std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

const Size kSizes[] = {{1024, 1024}, {1000, 750}};

// A picture with smooth shading and fine grain, so that the JPEG holds real
// detail for the decoder: RGB, top row first.
std::vector<uint8_t> picture(const Size& size) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 3);
  uint32_t noise = 12345;
  size_t at = 0;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int grain = static_cast<int>(noise >> 27) - 16;
      pixels[at++] = static_cast<uint8_t>(std::clamp(x * 255 / size.width + grain, 0, 255));
      pixels[at++] = static_cast<uint8_t>(std::clamp(y * 255 / size.height + grain, 0, 255));
      pixels[at++] = static_cast<uint8_t>(std::clamp(((x / 32 + y / 32) % 2) * 160 + grain + 40, 0, 255));
    }
  }
  return pixels;
}

void write_jpeg(const std::string& path, const Size& size, const std::vector<uint8_t>& pixels) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) {
    perror(path.c_str());
    exit(1);
  }
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = size.width;
  info.image_height = size.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&pixels[static_cast<size_t>(info.next_scanline) * size.width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  fclose(out);
}

// A 24-bit bitmap, the kind a paint program saves.
void write_bmp(const std::string& path, const Size& size, std::vector<uint8_t> pixels) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(pixels.data(), size.width, size.height, 24, size.width * 3,
                                                  0x0000ff, 0x00ff00, 0xff0000, 0);
  if (surface == nullptr || SDL_SaveBMP(surface, path.c_str()) != 0) {
    fprintf(stderr, "%s: %s\n", path.c_str(), SDL_GetError());
    exit(1);
  }
  SDL_FreeSurface(surface);
}

class Pictures {
 public:
  Pictures() {
    for (const Size& size : kSizes) {
      const std::vector<uint8_t> pixels = picture(size);
      write_jpeg(jpeg(size), size, pixels);
      write_bmp(bmp(size), size, pixels);
    }
  }

  std::string jpeg(const Size& size) const { return dir_.file(size.name() + ".jpg"); }
  std::string bmp(const Size& size) const { return dir_.file(size.name() + ".bmp"); }

 private:
  testing_support::TempDir dir_{"walkthrough-image-bench"};
};

const Pictures* pictures;

// ---- Decoders -------------------------------------------------------------------

double loadJPG_stage(const std::string& path) {
  bench::Stopwatch watch;
  image_data* image = loadJPG(path.c_str());
  benchmark::DoNotOptimize(image->data);
  free_image(image);
  return watch.seconds();
}

double jpeg_decode_floor(const std::string& path) {
  bench::Stopwatch watch;
  bench::Decoded image = bench::decode_jpeg(path.c_str());
  benchmark::DoNotOptimize(image.data);
  free(image.data);
  return watch.seconds();
}

double loadBMP_stage(const std::string& path) {
  bench::Stopwatch watch;
  image_data* image = loadBMP(path.c_str());
  benchmark::DoNotOptimize(image->data);
  free_image(image);
  return watch.seconds();
}

double sdl_load_bmp_floor(const std::string& path) {
  bench::Stopwatch watch;
  SDL_Surface* surface = SDL_LoadBMP(path.c_str());
  benchmark::DoNotOptimize(surface->pixels);
  SDL_FreeSurface(surface);
  return watch.seconds();
}

// SDL's decoder plus the one SDL_GetRGB per pixel that the loader's design
// asks for, as plainly as it can be written (24-bit pixels only): what the
// loader can't go below.
double sdl_load_bmp_getrgb_floor(const std::string& path) {
  bench::Stopwatch watch;
  SDL_Surface* surface = SDL_LoadBMP(path.c_str());
  auto* rgb = static_cast<Uint8*>(malloc(static_cast<size_t>(surface->w) * surface->h * 3));
  Uint8* out = rgb;
  for (int y = 0; y < surface->h; ++y) {
    const Uint8* in = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < surface->w; ++x, in += 3, out += 3) {
      SDL_GetRGB(in[0] | in[1] << 8 | in[2] << 16, surface->format, &out[0], &out[1], &out[2]);
    }
  }
  benchmark::DoNotOptimize(rgb);
  free(rgb);
  SDL_FreeSurface(surface);
  return watch.seconds();
}

// SDL's decoder plus a plain copy of its rows into a new buffer of the same
// size as the loader's: the least that any loader handing back pixels of its
// own must do after the decode, with no conversion at all.
double sdl_load_bmp_row_copy(const std::string& path) {
  bench::Stopwatch watch;
  SDL_Surface* surface = SDL_LoadBMP(path.c_str());
  const size_t row_length = static_cast<size_t>(surface->w) * 3;
  auto* rgb = static_cast<Uint8*>(malloc(row_length * surface->h));
  for (int y = 0; y < surface->h; ++y) {
    memcpy(rgb + y * row_length, static_cast<const Uint8*>(surface->pixels) + y * surface->pitch, row_length);
  }
  benchmark::DoNotOptimize(rgb);
  free(rgb);
  SDL_FreeSurface(surface);
  return watch.seconds();
}

// ---- Upload ----------------------------------------------------------------------
// The GL work runs on this thread, but the process clock is used in case the
// driver hands any of it to its own threads. Deleting the texture is left out.

double load_image_into_texture_stage(const std::string& path) {
  unsigned int table[1] = {0};
  bench::Stopwatch watch(CLOCK_PROCESS_CPUTIME_ID);
  load_image_into_texture(path.c_str(), table, 0);
  glFinish();
  const double seconds = watch.seconds();
  glDeleteTextures(1, table);
  return seconds;
}

// Decode, a new texture, and gluBuild2DMipmaps on tightly packed rows.
double decode_mipmaps_floor(const std::string& path) {
  bench::Stopwatch watch(CLOCK_PROCESS_CPUTIME_ID);
  bench::Decoded image = bench::decode_jpeg(path.c_str());
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, image.width, image.height, GL_RGB, GL_UNSIGNED_BYTE, image.data);
  free(image.data);
  glFinish();
  const double seconds = watch.seconds();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDeleteTextures(1, &texture);
  return seconds;
}

template <typename Stage, typename Floor>
void add_pair(const std::string& name, const Size& size, Stage stage, Floor floor) {
  benchmark::RegisterBenchmark((name + "/" + size.name()).c_str(),
                               [=](benchmark::State& state) { bench::run_paired(state, stage, floor); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

void register_all(bool with_display) {
  for (const Size& size : kSizes) {
    const std::string jpeg = pictures->jpeg(size);
    const std::string bmp = pictures->bmp(size);
    add_pair("loadJPG", size, [=] { return loadJPG_stage(jpeg); }, [=] { return jpeg_decode_floor(jpeg); });
    add_pair("loadBMP", size, [=] { return loadBMP_stage(bmp); }, [=] { return sdl_load_bmp_floor(bmp); });
    add_pair("loadBMP_vs_GetRGB_loop", size, [=] { return loadBMP_stage(bmp); },
             [=] { return sdl_load_bmp_getrgb_floor(bmp); });
    add_pair("row_copy_vs_SDL_LoadBMP", size, [=] { return sdl_load_bmp_row_copy(bmp); },
             [=] { return sdl_load_bmp_floor(bmp); });
    if (!with_display) continue;
    add_pair("load_image_into_texture", size, [=] { return load_image_into_texture_stage(jpeg); },
             [=] { return decode_mipmaps_floor(jpeg); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_display = getenv("DISPLAY") != nullptr && *getenv("DISPLAY") != '\0';
  if (with_display) {
    init_SDL();
    init_SDL_Screen();
    init_Grab_Inputs();
    init_SDL_proj_mod();
    printf("GL_RENDERER %s, GL_VERSION %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));
  } else {
    fprintf(stderr, "No DISPLAY: the texture upload benchmarks are left out.\n");
  }
  static Pictures files;  // static: removed at exit() too
  pictures = &files;
  register_all(with_display);
  return bench::run_with_ratios(
      argc, argv,
      {
          {"loadJPG", "libjpeg decode alone", 1.05},
          {"loadBMP", "SDL_LoadBMP alone", 1.05},
          {"loadBMP_vs_GetRGB_loop", "SDL_LoadBMP + one SDL_GetRGB per pixel", 0},
          {"row_copy_vs_SDL_LoadBMP", "SDL_LoadBMP alone; the stage adds a copy of the rows", 0},
          {"load_image_into_texture", "decode + gluBuild2DMipmaps", 1.05},
      });
}
