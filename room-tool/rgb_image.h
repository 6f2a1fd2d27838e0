// A decoded picture and a colour, as the room tool passes them between
// reading a model's textures and writing a room folder's slot images.
#pragma once

#include <vector>

namespace room_tool {

struct Colour {
  double r = 0, g = 0, b = 0;  // 0 to 1
};

struct RgbImage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;  // rows top first, 3 bytes a pixel
};

}  // namespace room_tool
