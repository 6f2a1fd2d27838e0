/*
 * Turns rows of 8-bit samples into a JPEG file through libjpeg, and builds one-colour RGB buffers
 * that can serve as its input. The writer checks the buffer's size before it opens the file, then
 * takes libjpeg through its required order: destination, parameters, start, rows, finish, destroy.
 */
#include "jpeg_writer.h"

#include <jpeglib.h>

#include <cstdio>
#include <stdexcept>

namespace testing_support {

void write_jpeg(const std::string& path, int width, int height, int components,
                const std::vector<uint8_t>& pixels, int quality) {
  // The row loop reads exactly this many bytes, so a shorter buffer would be read past its end.
  if (pixels.size() != static_cast<size_t>(width) * height * components) {
    throw std::invalid_argument("pixel count does not match the size");
  }
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  // Set before jpeg_set_defaults, which derives the file's own colour space from it.
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Closed last, because jpeg_finish_compress still flushes buffered bytes into it.
  fclose(file);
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
