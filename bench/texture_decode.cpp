// The floor under new's textures: each picture named decoded by stb to RGB
// and resampled by stb to at most 1024 pixels on its long side, as the
// confined reader does, and nothing else.
// Usage: texture_decode PICTURE...
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  constexpr int kLongSide = 1024;
  for (int i = 1; i < argc; ++i) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(argv[i], &width, &height, &channels, 3);
    if (pixels == nullptr) {
      fprintf(stderr, "texture_decode: %s: %s\n", argv[i], stbi_failure_reason());
      return 1;
    }
    const double shrink = std::min(1.0, static_cast<double>(kLongSide) / std::max(width, height));
    const int w = std::max(1, static_cast<int>(std::lround(width * shrink)));
    const int h = std::max(1, static_cast<int>(std::lround(height * shrink)));
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * 3);
    stbir_resize_uint8(pixels, width, height, 0, out.data(), w, h, 0, 3);
    stbi_image_free(pixels);
  }
  return 0;
}
