// Encodes pictures made by a test into real JPEG files with libjpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// pixels: height rows of width pixels, top row first, components bytes each
// (1 grey, 3 red-green-blue, 4 CMYK). quality 0 to 100.
void write_jpeg(const std::string& path, int width, int height, int components,
                const std::vector<uint8_t>& pixels, int quality = 95);

// A picture of one colour, as RGB bytes.
std::vector<uint8_t> solid_rgb(int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace testing_support
