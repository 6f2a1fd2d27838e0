// The floor's JPEG decode: libjpeg with its defaults into one new buffer, one
// row per call. Shared by the image benchmarks and the floor loop.
#pragma once

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

struct Decoded {
  int width = 0;
  int height = 0;
  unsigned char* data = nullptr;  // malloc'd; null when the file doesn't open
};

inline Decoded decode_jpeg(const char* path) {
  Decoded out;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return out;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  const size_t row_length = static_cast<size_t>(info.output_width) * info.output_components;
  out.data = static_cast<unsigned char*>(malloc(row_length * info.output_height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.data + info.output_scanline * row_length;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  fclose(file);
  return out;
}

}  // namespace bench
